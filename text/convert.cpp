// wrapit: MIT License, see LICENSE.
// UTF-8 read and written, and text converted between character sets.
#include <algorithm>
#include <cstring>
#include <new>

#include "text/charmap.h"

#include "platform/platform.h"

#if defined(__SSE2__)
#define WRAPIT_SSE2_SCAN 1
#include <emmintrin.h>
#else
#define WRAPIT_SSE2_SCAN 0
#endif

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define WRAPIT_X86_UTF8 1
#include <immintrin.h>
#else
#define WRAPIT_X86_UTF8 0
#endif

namespace wrapit {

namespace {

constexpr std::uint8_t REPLACEMENT = '?';

// Texts shorter than this are checked character by character: too few steps
// for the vector check to pay.
constexpr std::size_t VECTOR_CHECK_LEAST = 64;

// Whether the 16 bytes at in are all ASCII: looked at 16 at a time where
// every x86-64 processor can (SSE2), eight at a time elsewhere.
inline bool ascii16(const std::uint8_t* in) {
#if WRAPIT_SSE2_SCAN
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))) == 0;
#else
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;  // the top bit of each byte
    std::uint64_t a, b;
    std::memcpy(&a, in, 8);
    std::memcpy(&b, in + 8, 8);
    return ((a | b) & HIGHS) == 0;
#endif
}

std::size_t ascii_run(const std::uint8_t* in, std::size_t count) {
    std::size_t i = 0;
    while (count - i >= 16 && ascii16(in + i)) i += 16;
    while (i < count && in[i] < 0x80) ++i;
    return i;
}

bool continues(std::uint8_t c) { return (c & 0xC0) == 0x80; }

}  // namespace

const char* latin_form(std::uint32_t code_point) {
    const LatinForm* end = LATIN_FORMS + LATIN_FORM_COUNT;
    const LatinForm* at = std::lower_bound(LATIN_FORMS, end, code_point,
                                           [](const LatinForm& f, std::uint32_t p) { return f.code_point < p; });
    return at != end && at->code_point == code_point ? at->form : nullptr;
}

const CharMap* find_charmap(const char* identifier) {
    for (std::size_t i = 0; i < CHARMAP_COUNT; ++i) {
        if (std::strcmp(CHARMAPS[i].identifier, identifier) == 0) return &CHARMAPS[i];
    }
    return nullptr;
}

