// wrapit: MIT License, see LICENSE.
// Tabs kept as columns: with TABSIZE, each tab of the input becomes blanks up
// to the next tab stop of its line as written, so that reports laid out in
// columns arrive readable. Without it the byte filter drops tabs, as always.
#ifndef WRAPIT_BODY_TABS_H
#define WRAPIT_BODY_TABS_H

#include <cstddef>
#include <cstdint>

#include "base/settings.h"

namespace wrapit {

// The state of the expansion over one input file.
struct TabExpander {
    unsigned size = 0;              // columns between tab stops, 1 to TAB_SIZE_LIMIT
    bool count_characters = false;  // UTF-8: a column is a character, not a byte
    bool keep_soft_cr = false;      // 0x8D stays in the text, and takes a column
    unsigned column = 0;            // of the next byte in its line, from 0
};

// Copies count bytes from in to out (which holds count * TAB_SIZE_LIMIT bytes
// and does not overlap in), each tab made blanks up to the next stop. A CR or
// LF starts a new line; the bytes the filter drops after (other control
// bytes, and 0x8D unless kept) take no column, nor does a UTF-8 continuation
// byte when characters are counted. Returns the bytes stored.
std::size_t expand_tabs(TabExpander& tabs, const std::uint8_t* in, std::size_t count, std::uint8_t* out);

}  // namespace wrapit

#endif  // WRAPIT_BODY_TABS_H
