#!/usr/bin/python3
"""Copy-on-write, as olefile reads the FAT: lists each sector that OLD uses
(its FAT entry not free) whose bytes differ in NEW, and says how many
sectors NEW holds that differ from OLD or are new:
    cfb_cow.py OLD NEW"""
import sys

import olefile

old_path, new_path = sys.argv[1], sys.argv[2]
ole = olefile.OleFileIO(old_path)
size = ole.sectorsize
changed = 0
block = size * 256
with open(old_path, "rb") as old, open(new_path, "rb") as new:
    first_old, first_new = old.read(size), new.read(size)
    if first_old[512:] != first_new[512:]:
        print("the header's sector changed past its first 512 bytes")
    sector = 0
    while True:
        before, after = old.read(block), new.read(block)
        if not after:
            break
        if before != after:
            for i in range(0, len(after), size):
                if before[i:i + size] == after[i:i + size]:
                    continue
                changed += 1
                n = sector + i // size
                if n < len(ole.fat) and ole.fat[n] != olefile.FREESECT and i < len(before):
                    print("used sector %d changed" % n)
        sector += block // size
print("changed or new sectors: %d" % changed)
