"""The file version of PE files looked up with pefile, as a user would; prints
seconds per lookup as JSON."""
import json
import sys
import timeit

import pefile


def file_version(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            if table.LangID.upper() in (b"080904E4", "080904E4"):
                return table.entries[b"FileVersion"]
    return None


results = {}
for path in sys.argv[1:]:
    assert file_version(path) == b"1.0.0.1237", path
    timer = timeit.Timer(lambda: file_version(path))
    n, _ = timer.autorange()
    results[path.rsplit("/", 1)[-1]] = min(timer.repeat(5, n)) / n
print(json.dumps(results))
