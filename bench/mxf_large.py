#!/usr/bin/env python3
# Makes an MXF file of SIZE bytes (sparse) from SMALL, an OP1a file ffmpeg
# wrote: SMALL's header partition and header metadata, one essence packet
# holding a hole, a footer partition and a Random Index Pack.
#   bench/mxf_large.py SMALL SIZE OUT
import struct
import sys

small, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
b = open(small, "rb").read()


def packet(at):
    length = b[at + 16]
    if length < 0x80:
        return 17, length
    n = length & 0x7F
    return 17 + n, int.from_bytes(b[at + 17:at + 17 + n], "big")


head, value = packet(0)
count = struct.unpack_from(">Q", b, head + 32)[0]  # HeaderByteCount
# The metadata follows the pack and its fill.
at = head + value
while b[at + 8:at + 13] == bytes([0x03, 0x01, 0x02, 0x10, 0x01]):
    h, v = packet(at)
    at += h + v
metadata_end = at + count
essence_key = bytes.fromhex("060e2b34010201010d01030115010500")
essence = size - metadata_end - 25 - 200
footer = metadata_end + 25 + essence
header = bytearray(b[:metadata_end])
struct.pack_into(">Q", header, head + 24, footer)  # FooterPartition
pack = bytearray(b[:head + value])
pack[13], pack[14] = 0x04, 0x04  # a closed complete footer
struct.pack_into(">QQQQQ", pack, head + 8, footer, 0, footer, 0, 0)
rip = bytearray()
for sid, offset in ((0, 0), (0, footer)):
    rip += struct.pack(">IQ", sid, offset)
rip_key = bytes.fromhex("060e2b34020501010d01020101110100")
rip_length = len(rip) + 4
whole = 16 + 4 + rip_length
rip_packet = rip_key + bytes([0x83]) + rip_length.to_bytes(3, "big") + rip + whole.to_bytes(4, "big")
with open(out, "wb") as f:
    f.write(header)
    f.write(essence_key + bytes([0x88]) + essence.to_bytes(8, "big"))
    f.seek(footer)
    f.write(pack)
    f.write(rip_packet)
