"""Checks decode-host against the reference encoders.

    decoders.py HOST zlib|zlib-gnu|zstd|xz TMPDIR

Encodes inputs of several kinds and sizes with the reference encoder of the
format (python's zlib, the zstd tool, the xz tool) in every setting the
decoder must accept, and compares what decode-host writes byte for byte;
then feeds it damaged and unsupported streams, which it must reject with
status 1, a message and no output.  Prints one line per group of cases.
"""
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile
import zlib


def sample_inputs():
    rng = random.Random(25)
    words = [b"stack", b"scan", b"frame", b"dwarf", b"line", b"unit",
             b"/usr/src/", b".cc:", b"  ", b"\n", b"int ", b"return "]
    text = b"".join(rng.choice(words) + str(rng.randrange(1000)).encode()
                    for _ in range(6000))
    noise = bytes(rng.getrandbits(8) for _ in range(16000))
    # Repeats that lie further back than a 32 KiB window.
    block = bytes(rng.getrandbits(8) for _ in range(40000))
    far = block + text[:10000] + block
    return {
        "empty": b"",
        "one-byte": b"x",
        "text": text,
        "random": noise,
        "repetitive": b"abcabd" * 20000,
        "beyond-window": far,
    }


class Host:
    def __init__(self, path, tmp):
        self.path = path
        self.tmp = tmp
        self.failures = []

    def run(self, fmt, size, stream):
        result = subprocess.run([self.path, fmt, size], input=stream,
                                capture_output=True)
        return result.returncode, result.stdout, result.stderr

    def expect_output(self, name, fmt, size, stream, expected):
        status, out, err = self.run(fmt, size, stream)
        if status != 0 or out != expected:
            self.failures.append("%s: status %d, %d bytes (want %d): %s"
                                 % (name, status, len(out), len(expected),
                                    err.decode(errors="replace").strip()))

    def expect_reject(self, name, fmt, size, stream, message=None):
        status, out, err = self.run(fmt, size, stream)
        text = err.decode(errors="replace")
        if status != 1 or out or not text.startswith("decode-host: "):
            self.failures.append("%s: status %d, %d bytes out, stderr %r"
                                 % (name, status, len(out), text))
        elif message and message not in text:
            self.failures.append("%s: stderr %r lacks %r" % (name, text, message))

    def tool(self, args, data):
        return subprocess.run(args, input=data, capture_output=True,
                              check=True).stdout


def parallel(jobs):
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for future in [pool.submit(job) for job in jobs]:
            future.result()


