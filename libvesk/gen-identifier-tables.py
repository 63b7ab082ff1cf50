#!/usr/bin/env python3
# Generates the two tables behind character names and identifier characters:
#   unicode-names.inc      the character names, their aliases and the
#                          prefixes of the algorithmic names, as a prefix
#                          tree with shared edge fragments;
#   identifier-chars.inc   the identifier-character ranges with their
#                          language, XID and normalization bits, and the
#                          primary canonical compositions.
# Input is the Unicode Character Database directory of the machine's
# unicode-data package (Unicode 15.0) brought to 15.1 by the additions
# listed below, and the ranges of the language standards' annexes written
# out here.  The outputs are checked in; never edit them by hand.
#
# usage: gen-identifier-tables.py UCD-DIRECTORY OUTPUT-DIRECTORY

import os
import sys

MAX_CODE_POINT = 0x110000
EXPECTED_NAME_ENTRIES = 33070
EXPECTED_LONGEST_NAME = 88
EXPECTED_RANGES = 2770

# Characters Unicode 15.1 added to the 15.0 data.
NAMES_15_1 = {
    0x2FFC: "IDEOGRAPHIC DESCRIPTION CHARACTER SURROUND FROM RIGHT",
    0x2FFD: "IDEOGRAPHIC DESCRIPTION CHARACTER SURROUND FROM LOWER RIGHT",
    0x2FFE: "IDEOGRAPHIC DESCRIPTION CHARACTER HORIZONTAL REFLECTION",
    0x2FFF: "IDEOGRAPHIC DESCRIPTION CHARACTER ROTATION",
    0x31EF: "CJK STROKE HXG",
}
XID_START_15_1 = [(0x2EBF0, 0x2EE5D)]
# Joiners and the two katakana middle dots became identifier-continuing.
XID_CONTINUE_ONLY_15_1 = [(0x200C, 0x200D), (0x30FB, 0x30FB),
                          (0xFF65, 0xFF65)]

# Algorithmic names.  Characters named this way are not listed one by one;
# the prefix itself is an entry of the tree that the lookup completes.
ALGORITHMIC_PREFIXES = [
    "HANGUL SYLLABLE ",
    "CJK UNIFIED IDEOGRAPH-",
    "TANGUT IDEOGRAPH-",
    "KHITAN SMALL SCRIPT CHARACTER-",
    "NUSHU CHARACTER-",
    "CJK COMPATIBILITY IDEOGRAPH-",
]
ALIAS_TYPES = ("correction", "control", "alternate")

