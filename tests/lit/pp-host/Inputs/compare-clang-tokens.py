"""Lexes a table of sources with pp-host --tokens and with clang's token
dump, and checks that both give the same kinds and spellings.  Only cases
where the two agree by design are listed: no directives or macros (before
macro expansion pp-host writes the fetched stream) and no constructs the
two dialect tables treat differently.

usage: compare-clang-tokens.py PP-HOST CLANG WORK-DIR"""
import os
import re
import subprocess
import sys

# Each case: pp-host options, clang options, file suffix, source text.
CASES = [
    ("every punctuator", ["-std=c++20"], ["-std=c++20"], ".cc",
     "[ ] ( ) { } . -> ++ -- & * + - ~ ! / % << >> < > <= >= == != ^ | "
     "&& || ? : ; ... = *= /= %= += -= <<= >>= &= ^= |= , x # y ## .* ->* "
     ":: <=>\n"),
    ("punctuators without spaces", ["-std=c++17"], ["-std=c++17"], ".cc",
     "a+++b->*c<<=d>>=e...f::g.*h&&i||j\n"),
    ("spaceship before C++20", ["-std=c++17"], ["-std=c++17"], ".cc",
     "a<=>b\n"),
    ("digraphs", ["-std=c++11"], ["-std=c++11"], ".cc",
     "<: :> <% %> x %: y %:%: z\n"),
    ("less and scope in C++11", ["-std=c++11"], ["-std=c++11"], ".cc",
     "a<::b; c<:::d; e<::>f\n"),
    ("less and scope in C++98", ["-std=c++98"], ["-std=c++98"], ".cc",
     "a<::b\n"),
    ("double colon in ISO C", ["-std=c17"], ["-std=c17"], ".c",
     "a<::b c::d\n"),
    ("numbers", ["-std=c++17"], ["-std=c++17"], ".cc",
     "0 12 1.5 .5 1. 1e+5 1E-5 0x1p-3 0x1P+3 12ull 1..2 1e+5.x 0x1e+1 "
     "1.5e10f 08 1'000'000 0b101 1_a\n"),
    ("strings and characters", ["-std=c++17"], ["-std=c++17"], ".cc",
     "\"a\" L\"b\" u\"c\" U\"d\" u8\"e\" 'a' L'b' u'c' U'd' u8'e' "
     "\"\\\"q\\\\\" '\\'' \"\" u8 L x\n"),
    ("literal prefixes in C11", ["-std=c11"], ["-std=c11"], ".c",
     "u\"a\" U'b' u8\"c\" L'd' u8 R\"x\"\n"),
    ("raw strings", ["-std=c++11"], ["-std=c++11"], ".cc",
     "R\"x(a)x\" R\"x(a)y)x)x\" LR\"(b)\" u8R\"(c)\" uR\"(d)\" UR\"(e)\" "
     "R\"--(\"quoted\" )-\" )--\" R\"(a\\\nb)\"\nR\"(first\nsecond)\" z\n"),
    ("user-defined literals", ["-std=c++11"], ["-std=c++11"], ".cc",
     "\"abc\"_x 'c'_y u8\"s\"_z L'w'_v R\"(r)\"_q \"a\"__y 12_km\n"),
    ("identifiers", ["-std=c++17"], ["-std=c++17"], ".cc",
     "_a $b a$ ab1 \\u00e9t\\u00e9 \u00e9l\u00e8ve x\\U000000e9 i\n"),
    ("operator words", ["-std=c++17"], ["-std=c++17"], ".cc",
     "a and b or c not d bitand e bitor f xor g compl h and_eq i or_eq j "
     "xor_eq k not_eq l\n"),
    ("comments", ["-std=c17"], ["-std=c17"], ".c",
     "a /* c */ b // d\nc/**/d /* x\ny */ e // f \\\ng\nh\n"),
    ("splices", ["-std=c17"], ["-std=c17"], ".c",
     "ab\\\ncd \"s\\\nt\" 1\\\n2 +\\\n= x\n"),
    ("trigraphs", ["-std=c17"], ["-std=c17"], ".c",
     "a ??( b ??) c ??< d ??> e ??' f ??! g ??- h\n"),
    ("stray characters", ["-std=c17"], ["-std=c17"], ".c",
     "a \\ b ` c\n"),
    ("unterminated literals", ["-std=c17"], ["-std=c17"], ".c",
     "x = 'ab\ny = \"cd\nz\n"),
    ("dots", ["-std=c++17"], ["-std=c++17"], ".cc",
     "a.b a..b a...b .5.e+1\n"),
]

