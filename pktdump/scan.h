// wrapit: MIT License, see LICENSE.
// Finding the few bytes of a message text that matter, so that the rest goes
// through in bulk: for the decoder, the bytes that end a line, end the text,
// may begin a control line or are counted (LF); for the printers, the bytes
// that cannot be shown as they are. Eight bytes at a time in plain C++, or
// 16 or 32 with the vector instructions of x86-64 processors (scan_x86.h),
// picked at run time; all give the same answers.
// Header-only so that it needs no line in the layer's list of sources.
#ifndef WRAPIT_PKTDUMP_SCAN_H
#define WRAPIT_PKTDUMP_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "packet/lines.h"

namespace wrapit {

// The ways of scanning, as body/filter.h has them for the byte filter.
enum ScanKind {
    SCAN_PORTABLE,  // any processor
    SCAN_SSE2,      // 16 bytes a step
    SCAN_AVX2,      // 32 bytes a step
};

namespace scan_detail {

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// The high bit of each byte of w below limit (at most 0x80). A borrow may
// also mark a byte after such a byte, never miss one: a word so marked is
// looked at byte by byte.
inline std::uint64_t below(std::uint64_t w, std::uint64_t limit) { return (w - ONES * limit) & ~w & HIGHS; }

inline std::uint64_t equal(std::uint64_t w, std::uint64_t c) { return below(w ^ (ONES * c), 1); }

// The zero byte and the CONTROL_BYTE are found with one test, as the bytes
// below STOPS_BELOW.
static_assert(CONTROL_BYTE == 1, "the zero byte and the control byte are the two lowest");
constexpr std::uint8_t STOPS_BELOW = CONTROL_BYTE + 1;

inline bool stops_text(std::uint8_t c) { return c < STOPS_BELOW || c == '\n' || c == '\r'; }

inline bool unplain(std::uint8_t c, std::uint8_t also) {
    return c < 0x20 || c >= 0x7F || c == '\\' || c == also;
}

inline std::size_t text_portable(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((below(w, STOPS_BELOW) | equal(w, '\n') | equal(w, '\r')) == 0) continue;
        for (std::size_t k = i; k < i + 8; ++k) {
            if (stops_text(p[k])) return k;
        }
    }
    for (; i < n; ++i) {
        if (stops_text(p[i])) return i;
    }
    return n;
}

inline std::size_t unplain_portable(const std::uint8_t* p, std::size_t n, std::uint8_t also) {
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // 0x7F and up: the high bit, or the low seven bits all set.
        std::uint64_t high = (w | ((w & ~HIGHS) + ONES)) & HIGHS;
        if ((below(w, 0x20) | high | equal(w, '\\') | equal(w, also)) == 0) continue;
        for (std::size_t k = i; k < i + 8; ++k) {
            if (unplain(p[k], also)) return k;
        }
    }
    for (; i < n; ++i) {
        if (unplain(p[i], also)) return i;
    }
    return n;
}

// The marks of the bytes of the last, short word of a span, one by one.
inline std::uint64_t text_bits(const std::uint8_t* p, std::size_t n) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < n; ++k) bits |= std::uint64_t{stops_text(p[k])} << k;
    return bits;
}

inline std::uint64_t unplain_bits(const std::uint8_t* p, std::size_t n, std::uint8_t also) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < n; ++k) bits |= std::uint64_t{unplain(p[k], also)} << k;
    return bits;
}

inline void mark_text_portable(const std::uint8_t* p, std::size_t n, std::uint64_t* marks) {
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < 64; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i + k, 8);
            if ((below(w, STOPS_BELOW) | equal(w, '\n') | equal(w, '\r')) != 0) bits |= text_bits(p + i + k, 8) << k;
        }
        marks[i / 64] = bits;
    }
    if (i < n) marks[i / 64] = text_bits(p + i, n - i);
}

inline void mark_unplain_portable(const std::uint8_t* p, std::size_t n, std::uint8_t also, std::uint64_t* marks) {
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < 64; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i + k, 8);
            std::uint64_t high = (w | ((w & ~HIGHS) + ONES)) & HIGHS;
            if ((below(w, 0x20) | high | equal(w, '\\') | equal(w, also)) != 0) {
                bits |= unplain_bits(p + i + k, 8, also) << k;
            }
        }
        marks[i / 64] = bits;
    }
    if (i < n) marks[i / 64] = unplain_bits(p + i, n - i, also);
}

