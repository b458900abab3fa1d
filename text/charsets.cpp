// wrapit: MIT License, see LICENSE.
// A CHRS set found by its name: the list of sets and their other names is
// text/charmaps.cpp, written by text/make_charmaps.py.
#include "text/charsets.h"

#include "text/text.h"

namespace wrapit {

const Charset* lookup_charset(const char* name) {
    for (std::size_t i = 0; i < CHARSET_COUNT; ++i) {
        if (compare_nocase(name, CHARSETS[i].identifier) == 0) return &CHARSETS[i];
    }
    for (std::size_t i = 0; i < CHARSET_NAME_COUNT; ++i) {
        if (compare_nocase(name, CHARSET_NAMES[i].name) == 0) return CHARSET_NAMES[i].set;
    }
    return nullptr;
}

}  // namespace wrapit
