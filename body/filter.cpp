// wrapit: MIT License, see LICENSE.
// The byte filter: the portable way, eight bytes at a time where the text is
// plain, and the choice of the fastest way the processor offers.
#include "body/filter.h"

#include <cstring>

#include "body/filter_variants.h"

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

FilterKind choose_kind() {
    if (avx2_filter_available()) return FILTER_AVX2;
    if (ssse3_filter_available()) return FILTER_SSSE3;
    return FILTER_PORTABLE;
}

}  // namespace

std::size_t filter_portable(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                            std::uint8_t* out) {
    std::uint8_t keep[256];
    std::memcpy(keep, FILTER.keep, sizeof keep);
    keep[0x8D] = filter.keep_soft_cr ? 1 : 0;
    std::size_t kept = 0;
    std::size_t i = 0;
    bool after_cr = filter.after_cr;
    while (i < count) {
        // Runs of plain text move eight bytes at a time.
        if (count - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, in + i, 8);
            if (!needs_care(w)) {
                std::memmove(out + kept, in + i, 8);
                kept += 8;
                i += 8;
                after_cr = false;
                continue;
            }
        }
        // Byte by byte where care is needed. Every byte is stored, and the
        // write position moves on only past the kept ones.
        std::size_t end = i + 8 < count ? i + 8 : count;
        for (; i < end; ++i) {
            const std::uint8_t byte = in[i];
            std::uint8_t c = byte;
            std::uint8_t k = keep[c];
            if (c == '\n') {
                k = after_cr ? 0 : 1;
                c = '\r';
            }
            after_cr = byte == '\r';
            out[kept] = c;
            kept += k;
        }
    }
    filter.after_cr = after_cr;
    return kept;
}

bool filter_kind_available(FilterKind kind) {
    switch (kind) {
    case FILTER_PORTABLE: return true;
    case FILTER_SSSE3: return ssse3_filter_available();
    case FILTER_AVX2: return avx2_filter_available();
    }
    return false;
}

FilterKind filter_kind_in_use() {
    static const FilterKind kind = choose_kind();
    return kind;
}

std::size_t filter_text_as(FilterKind kind, TextFilter& filter, const std::uint8_t* in,
                           std::size_t count, std::uint8_t* out) {
    switch (kind) {
    case FILTER_SSSE3: return filter_ssse3(filter, in, count, out);
    case FILTER_AVX2: return filter_avx2(filter, in, count, out);
    case FILTER_PORTABLE: break;
    }
    return filter_portable(filter, in, count, out);
}

std::size_t filter_text_to(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                           std::uint8_t* out) {
    return filter_text_as(filter_kind_in_use(), filter, in, count, out);
}

}  // namespace wrapit
