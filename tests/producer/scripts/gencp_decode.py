"""Decodes GenCP command frames given as hex arguments, one line per frame.

An independent reading of the frames the producer sends: prefix fields, then the READMEM or
WRITEMEM command data, checked against the lengths the prefix claims.
"""
import struct
import sys


def decode(frame):
    flags, command, scd_length, request_id = struct.unpack_from(">HHHH", frame, 0)
    scd = frame[8:]
    if len(scd) != scd_length:
        return "BAD length prefix=%d actual=%d" % (scd_length, len(scd))
    if command == 0x0800:
        address, reserved, length = struct.unpack(">QHH", scd)
        return "READMEM flags=%04x id=%d addr=%x reserved=%d len=%d" % (flags, request_id, address, reserved, length)
    if command == 0x0802:
        (address,) = struct.unpack_from(">Q", scd, 0)
        return "WRITEMEM flags=%04x id=%d addr=%x len=%d" % (flags, request_id, address, len(scd) - 8)
    return "UNKNOWN command=%04x" % command


for argument in sys.argv[1:]:
    print(decode(bytes.fromhex(argument)))
