#!/usr/bin/env python3
"""Damages a copy of an ELF64 little-endian program in ways that leave it
runnable: only the parts that the loader never reads are touched.

usage: elf-patch.py INPUT OUTPUT CHANGE [ARGUMENT]
  cut-section-headers        the file ends where its section headers begin
  section-offset NAME        NAME's contents lie far past the end of the file
  section-name NAME          NAME's name lies past the end of the name table
  symtab-link                the symbol table's string-table link is invalid
  unit-length                the first unit of .debug_info claims more bytes
                             than the section holds
  abbrev-code                the first abbreviation of .debug_abbrev gets
                             code 126, so the first unit's DIE names a code
                             that is not there
  line-version               the first line program of .debug_line is
                             version 6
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


def contents(image, wanted):
    offset, = struct.unpack_from("<Q", image, find(image, wanted) + 0x18)
    return offset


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
    elif change == "unit-length":
        struct.pack_into("<I", image, contents(image, ".debug_info"), 0xfffffff0)
    elif change == "abbrev-code":
        at = contents(image, ".debug_abbrev")
        if image[at] != 1:
            sys.exit("first abbreviation code is not 1")
        image[at] = 126
    elif change == "line-version":
        struct.pack_into("<H", image, contents(image, ".debug_line") + 4, 6)
    else:
        sys.exit("unknown change " + change)
    with open(target, "wb") as f:
        f.write(image)
    shutil.copymode(source, target)


if __name__ == "__main__":
    main()
