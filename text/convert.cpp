// wrapit: MIT License, see LICENSE.
// UTF-8 read and written, and text converted between character sets.
#include <cstring>
#include <new>

#include "text/charmap.h"

namespace wrapit {

namespace {

constexpr std::uint8_t REPLACEMENT = '?';

// Bytes of ASCII move eight at a time while no byte of them has its top bit.
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

std::size_t ascii_run(const std::uint8_t* in, std::size_t count) {
    std::size_t i = 0;
    while (count - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        if ((w & HIGHS) != 0) break;
        i += 8;
    }
    while (i < count && in[i] < 0x80) ++i;
    return i;
}

bool continues(std::uint8_t c) { return (c & 0xC0) == 0x80; }

// The next character from the held bytes of an earlier piece and the new
// ones: the held bytes are completed from in first.
struct Source {
    Utf8Reader& reader;
    const std::uint8_t* in;
    std::size_t count;
    std::size_t used = 0;  // of in
};

}  // namespace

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

Utf8Step read_utf8(const std::uint8_t* in, std::size_t count, bool complete) {
    const Utf8Step invalid{false, 0, 1};
    std::uint8_t c = in[0];
    if (c < 0x80) return Utf8Step{true, c, 1};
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

namespace {

// The next step of a UTF-8 source, held bytes first. size 0: the rest of
// the piece is a character begun, now held for the next piece.
Utf8Step next_utf8(Source& s, bool last) {
    Utf8Reader& r = s.reader;
    if (r.held_count == 0) {
        Utf8Step step = read_utf8(s.in + s.used, s.count - s.used, last);
        if (step.size == 0) {
            r.held_count = s.count - s.used;
            std::memcpy(r.held, s.in + s.used, r.held_count);
            s.used = s.count;
        } else {
            s.used += step.size;
        }
        return step;
    }
    // A character begun in an earlier piece: complete it from this one.
    std::uint8_t joined[UTF8_LONGEST];
    std::size_t n = r.held_count;
    std::memcpy(joined, r.held, n);
    std::size_t taken = 0;
    while (n < UTF8_LONGEST && taken < s.count - s.used) joined[n++] = s.in[s.used + taken++];
    Utf8Step step = read_utf8(joined, n, last);
    if (step.size == 0) {  // still not complete: every byte of this piece joins it
        r.held_count = n;
        std::memcpy(r.held, joined, n);
        s.used = s.count;
        return step;
    }
    if (step.size >= r.held_count) {
        s.used += step.size - r.held_count;
        r.held_count = 0;
    } else {
        // The first held byte was no start of a character: it goes alone,
        // and the rest of the held bytes are looked at again.
        r.held_count -= step.size;
        std::memmove(r.held, r.held + step.size, r.held_count);
    }
    return step;
}

// The bytes of a step that was no UTF-8 (size 1 always) as they are.
const std::uint8_t* step_bytes(const Source& s, const Utf8Reader& before, std::size_t used_before) {
    return before.held_count > 0 ? before.held : s.in + used_before;
}

}  // namespace

bool conversion_init(Conversion* c, const CharMap* from, const CharMap* to) {
    c->from = from;
    c->to = to;
    c->to_byte.reset();
    c->reader = Utf8Reader{};
    c->not_in_target = c->not_in_source = 0;
    c->invalid_utf8 = false;
    if (to == nullptr) return true;
    c->to_byte.reset(new (std::nothrow) std::uint8_t[0x10000]);
    if (!c->to_byte) return false;
    std::memset(c->to_byte.get(), 0, 0x10000);
    // Where two bytes stand for one character, the first is taken.
    for (int b = 0x7F; b >= 0; --b) {
        std::uint16_t point = to->high[b];
        if (point != 0) c->to_byte[point] = static_cast<std::uint8_t>(0x80 + b);
    }
    return true;
}

std::size_t convert_text(Conversion* c, const std::uint8_t* in, std::size_t count, std::uint8_t* out, bool last) {
    std::size_t n = 0;
    Source s{c->reader, in, count};
    for (;;) {
        // ASCII is the same in every set: it goes across in runs.
        if (c->reader.held_count == 0) {
            std::size_t run = ascii_run(in + s.used, count - s.used);
            std::memcpy(out + n, in + s.used, run);
            n += run;
            s.used += run;
        }
        if (s.used >= count && (c->reader.held_count == 0 || !last)) break;
        std::uint32_t point;
        if (c->from != nullptr) {
            point = c->from->high[in[s.used++] - 0x80];
            if (point == 0) {
                ++c->not_in_source;
                out[n++] = REPLACEMENT;
                continue;
            }
        } else {
            Utf8Reader before = c->reader;
            std::size_t used_before = s.used;
            Utf8Step step = next_utf8(s, last);
            if (step.size == 0) break;  // held for the next piece
            if (!step.valid) {
                c->invalid_utf8 = true;
                out[n++] = *step_bytes(s, before, used_before);
                continue;
            }
            point = step.code_point;
        }
        if (c->to == nullptr) {
            n += put_utf8(point, out + n);
        } else if (point < 0x80) {
            out[n++] = static_cast<std::uint8_t>(point);
        } else {
            std::uint8_t byte = point < 0x10000 ? c->to_byte[point] : 0;
            if (byte == 0) {
                ++c->not_in_target;
                byte = REPLACEMENT;
            }
            out[n++] = byte;
        }
    }
    return n;
}

bool check_utf8(Utf8Reader* reader, const std::uint8_t* in, std::size_t count, bool last) {
    bool valid = true;
    Source s{*reader, in, count};
    for (;;) {
        if (reader->held_count == 0) s.used += ascii_run(in + s.used, count - s.used);
        if (s.used >= count && (reader->held_count == 0 || !last)) break;
        Utf8Step step = next_utf8(s, last);
        if (step.size == 0) break;
        if (!step.valid) valid = false;
    }
    return valid;
}

std::string convert_string(Conversion* c, const std::string& text) {
    std::string out(converted_limit(text.size()), '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(&out[0]);
    std::size_t n = convert_text(c, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), bytes, true);
    out.resize(n);
    return out;
}

}  // namespace wrapit
