// wrapit: MIT License, see LICENSE.
// The byte filter: the portable way, eight bytes at a time where the text is
// plain, and the choice of the fastest way the processor offers.
#include "body/filter.h"

#include <cstring>

#include "body/filter_variants.h"
#include "packet/lines.h"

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

// A text line that a tosser takes for a posting's own line: it opens with
// key, and a tearline's key is followed by a blank or the line's end ("---"
// before a word is a rule of dashes, and stays).
struct LookAlike {
    std::string_view key;
    std::size_t changed;  // the byte of key made CHANGED_TO
    bool ends_at_blank;
};
constexpr LookAlike LOOK_ALIKES[] = {
    {line_key(TEAR_LINE), 1, true},
    {line_key(ORIGIN_LINE), 1, false},
    {line_key(SEEN_BY_LINE), 4, false},
};
constexpr std::uint8_t CHANGED_TO = '+';
static_assert(line_key(ORIGIN_LINE).size() < GUARD_PENDING_LIMIT, "a look-alike waits for more than is kept");

constexpr int NOT_ONE = -1;  // the line is text
constexpr int WAITING = -2;  // more of the line is needed

// Judges a line from its start, of which avail bytes are known (a CR among
// them ends it); at_end: no more follow. Returns the byte to change, or
// NOT_ONE or WAITING.
int judge_line(const std::uint8_t* line, std::size_t avail, bool at_end) {
    for (const LookAlike& l : LOOK_ALIKES) {
        if (avail > 0 && line[0] != static_cast<std::uint8_t>(l.key[0])) continue;
        std::size_t known = avail < l.key.size() ? avail : l.key.size();
        if (std::memcmp(line, l.key.data(), known) != 0) continue;
        // The openings differ in their first byte: no other one can match.
        if (avail < l.key.size()) return at_end ? NOT_ONE : WAITING;
        if (!l.ends_at_blank) return static_cast<int>(l.changed);
        if (avail == l.key.size()) return at_end ? static_cast<int>(l.changed) : WAITING;
        std::uint8_t next = line[l.key.size()];
        return next == ' ' || next == '\r' ? static_cast<int>(l.changed) : NOT_ONE;
    }
    return avail == 0 && !at_end ? WAITING : NOT_ONE;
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

void guard_lines(LineGuard& g, std::uint8_t* text, std::size_t count) {
    if (count == 0) return;  // a line waiting still waits, just before the next chunk
    std::uint8_t* const end = text + count;
    std::uint8_t* line = g.open ? text - g.pending : nullptr;
    g = LineGuard{};
    for (;;) {
        if (line != nullptr) {
            std::size_t avail = static_cast<std::size_t>(end - line);
            int at = judge_line(line, avail, false);
            if (at == WAITING) {
                g.open = true;
                g.pending = avail;
                return;
            }
            if (at >= 0) line[at] = CHANGED_TO;
        }
        // A waiting line holds no CR: the search may start at it.
        std::uint8_t* from = line != nullptr ? line : text;
        void* cr = std::memchr(from, '\r', static_cast<std::size_t>(end - from));
        if (cr == nullptr) return;
        line = static_cast<std::uint8_t*>(cr) + 1;
    }
}

void end_guard(LineGuard& g, std::uint8_t* end) {
    // A line with no byte yet is no look-alike.
    if (g.open && g.pending > 0) {
        std::uint8_t* line = end - g.pending;
        int at = judge_line(line, g.pending, true);
        if (at >= 0) line[at] = CHANGED_TO;
    }
    g = LineGuard{};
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