# Identifier characters of the language standards, one script or group a
# line; continuation lines start with blanks.
C99_LETTERS = """
latin       00AA 00BA 00C0-00D6 00D8-00F6 00F8-01F5 01FA-0217 0250-02A8
            1E00-1E9B 1EA0-1EF9 207F
greek       0386 0388-038A 038C 038E-03A1 03A3-03CE 03D0-03D6 03DA 03DC 03DE
            03E0 03E2-03F3 1F00-1F15 1F18-1F1D 1F20-1F45 1F48-1F4D 1F50-1F57
            1F59 1F5B 1F5D 1F5F-1F7D 1F80-1FB4 1FB6-1FBC 1FC2-1FC4 1FC6-1FCC
            1FD0-1FD3 1FD6-1FDB 1FE0-1FEC 1FF2-1FF4 1FF6-1FFC
cyrillic    0401-040C 040E-044F 0451-045C 045E-0481 0490-04C4 04C7-04C8
            04CB-04CC 04D0-04EB 04EE-04F5 04F8-04F9
armenian    0531-0556 0561-0587
hebrew      05B0-05B9 05BB-05BD 05BF 05C1-05C2 05D0-05EA 05F0-05F2
arabic      0621-063A 0640-0652 0670-06B7 06BA-06BE 06C0-06CE 06D0-06DC
            06E5-06E8 06EA-06ED
devanagari  0901-0903 0905-0939 093E-094D 0950-0952 0958-0963
bengali     0981-0983 0985-098C 098F-0990 0993-09A8 09AA-09B0 09B2 09B6-09B9
            09BE-09C4 09C7-09C8 09CB-09CD 09DC-09DD 09DF-09E3 09F0-09F1
gurmukhi    0A02 0A05-0A0A 0A0F-0A10 0A13-0A28 0A2A-0A30 0A32-0A33 0A35-0A36
            0A38-0A39 0A3E-0A42 0A47-0A48 0A4B-0A4D 0A59-0A5C 0A5E 0A74
gujarati    0A81-0A83 0A85-0A8B 0A8D 0A8F-0A91 0A93-0AA8 0AAA-0AB0 0AB2-0AB3
            0AB5-0AB9 0ABD-0AC5 0AC7-0AC9 0ACB-0ACD 0AD0 0AE0
oriya       0B01-0B03 0B05-0B0C 0B0F-0B10 0B13-0B28 0B2A-0B30 0B32-0B33
            0B36-0B39 0B3E-0B43 0B47-0B48 0B4B-0B4D 0B5C-0B5D 0B5F-0B61
tamil       0B82-0B83 0B85-0B8A 0B8E-0B90 0B92-0B95 0B99-0B9A 0B9C 0B9E-0B9F
            0BA3-0BA4 0BA8-0BAA 0BAE-0BB5 0BB7-0BB9 0BBE-0BC2 0BC6-0BC8
            0BCA-0BCD
telugu      0C01-0C03 0C05-0C0C 0C0E-0C10 0C12-0C28 0C2A-0C33 0C35-0C39
            0C3E-0C44 0C46-0C48 0C4A-0C4D 0C60-0C61
kannada     0C82-0C83 0C85-0C8C 0C8E-0C90 0C92-0CA8 0CAA-0CB3 0CB5-0CB9
            0CBE-0CC4 0CC6-0CC8 0CCA-0CCD 0CDE 0CE0-0CE1
malayalam   0D02-0D03 0D05-0D0C 0D0E-0D10 0D12-0D28 0D2A-0D39 0D3E-0D43
            0D46-0D48 0D4A-0D4D 0D60-0D61
thai        0E01-0E3A 0E40-0E5B
lao         0E81-0E82 0E84 0E87-0E88 0E8A 0E8D 0E94-0E97 0E99-0E9F 0EA1-0EA3
            0EA5 0EA7 0EAA-0EAB 0EAD-0EAE 0EB0-0EB9 0EBB-0EBD 0EC0-0EC4 0EC6
            0EC8-0ECD 0EDC-0EDD
tibetan     0F00 0F18-0F19 0F35 0F37 0F39 0F3E-0F47 0F49-0F69 0F71-0F84
            0F86-0F8B 0F90-0F95 0F97 0F99-0FAD 0FB1-0FB7 0FB9
georgian    10A0-10C5 10D0-10F6
hiragana    3041-3093 309B-309C
katakana    30A1-30F6 30FB-30FC
bopomofo    3105-312C
cjk         4E00-9FA5
hangul      AC00-D7A3
special     00B5 00B7 02B0-02B8 02BB 02BD-02C1 02D0-02D1 02E0-02E4 037A 0559
            093D 0B3D 1FBE 203F-2040 2102 2107 210A-2113 2115 2118-211D 2124
            2126 2128 212A-2131 2133-2138 2160-2182 3005-3007 3021-3029
"""
C99_DIGITS = """
digits      0660-0669 06F0-06F9 0966-096F 09E6-09EF 0A66-0A6F 0AE6-0AEF
            0B66-0B6F 0BE7-0BEF 0C66-0C6F 0CE6-0CEF 0D66-0D6F 0E50-0E59
            0ED0-0ED9 0F20-0F33
"""
CXX98 = """
latin       00C0-00D6 00D8-00F6 00F8-01F5 01FA-0217 0250-02A8 1E00-1E9A
            1EA0-1EF9
greek       0384 0388-038A 038C 038E-03A1 03A3-03CE 03D0-03D6 03DA 03DC 03DE
            03E0 03E2-03F3 1F00-1F15 1F18-1F1D 1F20-1F45 1F48-1F4D 1F50-1F57
            1F59 1F5B 1F5D 1F5F-1F7D 1F80-1FB4 1FB6-1FBC 1FC2-1FC4 1FC6-1FCC
            1FD0-1FD3 1FD6-1FDB 1FE0-1FEC 1FF2-1FF4 1FF6-1FFC
cyrillic    0401-040D 040F-044F 0451-045C 045E-0481 0490-04C4 04C7-04C8
            04CB-04CC 04D0-04EB 04EE-04F5 04F8-04F9
armenian    0531-0556 0561-0587
hebrew      05D0-05EA 05F0-05F4
arabic      0621-063A 0640-0652 0670-06B7 06BA-06BE 06C0-06CE 06E5-06E7
devanagari  0905-0939 0958-0962
bengali     0985-098C 098F-0990 0993-09A8 09AA-09B0 09B2 09B6-09B9 09DC-09DD
            09DF-09E1 09F0-09F1
gurmukhi    0A05-0A0A 0A0F-0A10 0A13-0A28 0A2A-0A30 0A32-0A33 0A35-0A36
            0A38-0A39 0A59-0A5C 0A5E
gujarati    0A85-0A8B 0A8D 0A8F-0A91 0A93-0AA8 0AAA-0AB0 0AB2-0AB3 0AB5-0AB9
            0AE0
oriya       0B05-0B0C 0B0F-0B10 0B13-0B28 0B2A-0B30 0B32-0B33 0B36-0B39
            0B5C-0B5D 0B5F-0B61
tamil       0B85-0B8A 0B8E-0B90 0B92-0B95 0B99-0B9A 0B9C 0B9E-0B9F 0BA3-0BA4
            0BA8-0BAA 0BAE-0BB5 0BB7-0BB9
telugu      0C05-0C0C 0C0E-0C10 0C12-0C28 0C2A-0C33 0C35-0C39 0C60-0C61
kannada     0C85-0C8C 0C8E-0C90 0C92-0CA8 0CAA-0CB3 0CB5-0CB9 0CE0-0CE1
malayalam   0D05-0D0C 0D0E-0D10 0D12-0D28 0D2A-0D39 0D60-0D61
thai        0E01-0E30 0E32-0E33 0E40-0E46 0E4F-0E5B
lao         0E81-0E82 0E84 0E87 0E88 0E8A 0E8D 0E94-0E97 0E99-0E9F 0EA1-0EA3
            0EA5 0EA7 0EAA 0EAB 0EAD-0EB0 0EB2 0EB3 0EBD 0EC0-0EC4 0EC6
georgian    10A0-10C5 10D0-10F6
hiragana    3041-3094 309B-309E
katakana    30A1-30FE
bopomofo    3105-312C
hangul      1100-1159 1161-11A2 11A8-11F9
cjk         F900-FA2D FB1F-FB36 FB38-FB3C FB3E FB40-FB41 FB43-FB44 FB46-FBB1
            FBD3-FD3F FD50-FD8F FD92-FDC7 FDF0-FDFB FE70-FE72 FE74 FE76-FEFC
            FF21-FF3A FF41-FF5A FF66-FFBE FFC2-FFC7 FFCA-FFCF FFD2-FFD7
            FFDA-FFDC 4E00-9FA5
"""
C11_ALLOWED = """
latin-1     00A8 00AA 00AD 00AF 00B2-00B5 00B7-00BA 00BC-00BE 00C0-00D6
            00D8-00F6 00F8-00FF
bmp-1       0100-167F 1681-180D 180F-1FFF
format      200B-200D 202A-202E 203F-2040 2054 2060-206F
symbols     2070-218F 2460-24FF 2776-2793 2C00-2DFF 2E80-2FFF
cjk-punct   3004-3007 3021-302F 3031-303F
bmp-2       3040-D7FF
bmp-3       F900-FD3D FD40-FDCF FDF0-FE44 FE47-FFFD
planes      10000-1FFFD 20000-2FFFD 30000-3FFFD 40000-4FFFD 50000-5FFFD
            60000-6FFFD 70000-7FFFD 80000-8FFFD 90000-9FFFD A0000-AFFFD
            B0000-BFFFD C0000-CFFFD D0000-DFFFD E0000-EFFFD
"""
C11_NOT_INITIAL = """
combining   0300-036F 1DC0-1DFF 20D0-20FF FE20-FE2F
"""