std::size_t put_utf8(std::uint32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

namespace {

// read_utf8, inlined where text is read character by character.
inline Utf8Step utf8_at(const std::uint8_t* in, std::size_t count, bool complete) {
    const Utf8Step invalid{false, 0, 1};
    std::uint8_t c = in[0];
    if (c < 0x80) return Utf8Step{true, c, 1};
    // Two bytes, as most letters of the European and Cyrillic scripts are.
    if (c >= 0xC2 && c <= 0xDF && count >= 2 && continues(in[1])) {
        return Utf8Step{true, (c & 0x1Fu) << 6 | (in[1] & 0x3Fu), 2};
    }
    std::size_t size;
    std::uint32_t value;
    std::uint32_t least;  // the smallest value of that size: below it, an overlong form
    if (c >= 0xC2 && c <= 0xDF) {
        size = 2, value = c & 0x1Fu, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        size = 3, value = c & 0x0Fu, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        size = 4, value = c & 0x07u, least = 0x10000;
    } else {
        return invalid;  // a continuation byte, C0, C1, or F5 and up
    }
    for (std::size_t i = 1; i < size; ++i) {
        if (i >= count) return complete ? invalid : Utf8Step{false, 0, 0};
        if (!continues(in[i])) return invalid;
        value = (value << 6) | (in[i] & 0x3Fu);
        // Judged as early as can be, so that a bad second byte is found
        // before the bytes after it are waited for.
        if (i == 1) {
            std::uint32_t top = value << (6 * (size - 2));
            if (top < least || top > 0x10FFFF || (top >= 0xD800 && top <= 0xDFFF)) return invalid;
        }
    }
    return Utf8Step{true, value, size};
}

}  // namespace

Utf8Step read_utf8(const std::uint8_t* in, std::size_t count, bool complete) {
    return utf8_at(in, count, complete);
}

namespace {

// The next step of the character held from the piece before, completed
// from the count bytes at in, of which *used are taken already. size 0:
// still not complete, every byte of the piece now held with it.
Utf8Step finish_held(Utf8Reader& r, const std::uint8_t* in, std::size_t count, std::size_t* used, bool last) {
    std::uint8_t joined[UTF8_LONGEST];
    std::size_t n = r.held_count;
    std::memcpy(joined, r.held, n);
    for (std::size_t at = *used; n < UTF8_LONGEST && at < count;) joined[n++] = in[at++];
    Utf8Step step = utf8_at(joined, n, last);
    if (step.size == 0) {
        std::memcpy(r.held, joined, n);
        r.held_count = n;
        *used = count;
    } else if (step.size >= r.held_count) {
        *used += step.size - r.held_count;
        r.held_count = 0;
    } else {
        // The first held byte begins no character: it goes alone, and the
        // rest of the held bytes are looked at again.
        r.held_count -= step.size;
        std::memmove(r.held, r.held + step.size, r.held_count);
    }
    return step;
}

}  // namespace

namespace {

bool two_byte_steps_available(bool wide);

// The two lead bytes of two-byte characters that the target set has most
// of: their characters are converted 16 bytes a step (plain_to_bytes).
void choose_vector_leads(Conversion* c) {
    std::size_t best[2] = {0, 0};
    c->vector_leads[0] = c->vector_leads[1] = 0xC2;
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
        const std::uint8_t* entries = c->to_byte.get() + ((lead & 0x1Fu) << 6);
        std::size_t have = 64 - static_cast<std::size_t>(std::count(entries, entries + 64, 0));
        if (have > best[0]) {
            best[1] = best[0], c->vector_leads[1] = c->vector_leads[0];
            best[0] = have, c->vector_leads[0] = static_cast<std::uint8_t>(lead);
        } else if (have > best[1]) {
            best[1] = have, c->vector_leads[1] = static_cast<std::uint8_t>(lead);
        }
    }
    if (best[1] == 0) c->vector_leads[1] = c->vector_leads[0];
    for (int k = 0; k < 2; ++k) c->lead_tables[k] = c->to_byte.get() + ((c->vector_leads[k] & 0x1Fu) << 6);
    c->vector_steps = c->from == nullptr && best[0] > 0 && two_byte_steps_available(false);
    c->wide_steps = c->vector_steps && two_byte_steps_available(true);
}

}  // namespace

bool conversion_init(Conversion* c, const CharMap* from, const CharMap* to) {
    c->from = from;
    c->to = to;
    c->to_byte.reset();
    c->reader = Utf8Reader{};
    c->not_in_target = c->not_in_source = 0;
    c->transliterated = 0;
    c->invalid_utf8 = false;
    c->vector_steps = c->wide_steps = false;
    if (to == nullptr) return true;
    c->to_byte.reset(new (std::nothrow) std::uint8_t[0x10000]);
    if (!c->to_byte) return false;
    std::memset(c->to_byte.get(), 0, 0x10000);
    // Where two bytes stand for one character, the first is taken.
    for (int b = 0x7F; b >= 0; --b) {
        std::uint16_t point = to->high[b];
        if (point != 0) c->to_byte[point] = static_cast<std::uint8_t>(0x80 + b);
    }
    choose_vector_leads(c);
    return true;
}

namespace {

// Stores a character the target set lacks: its Latin form, ASCII, which
// every set has; or '?'.
std::size_t put_missing(Conversion* c, std::uint32_t point, std::uint8_t* out) {
    const char* form = c->transliterate ? latin_form(point) : nullptr;
    if (form == nullptr) {
        ++c->not_in_target;
        *out = REPLACEMENT;
        return 1;
    }
    ++c->transliterated;
    std::size_t n = std::strlen(form);
    std::memcpy(out, form, n);
    return n;
}

// Stores the character in the target set.
inline std::size_t put_point(Conversion* c, std::uint32_t point, std::uint8_t* out) {
    if (c->to == nullptr) return put_utf8(point, out);
    std::uint8_t byte = point < 0x10000 ? c->to_byte[point] : 0;
    if (byte == 0) return put_missing(c, point, out);
    *out = byte;
    return 1;
}

// One step of UTF-8 source converted: a character, or a byte that is no
// UTF-8 as it is.
inline std::size_t put_step(Conversion* c, const Utf8Step& step, const std::uint8_t* bytes, std::uint8_t* out) {
    if (step.valid) return put_point(c, step.code_point, out);
    c->invalid_utf8 = true;
    *out = *bytes;
    return 1;
}

// Holds the rest of a piece, a character begun, for the next piece.
void hold(Utf8Reader& r, const std::uint8_t* rest, std::size_t count) {
    std::memcpy(r.held, rest, count);
    r.held_count = count;
}

#if WRAPIT_X86_UTF8

bool ssse3_available() {
    return cpu_has(CpuFeature::ssse3);
}

// For the 256 ways eight bytes may be kept or dropped (bit k: byte k kept),
// the shuffle that packs the kept ones to the front, and how many they are.
struct Packing {
    std::uint8_t shuffle[256][8];
    std::uint8_t kept[256];
};

constexpr Packing make_packing() {
    Packing p{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if ((m >> k & 1) != 0) p.shuffle[m][n++] = static_cast<std::uint8_t>(k);
        }
        for (unsigned k = n; k < 8; ++k) p.shuffle[m][k] = 0x80;  // zero: written over by the next store
        p.kept[m] = static_cast<std::uint8_t>(n);
    }
    return p;
}