// The index of the lowest set bit of bits, which is not 0.
inline unsigned lowest_bit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<unsigned>(__builtin_ctzll(bits));
#else
    unsigned n = 0;
    for (; (bits & 1) == 0; bits >>= 1) ++n;
    return n;
#endif
}

}  // namespace scan_detail

}  // namespace wrapit

#include "pktdump/scan_x86.h"

namespace wrapit {

// Whether this build and this processor can scan that way.
inline bool scan_kind_available(ScanKind kind) {
    switch (kind) {
    case SCAN_PORTABLE: return true;
    case SCAN_SSE2: return scan_detail::sse2_available();
    case SCAN_AVX2: return scan_detail::avx2_available();
    }
    return false;
}

// The fastest way available, chosen once.
inline ScanKind scan_kind_in_use() {
    static const ScanKind kind = scan_kind_available(SCAN_AVX2)   ? SCAN_AVX2
                                 : scan_kind_available(SCAN_SSE2) ? SCAN_SSE2
                                                                  : SCAN_PORTABLE;
    return kind;
}

// The index of the first of the count bytes at p that the decoder must look
// at in a text: a zero byte (the text's end), 0x01 (a control line, at a
// line's start), LF (counted) or CR (a line's end); count when there is none.
// kind must be available.
inline std::size_t scan_text_as(ScanKind kind, const std::uint8_t* p, std::size_t count) {
    switch (kind) {
    case SCAN_AVX2: return scan_detail::text_avx2(p, count);
    case SCAN_SSE2: return scan_detail::text_sse2(p, count);
    case SCAN_PORTABLE: break;
    }
    return scan_detail::text_portable(p, count);
}

inline std::size_t scan_text(const std::uint8_t* p, std::size_t count) {
    return scan_text_as(scan_kind_in_use(), p, count);
}

// The index of the first of the count bytes at p that is not shown as it
// is: below 0x20 (CR too), 0x7F and up, a backslash, or also (the text form
// passes '\\' again, the JSON form '"'); count when there is none.
inline std::size_t scan_unplain_as(ScanKind kind, const std::uint8_t* p, std::size_t count, std::uint8_t also) {
    switch (kind) {
    case SCAN_AVX2: return scan_detail::unplain_avx2(p, count, also);
    case SCAN_SSE2: return scan_detail::unplain_sse2(p, count, also);
    case SCAN_PORTABLE: break;
    }
    return scan_detail::unplain_portable(p, count, also);
}

inline std::size_t scan_unplain(const std::uint8_t* p, std::size_t count, std::uint8_t also) {
    return scan_unplain_as(scan_kind_in_use(), p, count, also);
}

// Bytes marked at a time: the marks of a span, one bit a byte, fill
// SCAN_WORDS words (a few hundred bytes on the stack).
constexpr std::size_t SCAN_SPAN = 4096;
constexpr std::size_t SCAN_WORDS = SCAN_SPAN / 64;

// Marks the bytes of the count (at most SCAN_SPAN) at p that scan_text
// stops at: bit k % 64 of marks[k / 64] is set for byte k, and every other
// bit of the words up to the one of the last byte is clear. kind must be
// available.
inline void mark_text_as(ScanKind kind, const std::uint8_t* p, std::size_t count, std::uint64_t* marks) {
    switch (kind) {
    case SCAN_AVX2: scan_detail::mark_text_avx2(p, count, marks); return;
    case SCAN_SSE2: scan_detail::mark_text_sse2(p, count, marks); return;
    case SCAN_PORTABLE: break;
    }
    scan_detail::mark_text_portable(p, count, marks);
}

// Likewise for the bytes scan_unplain stops at.
inline void mark_unplain_as(ScanKind kind, const std::uint8_t* p, std::size_t count, std::uint8_t also,
                            std::uint64_t* marks) {
    switch (kind) {
    case SCAN_AVX2: scan_detail::mark_unplain_avx2(p, count, also, marks); return;
    case SCAN_SSE2: scan_detail::mark_unplain_sse2(p, count, also, marks); return;
    case SCAN_PORTABLE: break;
    }
    scan_detail::mark_unplain_portable(p, count, also, marks);
}

// The marked bytes of a long piece, one after the other: a span is marked
// in one pass, then its marks are taken a bit at a time, so that a byte
// that matters costs a few instructions, not a scan of its own. Set up with
// marks_of_text or marks_of_unplain; mark_next gives the indexes.
struct MarkReader {
    const std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    bool text = true;        // scan_text's bytes, else scan_unplain's
    std::uint8_t also = 0;   // scan_unplain's also
    ScanKind kind = SCAN_PORTABLE;
    std::size_t span_at = 0;   // where the span marked begins
    std::size_t span_size = 0;
    std::size_t word = 0;      // of the marks taken from
    std::uint64_t bits = 0;    // of that word, not taken yet
    std::uint64_t marks[SCAN_WORDS];
};

inline void marks_of_text(MarkReader* r, const std::uint8_t* bytes, std::size_t count) {
    r->bytes = bytes;
    r->count = count;
    r->text = true;
    r->kind = scan_kind_in_use();
    r->span_at = r->span_size = r->word = 0;
    r->bits = 0;
}

inline void marks_of_unplain(MarkReader* r, const std::uint8_t* bytes, std::size_t count, std::uint8_t also) {
    marks_of_text(r, bytes, count);
    r->text = false;
    r->also = also;
}

// The index of the next marked byte, or count when there is none.
inline std::size_t mark_next(MarkReader* r) {
    for (;;) {
        if (r->bits != 0) {
            std::size_t at = r->span_at + r->word * 64 + scan_detail::lowest_bit(r->bits);
            r->bits &= r->bits - 1;
            return at;
        }
        if (++r->word * 64 < r->span_size) {
            r->bits = r->marks[r->word];
            continue;
        }
        r->span_at += r->span_size;
        if (r->span_at >= r->count) {
            r->span_size = 0;
            return r->count;
        }
        std::size_t n = r->count - r->span_at;
        r->span_size = n < SCAN_SPAN ? n : SCAN_SPAN;
        if (r->text) {
            mark_text_as(r->kind, r->bytes + r->span_at, r->span_size, r->marks);
        } else {
            mark_unplain_as(r->kind, r->bytes + r->span_at, r->span_size, r->also, r->marks);
        }
        r->word = 0;
        r->bits = r->marks[0];
    }
}

// Passes over the marks before at (at most count): the next mark_next gives
// none of them.
inline void mark_skip(MarkReader* r, std::size_t at) {
    if (at >= r->span_at && at < r->span_at + r->span_size) {
        std::size_t k = at - r->span_at;
        r->word = k / 64;
        r->bits = r->marks[r->word] & (~std::uint64_t{0} << (k % 64));
        return;
    }
    // A new span is marked from at.
    r->span_at = at;
    r->span_size = 0;
    r->word = 0;
    r->bits = 0;
}

// One line of a piece of whole lines, each ended by its CR, as lines_next
// gives them: where it starts, how long it is without its CR, and whether
// it holds no byte the marks stand for.
struct MarkedLine {
    std::size_t start;
    std::size_t size;
    bool plain;
};

// The next line of the piece that r was set up for, its CRs marked with the
// bytes that need care (marks_of_unplain). Returns false after the last.
inline bool lines_next(MarkReader* r, std::size_t* line_start, MarkedLine* line) {
    std::size_t at = mark_next(r);
    if (at == r->count) return false;
    bool plain = r->bytes[at] == '\r';
    if (!plain) {
        // A line that needs care is shown a byte at a time all the same, and
        // in a text of another script most of its bytes are marked: its CR
        // is found in one search, not mark by mark.
        const void* cr = std::memchr(r->bytes + at, '\r', r->count - at);
        if (cr == nullptr) {
            mark_skip(r, r->count);
            return false;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - r->bytes);
        mark_skip(r, at + 1);
    }
    *line = MarkedLine{*line_start, at - *line_start, plain};
    *line_start = at + 1;
    return true;
}

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_SCAN_H