# Bits of a range's flags.
C99, C99_DIGIT, CXX98_BIT, C11, C11_NOT_START = 0x1, 0x2, 0x4, 0x8, 0x10
XID_CONTINUE, XID_CONTINUE_ONLY = 0x20, 0x40
NFC_OR_ASCII, NFC_STABLE, NFKC_STABLE, NFC_MAYBE = 0x80, 0x100, 0x200, 0x400
ANY_LANGUAGE = C99 | CXX98_BIT | C11 | XID_CONTINUE


def fail(message):
    sys.exit("gen-identifier-tables: " + message)


def check(condition, message):
    if not condition:
        fail(message)


def annex_ranges(text):
    ranges = []
    for line in text.strip().splitlines():
        fields = line.split()
        if not line[0].isspace():
            fields = fields[1:]
        for field in fields:
            first, _, last = field.partition("-")
            ranges.append((int(first, 16), int(last or first, 16)))
    return ranges


def ucd_records(directory, name):
    with open(os.path.join(directory, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_range(text):
    first, _, last = text.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


class Database:
    def __init__(self, directory):
        self.names = {}
        self.combining = [0] * MAX_CODE_POINT
        self.canonical = {}
        self.decomposed = set()
        for f in ucd_records(directory, "UnicodeData.txt"):
            c = int(f[0], 16)
            if not f[1].startswith("<"):
                self.names[f[1]] = c
            self.combining[c] = int(f[3])
            if f[5]:
                self.decomposed.add(c)
                if not f[5].startswith("<"):
                    self.canonical[c] = [int(x, 16) for x in f[5].split()]
        check(self.names.get("LATIN SMALL LETTER A") == 0x61
              and "HANGUL JUNGSEONG O-E" in self.names,
              "UnicodeData.txt does not look like 15.0")
        self.aliases = []
        for f in ucd_records(directory, "NameAliases.txt"):
            if f[2] in ALIAS_TYPES:
                self.aliases.append((f[1], int(f[0], 16)))
        self.xid_start, self.xid_continue = set(), set()
        for f in ucd_records(directory, "DerivedCoreProperties.txt"):
            if f[1] == "XID_Start":
                self.xid_start.update(code_range(f[0]))
            elif f[1] == "XID_Continue":
                self.xid_continue.update(code_range(f[0]))
        self.nfc_no, self.nfc_maybe, self.nfkc_no = set(), set(), set()
        for f in ucd_records(directory, "DerivedNormalizationProps.txt"):
            if f[1] == "NFC_QC":
                (self.nfc_no if f[2] == "N" else self.nfc_maybe).update(
                    code_range(f[0]))
            elif f[1] == "NFKC_QC" and f[2] == "N":
                self.nfkc_no.update(code_range(f[0]))
        self.exclusions = set()
        for f in ucd_records(directory, "DerivedNormalizationProps.txt"):
            if f[1] == "Full_Composition_Exclusion":
                self.exclusions.update(code_range(f[0]))
        self.add_15_1()

    def add_15_1(self):
        for c, name in NAMES_15_1.items():
            self.names[name] = c
        for first, last in XID_START_15_1:
            self.xid_start.update(range(first, last + 1))
            self.xid_continue.update(range(first, last + 1))
        for first, last in XID_CONTINUE_ONLY_15_1:
            self.xid_continue.update(range(first, last + 1))


# ---------------------------------------------------------------- names

def name_entries(db):
    """Name -> value: a code point, or -2 - i for algorithmic prefix i."""
    algorithmic = tuple(ALGORITHMIC_PREFIXES)
    entries = {n: c for n, c in db.names.items()
               if not n.startswith(algorithmic)}
    for name, c in db.aliases:
        check(name not in entries, "alias %s repeats a name" % name)
        entries[name] = c
    for i, prefix in enumerate(ALGORITHMIC_PREFIXES):
        entries[prefix] = -2 - i
    return entries


class TrieNode:
    def __init__(self):
        self.children = {}
        self.value = -1


def build_radix_tree(entries):
    root = TrieNode()
    for name, value in entries.items():
        node = root
        for ch in name:
            node = node.children.setdefault(ch, TrieNode())
        node.value = value

    def compress(node):
        """The node's edges as (label, value, child edges)."""
        edges = []
        for ch in sorted(node.children):
            label, child = ch, node.children[ch]
            while child.value == -1 and len(child.children) == 1:
                (next_ch, next_child), = child.children.items()
                label += next_ch
                child = next_child
            edges.append((label, child.value, compress(child)))
        return edges

    return compress(root)


def emit_names(out, edges_of_root):
    fragments, fragment_index = [], {}
    rows = []

    def fragment(label):
        if label not in fragment_index:
            fragment_index[label] = sum(len(f) for f in fragments)
            fragments.append(label)
        return fragment_index[label]

    def place(edges):
        """Lays siblings out together; returns the first row's index."""
        first = len(rows)
        rows.extend([None] * len(edges))
        for i, (label, value, children) in enumerate(edges):
            child_first = place(children) if children else 0
            rows[first + i] = (fragment(label), len(label), value,
                               child_first, len(children))
        return first

    root_first = place(edges_of_root)
    pool = "".join(fragments)
    check(len(pool) < 1 << 24 and len(rows) < 1 << 24, "name tree too big")
    out.write("/* Generated by gen-identifier-tables.py; do not edit.  */\n\n")
    out.write("static const char unicode_name_fragments[%d] =\n"
              % (len(pool) + 1))
    for i in range(0, len(pool), 72):
        out.write('  "%s"\n' % pool[i:i + 72])
    out.write(";\n\n")
    out.write("static const unsigned unicode_name_root_first = %d;\n"
              % root_first)
    out.write("static const unsigned unicode_name_root_count = %d;\n\n"
              % len(edges_of_root))
    out.write("static const unicode_name_edge unicode_name_edges[%d] = {\n"
              % len(rows))
    for row in rows:
        out.write("  { %d, %d, %d, %d, %d },\n" % row)
    out.write("};\n")


# ---------------------------------------------------- identifier table

def language_bits(db):
    bits = [0] * MAX_CODE_POINT

    def mark(text, bit):
        for first, last in annex_ranges(text):
            for c in range(first, last + 1):
                bits[c] |= bit

    mark(C99_LETTERS, C99)
    mark(C99_DIGITS, C99 | C99_DIGIT)
    mark(CXX98, CXX98_BIT)
    mark(C11_ALLOWED, C11)
    mark(C11_NOT_INITIAL, C11_NOT_START)
    # ASCII letters, digits and '_' are decided before the table is read.
    for c in db.xid_continue:
        if c >= 0x80:
            bits[c] |= XID_CONTINUE
            if c not in db.xid_start:
                bits[c] |= XID_CONTINUE_ONLY
    return bits


def normalization_bits(db, c):
    bits = 0
    single = db.canonical.get(c)
    if c not in db.decomposed or (single and len(single) == 1
                                  and single[0] < 0x80):
        bits |= NFC_OR_ASCII
    if c not in db.nfc_no:
        bits |= NFC_STABLE
    if c not in db.nfkc_no:
        bits |= NFKC_STABLE
    if c in db.nfc_maybe:
        bits |= NFC_MAYBE
    return bits


def identifier_ranges(db):
    """(flags, combining class, last) runs; normalization bits and classes
    only matter for characters that some language allows."""
    languages = language_bits(db)
    ranges = []
    previous = None
    for c in range(MAX_CODE_POINT):
        flags = languages[c]
        if flags & ANY_LANGUAGE:
            flags |= normalization_bits(db, c)
        key = (flags, db.combining[c])
        if key != previous:
            if previous is not None:
                ranges.append(previous + (c - 1,))
            previous = key
    ranges.append(previous + (MAX_CODE_POINT - 1,))
    return ranges


def primary_compositions(db):
    pairs = []
    for c, parts in db.canonical.items():
        if len(parts) == 2 and c not in db.exclusions:
            pairs.append((parts[1], parts[0], c))
    pairs.sort()
    return pairs


def emit_identifier_tables(out, ranges, pairs):
    out.write("/* Generated by gen-identifier-tables.py; do not edit.  */\n\n")
    out.write("static const identifier_char_range identifier_char_table[%d]"
              " = {\n" % len(ranges))
    for flags, combining, last in ranges:
        out.write("  { 0x%03x, %d, 0, 0x%05x },\n" % (flags, combining, last))
    out.write("};\n\n")
    out.write("/* Sorted by second character, then first.  */\n")
    out.write("static const canonical_composition canonical_compositions[%d]"
              " = {\n" % len(pairs))
    for second, first, composite in pairs:
        out.write("  { 0x%04x, 0x%04x, 0x%04x },\n"
                  % (second, first, composite))
    out.write("};\n")


def main():
    if len(sys.argv) != 3:
        fail("usage: gen-identifier-tables.py UCD-DIRECTORY OUTPUT-DIRECTORY")
    db = Database(sys.argv[1])

    entries = name_entries(db)
    check(len(entries) == EXPECTED_NAME_ENTRIES,
          "the name set has %d entries, not %d"
          % (len(entries), EXPECTED_NAME_ENTRIES))
    longest = max(len(n) for n in entries)
    check(longest == EXPECTED_LONGEST_NAME,
          "the longest name has %d characters, not %d"
          % (longest, EXPECTED_LONGEST_NAME))

    ranges = identifier_ranges(db)
    check(len(ranges) == EXPECTED_RANGES,
          "the identifier table has %d ranges, not %d"
          % (len(ranges), EXPECTED_RANGES))
    check(ranges[-1] == (0, 0, 0x10FFFF) and ranges[-2][2] == 0xEFFFD,
          "the last identifier range is not U+EFFFE-U+10FFFF allowing nothing")
    pairs = primary_compositions(db)
    check(any(p == (0x301, 0x65, 0xE9) for p in pairs),
          "e with acute accent is missing from the compositions")
    for c in db.nfc_maybe:
        check(0x1161 <= c <= 0x11C2
              or any(p[0] == c for p in pairs),
              "U+%04X is 'maybe' but composes with nothing" % c)

    with open(os.path.join(sys.argv[2], "unicode-names.inc"), "w") as out:
        emit_names(out, build_radix_tree(entries))
    with open(os.path.join(sys.argv[2], "identifier-chars.inc"), "w") as out:
        emit_identifier_tables(out, ranges, pairs)


main()