PUNCTUATORS = {
    "l_square": "[", "r_square": "]", "l_paren": "(", "r_paren": ")",
    "l_brace": "{", "r_brace": "}", "period": ".", "ellipsis": "...",
    "amp": "&", "ampamp": "&&", "ampequal": "&=", "star": "*",
    "starequal": "*=", "plus": "+", "plusplus": "++", "plusequal": "+=",
    "minus": "-", "arrow": "->", "minusminus": "--", "minusequal": "-=",
    "tilde": "~", "exclaim": "!", "exclaimequal": "!=", "slash": "/",
    "slashequal": "/=", "percent": "%", "percentequal": "%=", "less": "<",
    "lessless": "<<", "lessequal": "<=", "lesslessequal": "<<=",
    "spaceship": "<=>", "greater": ">", "greatergreater": ">>",
    "greaterequal": ">=", "greatergreaterequal": ">>=", "caret": "^",
    "caretequal": "^=", "pipe": "|", "pipepipe": "||", "pipeequal": "|=",
    "question": "?", "colon": ":", "semi": ";", "equal": "=",
    "equalequal": "==", "comma": ",", "hash": "#", "hashhash": "##",
    "periodstar": ".*", "arrowstar": "->*", "coloncolon": "::", "at": "@",
}

LITERALS = {
    "numeric_constant": "NUMBER", "char_constant": "CHAR",
    "wide_char_constant": "WCHAR", "utf8_char_constant": "UTF8CHAR",
    "utf16_char_constant": "CHAR16", "utf32_char_constant": "CHAR32",
    "string_literal": "STRING", "wide_string_literal": "WSTRING",
    "utf8_string_literal": "UTF8STRING", "utf16_string_literal": "STRING16",
    "utf32_string_literal": "STRING32", "unknown": "OTHER",
}

CLANG_LINE = re.compile(r"^(\w+) '(.*?)'\t"
                        r"(?: \[(?:UnClean='.*?'|[A-Za-z]+)\])*"
                        r"\t?Loc=<[^>\n]*>$", re.M | re.S)
HOST_LINE = re.compile(r"^(\S+) '(.*?)' \d+:\d+(?: space)?(?: bol)?$",
                       re.M | re.S)


def clang_kind(kind, spelling):
    if kind in PUNCTUATORS:
        return PUNCTUATORS[kind]
    if kind in LITERALS:
        ours = LITERALS[kind]
        quote = spelling.rfind('"' if "STRING" in ours else "'")
        if ours not in ("NUMBER", "OTHER") and quote + 1 < len(spelling):
            ours += "_USERDEF"
        return ours
    return "NAME"


def clang_tokens(clang, options, path):
    run = subprocess.run([clang, "-fsyntax-only", "-Xclang", "-dump-tokens",
                          "-w"] + options + [path],
                         capture_output=True)
    text = run.stderr.decode("utf-8", "surrogateescape")
    return [(clang_kind(k, s), s) for k, s in CLANG_LINE.findall(text)
            if k != "eof"]


def host_tokens(host, options, path):
    run = subprocess.run([host, "--tokens"] + options + [path],
                         capture_output=True)
    text = run.stdout.decode("utf-8", "surrogateescape")
    return HOST_LINE.findall(text)


def main():
    host, clang, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for index, (name, host_options, clang_options, suffix, source) in \
            enumerate(CASES):
        path = os.path.join(work, "case%d%s" % (index, suffix))
        with open(path, "wb") as f:
            f.write(source.encode("utf-8", "surrogateescape")
                    if isinstance(source, str) else source)
        theirs = clang_tokens(clang, clang_options, path)
        ours = host_tokens(host, host_options, path)
        if theirs != ours or not ours:
            failures += 1
            print("MISMATCH: %s" % name)
            for i in range(max(len(theirs), len(ours))):
                a = theirs[i] if i < len(theirs) else None
                b = ours[i] if i < len(ours) else None
                print("  %s clang=%r pp-host=%r" % ("  " if a == b else "!!",
                                                    a, b))
    print("%d of %d cases agree" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