constexpr Packing PACKING = make_packing();

// The target's byte of each continuation in v, by the 64 entries at table
// (those of one lead byte): the continuation's low four bits pick one of 16,
// its bits 4 and 5 which 16.
__attribute__((target("ssse3"))) inline __m128i by_lead(const __m128i quarters[4], __m128i index, __m128i bit4,
                                                         __m128i bit5) {
    __m128i low = _mm_or_si128(_mm_and_si128(bit4, _mm_shuffle_epi8(quarters[1], index)),
                               _mm_andnot_si128(bit4, _mm_shuffle_epi8(quarters[0], index)));
    __m128i high = _mm_or_si128(_mm_and_si128(bit4, _mm_shuffle_epi8(quarters[3], index)),
                                _mm_andnot_si128(bit4, _mm_shuffle_epi8(quarters[2], index)));
    return _mm_or_si128(_mm_and_si128(bit5, high), _mm_andnot_si128(bit5, low));
}

// Stores the bytes of v whose bit in keep is set, packed: returns how many.
__attribute__((target("ssse3"))) inline std::size_t store_kept(__m128i v, unsigned keep, std::uint8_t* out) {
    __m128i shuffle = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACKING.shuffle[keep & 0xFF])),
        _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACKING.shuffle[keep >> 8])),
                     _mm_set1_epi8(8)));
    __m128i packed = _mm_shuffle_epi8(v, shuffle);
    std::size_t first = PACKING.kept[keep & 0xFF];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + first), _mm_srli_si128(packed, 8));
    return first + PACKING.kept[keep >> 8];
}

// UTF-8 into a single-byte set 16 bytes a step, as long as each step holds
// only ASCII and whole characters of two bytes led by one of the two leads
// whose map entries are at tables, every one of them in the set; a step's
// last byte may be a lead, left for the next step. Stops before the first
// step that holds anything else, or when fewer than 16 bytes are left.
// Returns the bytes taken; *stored: the bytes stored at out, which may be
// written up to 16 bytes past them.
__attribute__((target("ssse3"))) std::size_t two_byte_steps_ssse3(const std::uint8_t* const tables[2],
                                                                   const std::uint8_t leads[2],
                                                                   const std::uint8_t* in, std::size_t count,
                                                                   std::uint8_t* out, std::size_t* stored) {
    __m128i first[4], second[4];
    for (int q = 0; q < 4; ++q) {
        first[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables[0] + 16 * q));
        second[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables[1] + 16 * q));
    }
    const __m128i lead1 = _mm_set1_epi8(static_cast<char>(leads[0]));
    const __m128i lead2 = _mm_set1_epi8(static_cast<char>(leads[1]));
    const __m128i top2 = _mm_set1_epi8(static_cast<char>(0xC0)), top1 = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i b4 = _mm_set1_epi8(0x10), b5 = _mm_set1_epi8(0x20), low4 = _mm_set1_epi8(0x0F);
    std::size_t i = 0, n = 0;
    while (count - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
            i += 16, n += 16;
            continue;
        }
        __m128i first_lead = _mm_cmpeq_epi8(v, lead1);
        __m128i lead = _mm_or_si128(first_lead, _mm_cmpeq_epi8(v, lead2));
        __m128i cont = _mm_cmpeq_epi8(_mm_and_si128(v, top2), top1);
        unsigned leads_at = static_cast<unsigned>(_mm_movemask_epi8(lead));
        unsigned conts_at = static_cast<unsigned>(_mm_movemask_epi8(cont));
        // Every byte from 0x80 up a lead or a continuation, each continuation
        // right after a lead and each lead right before one.
        if ((leads_at | conts_at) != high || conts_at != ((leads_at << 1) & 0xFFFF)) break;
        __m128i index = _mm_and_si128(v, low4);
        __m128i bit4 = _mm_cmpeq_epi8(_mm_and_si128(v, b4), b4);
        __m128i bit5 = _mm_cmpeq_epi8(_mm_and_si128(v, b5), b5);
        __m128i after_first = _mm_slli_si128(first_lead, 1);
        __m128i mapped = _mm_or_si128(_mm_and_si128(after_first, by_lead(first, index, bit4, bit5)),
                                      _mm_andnot_si128(after_first, by_lead(second, index, bit4, bit5)));
        unsigned missing = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(mapped, _mm_setzero_si128())));
        if ((missing & conts_at) != 0) break;  // a character the set lacks
        __m128i bytes = _mm_or_si128(_mm_and_si128(cont, mapped), _mm_andnot_si128(cont, v));
        n += store_kept(bytes, ~leads_at & 0xFFFF, out + n);
        i += 16 - (leads_at >> 15);
    }
    *stored = n;
    return i;
}

