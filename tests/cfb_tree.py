#!/usr/bin/python3
"""Checks every storage's tree of children in a compound file, as olefile
reads the directory: in the format's order (the shorter name first, then
the units upper-cased) and a red-black tree (a black root, no red node
with a red child, as many black nodes on every path). Prints each fault:
    cfb_tree.py FILE"""
import sys

import olefile

NOSTREAM = 0xFFFFFFFF
ole = olefile.OleFileIO(sys.argv[1])
entries = {e.sid: e for e in ole.direntries if e is not None}
faults = []


def key(name):
    return (len(name), [ord(c.upper()) if c.isascii() else ord(c) for c in name])


def black_height(sid, storage):
    if sid == NOSTREAM:
        return 1
    e = entries[sid]
    if e.color == 0:  # red
        for child in (e.sid_left, e.sid_right):
            if child != NOSTREAM and entries[child].color == 0:
                faults.append("%s: red %s has a red child" % (storage, e.name))
    left, right = black_height(e.sid_left, storage), black_height(e.sid_right, storage)
    if left != right:
        faults.append("%s: %s has black heights %d and %d" % (storage, e.name, left, right))
    return max(left, right) + (e.color == 1)


def in_order(sid):
    if sid == NOSTREAM:
        return []
    e = entries[sid]
    return in_order(e.sid_left) + [e.name] + in_order(e.sid_right)


for e in list(entries.values()):
    if e.entry_type in (olefile.STGTY_STORAGE, olefile.STGTY_ROOT) and e.sid_child != NOSTREAM:
        names = in_order(e.sid_child)
        if [key(n) for n in names] != sorted(key(n) for n in names):
            faults.append("%s: children out of order: %s" % (e.name, names))
        if entries[e.sid_child].color != 1:
            faults.append("%s: the root of its children is red" % e.name)
        black_height(e.sid_child, e.name)
for fault in faults:
    print(fault)
