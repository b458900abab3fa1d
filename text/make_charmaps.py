#!/usr/bin/env python3
# wrapit: MIT License, see LICENSE.
"""Writes text/charmaps.cpp from the one list of character sets below: every
set the CHRS keyword knows, with its identifier, its level, the other names
it is taken by and whether its byte 0x8D is text, and for every single-byte
set the Unicode code point of each byte from 0x80 up, taken from Python's
codecs (which are generated from the Unicode consortium's and the vendors'
mapping files).

    python3 text/make_charmaps.py            # writes text/charmaps.cpp
    python3 text/make_charmaps.py --check    # fails when it differs

The bytes below 0x80 are ASCII in every one of these sets; the script checks
that too, so a set where they are not can never be listed by mistake.
"""

import codecs
import os
import sys

# Every set of the CHRS keyword: the identifier the CHRS line writes, the
# level it writes after it (1 seven-bit, 2 eight-bit, 4 UTF-8), the name of
# Python's codec for its bytes, and the other names sysops know it by (from
# older FidoNet software, MIME and iconv). UTF-8 alone has no codec here: it
# is read and written by rule, not by table.
#
# Two spellings follow from every name without being listed: an ISO-8859 name
# is taken without its first hyphen as well (ISO8859-1), a LATIN name without
# its hyphen (LATIN1).
SETS = [
    ("ASCII", 1, "ascii", ["US-ASCII"]),
    ("CP437", 2, "cp437", ["IBMPC", "IBM437"]),
    ("CP850", 2, "cp850", ["IBM850"]),
    ("CP852", 2, "cp852", ["IBM852"]),
    ("CP866", 2, "cp866", ["IBM866"]),
    ("CP1250", 2, "cp1250", ["WINDOWS-1250"]),
    ("CP1251", 2, "cp1251", ["WINDOWS-1251"]),
    ("CP1252", 2, "cp1252", ["WINDOWS-1252"]),
    ("CP10000", 2, "mac_roman", ["MAC", "MACINTOSH"]),
    ("KOI8-R", 2, "koi8_r", ["KOI8", "KOI8R"]),
    ("KOI8-U", 2, "koi8_u", ["KOI8U"]),
    # The ISO-8859 sets that have a LATIN-n identifier go by it; the others
    # by their own ISO-8859-n name.
    ("LATIN-1", 2, "latin_1", ["ISO-8859-1"]),
    ("LATIN-2", 2, "iso8859_2", ["ISO-8859-2"]),
    ("LATIN-5", 2, "iso8859_9", ["ISO-8859-9"]),
    ("LATIN-9", 2, "iso8859_15", ["ISO-8859-15"]),
    ("ISO-8859-3", 2, "iso8859_3", []),
    ("ISO-8859-4", 2, "iso8859_4", []),
    ("ISO-8859-5", 2, "iso8859_5", []),
    ("ISO-8859-6", 2, "iso8859_6", []),
    ("ISO-8859-7", 2, "iso8859_7", []),
    ("ISO-8859-8", 2, "iso8859_8", []),
    ("ISO-8859-10", 2, "iso8859_10", []),
    ("ISO-8859-13", 2, "iso8859_13", []),
    ("ISO-8859-14", 2, "iso8859_14", []),
    ("ISO-8859-16", 2, "iso8859_16", []),
    ("UTF-8", 4, None, ["UTF8"]),
]

UTF8_LEVEL = 4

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


def high_points(identifier, codec):
    """The code points of the bytes 0x80 to 0xFF; the bytes below are checked
    to be ASCII."""
    for byte in range(0x80):
        if code_point(codec, byte) != byte:
            sys.exit("%s: byte 0x%02x is not ASCII" % (identifier, byte))
    points = [code_point(codec, byte) for byte in range(0x80, 0x100)]
    if any(0 < p < 0x80 for p in points):
        sys.exit("%s: a byte from 0x80 up stands for an ASCII character" % identifier)
    return points