__attribute__((target("avx2"))) inline __m256i by_lead_avx2(const __m256i quarters[4], __m256i index, __m256i bit4,
                                                             __m256i bit5) {
    __m256i low = _mm256_blendv_epi8(_mm256_shuffle_epi8(quarters[0], index), _mm256_shuffle_epi8(quarters[1], index),
                                     bit4);
    __m256i high = _mm256_blendv_epi8(_mm256_shuffle_epi8(quarters[2], index), _mm256_shuffle_epi8(quarters[3], index),
                                      bit4);
    return _mm256_blendv_epi8(low, high, bit5);
}

// two_byte_steps_ssse3 32 bytes a step, with AVX2.
__attribute__((target("avx2"))) std::size_t two_byte_steps_avx2(const std::uint8_t* const tables[2],
                                                                 const std::uint8_t leads[2], const std::uint8_t* in,
                                                                 std::size_t count, std::uint8_t* out,
                                                                 std::size_t* stored) {
    __m256i first[4], second[4];
    for (int q = 0; q < 4; ++q) {
        first[q] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables[0] + 16 * q)));
        second[q] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables[1] + 16 * q)));
    }
    const __m256i lead1 = _mm256_set1_epi8(static_cast<char>(leads[0]));
    const __m256i lead2 = _mm256_set1_epi8(static_cast<char>(leads[1]));
    const __m256i top2 = _mm256_set1_epi8(static_cast<char>(0xC0)), top1 = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i b4 = _mm256_set1_epi8(0x10), b5 = _mm256_set1_epi8(0x20), low4 = _mm256_set1_epi8(0x0F);
    std::size_t i = 0, n = 0;
    while (count - i >= 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), v);
            i += 32, n += 32;
            continue;
        }
        __m256i first_lead = _mm256_cmpeq_epi8(v, lead1);
        __m256i cont = _mm256_cmpeq_epi8(_mm256_and_si256(v, top2), top1);
        auto leads_at = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(first_lead, _mm256_cmpeq_epi8(v, lead2))));
        auto conts_at = static_cast<std::uint32_t>(_mm256_movemask_epi8(cont));
        if ((leads_at | conts_at) != high || conts_at != static_cast<std::uint32_t>(leads_at << 1)) break;
        __m256i index = _mm256_and_si256(v, low4);
        __m256i bit4 = _mm256_cmpeq_epi8(_mm256_and_si256(v, b4), b4);
        __m256i bit5 = _mm256_cmpeq_epi8(_mm256_and_si256(v, b5), b5);
        // Each byte's lane holds whether the byte before it, in either half,
        // is the first lead.
        __m256i after_first =
            _mm256_alignr_epi8(first_lead, _mm256_permute2x128_si256(first_lead, first_lead, 0x08), 15);
        __m256i mapped = _mm256_blendv_epi8(by_lead_avx2(second, index, bit4, bit5),
                                            by_lead_avx2(first, index, bit4, bit5), after_first);
        auto missing = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(mapped, _mm256_setzero_si256())));
        if ((missing & conts_at) != 0) break;
        __m256i bytes = _mm256_blendv_epi8(v, mapped, cont);
        std::uint32_t keep = ~leads_at;
        n += store_kept(_mm256_castsi256_si128(bytes), keep & 0xFFFF, out + n);
        n += store_kept(_mm256_extracti128_si256(bytes, 1), keep >> 16, out + n);
        i += 32 - (leads_at >> 31);
    }
    *stored = n;
    return i;
}