def damaged(stream):
    """Truncations, flipped bytes and trailing garbage of STREAM."""
    cases = []
    for cut in sorted({0, 1, len(stream) // 3, len(stream) // 2,
                       len(stream) - 4, len(stream) - 1}):
        if 0 <= cut < len(stream):
            cases.append(("truncated to %d" % cut, stream[:cut]))
    for at in sorted({2, len(stream) // 2, len(stream) - 2}):
        if 0 <= at < len(stream):
            flipped = bytearray(stream)
            flipped[at] ^= 0x55
            cases.append(("byte %d flipped" % at, bytes(flipped)))
    cases.append(("trailing garbage", stream + b"\x01\x02\x03\x04\x05"))
    return cases


HUGE = str(2 ** 64 - 1)


def check_zlib(host, inputs):
    jobs = []
    count = 0
    strategies = [zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED,
                  zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED]
    for name, data in inputs.items():
        for level in range(-1, 10):
            for strategy in strategies:
                wbits = 9 + (level + strategy) % 7
                encoder = zlib.compressobj(level, zlib.DEFLATED, wbits, 8,
                                           strategy)
                stream = encoder.compress(data) + encoder.flush()
                label = "%s level %d strategy %d" % (name, level, strategy)
                jobs.append(lambda l=label, s=stream, d=data:
                            host.expect_output(l, "zlib", str(len(d)), s, d))
                count += 1
    parallel(jobs)
    print("zlib: %d reference streams compared" % count)

    text = inputs["text"]
    first, second = zlib.compress(text[:5000], 9), zlib.compress(text[5000:], 1)
    host.expect_output("two streams", "zlib", str(len(text)), first + second,
                       text)
    print("zlib: consecutive streams decoded")

    stream = zlib.compress(text)
    cases = damaged(stream)
    cases.append(("preset dictionary",
                  (lambda c: c.compress(text) + c.flush())(
                      zlib.compressobj(zdict=b"stack frame dwarf"))))
    # Window field 8 (a 64 KiB window), with the header check mended.
    header = 0x88 << 8 | (stream[1] & 0xe0)
    header += 31 - header % 31
    cases.append(("window field 8", bytes([header >> 8, header & 0xff])
                  + stream[2:]))
    for label, bad in cases:
        host.expect_reject(label, "zlib", str(len(text)), bad)
    for label, size in (("size one short", len(text) - 1),
                        ("size one over", len(text) + 1)):
        host.expect_reject(label, "zlib", str(size), stream)
    host.expect_reject("unmappable size", "zlib", HUGE, stream, "mmap")
    print("zlib: %d damaged or unsupported streams rejected" % (len(cases) + 3))


def gnu_section(size, stream):
    return b"ZLIB" + size.to_bytes(8, "big") + stream


def check_zlib_gnu(host, inputs):
    for name, data in inputs.items():
        for level in (0, 1, 6, 9):
            host.expect_output("%s level %d" % (name, level), "zlib-gnu", "-",
                               gnu_section(len(data), zlib.compress(data, level)),
                               data)
    print("zlib-gnu: %d reference sections compared" % (4 * len(inputs)))

    text = inputs["text"]
    stream = zlib.compress(text)
    section = gnu_section(len(text), stream)
    cases = damaged(section)
    cases += [("wrong magic", b"ZLIX" + section[4:]),
              ("header alone", section[:12]),
              ("size one short", gnu_section(len(text) - 1, stream)),
              ("size one over", gnu_section(len(text) + 1, stream))]
    for label, bad in cases:
        host.expect_reject(label, "zlib-gnu", "-", bad)
    host.expect_reject("unmappable size", "zlib-gnu", "-",
                       gnu_section(2 ** 64 - 1, stream), "mmap")
    host.expect_reject("size near 2^64", "zlib-gnu", "-",
                       gnu_section(2 ** 64 - 5, stream), "mmap")
    print("zlib-gnu: %d damaged or unsupported sections rejected"
          % (len(cases) + 2))


def zstd_frame(host, data, *options):
    # From a named file, so that the frame records its content size.
    with tempfile.NamedTemporaryFile(dir=host.tmp) as source:
        source.write(data)
        source.flush()
        return host.tool(["zstd", "-q", "-c", *options, source.name], b"")


def check_zstd(host, inputs):
    jobs = []
    count = 0
    for name, data in inputs.items():
        for level in range(1, 20):
            for check in ("--check", "--no-check"):
                def job(n=name, d=data, l=level, c=check):
                    frame = zstd_frame(host, d, "-%d" % l, c)
                    host.expect_output("%s level %d %s" % (n, l, c), "zstd",
                                       str(len(d)), frame, d)
                jobs.append(job)
                count += 1
    parallel(jobs)
    print("zstd: %d reference frames compared" % count)

    text = inputs["text"]
    frame = zstd_frame(host, text, "-3", "--check")
    cases = damaged(frame)
    cases += [
        ("checksum differs", frame[:-4] + bytes(b ^ 1 for b in frame[-4:])),
        ("checksum missing", frame[:-4]),
        ("two frames", frame + frame),
        ("skippable frame first",
         b"\x50\x2a\x4d\x18\x04\x00\x00\x00abcd" + frame),
        ("window descriptor",
         zstd_frame(host, text, "-3", "--zstd=wlog=10")),
        ("no content size",
         subprocess.run(["zstd", "-q", "-c", "-3"], input=text,
                        capture_output=True, check=True).stdout),
    ]
    for label, bad in cases:
        host.expect_reject(label, "zstd", str(len(text)), bad)
    for label, size in (("size one short", len(text) - 1),
                        ("size one over", len(text) + 1)):
        host.expect_reject(label, "zstd", str(size), frame)
    host.expect_reject("unmappable size", "zstd", HUGE, frame, "mmap")
    print("zstd: %d damaged or unsupported frames rejected" % (len(cases) + 3))


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7f
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def index_record(stream):
    """Where STREAM's one-record index starts, and its two sizes."""
    backward = int.from_bytes(stream[-8:-4], "little")
    index_start = len(stream) - 12 - (backward + 1) * 4
    index = stream[index_start:len(stream) - 12]
    assert index[0] == 0 and index[1] == 1
    sizes = []
    position = 2
    for _ in range(2):
        value = shift = 0
        while True:
            value |= (index[position] & 0x7f) << shift
            shift += 7
            position += 1
            if not index[position - 1] & 0x80:
                break
        sizes.append(value)
    return index_start, sizes[0], sizes[1]


def with_index(stream, unpadded, size):
    """STREAM with its index listing one block of UNPADDED and SIZE bytes."""
    index_start = index_record(stream)[0]
    body = b"\x00\x01" + varint(unpadded) + varint(size)
    body += b"\x00" * (-len(body) % 4)
    body += zlib.crc32(body).to_bytes(4, "little")
    flags = stream[-4:-2]
    tail = ((len(body) // 4 - 1).to_bytes(4, "little") + flags)
    footer = zlib.crc32(tail).to_bytes(4, "little") + tail + b"YZ"
    return stream[:index_start] + body + footer


def with_uncompressed_size(stream, size):
    """STREAM with its index claiming SIZE decoded bytes."""
    return with_index(stream, index_record(stream)[1], size)


def with_declared_sizes(stream, check_size, compressed, uncompressed):
    """STREAM (one block, no sizes in its header) with a block header that
    declares COMPRESSED and UNCOMPRESSED sizes (None: left out) and an
    index that fits the new header."""
    _, unpadded, size = index_record(stream)
    header_size = (stream[12] + 1) * 4
    header = stream[12:12 + header_size]
    assert header[1] & 0xc0 == 0
    data_size = unpadded - header_size - check_size
    flags = header[1]
    fields = b""
    if compressed is not None:
        flags |= 0x40
        fields += varint(compressed)
    if uncompressed is not None:
        flags |= 0x80
        fields += varint(uncompressed)
    filters = header[2:header_size - 4].rstrip(b"\x00")
    body = bytes([flags]) + fields + filters
    body += b"\x00" * (-(len(body) + 1) % 4)
    body = bytes([(len(body) + 1 + 4) // 4 - 1]) + body
    body += zlib.crc32(body).to_bytes(4, "little")
    rebuilt = stream[:12] + body + stream[12 + header_size:]
    return with_index(rebuilt, len(body) + data_size + check_size, size)


def check_xz(host, inputs):
    jobs = []
    count = 0
    for name, data in inputs.items():
        for preset in range(10):
            for check in ("none", "crc32", "crc64"):
                def job(n=name, d=data, p=preset, c=check):
                    stream = host.tool(["xz", "-c", "-%d" % p, "--check=" + c], d)
                    host.expect_output("%s preset %d check %s" % (n, p, c),
                                       "xz", "-", stream, d)
                jobs.append(job)
                count += 1
    parallel(jobs)
    print("xz: %d reference streams compared" % count)

    text = inputs["text"]
    cases = []
    for check, length in (("crc32", 4), ("crc64", 8)):
        stream = host.tool(["xz", "-c", "--check=" + check], text)
        backward = int.from_bytes(stream[-8:-4], "little")
        check_end = len(stream) - 12 - (backward + 1) * 4
        wrong = bytearray(stream)
        wrong[check_end - length] ^= 1
        cases.append(("%s differs" % check, bytes(wrong)))
    stream = host.tool(["xz", "-c", "--check=crc32"], text)
    cases += damaged(stream)
    cases += [
        ("check sha256", host.tool(["xz", "-c", "--check=sha256"], text)),
        ("two blocks", host.tool(["xz", "-c", "--block-size=16KiB"], text)),
        ("x86 filter before lzma2",
         host.tool(["xz", "-c", "--x86", "--lzma2"], text)),
        ("delta filter before lzma2",
         host.tool(["xz", "-c", "--delta", "--lzma2"], text)),
        ("two streams", stream + stream),
        ("unmappable size", with_uncompressed_size(stream, 2 ** 63 - 1)),
        ("size one over", with_uncompressed_size(stream, len(text) + 1)),
    ]
    # The first chunk's properties byte rewritten to lc=4 lp=1.
    header_size = (stream[12] + 1) * 4
    chunk = 12 + header_size
    assert stream[chunk] >= 0xe0
    wide = bytearray(stream)
    wide[chunk + 5] = (stream[chunk + 5] // 45) * 45 + 9 + 4
    cases.append(("lc 4 lp 1", bytes(wide)))
    for label, bad in cases:
        message = "mmap" if label == "unmappable size" else None
        host.expect_reject(label, "xz", "-", bad, message)
    print("xz: %d damaged or unsupported streams rejected" % len(cases))
    host.expect_output("empty stream", "xz", "-",
                       host.tool(["xz", "-c"], b""), b"")
    print("xz: empty stream decoded")

    # Sizes in the block header bind the block; the xz tool is the judge.
    data_size = index_record(stream)[1] - (stream[12] + 1) * 4 - 4
    declared = {
        "both sizes declared": (data_size, len(text)),
        "uncompressed size 2^50": (None, 2 ** 50),
        "compressed size 2^50": (2 ** 50, None),
        "uncompressed size 0": (None, 0),
        "compressed size one short": (data_size - 1, len(text)),
    }
    for label, (compressed, uncompressed) in declared.items():
        bad = with_declared_sizes(stream, 4, compressed, uncompressed)
        valid = subprocess.run(["xz", "-t"], input=bad,
                               capture_output=True).returncode == 0
        if valid != (label == "both sizes declared"):
            host.failures.append("%s: xz -t gives %s" % (label, valid))
        elif valid:
            host.expect_output(label, "xz", "-", bad, text)
        else:
            host.expect_reject(label, "xz", "-", bad)
    print("xz: %d streams with declared block sizes judged" % len(declared))


def main():
    host = Host(sys.argv[1], sys.argv[3])
    checks = {"zlib": check_zlib, "zlib-gnu": check_zlib_gnu,
              "zstd": check_zstd, "xz": check_xz}
    checks[sys.argv[2]](host, sample_inputs())
    for failure in host.failures:
        print("FAIL " + failure)
    return 1 if host.failures else 0


if __name__ == "__main__":
    sys.exit(main())
