"""Whether a stamped PE file needs more room than its original gave its
resources, by the slot model: the stamped file's resource tree and data,
laid out anew and packed (each directory, data entry and name where a linker
puts them, each resource's data on 8 bytes), against the raw size of the
original's resource section. A file without one always needs room.
Prints "room" or "fits".
    slot_room.py ORIGINAL STAMPED
"""
import sys

import pefile


def tree_bytes(pe):
    structures = data = 0
    names = set()

    def walk(directory):
        nonlocal structures, data
        structures += 16 + 8 * len(directory.entries)
        for entry in directory.entries:
            if entry.name is not None:
                names.add(str(entry.name))
            if hasattr(entry, "directory"):
                walk(entry.directory)
            else:
                structures += 16
                data += (entry.data.struct.Size + 7) // 8 * 8

    walk(pe.DIRECTORY_ENTRY_RESOURCE)
    structures += sum(2 + 2 * len(n) for n in names)
    return (structures + 7) // 8 * 8 + data


def resource_section(pe):
    rva = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress
    for section in pe.sections:
        if rva and section.VirtualAddress == rva:
            return section
    return None


original = pefile.PE(sys.argv[1], fast_load=True)
stamped = pefile.PE(sys.argv[2], fast_load=True)
stamped.parse_data_directories([2])
section = resource_section(original)
print("room" if section is None or tree_bytes(stamped) > section.SizeOfRawData else "fits")
