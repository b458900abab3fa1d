// wrapit: MIT License, see LICENSE.
// The byte filter, eight bytes at a time where the text is plain.
#include "packet/filter.h"

#include <cstring>

namespace wrapit {

namespace {

// Kept: 1, removed: 0, for every byte value; 0x8D decided per call.
struct FilterTable {
    std::uint8_t keep[256];
    constexpr FilterTable() : keep() {
        for (int c = 0; c < 256; ++c) keep[c] = (c >= 0x20 || c == '\r') ? 1 : 0;
    }
};
constexpr FilterTable FILTER;

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// Whether any byte of the word is below 0x20 or is the soft CR 0x8D: only
// those bytes can be removed or changed. The test may also hit bytes next to
// such a byte (borrows in the subtraction), never miss one.
bool needs_care(std::uint64_t w) {
    std::uint64_t below_space = (w - ONES * 0x20) & ~w & HIGHS;
    std::uint64_t x = w ^ (ONES * 0x8D);
    std::uint64_t soft_cr = (x - ONES) & ~x & HIGHS;
    return (below_space | soft_cr) != 0;
}

}  // namespace

void filter_text(TextFilter& filter, std::uint8_t* chunk, std::size_t* count) {
    std::uint8_t keep[256];
    std::memcpy(keep, FILTER.keep, sizeof keep);
    keep[0x8D] = filter.keep_soft_cr ? 1 : 0;
    std::size_t out = 0;
    std::size_t i = 0;
    const std::size_t n = *count;
    bool after_cr = filter.after_cr;
    while (i < n) {
        // Runs of plain text move eight bytes at a time.
        if (n - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, chunk + i, 8);
            if (!needs_care(w)) {
                std::memmove(chunk + out, chunk + i, 8);
                out += 8;
                i += 8;
                after_cr = false;
                continue;
            }
        }
        // Byte by byte where care is needed. Every byte is stored, and the
        // write position moves on only past the kept ones.
        std::size_t end = i + 8 < n ? i + 8 : n;
        for (; i < end; ++i) {
            std::uint8_t c = chunk[i];
            std::uint8_t k = keep[c];
            if (c == '\n') {
                k = after_cr ? 0 : 1;
                c = '\r';
            }
            after_cr = chunk[i] == '\r';
            chunk[out] = c;
            out += k;
        }
    }
    filter.after_cr = after_cr;
    *count = out;
}

}  // namespace wrapit
