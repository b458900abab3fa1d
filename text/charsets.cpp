// wrapit: MIT License, see LICENSE.
// The character-set table of the CHRS keyword: the identifiers and levels
// of FTS-5003, the other spellings taken for them, and which sets use the
// byte 0x8D as text. The ISO-8859 sets that have a LATIN-n identifier go by
// it; the others by their own ISO-8859-n name.
#include "text/charsets.h"

#include "text/text.h"

namespace wrapit {

namespace {

// Whether 0x8D is text: in UTF-8 it continues a character ("э" is D1 8D); in
// the DOS and Windows code pages, the Macintosh set and KOI8 it is a letter
// or a sign of its own (CP437 "ì", CP866 "Н", CP1251 "Ќ"). ASCII has no such
// byte, the ISO-8859 sets make it a C1 control, and CP1252 leaves it unused:
// there it can only be a soft carriage return.
constexpr Charset CHARSETS[] = {
    {"ASCII", 1, false},
    {"CP437", 2, true},    {"CP850", 2, true},    {"CP852", 2, true},    {"CP866", 2, true},
    {"CP1250", 2, true},   {"CP1251", 2, true},   {"CP1252", 2, false},  {"CP10000", 2, true},
    {"KOI8-R", 2, true},   {"KOI8-U", 2, true},
    {"LATIN-1", 2, false}, {"LATIN-2", 2, false}, {"LATIN-5", 2, false}, {"LATIN-9", 2, false},
    {"ISO-8859-3", 2, false},  {"ISO-8859-4", 2, false},  {"ISO-8859-5", 2, false},
    {"ISO-8859-6", 2, false},  {"ISO-8859-7", 2, false},  {"ISO-8859-8", 2, false},
    {"ISO-8859-10", 2, false}, {"ISO-8859-13", 2, false}, {"ISO-8859-14", 2, false},
    {"ISO-8859-16", 2, false},
    {"UTF-8", 4, true},
};

// Other names of the sets, from older FidoNet software, MIME and iconv.
struct Spelling {
    const char* name;
    const char* identifier;
};

constexpr Spelling SPELLINGS[] = {
    {"US-ASCII", "ASCII"},
    {"IBMPC", "CP437"},         {"IBM437", "CP437"},
    {"IBM850", "CP850"},        {"IBM852", "CP852"},        {"IBM866", "CP866"},
    {"WINDOWS-1250", "CP1250"}, {"WINDOWS-1251", "CP1251"}, {"WINDOWS-1252", "CP1252"},
    {"MAC", "CP10000"},         {"MACINTOSH", "CP10000"},
    {"KOI8", "KOI8-R"},         {"KOI8R", "KOI8-R"},        {"KOI8U", "KOI8-U"},
    {"ISO-8859-1", "LATIN-1"},  {"ISO8859-1", "LATIN-1"},   {"LATIN1", "LATIN-1"},
    {"ISO-8859-2", "LATIN-2"},  {"ISO8859-2", "LATIN-2"},   {"LATIN2", "LATIN-2"},
    {"ISO-8859-9", "LATIN-5"},  {"ISO8859-9", "LATIN-5"},   {"LATIN5", "LATIN-5"},
    {"ISO-8859-15", "LATIN-9"}, {"ISO8859-15", "LATIN-9"},  {"LATIN9", "LATIN-9"},
    {"ISO8859-3", "ISO-8859-3"},   {"ISO8859-4", "ISO-8859-4"},   {"ISO8859-5", "ISO-8859-5"},
    {"ISO8859-6", "ISO-8859-6"},   {"ISO8859-7", "ISO-8859-7"},   {"ISO8859-8", "ISO-8859-8"},
    {"ISO8859-10", "ISO-8859-10"}, {"ISO8859-13", "ISO-8859-13"}, {"ISO8859-14", "ISO-8859-14"},
    {"ISO8859-16", "ISO-8859-16"},
    {"UTF8", "UTF-8"},
};

const Charset* by_identifier(const char* identifier) {
    for (const Charset& set : CHARSETS) {
        if (compare_nocase(identifier, set.identifier) == 0) return &set;
    }
    return nullptr;
}

}  // namespace

const Charset* lookup_charset(const char* name) {
    if (const Charset* set = by_identifier(name)) return set;
    for (const Spelling& spelling : SPELLINGS) {
        if (compare_nocase(name, spelling.name) == 0) return by_identifier(spelling.identifier);
    }
    return nullptr;
}

}  // namespace wrapit
