#!/usr/bin/env python3
# Generates unicode-tables.inc, the three range tables of the display-width
# and character-property code, from the Unicode character database carried by
# the machine's libicuuc.  The output is checked in; rerun this script only to
# move to newer data, and never edit the output by hand.
#
# The width table wants Unicode 15.1 and the combining and printable tables
# Unicode 12.1.  The library here carries 15.0: the older tables are cut back
# to 12.1 through each character's Age, and the width table is brought to 15.1
# by the one set of characters that version added with a wide width.

import ctypes
import sys

MAX_CODE_POINT = 0x110000

# Unicode 15.1 assigned CJK Extension I, four ideographic description
# characters and one CJK stroke, all East Asian Wide.
WIDE_IN_15_1 = [(0x2EBF0, 0x2EE5D), (0x2FFC, 0x2FFF), (0x31EF, 0x31EF)]

# Prepended_Concatenation_Mark characters: format characters that print.
PREPENDED_MARKS = [(0x600, 0x605), (0x6DD, 0x6DD), (0x70F, 0x70F),
                   (0x890, 0x891), (0x8E2, 0x8E2), (0x110BD, 0x110BD),
                   (0x110CD, 0x110CD)]

# General categories as the library numbers them.
GC_UNASSIGNED, GC_MN, GC_ME, GC_CC, GC_CF, GC_CO, GC_CS = 0, 6, 7, 15, 16, 17, 18
PROP_EAST_ASIAN_WIDTH, PROP_HANGUL_SYLLABLE_TYPE = 0x1004, 0x100B
EAW_FULLWIDTH, EAW_WIDE = 3, 5
HST_V, HST_T = 2, 3


def fail(message):
    sys.exit("gen-unicode-tables: " + message)


def load_database():
    try:
        lib = ctypes.CDLL("libicuuc.so.72")
    except OSError as e:
        fail("cannot load the character database: %s" % e)
    version = (ctypes.c_uint8 * 4)()
    lib.u_getUnicodeVersion_72(version)
    if tuple(version[:2]) != (15, 0):
        fail("expected Unicode 15.0 data, found %d.%d" % tuple(version[:2]))
    char_type = lib.u_charType_72
    char_type.restype = ctypes.c_int8
    int_prop = lib.u_getIntPropertyValue_72
    int_prop.restype = ctypes.c_int32
    combining = lib.u_getCombiningClass_72
    combining.restype = ctypes.c_uint8
    age = (ctypes.c_uint8 * 4)()

    def age_of(c):
        lib.u_charAge_72(c, age)
        return (age[0], age[1])

    cps = range(MAX_CODE_POINT)
    return {
        "gc": [char_type(c) for c in cps],
        "eaw": [int_prop(c, PROP_EAST_ASIAN_WIDTH) for c in cps],
        "hst": [int_prop(c, PROP_HANGUL_SYLLABLE_TYPE) for c in cps],
        "ccc": [combining(c) for c in cps],
        "age": [age_of(c) for c in cps],
    }


def in_ranges(c, ranges):
    return any(lo <= c <= hi for lo, hi in ranges)


def width_of(db, c):
    if in_ranges(c, WIDE_IN_15_1):
        return 2
    gc = db["gc"][c]
    if gc in (GC_MN, GC_ME, GC_CF) and not in_ranges(c, PREPENDED_MARKS):
        return 0
    if gc != GC_UNASSIGNED and db["hst"][c] in (HST_V, HST_T):
        return 0
    if gc != GC_UNASSIGNED and db["eaw"][c] in (EAW_FULLWIDTH, EAW_WIDE):
        return 2
    if 0x3248 <= c <= 0x324F:
        return 2
    return 1


def assigned_by_12_1(db, c):
    return db["age"][c] != (0, 0) and db["age"][c] <= (12, 1)


def combining_of(db, c):
    return int(assigned_by_12_1(db, c) and db["ccc"][c] != 0)


def printable_of(db, c):
    return int(assigned_by_12_1(db, c)
               and db["gc"][c] not in (GC_UNASSIGNED, GC_CC, GC_CF,
                                       GC_CO, GC_CS))


def range_table(db, prop, threshold, last_end):
    """Run-length form of PROP from THRESHOLD up to LAST_END, behind a
    sentinel entry for everything below the threshold."""
    ends, values = [threshold - 1], [prop(db, threshold - 1)]
    current = prop(db, threshold)
    for c in range(threshold + 1, last_end + 1):
        v = prop(db, c)
        if v != current:
            ends.append(c - 1)
            values.append(current)
            current = v
    ends.append(last_end)
    values.append(current)
    return ends, values


def check(condition, message):
    if not condition:
        fail(message)


def emit(out, name, ends, values):
    out.write("static const uint32_t %s_ends[%d] = {\n" % (name, len(ends)))
    for i in range(0, len(ends), 6):
        out.write("  " + ", ".join("0x%05x" % e for e in ends[i:i + 6]) + ",\n")
    out.write("};\n")
    out.write("static const uint8_t %s_values[%d] = {\n" % (name, len(values)))
    for i in range(0, len(values), 24):
        out.write("  " + ", ".join(str(v) for v in values[i:i + 24]) + ",\n")
    out.write("};\n\n")


def main():
    if len(sys.argv) != 2:
        fail("usage: gen-unicode-tables.py OUTPUT")
    db = load_database()
    width = range_table(db, width_of, 0x300, 0xE01EF)
    combining = range_table(db, combining_of, 0x300, 0x10FFFE)
    printable = range_table(db, printable_of, 0x20, 0x10FFFE)

    check(width[0][-6:] == [0xE0000, 0xE0001, 0xE001F, 0xE007F, 0xE00FF,
                            0xE01EF]
          and width[1][-6:] == [1, 0, 1, 0, 1, 0],
          "unexpected tail of the width table")
    check(width_of(db, 0xE01F0) == 1 and
          all(width_of(db, c) == 1 for c in range(0xE01F0, MAX_CODE_POINT)),
          "width past the table is not 1")
    check(len(combining[0]) == 357, "combining table has %d entries"
          % len(combining[0]))
    check(len(printable[0]) == 1335, "printable table has %d entries"
          % len(printable[0]))
    check(printable[0][:6] == [0x1F, 0x7E, 0x9F, 0xAC, 0xAD, 0x377],
          "unexpected head of the printable table")
    for ends, _ in (width, combining, printable):
        check(all(a < b for a, b in zip(ends, ends[1:])), "ends not ascending")

    with open(sys.argv[1], "w") as out:
        out.write("/* Generated by gen-unicode-tables.py; do not edit.  */\n\n")
        emit(out, "width_ranges", *width)
        emit(out, "combining_ranges", *combining)
        emit(out, "printable_ranges", *printable)


main()
