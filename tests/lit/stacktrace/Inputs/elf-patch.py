#!/usr/bin/env python3
"""Damages a copy of an ELF64 little-endian program in ways that leave it
runnable: only the parts that the loader never reads are touched.

usage: elf-patch.py INPUT OUTPUT CHANGE [ARGUMENT]
  cut-section-headers        the file ends where its section headers begin
  section-offset NAME        NAME's contents lie far past the end of the file
  section-name NAME          NAME's name lies past the end of the name table
  symtab-link                the symbol table's string-table link is invalid
"""
import shutil
import struct
import sys


def sections(image):
    shoff, = struct.unpack_from("<Q", image, 0x28)
    shnum, shstrndx = struct.unpack_from("<HH", image, 0x3c)
    names_offset, = struct.unpack_from("<Q", image, shoff + shstrndx * 64 + 0x18)
    for index in range(1, shnum):
        header = shoff + index * 64
        name, = struct.unpack_from("<I", image, header)
        end = image.index(b"\0", names_offset + name)
        yield image[names_offset + name:end].decode(), header


def find(image, wanted):
    for name, header in sections(image):
        if name == wanted:
            return header
    sys.exit("no section " + wanted)


def main():
    source, target, change = sys.argv[1:4]
    image = bytearray(open(source, "rb").read())
    if change == "cut-section-headers":
        shoff, = struct.unpack_from("<Q", image, 0x28)
        del image[shoff:]
    elif change == "section-offset":
        struct.pack_into("<Q", image, find(image, sys.argv[4]) + 0x18, 1 << 40)
    elif change == "section-name":
        struct.pack_into("<I", image, find(image, sys.argv[4]), 0x7fffffff)
    elif change == "symtab-link":
        struct.pack_into("<I", image, find(image, ".symtab") + 0x28, 0xffff)
    else:
        sys.exit("unknown change " + change)
    with open(target, "wb") as f:
        f.write(image)
    shutil.copymode(source, target)


if __name__ == "__main__":
    main()