#endif

// Whether two_byte_steps_ssse3 (with wide, two_byte_steps_avx2) may run on
// this processor.
bool two_byte_steps_available(bool wide) {
#if WRAPIT_X86_UTF8
    static const bool available = ssse3_available();
    static const bool avx2 = cpu_has(CpuFeature::avx2);
    return available && (!wide || avx2);
#else
    (void)wide;
    return false;
#endif
}

// The steps at in while they take whole steps: 32 bytes at a time with
// wide_steps, then 16.
std::size_t two_byte_steps(const Conversion* c, const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                           std::size_t* stored) {
    std::size_t i = 0;
    *stored = 0;
#if WRAPIT_X86_UTF8
    if (c->wide_steps) i = two_byte_steps_avx2(c->lead_tables, c->vector_leads, in, count, out, stored);
    std::size_t made = 0;
    i += two_byte_steps_ssse3(c->lead_tables, c->vector_leads, in + i, count - i, out + *stored, &made);
    *stored += made;
#else
    (void)c, (void)in, (void)count, (void)out;
#endif
    return i;
}

// UTF-8 into a single-byte set, as far as the text is ASCII and characters
// of two bytes that the set has, as most texts are: each straight through
// the target's map, and steps of 16 bytes at once where the processor can.
// Stops before anything else (a longer character, one the set lacks, a byte
// that is no UTF-8, a character cut at the end), which goes character by
// character. Returns the bytes taken; *stored: the bytes stored at out.
std::size_t plain_to_bytes(const Conversion* c, const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                           std::size_t* stored) {
    const std::uint8_t* map = c->to_byte.get();
    std::size_t i = 0, n = 0;
    // After a step the vector could not take, 16 bytes go one at a time.
    std::size_t vector_from = c->vector_steps ? 0 : count;
#if !WRAPIT_X86_UTF8
    (void)vector_from;
#endif
    while (i < count) {
#if WRAPIT_X86_UTF8
        if (i >= vector_from) {
            std::size_t made = 0;
            i += two_byte_steps(c, in + i, count - i, out + n, &made);
            n += made;
            vector_from = i + 16;
            if (i >= count) break;
        }
#endif
        std::uint8_t b = in[i];
        if (b < 0x80) {
            if (count - i >= 16 && ascii16(in + i)) {
                std::memcpy(out + n, in + i, 16);
                i += 16, n += 16;
            } else {
                out[n++] = b;
                ++i;
            }
            continue;
        }
        if (b < 0xC2 || b > 0xDF || count - i < 2 || !continues(in[i + 1])) break;
        std::uint8_t to = map[(b & 0x1Fu) << 6 | (in[i + 1] & 0x3Fu)];
        if (to == 0) break;
        out[n++] = to;
        i += 2;
    }
    *stored = n;
    return i;
}

// A byte from 0x80 up of a single-byte source set, stored in the target:
// returns the bytes stored.
std::size_t put_source_byte(Conversion* c, std::uint8_t b, std::uint8_t* out) {
    if (b == 0x8D && c->drop_soft_cr) return 0;
    std::uint32_t point = c->from->high[b - 0x80];
    if (point != 0) return put_point(c, point, out);
    ++c->not_in_source;
    *out = REPLACEMENT;
    return 1;
}

}  // namespace

