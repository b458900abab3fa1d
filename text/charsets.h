// wrapit: MIT License, see LICENSE.
// The character sets that the CHRS keyword names: each with the identifier
// and level that readers and gateways know it by, found by that identifier or
// by another name sysops use for it. The list itself is generated, with the
// sets' tables, by text/make_charmaps.py.
#ifndef WRAPIT_TEXT_CHARSETS_H
#define WRAPIT_TEXT_CHARSETS_H

#include <cstddef>
#include <cstdint>

namespace wrapit {

// A character set that messages declare in their CHRS line: the set their
// text is in, converted into it from the TEXTCHRS set when one is given.
struct Charset {
    const char* identifier;  // as the CHRS line writes it, e.g. "UTF-8"
    std::uint8_t level;      // 1 seven-bit, 2 eight-bit, 4 UTF-8
    bool soft_cr_is_text;    // 0x8D is a character, or part of one: never dropped
};

// The level FTS-5003 gives UTF-8, and only UTF-8.
constexpr std::uint8_t UTF8_LEVEL = 4;

// Every set the CHRS keyword knows (text/charmaps.cpp, written by
// text/make_charmaps.py). Each but UTF-8 has its table of the same identifier
// (find_charmap).
extern const Charset CHARSETS[];
extern const std::size_t CHARSET_COUNT;

// Another name a set is taken by: IBMPC for CP437, ISO-8859-1 for LATIN-1.
struct CharsetName {
    const char* name;    // as sysops write it, in upper case
    const Charset* set;  // an entry of CHARSETS
};

// Every other name of the sets, each naming one set only (text/charmaps.cpp).
extern const CharsetName CHARSET_NAMES[];
extern const std::size_t CHARSET_NAME_COUNT;

// The set whose identifier, or another common name of it (UTF8, IBMPC for
// CP437, ISO-8859-1 for LATIN-1 ...), is name, ASCII case ignored; null when
// no set is known by that name.
const Charset* lookup_charset(const char* name);

}  // namespace wrapit

#endif  // WRAPIT_TEXT_CHARSETS_H
