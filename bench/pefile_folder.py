"""The version information of many PE files read with pefile in one Python
process, as a user of Python would scan a folder."""
import sys

import pefile

for path in sys.argv[1:]:
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        for info in getattr(pe, "FileInfo", [[]])[0]:
            for table in getattr(info, "StringTable", []):
                table.entries.get(b"FileVersion")
    except pefile.PEFormatError:
        pass
