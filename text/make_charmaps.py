#!/usr/bin/env python3
# wrapit: MIT License, see LICENSE.
"""Writes text/charmaps.cpp: for every single-byte character set the CHRS
keyword knows, the Unicode code point of each byte from 0x80 up, taken from
Python's codecs (which are generated from the Unicode consortium's and the
vendors' mapping files).

    python3 text/make_charmaps.py            # writes text/charmaps.cpp
    python3 text/make_charmaps.py --check    # fails when it differs

The bytes below 0x80 are ASCII in every one of these sets; the script checks
that too, so a set where they are not can never be listed by mistake.
"""

import codecs
import os
import sys

# The set as CHRS writes it, and the name of Python's codec for it.
SETS = [
    ("ASCII", "ascii"),
    ("CP437", "cp437"),
    ("CP850", "cp850"),
    ("CP852", "cp852"),
    ("CP866", "cp866"),
    ("CP1250", "cp1250"),
    ("CP1251", "cp1251"),
    ("CP1252", "cp1252"),
    ("CP10000", "mac_roman"),
    ("KOI8-R", "koi8_r"),
    ("KOI8-U", "koi8_u"),
    ("LATIN-1", "latin_1"),
    ("LATIN-2", "iso8859_2"),
    ("LATIN-5", "iso8859_9"),
    ("LATIN-9", "iso8859_15"),
    ("ISO-8859-3", "iso8859_3"),
    ("ISO-8859-4", "iso8859_4"),
    ("ISO-8859-5", "iso8859_5"),
    ("ISO-8859-6", "iso8859_6"),
    ("ISO-8859-7", "iso8859_7"),
    ("ISO-8859-8", "iso8859_8"),
    ("ISO-8859-10", "iso8859_10"),
    ("ISO-8859-13", "iso8859_13"),
    ("ISO-8859-14", "iso8859_14"),
    ("ISO-8859-16", "iso8859_16"),
]

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "charmaps.cpp")


def code_point(codec, byte):
    """The code point of one byte, 0 when the set has no character there."""
    try:
        text = codecs.decode(bytes([byte]), codec, "strict")
    except UnicodeDecodeError:
        return 0
    if len(text) != 1 or ord(text) > 0xFFFF:
        sys.exit("%s: byte 0x%02x is no single character of the Basic Multilingual Plane" % (codec, byte))
    return ord(text)


def table(identifier, codec):
    for byte in range(0x80):
        if code_point(codec, byte) != byte:
            sys.exit("%s: byte 0x%02x is not ASCII" % (identifier, byte))
    points = [code_point(codec, byte) for byte in range(0x80, 0x100)]
    if any(0 < p < 0x80 for p in points):
        sys.exit("%s: a byte from 0x80 up stands for an ASCII character" % identifier)
    rows = []
    for start in range(0, 128, 8):
        rows.append("         " + " ".join("0x%04x," % p for p in points[start:start + 8]))
    return '    {"%s",\n        {\n%s\n        }},\n' % (identifier, "\n".join(rows))


def source():
    out = [
        "// wrapit: MIT License, see LICENSE.\n",
        "// The single-byte character sets, byte by byte from 0x80 up: written by\n",
        "// text/make_charmaps.py from Python's codecs. Do not edit; run the script.\n",
        '#include "text/charmap.h"\n',
        "\n",
        "namespace wrapit {\n",
        "\n",
        "const CharMap CHARMAPS[] = {\n",
    ]
    out += [table(identifier, codec) for identifier, codec in SETS]
    out += [
        "};\n",
        "\n",
        "const std::size_t CHARMAP_COUNT = sizeof CHARMAPS / sizeof CHARMAPS[0];\n",
        "\n",
        "}  // namespace wrapit\n",
    ]
    return "".join(out)


def main():
    text = source()
    if sys.argv[1:] == ["--check"]:
        with open(TARGET, encoding="ascii") as f:
            if f.read() != text:
                sys.exit("text/charmaps.cpp differs from what text/make_charmaps.py writes: run it")
        print("text/charmaps.cpp is as text/make_charmaps.py writes it")
        return
    if sys.argv[1:]:
        sys.exit(__doc__)
    with open(TARGET, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
