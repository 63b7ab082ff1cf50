#!/usr/bin/env python3
"""Compresses every DWARF section of an ELF64 little-endian file with the
zstd tool, as a linker writes them: an ELF compression header of type 2
followed by one frame.  The new contents go to the end of the file and the
section headers are rewritten to point there.

usage: zstd-sections.py INPUT OUTPUT
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SHF_COMPRESSED = 0x800
ELFCOMPRESS_ZSTD = 2


def zstd(data):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "section")
        with open(path, "wb") as f:
            f.write(data)
        return subprocess.run(["zstd", "-q", "-c", "--no-check", path],
                              check=True, capture_output=True).stdout


def main():
    source, target = sys.argv[1], sys.argv[2]
    image = bytearray(open(source, "rb").read())
    shoff, = struct.unpack_from("<Q", image, 0x28)
    shnum, shstrndx = struct.unpack_from("<HH", image, 0x3c)
    names_offset, = struct.unpack_from("<Q", image, shoff + shstrndx * 64 + 0x18)
    for index in range(1, shnum):
        header = shoff + index * 64
        name, kind, flags, addr, offset, size, link, info, align, entsize = \
            struct.unpack_from("<IIQQQQIIQQ", image, header)
        end = image.index(b"\0", names_offset + name)
        section_name = image[names_offset + name:end].decode()
        if not section_name.startswith(".debug_") or size == 0 or flags & SHF_COMPRESSED:
            continue
        packed = struct.pack("<IIQQ", ELFCOMPRESS_ZSTD, 0, size, align)
        packed += zstd(bytes(image[offset:offset + size]))
        image += b"\0" * (-len(image) % 8)
        new_offset = len(image)
        image += packed
        struct.pack_into("<IIQQQQIIQQ", image, header, name, kind,
                         flags | SHF_COMPRESSED, addr, new_offset, len(packed),
                         link, info, 8, entsize)
    with open(target, "wb") as f:
        f.write(image)
    shutil.copymode(source, target)


if __name__ == "__main__":
    main()
