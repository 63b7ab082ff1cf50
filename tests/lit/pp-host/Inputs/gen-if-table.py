"""Writes a table of #if expressions of mixed signedness, shifts, division
and the conditional operator, one group per expression, each keeping the
line T<n> or F<n>.  Expressions whose value would depend on overflow,
division by zero or an out-of-range shift are left out: there the two
preprocessors differ by design.  The seed fixes the table."""
import random
import sys

MASK = (1 << 64) - 1
random.seed(int(sys.argv[1]) if len(sys.argv) > 1 else 32)
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 300


class Refused(Exception):
    pass


def signed(v):
    return v - (1 << 64) if v >> 63 else v


def literal():
    choice = random.random()
    if choice < 0.5:
        n = random.randint(0, 20)
    elif choice < 0.7:
        n = random.choice([0x7fffffff, 0xffffffff, 1 << 40, 0x7fffffffffffffff])
    else:
        n = random.randint(0, 1000)
    unsigned = random.random() < 0.3
    text = (hex(n) if random.random() < 0.2 else str(n)) + ("u" if unsigned else "")
    return text, (n, unsigned)


BINARY = ["+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=", "==",
          "!=", "&", "|", "^", "&&", "||"]


def arith(op, a, b):
    (x, xu), (y, yu) = a, b
    u = xu or yu
    if op in ("<<", ">>"):
        n = signed(y) if not yu else y
        if n < 0 or n > 62:
            raise Refused
        if op == "<<":
            if xu:
                return (x << n) & MASK, True
            r = signed(x) << n
            if r >= 1 << 63 or r < -(1 << 63):
                raise Refused
            return r & MASK, False
        return ((x >> n) if xu else (signed(x) >> n) & MASK), xu
    if op in ("&&", "||"):
        r = (x != 0 and y != 0) if op == "&&" else (x != 0 or y != 0)
        return int(r), False
    if op in ("<", ">", "<=", ">=", "==", "!="):
        l, r = (x, y) if u else (signed(x), signed(y))
        return int({"<": l < r, ">": l > r, "<=": l <= r, ">=": l >= r,
                    "==": l == r, "!=": l != r}[op]), False
    if op in ("&", "|", "^"):
        return {"&": x & y, "|": x | y, "^": x ^ y}[op], u
    if u:
        if op in ("/", "%") and y == 0:
            raise Refused
        r = {"+": x + y, "-": x - y, "*": x * y,
             "/": x // y if y else 0, "%": x % y if y else 0}[op]
        return r & MASK, True
    l, r = signed(x), signed(y)
    if op in ("/", "%"):
        if r == 0:
            raise Refused
        q = abs(l) // abs(r) * (1 if (l < 0) == (r < 0) else -1)
        res = q if op == "/" else l - q * r
    else:
        res = {"+": l + r, "-": l - r, "*": l * r}[op]
    if res >= 1 << 63 or res < -(1 << 63):
        raise Refused
    return res & MASK, False


def expression(depth):
    if depth == 0 or random.random() < 0.25:
        return literal()
    kind = random.random()
    if kind < 0.15:
        text, (v, u) = expression(depth - 1)
        op = random.choice(["-", "~", "!"])
        if op == "-":
            if not u and v == 1 << 63:
                raise Refused
            return "-(%s)" % text, ((-v) & MASK, u)
        if op == "~":
            return "~(%s)" % text, ((~v) & MASK, u)
        return "!(%s)" % text, (int(v == 0), False)
    if kind < 0.25:
        ct, (cv, _) = expression(depth - 1)
        at, a = expression(depth - 1)
        bt, b = expression(depth - 1)
        value = a if cv else b
        return "(%s ? %s : %s)" % (ct, at, bt), (value[0], a[1] or b[1])
    at, a = expression(depth - 1)
    bt, b = expression(depth - 1)
    op = random.choice(BINARY)
    return "(%s %s %s)" % (at, op, bt), arith(op, a, b)


written = 0
while written < COUNT:
    try:
        text, value = expression(3)
    except Refused:
        continue
    print("#if %s\nT%d\n#else\nF%d\n#endif" % (text, written, written))
    written += 1
