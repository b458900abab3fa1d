// wrapit: MIT License, see LICENSE.
// The byte filter with the vector instructions of x86-64 processors, 16 bytes
// a step with SSSE3 or 32 with AVX2: the kept bytes of each step are packed
// together with a byte shuffle. Built for every x86 processor and used only
// where the one running it has the instructions; elsewhere, none of it.
#include "body/filter_variants.h"

#include "platform/platform.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define WRAPIT_X86_FILTERS 1
#include <immintrin.h>
#else
#define WRAPIT_X86_FILTERS 0
#endif

namespace wrapit {

#if WRAPIT_X86_FILTERS

namespace {

// For each set of kept bytes among eight (bit b set: byte b stays), the
// shuffle that moves them to the front, in order.
struct PackTable {
    std::uint8_t index[256][8];
    constexpr PackTable() : index() {
        for (int kept = 0; kept < 256; ++kept) {
            int to = 0;
            for (int from = 0; from < 8; ++from) {
                if ((kept >> from) & 1) index[kept][to++] = static_cast<std::uint8_t>(from);
            }
        }
    }
};
constexpr PackTable PACK;

// The bytes of a step that go, one bit a byte (bit 0: the first byte).
// always: the controls but CR and LF, and 0x8D unless it is kept; lf, cr: the
// line-end bytes; after_cr: whether the byte before the step was a CR. Every
// LF right after a CR goes; the other LFs stay, made CRs.
inline unsigned removed(unsigned always, unsigned lf, unsigned cr, unsigned after_cr) {
    return always | (lf & ((cr << 1) | after_cr));
}

// Stores the kept bytes among the low eight of v at out; returns how many.
// All eight bytes are stored, whatever the count.
__attribute__((target("ssse3,popcnt"))) inline std::size_t pack8(__m128i v, unsigned kept,
                                                                  std::uint8_t* out) {
    __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK.index[kept]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, order));
    return static_cast<std::size_t>(__builtin_popcount(kept));
}

// Stores the kept bytes among the 16 of v at out; returns how many. The
// stores end within out + 16, and at most 8 bytes past the last one kept, so
// out may trail the step's own input by any distance.
__attribute__((target("ssse3,popcnt"))) inline std::size_t pack16(__m128i v, unsigned kept,
                                                                   std::uint8_t* out) {
    std::size_t n = pack8(v, kept & 0xFF, out);
    return n + pack8(_mm_srli_si128(v, 8), (kept >> 8) & 0xFF, out + n);
}

}  // namespace

bool ssse3_filter_available() {
    return cpu_has(CpuFeature::ssse3) && cpu_has(CpuFeature::popcnt);
}

bool avx2_filter_available() {
    return cpu_has(CpuFeature::avx2) && cpu_has(CpuFeature::popcnt);
}

// Each step packs, also one that keeps every byte: whether a step of text
// keeps all is as good as random to the processor, and a wrong guess costs
// more than the shuffle. So text heavy with control bytes runs as fast as
// plain text.
__attribute__((target("ssse3,popcnt"))) std::size_t filter_ssse3(TextFilter& filter,
                                                                  const std::uint8_t* in,
                                                                  std::size_t count,
                                                                  std::uint8_t* out) {
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i lf = _mm_set1_epi8(0x0A);
    const __m128i last_control = _mm_set1_epi8(0x1F);
    const __m128i soft_cr = _mm_set1_epi8(static_cast<char>(0x8D));
    const __m128i lf_to_cr = _mm_set1_epi8(0x0A ^ 0x0D);
    const __m128i soft_cr_goes = _mm_set1_epi8(filter.keep_soft_cr ? 0 : -1);
    unsigned after_cr = filter.after_cr ? 1 : 0;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; count - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i is_cr = _mm_cmpeq_epi8(v, cr);
        __m128i is_lf = _mm_cmpeq_epi8(v, lf);
        __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v);  // below 0x20
        __m128i always = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(is_cr, is_lf), control),
                                      _mm_and_si128(_mm_cmpeq_epi8(v, soft_cr), soft_cr_goes));
        unsigned cr_bits = static_cast<unsigned>(_mm_movemask_epi8(is_cr));
        unsigned drop = removed(static_cast<unsigned>(_mm_movemask_epi8(always)),
                                static_cast<unsigned>(_mm_movemask_epi8(is_lf)), cr_bits, after_cr);
        after_cr = cr_bits >> 15;
        v = _mm_xor_si128(v, _mm_and_si128(is_lf, lf_to_cr));
        kept += pack16(v, ~drop & 0xFFFF, out + kept);
    }
    filter.after_cr = after_cr != 0;
    return kept + filter_portable(filter, in + i, count - i, out + kept);
}

__attribute__((target("avx2,popcnt"))) std::size_t filter_avx2(TextFilter& filter,
                                                                const std::uint8_t* in,
                                                                std::size_t count,
                                                                std::uint8_t* out) {
    const __m256i cr = _mm256_set1_epi8(0x0D);
    const __m256i lf = _mm256_set1_epi8(0x0A);
    const __m256i last_control = _mm256_set1_epi8(0x1F);
    const __m256i soft_cr = _mm256_set1_epi8(static_cast<char>(0x8D));
    const __m256i lf_to_cr = _mm256_set1_epi8(0x0A ^ 0x0D);
    const __m256i soft_cr_goes = _mm256_set1_epi8(filter.keep_soft_cr ? 0 : -1);
    unsigned after_cr = filter.after_cr ? 1 : 0;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; count - i >= 32; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i is_cr = _mm256_cmpeq_epi8(v, cr);
        __m256i is_lf = _mm256_cmpeq_epi8(v, lf);
        __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v, last_control), v);
        __m256i always =
            _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(is_cr, is_lf), control),
                            _mm256_and_si256(_mm256_cmpeq_epi8(v, soft_cr), soft_cr_goes));
        unsigned cr_bits = static_cast<unsigned>(_mm256_movemask_epi8(is_cr));
        unsigned drop = removed(static_cast<unsigned>(_mm256_movemask_epi8(always)),
                                static_cast<unsigned>(_mm256_movemask_epi8(is_lf)), cr_bits, after_cr);
        after_cr = cr_bits >> 31;
        v = _mm256_xor_si256(v, _mm256_and_si256(is_lf, lf_to_cr));
        unsigned keep = ~drop;
        kept += pack16(_mm256_castsi256_si128(v), keep & 0xFFFF, out + kept);
        kept += pack16(_mm256_extracti128_si256(v, 1), keep >> 16, out + kept);
    }
    filter.after_cr = after_cr != 0;
    return kept + filter_portable(filter, in + i, count - i, out + kept);
}

#else

bool ssse3_filter_available() { return false; }
bool avx2_filter_available() { return false; }

// Never chosen here: not available.
std::size_t filter_ssse3(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                         std::uint8_t* out) {
    return filter_portable(filter, in, count, out);
}

std::size_t filter_avx2(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                        std::uint8_t* out) {
    return filter_portable(filter, in, count, out);
}

#endif

}  // namespace wrapit
