#!/usr/bin/python3
"""Lists every stream of a compound file as olefile reads it, in cfb_dump's form."""
import sys

import olefile


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


ole = olefile.OleFileIO(sys.argv[1])
lines = []
for path in ole.listdir(streams=True, storages=False):
    data = ole.openstream(path).read()
    lines.append("%s %d %016x" % ("/".join(path), len(data), fnv1a(data)))
for line in sorted(lines):
    print(line)
