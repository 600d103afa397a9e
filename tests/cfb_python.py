#!/usr/bin/python3
"""Lists every stream of a compound file in cfb_dump's form, as olefile or
libolecf (pyolecf) reads it: cfb_python.py olefile|olecf FILE"""
import sys
import zlib


# Streams longer than this are listed by their size only (cfb_dump's kWhole).
WHOLE = 1 << 30


def line(path, size, crc):
    return "%s %d %s" % (path, size, "-" if size > WHOLE else "%08x" % crc)


def by_olefile(name):
    import olefile
    ole = olefile.OleFileIO(name)
    for path in ole.listdir(streams=True, storages=False):
        size = ole.get_size(path)
        crc = 0 if size > WHOLE else zlib.crc32(ole.openstream(path).read())
        yield line("/".join(path), size, crc)


def by_olecf(name):
    import pyolecf
    f = pyolecf.file()
    f.open(name)

    def walk(item, path):
        for i in range(item.get_number_of_sub_items()):
            child = item.get_sub_item(i)
            child_path = path + child.get_name()
            if not isinstance(child, pyolecf.stream):
                yield from walk(child, child_path + "/")
            else:
                size, crc = child.get_size(), 0
                left = size
                while left:
                    data = child.read_buffer(min(left, 1 << 20))
                    if not data:
                        raise IOError(child_path + ": short read")
                    crc = zlib.crc32(data, crc)
                    left -= len(data)
                yield line(child_path, size, crc)

    yield from walk(f.get_root_item(), "")


reader = {"olefile": by_olefile, "olecf": by_olecf}[sys.argv[1]]
for text in sorted(reader(sys.argv[2])):
    print(text)
