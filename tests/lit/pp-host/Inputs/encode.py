# Writes TEXT-in-CODEC test files: OUT.c holds the text encoded with a
# Python codec (with a byte-order mark when asked), OUT.expected the UTF-8
# that converting it must give (without a mark).
import codecs
import sys

TEXTS = {
    "latin": "caf\u00e9 na\u00efve \u00a9 \u00ff\n#define X 1\n",
    "wide": "caf\u00e9 \u20ac \u4e2d \U0001F600 \u00ff\nint x;\n",
}
MARKS = {"utf-16-le": codecs.BOM_UTF16_LE, "utf-16-be": codecs.BOM_UTF16_BE,
         "utf-32-le": codecs.BOM_UTF32_LE, "utf-32-be": codecs.BOM_UTF32_BE}

out, codec, text, mark = sys.argv[1], sys.argv[2], TEXTS[sys.argv[3]], sys.argv[4]
data = text.encode(codec)
if mark == "bom":
    data = MARKS[codec] + data
with open(out + ".c", "wb") as f:
    f.write(data)
with open(out + ".expected", "wb") as f:
    f.write(text.encode("utf-8"))
