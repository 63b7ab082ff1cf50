#!/usr/bin/env python3
"""Reference lookup2 hash, written apart from the C++ one, that produced the
expected values of mix_hash_bytes and open_hash_ptr_hash in
hash_common_test.cc.  Run it to regenerate them."""

M = 0xFFFFFFFF


def mix(a, b, c):
    a = (a - b - c) & M; a ^= c >> 13
    b = (b - c - a) & M; b ^= (a << 8) & M
    c = (c - a - b) & M; c ^= b >> 13
    a = (a - b - c) & M; a ^= c >> 12
    b = (b - c - a) & M; b ^= (a << 16) & M
    c = (c - a - b) & M; c ^= b >> 5
    a = (a - b - c) & M; a ^= c >> 3
    b = (b - c - a) & M; b ^= (a << 10) & M
    c = (c - a - b) & M; c ^= b >> 15
    return a, b, c


def word(k):
    return int.from_bytes(k, "little")


def lookup2(k, seed):
    a = b = 0x9E3779B9
    c = seed
    rest = k
    while len(rest) >= 12:
        a = (a + word(rest[0:4])) & M
        b = (b + word(rest[4:8])) & M
        c = (c + word(rest[8:12])) & M
        a, b, c = mix(a, b, c)
        rest = rest[12:]
    c = (c + len(k)) & M
    a = (a + word(rest[0:4])) & M
    b = (b + word(rest[4:8])) & M
    # The low byte of c holds the length: the tail starts one byte up.
    c = (c + (word(rest[8:11]) << 8)) & M
    return mix(a, b, c)[2]


def ptr_hash(p):
    a = (0x9E3779B9 + (p >> 32)) & M
    b = (0x9E3779B9 + (p & M)) & M
    return mix(a, b, 0x42135234)[2]


def sample(n):
    return bytes((i * 37 + 11) & 0xFF for i in range(n))


if __name__ == "__main__":
    for n in (0, 1, 3, 4, 8, 11, 12, 13, 23, 24, 25, 40):
        for seed in (0, 0x12345678):
            print("{ %d, 0x%08xu, 0x%08xu }," % (n, seed, lookup2(sample(n), seed)))
    for p in (0, 1, 0x7FFF12345678, 0xFFFFFFFFFFFFFFF8):
        print("{ 0x%xull, 0x%08xu }," % (p, ptr_hash(p)))
