// wrapit: MIT License, see LICENSE.
// Expanding tabs to the next stop of the line. Most of a text is printable
// ASCII, a column a byte: it is copied in runs, found 16 bytes at a time
// where every x86-64 processor can (SSE2), eight at a time elsewhere; only
// the bytes that end such a run are looked at one by one.
#include "body/tabs.h"

#include <cstring>

#if defined(__SSE2__)
#define WRAPIT_SSE2_TABS 1
#include <emmintrin.h>
#else
#define WRAPIT_SSE2_TABS 0
#endif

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

// Copies the bytes from 0x20 to 0x7F that open the count at in to out, and
// returns how many; out may be stored up to 16 bytes ahead of them, within
// the count.
std::size_t copy_printable(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    std::size_t i = 0;
#if WRAPIT_SSE2_TABS
    // Compared as signed bytes, 0x80 and up are below the blank too.
    const __m128i blank = _mm_set1_epi8(0x20);
    for (; count - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        unsigned other = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, blank)));
        if (other != 0) return i + static_cast<std::size_t>(__builtin_ctz(other));
    }
#else
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    for (; count - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        if ((((w - ONES * 0x20) | w) & HIGHS) != 0) break;
        std::memcpy(out + i, &w, 8);
    }
#endif
    for (; i < count && in[i] >= 0x20 && in[i] < 0x80; ++i) out[i] = in[i];
    return i;
}

}  // namespace

std::size_t expand_tabs(TabExpander& t, const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = copy_printable(in + i, count - i, out + n);
        i += run;
        n += run;
        t.column += static_cast<unsigned>(run);
        if (i == count) break;
        std::uint8_t c = in[i++];
        if (c == TAB) {
            unsigned blanks = t.size - t.column % t.size;
            std::memset(out + n, ' ', blanks);
            n += blanks;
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
