#!/usr/bin/env python3
"""Writes the contents of a .gnu_debugaltlink section: the supplementary
file's NAME, a NUL, and the build id of FILE (changed in its last byte with
--wrong).

usage: altlink-contents.py FILE NAME OUTPUT [--wrong]
"""
import struct
import sys


def build_id(path):
    image = open(path, "rb").read()
    shoff, = struct.unpack_from("<Q", image, 0x28)
    shnum, shstrndx = struct.unpack_from("<HH", image, 0x3c)
    names, = struct.unpack_from("<Q", image, shoff + shstrndx * 64 + 0x18)
    for index in range(1, shnum):
        name, _, _, _, offset, size = struct.unpack_from("<IIQQQQ", image, shoff + index * 64)
        if image[names + name:image.index(b"\0", names + name)] == b".note.gnu.build-id":
            namesz, descsz, kind = struct.unpack_from("<III", image, offset)
            return image[offset + 16:offset + 16 + descsz]
    sys.exit("no build id in " + path)


def main():
    source, name, target = sys.argv[1:4]
    identity = bytearray(build_id(source))
    if "--wrong" in sys.argv[4:]:
        identity[-1] ^= 0xff
    with open(target, "wb") as f:
        f.write(name.encode() + b"\0" + bytes(identity))


if __name__ == "__main__":
    main()
