"""Preprocesses a table of macro cases with pp-host -P and with
clang -E -P -undef -nostdinc, and checks that both give the same tokens.
Only cases where the two agree by design are listed; white space and line
breaks are not compared, the tokens and their order are.

usage: compare-clang-macros.py PP-HOST CLANG WORK-DIR [PP-HOST-OPTION...]"""
import os
import re
import subprocess
import sys

# Each case: a name, the language options for both, and the source text.
CASES = [
    ("object-like chains", ["-std=c17"],
     "#define A 1 + B\n#define B 2\nA B\n"),
    ("recursion blocking", ["-std=c17"],
     "#define M M\n#define x (4 + y)\n#define y (2 * x)\n"
     "M x y\n#define z z[0]\nz\n"),
    ("self-reference through arguments", ["-std=c17"],
     "#define f(a) a*g\n#define g(a) f(a)\nf(2)(9)\n"
     "#define h(x) h(x)\nh(h(1))\n#define i(x) x\ni(i)(i)\n"),
    ("argument pre-expansion", ["-std=c17"],
     "#define AA BB\n#define BB 7\n#define f(x) [x] #x\n#define xf(x) f(x)\n"
     "f(AA) xf(AA)\n"),
    ("pasting", ["-std=c17"],
     "#define cat(a, b) a ## b\n#define cat3(a, b, c) a ## b ## c\n"
     "cat(x, y) cat(1, 2) cat(+, =) cat(<, <=) cat3(a, b, c) cat(, b) "
     "cat(a, ) cat(,)\n"),
    ("pasting that forms comments or invalid tokens", ["-std=c17"],
     "#define cat(a, b) a ## b\ncat(/, /) x cat(/, *) y cat(/, =) "
     "cat(., a) cat(1, +)\n"),
    ("nested stringification", ["-std=c17"],
     "#define s(x) #x\n#define xs(x) s(x)\n"
     "s( a  \"b\\n\"  'c' ) xs(s(\"q\\\\\")) s(  ) s(a\n b) s('\"') "
     "xs(__FILE__ x)\n"),
    ("empty arguments", ["-std=c17"],
     "#define f(a, b) <a|b>\n#define g(x) [x]\n#define h() 1\n"
     "f(,) f( , ) g() g( ) h() f((,),)\n"),
    ("variadics", ["-std=c17"],
     "#define v(a, ...) a: __VA_ARGS__\n#define e(fmt, ...) f(fmt, ## __VA_ARGS__)\n"
     "#define w(...) <__VA_ARGS__>\n"
     "v(1) v(1, 2, 3) e(x) e(x,) e(x, y) w() w(a, (b, c), d)\n"),
    ("__VA_OPT__", ["-std=c2x"],
     "#define o(...) a __VA_OPT__(b) c\n#define q(x, ...) #__VA_OPT__(x)\n"
     "#define F(a, ...) f(a __VA_OPT__(,) __VA_ARGS__)\n"
     "#define E\n#define G(x, ...) x ## __VA_OPT__(y)\n"
     "o() o(1) o(E) q(1, 2) q(1) F(1) F(1, 2, 3) G(a) G(a, 1)\n"),
    ("function-like names not followed by a parenthesis", ["-std=c17"],
     "#define f(x) [x]\n#define g f\nf + g; g(1) f f(2) int f;\n"
     "#define id(x) x\nid(f)(3) id(f) x\n"),
    ("a parenthesis behind a line break", ["-std=c17"],
     "#define f(x) [x]\nf\n(1) f\n\n(2)\nf\n"),
    ("arguments spread over lines", ["-std=c17"],
     "#define f(x, y) x + y\nf(1,\n2) f(\n(a,\nb),\nc)\n"),
    ("hash and paste from arguments", ["-std=c17"],
     "#define hash #\n#define mkstr(a) # a\n#define in_between(a) mkstr(a)\n"
     "#define join(c, d) in_between(c hash d)\n"
     "char p[] = join(x, y);\n"),
    ("standard examples", ["-std=c17"],
     "#define x 3\n#define f(a) f(x * (a))\n#undef x\n#define x 2\n"
     "#define g f\n#define z z[0]\n#define h g(~\n#define m(a) a(w)\n"
     "#define w 0,1\n#define t(a) a\n#define p() int\n#define q(x) x\n"
     "#define r(x,y) x ## y\n#define str(x) # x\n"
     "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\n"
     "g(x+(3,4)-w) | h 5) & m\n(f)^m(m);\n"
     "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };\n"
     "char c[2][6] = { str(hello), str() };\n"),
    ("placemarker pasting", ["-std=c17"],
     "#define t(x,y,z) x ## y ## z\n"
     "int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),\n"
     "t(10,,), t(,11,), t(,,12), t(,,) };\n"),
    ("nested invocations inside arguments", ["-std=c2x"],
     "#define ID(x) x\n#define F2(a, b) [a|b]\n#define CAT(a, b) a ## b\n"
     "#define S(x) #x\n#define SELF(x) SELF(x) x\n#define K(x) ID(x\n"
     "#define O(a, ...) a __VA_OPT__(<__VA_ARGS__>)\n#define G(x) ID(F2(x, ID(x)))\n"
     "ID(ID(ID(ID(1)))) ID(F2(a, ID(b)) F2(c, CAT(d, e))) ID(ID(SELF(2)))\n"
     "ID(F2(CAT(p, q), r)) ID(F2(s, CAT(t, u))) ID(S(ID(v) w)) K(y) z) x\n"
     "ID(O(1) O(2, 3, ID(4))) G(ID(5)) ID(F2(ID(\n6), ID(7)\n))\n"),
    ("built-ins", ["-std=c17"],
     "#define L __LINE__\nL __LINE__ __INCLUDE_LEVEL__ __COUNTER__ "
     "__COUNTER__ __STDC__\n"),
]

PUNCTUATORS = sorted(
    "%:%: ... <<= >>= <=> -> ++ -- << >> <= >= == != && || *= /= %= += -= "
    "&= ^= |= ## <: :> <% %> %: :: .* ->* [ ] ( ) { } . & * + - ~ ! / % < > "
    "^ | ? : ; = , #".split(), key=len, reverse=True)

TOKEN = re.compile(
    r"""\s*(
      (?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
    | (?:u8|u|U|L)?'(?:\\.|[^'\\\n])*'
    | \.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*
    | [A-Za-z_$][A-Za-z0-9_$]*
    | """ + "|".join(re.escape(p) for p in PUNCTUATORS) + r"""
    | \S)""", re.X)


def tokens(text):
    result = []
    position = 0
    text = text.rstrip()
    while position < len(text):
        match = TOKEN.match(text, position)
        result.append(match.group(1))
        position = match.end()
    return result


def main():
    pp_host, clang, work = sys.argv[1:4]
    extra = sys.argv[4:]
    failures = 0
    for name, options, source in CASES:
        path = os.path.join(work, re.sub(r"\W+", "-", name) + ".c")
        with open(path, "w") as f:
            f.write(source)
        ours = subprocess.run([pp_host, "-P"] + extra + options + [path],
                              capture_output=True, text=True).stdout
        theirs = subprocess.run(
            [clang, "-E", "-P", "-undef", "-nostdinc", "-x", "c"] + options
            + [path], capture_output=True, text=True).stdout
        if tokens(ours) != tokens(theirs):
            failures += 1
            print("case %r differs:\n  ours:  %s\n  clang: %s"
                  % (name, " ".join(tokens(ours)), " ".join(tokens(theirs))))
    print("%d cases, %d differ" % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
