// wrapit: MIT License, see LICENSE.
// The scans of scan.h with the vector instructions of x86-64 processors, 16
// bytes a step with SSE2 or 32 with AVX2: each step compares all its bytes
// at once and takes the first that matters from the mask of the results.
// Built for every x86 processor and used only where the one running it has
// the instructions; elsewhere, none of it. Included by scan.h only.
#ifndef WRAPIT_PKTDUMP_SCAN_X86_H
#define WRAPIT_PKTDUMP_SCAN_X86_H

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define WRAPIT_X86_SCANS 1
#include <immintrin.h>

#include "platform/platform.h"
#else
#define WRAPIT_X86_SCANS 0
#endif

namespace wrapit {
namespace scan_detail {

#if WRAPIT_X86_SCANS

inline bool sse2_available() {
    return cpu_has(CpuFeature::sse2);
}

inline bool avx2_available() {
    return cpu_has(CpuFeature::avx2);
}

// The hits of 16 or 32 bytes, as a mask: one bit a byte, the first lowest.
__attribute__((target("sse2"))) inline unsigned text_hits_sse2(const std::uint8_t* p) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(CONTROL_BYTE)), v),
                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

__attribute__((target("avx2"))) inline unsigned text_hits_avx2(const std::uint8_t* p) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i hit = _mm256_or_si256(
        _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(CONTROL_BYTE)), v),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
    return static_cast<unsigned>(_mm256_movemask_epi8(hit));
}

__attribute__((target("sse2"))) inline unsigned unplain_hits_sse2(const std::uint8_t* p, std::uint8_t also) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    __m128i printable_or_below = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x7E)), v);
    __m128i quoted = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(also))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, quoted))) |
           (~static_cast<unsigned>(_mm_movemask_epi8(printable_or_below)) & 0xFFFFu);
}

__attribute__((target("avx2"))) inline unsigned unplain_hits_avx2(const std::uint8_t* p, std::uint8_t also) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v);
    __m256i printable_or_below = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x7E)), v);
    __m256i quoted = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')),
                                     _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(also))));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(control, quoted))) |
           ~static_cast<unsigned>(_mm256_movemask_epi8(printable_or_below));
}

// The first hit of a count; its last few bytes go to the portable scan.
__attribute__((target("sse2"))) inline std::size_t text_sse2(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; n - i >= 16; i += 16) {
        unsigned mask = text_hits_sse2(p + i);
        if (mask != 0) return i + lowest_bit(mask);
    }
    return i + text_portable(p + i, n - i);
}

__attribute__((target("avx2"))) inline std::size_t text_avx2(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; n - i >= 32; i += 32) {
        unsigned mask = text_hits_avx2(p + i);
        if (mask != 0) return i + lowest_bit(mask);
    }
    return i + text_portable(p + i, n - i);
}

__attribute__((target("sse2"))) inline std::size_t unplain_sse2(const std::uint8_t* p, std::size_t n,
                                                                 std::uint8_t also) {
    std::size_t i = 0;
    for (; n - i >= 16; i += 16) {
        unsigned mask = unplain_hits_sse2(p + i, also);
        if (mask != 0) return i + lowest_bit(mask);
    }
    return i + unplain_portable(p + i, n - i, also);
}

__attribute__((target("avx2"))) inline std::size_t unplain_avx2(const std::uint8_t* p, std::size_t n,
                                                                 std::uint8_t also) {
    std::size_t i = 0;
    for (; n - i >= 32; i += 32) {
        unsigned mask = unplain_hits_avx2(p + i, also);
        if (mask != 0) return i + lowest_bit(mask);
    }
    return i + unplain_portable(p + i, n - i, also);
}

// A span 64 bytes a step; the last, short word byte by byte.
__attribute__((target("sse2"))) inline void mark_text_sse2(const std::uint8_t* p, std::size_t n,
                                                           std::uint64_t* marks) {
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        marks[i / 64] = std::uint64_t{text_hits_sse2(p + i)} | std::uint64_t{text_hits_sse2(p + i + 16)} << 16 |
                        std::uint64_t{text_hits_sse2(p + i + 32)} << 32 |
                        std::uint64_t{text_hits_sse2(p + i + 48)} << 48;
    }
    if (i < n) marks[i / 64] = text_bits(p + i, n - i);
}

__attribute__((target("avx2"))) inline void mark_text_avx2(const std::uint8_t* p, std::size_t n,
                                                           std::uint64_t* marks) {
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        marks[i / 64] = std::uint64_t{text_hits_avx2(p + i)} | std::uint64_t{text_hits_avx2(p + i + 32)} << 32;
    }
    if (i < n) marks[i / 64] = text_bits(p + i, n - i);
}

__attribute__((target("sse2"))) inline void mark_unplain_sse2(const std::uint8_t* p, std::size_t n,
                                                              std::uint8_t also, std::uint64_t* marks) {
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        marks[i / 64] = std::uint64_t{unplain_hits_sse2(p + i, also)} |
                        std::uint64_t{unplain_hits_sse2(p + i + 16, also)} << 16 |
                        std::uint64_t{unplain_hits_sse2(p + i + 32, also)} << 32 |
                        std::uint64_t{unplain_hits_sse2(p + i + 48, also)} << 48;
    }
    if (i < n) marks[i / 64] = unplain_bits(p + i, n - i, also);
}

__attribute__((target("avx2"))) inline void mark_unplain_avx2(const std::uint8_t* p, std::size_t n,
                                                              std::uint8_t also, std::uint64_t* marks) {
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        marks[i / 64] =
            std::uint64_t{unplain_hits_avx2(p + i, also)} | std::uint64_t{unplain_hits_avx2(p + i + 32, also)} << 32;
    }
    if (i < n) marks[i / 64] = unplain_bits(p + i, n - i, also);
}

#else

inline bool sse2_available() { return false; }
inline bool avx2_available() { return false; }

// Never chosen here: not available.
inline std::size_t text_sse2(const std::uint8_t* p, std::size_t n) { return text_portable(p, n); }
inline std::size_t text_avx2(const std::uint8_t* p, std::size_t n) { return text_portable(p, n); }
inline std::size_t unplain_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t also) {
    return unplain_portable(p, n, also);
}
inline std::size_t unplain_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t also) {
    return unplain_portable(p, n, also);
}
inline void mark_text_sse2(const std::uint8_t* p, std::size_t n, std::uint64_t* marks) {
    mark_text_portable(p, n, marks);
}
inline void mark_text_avx2(const std::uint8_t* p, std::size_t n, std::uint64_t* marks) {
    mark_text_portable(p, n, marks);
}
inline void mark_unplain_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t also, std::uint64_t* marks) {
    mark_unplain_portable(p, n, also, marks);
}
inline void mark_unplain_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t also, std::uint64_t* marks) {
    mark_unplain_portable(p, n, also, marks);
}

#endif

}  // namespace scan_detail
}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_SCAN_X86_H