def check_level(identifier, level, codec, points):
    """Only UTF-8 goes without a table, and a set's level says what its bytes
    are: a seven-bit set has no character from 0x80 up, an eight-bit one has."""
    if codec is None:
        if level != UTF8_LEVEL or identifier != "UTF-8":
            sys.exit("%s: only UTF-8 is converted without a table; name its codec" % identifier)
        return
    seven_bit = not any(points)
    if level not in (1, 2) or (level == 1) != seven_bit:
        sys.exit("%s: level %d does not fit its bytes" % (identifier, level))


def soft_cr_is_text(codec, points):
    """Whether 0x8D is text. In UTF-8 it continues a character ("э" is D1 8D);
    in the DOS and Windows code pages, the Macintosh set and KOI8 it is a
    letter or a sign of its own (CP437 "ì", CP866 "Н", CP1251 "Ќ"). ASCII has
    no such byte, the ISO-8859 sets make it a C1 control, and CP1252 leaves it
    unused: there it can only be a soft carriage return."""
    if codec is None:
        return True
    return points[0x8D - 0x80] >= 0xA0


def spellings(name):
    """The name, and the spelling without a hyphen that follows from it."""
    if name.startswith("ISO-8859-"):
        return [name, "ISO8859-" + name[len("ISO-8859-"):]]
    if name.startswith("LATIN-"):
        return [name, "LATIN" + name[len("LATIN-"):]]
    return [name]


def other_names(identifier, aliases):
    names = []
    for alias in aliases:
        names += spellings(alias)
    return names + spellings(identifier)[1:]


def check_names(sets):
    """Every name leads to one set: none is taken twice, in any letter case,
    and each is a word of plain ASCII in upper case, as CHRS lines and the
    manual write them."""
    seen = {}
    for index, (identifier, _, _, aliases) in enumerate(sets):
        for name in [identifier] + other_names(identifier, aliases):
            if not name or name != name.upper() or not all(0x21 <= ord(c) < 0x7F and c not in '"\\' for c in name):
                sys.exit("%r: a name is one word of printable ASCII in upper case" % name)
            if name.upper() in seen:
                sys.exit("%s: named twice, for %s and %s" % (name, sets[seen[name.upper()]][0], identifier))
            seen[name.upper()] = index


def map_source(identifier, points):
    rows = []
    for start in range(0, 128, 8):
        rows.append("         " + " ".join("0x%04x," % p for p in points[start:start + 8]))
    return '    {"%s",\n        {\n%s\n        }},\n' % (identifier, "\n".join(rows))


def source():
    check_names(SETS)
    charsets, names, maps = [], [], []
    for index, (identifier, level, codec, aliases) in enumerate(SETS):
        points = high_points(identifier, codec) if codec is not None else None
        check_level(identifier, level, codec, points)
        soft_cr = "true" if soft_cr_is_text(codec, points) else "false"
        charsets.append('    {"%s", %d, %s},\n' % (identifier, level, soft_cr))
        names += ['    {"%s", &CHARSETS[%d]},  // %s\n' % (name, index, identifier)
                  for name in other_names(identifier, aliases)]
        if codec is not None:
            maps.append(map_source(identifier, points))
    out = [
        "// wrapit: MIT License, see LICENSE.\n",
        "// The character sets of the CHRS keyword, the other names they are taken\n",
        "// by, and each single-byte set byte by byte from 0x80 up: written by\n",
        "// text/make_charmaps.py from its list and Python's codecs. Do not edit;\n",
        "// change the list and run the script.\n",
        '#include "text/charmap.h"\n',
        '#include "text/charsets.h"\n',
        "\n",
        "namespace wrapit {\n",
        "\n",
        "const Charset CHARSETS[] = {\n",
    ]
    out += charsets
    out += [
        "};\n",
        "\n",
        "const std::size_t CHARSET_COUNT = sizeof CHARSETS / sizeof CHARSETS[0];\n",
        "\n",
        "const CharsetName CHARSET_NAMES[] = {\n",
    ]
    out += names
    out += [
        "};\n",
        "\n",
        "const std::size_t CHARSET_NAME_COUNT = sizeof CHARSET_NAMES / sizeof CHARSET_NAMES[0];\n",
        "\n",
        "const CharMap CHARMAPS[] = {\n",
    ]
    out += maps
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