std::size_t convert_text(Conversion* c, const std::uint8_t* in, std::size_t count, std::uint8_t* out, bool last) {
    std::size_t n = 0;
    std::size_t i = 0;
    if (c->from == nullptr) {
        // A character begun in the piece before is finished first.
        while (c->reader.held_count > 0 && (i < count || last)) {
            std::uint8_t first = c->reader.held[0];
            Utf8Step step = finish_held(c->reader, in, count, &i, last);
            if (step.size == 0) return n;
            n += put_step(c, step, &first, out + n);
        }
    }
    const bool utf8_to_bytes = c->from == nullptr && c->to != nullptr;
    while (i < count) {
        if (utf8_to_bytes) {
            std::size_t stored = 0;
            i += plain_to_bytes(c, in + i, count - i, out + n, &stored);
            n += stored;
            if (i >= count) break;
        }
        std::uint8_t b = in[i];
        if (b < 0x80) {
            // ASCII is the same in every set: it goes across in runs.
            std::size_t run = ascii_run(in + i, count - i);
            std::memcpy(out + n, in + i, run);
            n += run;
            i += run;
            continue;
        }
        if (c->from != nullptr) {
            ++i;
            n += put_source_byte(c, b, out + n);
            continue;
        }
        Utf8Step step = utf8_at(in + i, count - i, last);
        if (step.size == 0) {
            hold(c->reader, in + i, count - i);
            break;
        }
        n += put_step(c, step, in + i, out + n);
        i += step.size;
    }
    return n;
}

namespace {

// How far from in on the text is plainly UTF-8: ASCII, and characters of two
// and three bytes whole and in their shortest form (surrogates excepted).
// Where it stops, utf8_at judges.
std::size_t plain_utf8(const std::uint8_t* in, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        std::uint8_t c = in[i];
        if (c < 0x80) {
            i += ascii_run(in + i, count - i);
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            if (count - i < 2 || !continues(in[i + 1])) break;
            i += 2;
            continue;
        }
        if (c >= 0xE1 && c <= 0xEC) {
            if (count - i < 3 || !continues(in[i + 1]) || !continues(in[i + 2])) break;
            i += 3;
            continue;
        }
        break;
    }
    return i;
}

// The length of the text up to where its last character starts, when that
// character goes on past the end; otherwise all of it.
std::size_t whole_characters(const std::uint8_t* in, std::size_t count) {
    for (std::size_t back = 1; back <= UTF8_LONGEST && back <= count; ++back) {
        std::uint8_t c = in[count - back];
        if (continues(c)) continue;
        std::size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return size > back ? count - back : count;
    }
    return count;
}

#if WRAPIT_X86_UTF8

// Each byte judged with the two before it by three tables, indexed by the
// high half of the byte before, its low half, and the high half of the byte
// itself; a bit left set in all three is a fault of the pair. Bits:
constexpr std::uint8_t TOO_SHORT = 1 << 0;   // a lead or ASCII after a lead
constexpr std::uint8_t TOO_LONG = 1 << 1;    // a continuation after ASCII
constexpr std::uint8_t OVERLONG_3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t TOO_LARGE = 1 << 3;   // F4 90.. and up
constexpr std::uint8_t SURROGATE = 1 << 4;   // ED A0..BF
constexpr std::uint8_t OVERLONG_2 = 1 << 5;  // C0, C1
constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;  // F5 80.. and up
constexpr std::uint8_t OVERLONG_4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t TWO_CONTS = 1 << 7;   // a continuation after one, outside a character
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;
constexpr std::uint8_t LARGE = CARRY | TOO_LARGE | TOO_LARGE_1000;

constexpr std::uint8_t BEFORE_HIGH[16] = {
    TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
    TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,
    TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,
    TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4};
constexpr std::uint8_t BEFORE_LOW[16] = {
    CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4, CARRY | OVERLONG_2, CARRY, CARRY,
    CARRY | TOO_LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE,
    LARGE | SURROGATE, LARGE, LARGE};
constexpr std::uint8_t OWN_HIGH[16] = {
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT};

// The faults of the 16 bytes of v, the 16 before them being before: nonzero
// bytes where the text is no UTF-8. A third or fourth byte of a character
// must be a continuation, and only there may two continuations meet.
__attribute__((target("ssse3"))) inline __m128i utf8_faults(__m128i v, __m128i before) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i prev1 = _mm_alignr_epi8(v, before, 15);
    __m128i bits = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(BEFORE_HIGH)),
                                    _mm_and_si128(_mm_srli_epi16(prev1, 4), low));
    bits = _mm_and_si128(bits, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(BEFORE_LOW)),
                                                _mm_and_si128(prev1, low)));
    bits = _mm_and_si128(bits, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(OWN_HIGH)),
                                                _mm_and_si128(_mm_srli_epi16(v, 4), low)));
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(v, before, 14), _mm_set1_epi8(0xE0 - 0x80));
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(v, before, 13), _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m128i must_continue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_xor_si128(must_continue, bits);
}

