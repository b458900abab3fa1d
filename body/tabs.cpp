// wrapit: MIT License, see LICENSE.
// Expanding tabs to the next stop of the line.
#include "body/tabs.h"

namespace wrapit {

namespace {

constexpr std::uint8_t TAB = 0x09;
constexpr std::uint8_t SOFT_CR = 0x8D;

// Whether the byte takes a column of its line as the text is shown.
bool takes_column(const TabExpander& t, std::uint8_t c) {
    if (c < 0x20) return false;  // dropped by the filter
    if (t.count_characters && (c & 0xC0) == 0x80) return false;  // inside a character
    if (c == SOFT_CR && !t.keep_soft_cr) return false;
    return true;
}

}  // namespace

std::size_t expand_tabs(TabExpander& t, const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t c = in[i];
        if (c == TAB) {
            unsigned blanks = t.size - t.column % t.size;
            for (unsigned b = 0; b < blanks; ++b) out[n++] = ' ';
            t.column += blanks;
            continue;
        }
        out[n++] = c;
        if (c == '\r' || c == '\n') {
            t.column = 0;
        } else if (takes_column(t, c)) {
            ++t.column;
        }
    }
    return n;
}

}  // namespace wrapit
