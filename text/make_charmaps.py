#!/usr/bin/env python3
# wrapit: MIT License, see LICENSE.
"""Writes text/charmaps.cpp from the one list of character sets below: every
set the CHRS keyword knows, with its identifier, its level, the other names
it is taken by and whether its byte 0x8D is text, and for every single-byte
set the Unicode code point of each byte from 0x80 up, taken from Python's
codecs (which are generated from the Unicode consortium's and the vendors'
mapping files). With them goes the table of TRANSLIT: the Latin form, in
ASCII, of the characters a set may lack, from Unicode's decompositions
(unicodedata) and the few forms listed below.

    python3 text/make_charmaps.py            # writes text/charmaps.cpp
    python3 text/make_charmaps.py --check    # fails when it differs

The bytes below 0x80 are ASCII in every one of these sets; the script checks
that too, so a set where they are not can never be listed by mistake.
"""

import codecs
import os
import sys
import unicodedata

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

# TRANSLIT: the blocks whose characters may have a Latin form. Latin letters
# with their marks, the marks themselves, punctuation, currency and letterlike
# signs, number forms and the Latin ligatures; no script of its own
# (Cyrillic, Greek) is spelled in Latin letters.
TRANSLIT_BLOCKS = [
    (0x00A0, 0x024F),  # Latin-1 Supplement, Latin Extended-A and -B
    (0x0300, 0x036F),  # combining marks: a letter written with them keeps the letter
    (0x1E00, 0x1EFF),  # Latin Extended Additional
    (0x2000, 0x206F),  # General Punctuation
    (0x20A0, 0x20CF),  # Currency Symbols
    (0x2100, 0x218F),  # Letterlike Symbols, Number Forms
    (0xFB00, 0xFB06),  # Latin ligatures
]

# Forms Unicode's decompositions do not give: letters that are no letter with
# a mark (ß, æ, ø), typographic quotes and dashes, currency and other signs.
TRANSLIT_FORMS = {
    0x00A1: "!", 0x00A2: "c", 0x00A3: "GBP", 0x00A5: "JPY", 0x00A6: "|", 0x00A9: "(C)",
    0x00AB: "<<", 0x00AD: "-", 0x00AE: "(R)", 0x00B1: "+-", 0x00B7: ".", 0x00BB: ">>",
    0x00BF: "?", 0x00C6: "AE", 0x00D0: "D", 0x00D7: "x", 0x00D8: "O", 0x00DE: "TH",
    0x00DF: "ss", 0x00E6: "ae", 0x00F0: "d", 0x00F7: "/", 0x00F8: "o", 0x00FE: "th",
    0x0110: "D", 0x0111: "d", 0x0126: "H", 0x0127: "h", 0x0131: "i", 0x0141: "L",
    0x0142: "l", 0x014A: "NG", 0x014B: "ng", 0x0152: "OE", 0x0153: "oe", 0x0166: "T",
    0x0167: "t", 0x0180: "b", 0x0192: "f", 0x1E9E: "SS",
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "-", 0x2015: "-",
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'", 0x201C: '"', 0x201D: '"',
    0x201E: '"', 0x201F: '"', 0x2022: "*", 0x2032: "'", 0x2033: '"', 0x2039: "<",
    0x203A: ">", 0x2044: "/", 0x2212: "-", 0x20AC: "EUR",
    0x200B: "", 0x200C: "", 0x200D: "", 0x2060: "",
}

# Most bytes of a form: no character grows by more on its way, as a byte of
# a single-byte set converted into UTF-8 does (converted_limit).
TRANSLIT_LONGEST = 3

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


def is_mark(c):
    return unicodedata.category(c) in ("Mn", "Me")


def latin_form(point):
    """The character's Latin form in printable ASCII, or None: a form listed,
    else its compatibility decomposition with the marks left off and each
    part in its own form; a mark alone has none."""
    if point in TRANSLIT_FORMS:
        return TRANSLIT_FORMS[point]
    c = chr(point)
    if is_mark(c):
        return ""
    parts = unicodedata.normalize("NFKD", c)
    if parts == c:
        return None
    form = ""
    for part in parts:
        if is_mark(part):
            continue
        if 0x20 <= ord(part) < 0x7F:
            form += part
            continue
        sub = latin_form(ord(part))
        if sub is None:
            return None
        form += sub
    return form


def translit_table():
    """(code point, form) of every character of the blocks with a form that
    fits; a letter's form must keep a letter."""
    table = []
    for first, last in TRANSLIT_BLOCKS:
        for point in range(first, last + 1):
            form = latin_form(point)
            if form is None or len(form) > TRANSLIT_LONGEST:
                continue
            if any(not 0x20 <= ord(c) < 0x7F for c in form):
                sys.exit("U+%04X: its form is not printable ASCII" % point)
            if unicodedata.category(chr(point)).startswith("L") and not any(c.isalpha() for c in form):
                sys.exit("U+%04X: a letter's form has no letter" % point)
            table.append((point, form))
    return table


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def translit_source(table):
    rows = []
    for point, form in table:
        rows.append("    {0x%04x, %s},  // %s\n" % (point, c_string(form), unicodedata.name(chr(point), "?")))
    return rows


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
        "// by, each single-byte set byte by byte from 0x80 up, and the Latin forms\n",
        "// of TRANSLIT: written by text/make_charmaps.py from its lists, Python's\n",
        "// codecs and unicodedata. Do not edit; change the lists and run the script.\n",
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
        "const LatinForm LATIN_FORMS[] = {\n",
    ]
    out += translit_source(translit_table())
    out += [
        "};\n",
        "\n",
        "const std::size_t LATIN_FORM_COUNT = sizeof LATIN_FORMS / sizeof LATIN_FORMS[0];\n",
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
