# Prints binascii's CRC-32 of the file's prefixes of a few lengths, then zlib's of the whole file.
import binascii
import sys
import zlib

data = open(sys.argv[1], "rb").read()
for length in (0, 1, 7, 64, 1000, 4999):
    print(binascii.crc32(data[:length]) & 0xFFFFFFFF)
print(zlib.crc32(data) & 0xFFFFFFFF)
