// wrapit: MIT License, see LICENSE.
// Expanding tabs to the next stop of the line. A byte's column matters only
// where a tab follows it: the text is copied 16 bytes at a time up to the
// next tab where every x86-64 processor can (SSE2), and the tab's column is
// then counted back to its line's start, or to the place after the tab
// before, whose column is known. Elsewhere printable runs are copied eight
// bytes at a time and every other byte is looked at one by one.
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

#if WRAPIT_SSE2_TABS

// The line ends among 16 bytes, and the bytes that take a column, as masks
// of bits (bit i: byte i), by takes_column's rule.
struct Chunk {
    unsigned ends;
    unsigned columns;
};

Chunk chunk_of(const TabExpander& t, __m128i v) {
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    // Compared as signed bytes: 0x20 to 0x7F are above 0x1F, 0x80 and up
    // below 0, and UTF-8's leads (0xC0 and up) above its continuations.
    __m128i printable = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
    __m128i high = _mm_cmplt_epi8(v, _mm_setzero_si128());
    if (t.count_characters) {
        high = _mm_and_si128(high, _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xBF))));
    } else if (!t.keep_soft_cr) {
        high = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(SOFT_CR))), high);
    }
    return Chunk{static_cast<unsigned>(_mm_movemask_epi8(ends)),
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(printable, high)))};
}

// The bits set in a 16-bit mask (no instruction for it is sure to be there).
unsigned bits_set(unsigned mask) {
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return (mask + (mask >> 8)) & 0x1Fu;
}

// The column of the byte at in + at, where the bytes from in + from on hold
// no tab and the one at in + from is in column from_column.
unsigned column_at(const TabExpander& t, const std::uint8_t* in, std::size_t from, unsigned from_column,
                   std::size_t at) {
    unsigned columns = 0;
    while (at - from >= 16) {
        at -= 16;
        Chunk c = chunk_of(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
        // After the last line end of the 16, only the bytes past it count.
        if (c.ends != 0) return columns + bits_set(c.columns >> (32 - __builtin_clz(c.ends)));
        columns += bits_set(c.columns);
    }
    while (at > from) {
        std::uint8_t c = in[--at];
        if (c == '\r' || c == '\n') return columns;
        if (takes_column(t, c)) ++columns;
    }
    return from_column + columns;
}

// Copies the bytes at in up to the first tab or the count's end to out, and
// returns how many; out may be stored up to 16 bytes ahead of them, within
// the count.
std::size_t copy_to_tab(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    const __m128i tab = _mm_set1_epi8(TAB);
    std::size_t i = 0;
    for (; count - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
        if (tabs != 0) return i + static_cast<std::size_t>(__builtin_ctz(tabs));
    }
    for (; i < count && in[i] != TAB; ++i) out[i] = in[i];
    return i;
}

}  // namespace

std::size_t expand_tabs(TabExpander& t, const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    std::size_t n = 0;
    std::size_t from = 0;  // just after the last tab, or the start: in column from_column
    unsigned from_column = t.column;
    for (std::size_t i = 0;;) {
        std::size_t run = copy_to_tab(in + i, count - i, out + n);
        i += run;
        n += run;
        if (i == count) break;
        unsigned column = column_at(t, in, from, from_column, i);
        unsigned blanks = t.size - column % t.size;
        // At most TAB_SIZE_LIMIT (16) blanks: the room this byte has.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_set1_epi8(' '));
        n += blanks;
        from = ++i;
        from_column = column + blanks;
    }
    t.column = column_at(t, in, from, from_column, count);
    return n;
}

#else

// Copies the bytes from 0x20 to 0x7F that open the count at in to out, and
// returns how many.
std::size_t copy_printable(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; count - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        if ((((w - ONES * 0x20) | w) & HIGHS) != 0) break;
        std::memcpy(out + i, &w, 8);
    }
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

#endif

}  // namespace wrapit