// Whether the count bytes at in are UTF-8, every character whole, 16 bytes a
// step; steps of ASCII after ASCII are passed at once.
__attribute__((target("ssse3"))) bool utf8_valid_ssse3(const std::uint8_t* in, std::size_t count) {
    __m128i before = _mm_setzero_si128();
    __m128i faults = _mm_setzero_si128();
    std::size_t i = 0;
    for (; count - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_or_si128(v, before)) != 0) faults = _mm_or_si128(faults, utf8_faults(v, before));
        before = v;
    }
    // The rest, and then zero bytes, which find a character cut at the end.
    std::uint8_t rest[16] = {};
    std::memcpy(rest, in + i, count - i);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest));
    faults = _mm_or_si128(faults, utf8_faults(v, before));
    faults = _mm_or_si128(faults, utf8_faults(_mm_setzero_si128(), v));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128())) == 0xFFFF;
}

#endif

// Whether the count bytes at in are UTF-8, every character whole, where the
// processor can tell it a vector at a time; false where it cannot, and then
// the text is looked at character by character.
bool utf8_valid_vector(const std::uint8_t* in, std::size_t count) {
#if WRAPIT_X86_UTF8
    static const bool available = ssse3_available();
    return available && utf8_valid_ssse3(in, count);
#else
    (void)in;
    (void)count;
    return false;
#endif
}

}  // namespace

bool check_utf8(Utf8Reader* reader, const std::uint8_t* in, std::size_t count, bool last) {
    bool valid = true;
    std::size_t i = 0;
    while (reader->held_count > 0 && (i < count || last)) {
        Utf8Step step = finish_held(*reader, in, count, &i, last);
        if (step.size == 0) return valid;
        valid = valid && step.valid;
    }
    // Most texts are UTF-8 all through: the vector check passes them at
    // once, up to a character the piece cuts, and only what it faults is
    // looked at again, character by character, to learn what comes after.
    std::size_t whole = i < count ? whole_characters(in + i, count - i) : 0;
    if (whole >= VECTOR_CHECK_LEAST && utf8_valid_vector(in + i, whole)) i += whole;
    while (i < count) {
        i += plain_utf8(in + i, count - i);
        if (i >= count) break;
        Utf8Step step = utf8_at(in + i, count - i, last);
        if (step.size == 0) {
            hold(*reader, in + i, count - i);
            break;
        }
        valid = valid && step.valid;
        i += step.size;
    }
    return valid;
}

Utf16Mark utf16_mark(const std::uint8_t* bytes, std::size_t count) {
    if (count < 2) return Utf16Mark::none;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) return Utf16Mark::little_endian;
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) return Utf16Mark::big_endian;
    return Utf16Mark::none;
}

std::string host_name(const std::string& bytes) {
    Utf8Reader check;
    if (check_utf8(&check, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true)) return bytes;
    return name_from_local_bytes(bytes);
}

std::string convert_string(Conversion* c, const std::string& text) {
    std::string out(converted_limit(text.size()), '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(&out[0]);
    std::size_t n = convert_text(c, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), bytes, true);
    out.resize(n);
    return out;
}

std::string convert_field(Conversion* c, const std::string& text, std::size_t limit) {
    std::string out;
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uint8_t piece[UTF8_LONGEST * 3 + UTF8_LONGEST];
    for (std::size_t i = 0; i < text.size();) {
        std::size_t step = c->from != nullptr ? 1 : utf8_at(in + i, text.size() - i, true).size;
        const std::uint64_t not_in_target = c->not_in_target, not_in_source = c->not_in_source;
        const std::uint64_t transliterated = c->transliterated;
        const bool invalid_utf8 = c->invalid_utf8;
        std::size_t n = convert_text(c, in + i, step, piece, true);
        if (out.size() + n > limit) {
            // Cut off: as if never met.
            c->not_in_target = not_in_target;
            c->not_in_source = not_in_source;
            c->transliterated = transliterated;
            c->invalid_utf8 = invalid_utf8;
            break;
        }
        out.append(reinterpret_cast<char*>(piece), n);
        i += step;
    }
    return out;
}

}  // namespace wrapit
