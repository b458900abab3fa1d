// wrapit: MIT License, see LICENSE.
// The output buffer, and the escaped and decoded forms of packet bytes:
// decoded one character at a time, each either shown (as UTF-8 in the text
// form, as a JSON escape in the JSON form) or escaped byte by byte.
#include "pktdump/sink.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pktdump/scan.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// One step through bytes of a set: a character of size bytes whose code
// point is code_point, or with ok false one byte that is no character of the
// set. size 0: the bytes end inside a UTF-8 character that may go on.
struct Char {
    bool ok;
    std::uint32_t code_point;
    std::size_t size;
};

Char next_char(const TextSet& set, const std::uint8_t* in, std::size_t count, bool complete) {
    std::uint8_t c = in[0];
    if (c < 0x80) return Char{true, c, 1};
    if (set.utf8) {
        Utf8Step step = read_utf8(in, count, complete);
        return Char{step.valid, step.code_point, step.size};
    }
    if (set.map != nullptr) {
        std::uint16_t point = set.map->high[c - 0x80];
        return Char{point != 0, point, 1};
    }
    return Char{false, 0, 1};
}

// C0, DEL and C1: what a terminal may act on rather than show.
bool control(std::uint32_t code_point) {
    return code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point <= 0x9F);
}

void put_escaped(Sink* sink, std::uint8_t c) {
    char escaped[4] = {'\\', 'x', HEX[c >> 4], HEX[c & 0x0F]};
    sink_put(sink, escaped, 4);
}

// The text form of one step at at.
void show_char(Sink* sink, const Char& ch, const std::uint8_t* at, bool file_name) {
    if (!ch.ok || control(ch.code_point)) {
        for (std::size_t k = 0; k < ch.size; ++k) put_escaped(sink, at[k]);
    } else if (ch.code_point == '\\') {
        sink_put(sink, file_name ? "\\" : "\\\\", file_name ? 1 : 2);
    } else {
        std::uint8_t out[UTF8_LONGEST];
        sink_put(sink, reinterpret_cast<const char*>(out), put_utf8(ch.code_point, out));
    }
}

// Shows the bytes at in up to a character that may go on past count (only
// when complete is false). Returns the bytes shown.
std::size_t show_run(Sink* sink, const TextSet& set, const std::uint8_t* in, std::size_t count, bool complete,
                     bool file_name) {
    // Runs of plain ASCII go in one piece: a text is mostly plain.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < count) {
        i += scan_unplain(in + i, count - i, '\\');
        if (i == count) break;
        sink_put(sink, reinterpret_cast<const char*>(in + start), i - start);
        Char ch = next_char(set, in + i, count - i, complete);
        if (ch.size == 0) return i;
        show_char(sink, ch, in + i, file_name);
        i += ch.size;
        start = i;
    }
    sink_put(sink, reinterpret_cast<const char*>(in + start), i - start);
    return i;
}

void put_json_unit(Sink* sink, std::uint32_t unit) {
    char escaped[6] = {'\\', 'u', HEX[(unit >> 12) & 0x0F], HEX[(unit >> 8) & 0x0F], HEX[(unit >> 4) & 0x0F],
                       HEX[unit & 0x0F]};
    sink_put(sink, escaped, 6);
}

}  // namespace

void sink_format(Sink* sink, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    sink_put(sink, text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

void sink_to_stdout(Sink* sink) {
    sink->to_stdout = true;
    sink->pending.assign(SINK_BLOCK, '\0');
    sink->gathered = 0;
}

bool sink_flush(Sink* sink) {
    if (!sink->to_stdout) return !sink->failed;
    if (!sink->failed && sink->gathered > 0 && stdout_write_all(sink->pending.data(), sink->gathered) != 0) {
        sink->failed = true;
    }
    sink->gathered = 0;  // written, or dropped after a failure
    return !sink->failed;
}

void sink_put_more(Sink* sink, const char* bytes, std::size_t count) {
    if (!sink->to_stdout) {
        sink->pending.append(bytes, count);
        sink->gathered = sink->pending.size();
        return;
    }
    sink_flush(sink);
    if (count <= sink->pending.size()) {
        std::memcpy(&sink->pending[0], bytes, count);
        sink->gathered = count;
    } else if (!sink->failed && stdout_write_all(bytes, count) != 0) {
        sink->failed = true;
    }
}

void sink_make_room(Sink* sink, std::size_t count) {
    if (sink->to_stdout) sink_flush(sink);
    // Without to_stdout pending is the output, exactly; a block too small
    // for count is only there when sink_to_stdout was not called.
    if (count > sink->pending.size() - sink->gathered) sink->pending.resize(sink->gathered + count);
}

void put_shown(Sink* sink, const std::uint8_t* bytes, std::size_t count) {
    // Runs of plain bytes go in one piece: a text is mostly plain.
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        i += scan_unplain(bytes + i, count - i, '\\');
        if (i == count) break;
        std::uint8_t c = bytes[i];
        sink_put(sink, reinterpret_cast<const char*>(bytes + start), i - start);
        char escaped[4] = {'\\', '\\', 0, 0};
        std::size_t n = 2;
        if (c != '\\') {
            escaped[1] = 'x';
            escaped[2] = HEX[c >> 4];
            escaped[3] = HEX[c & 0x0F];
            n = 4;
        }
        sink_put(sink, escaped, n);
        start = i + 1;
    }
    sink_put(sink, reinterpret_cast<const char*>(bytes + start), count - start);
}

void put_shown(Sink* sink, const std::string& bytes) {
    put_shown(sink, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void put_json_bytes(Sink* sink, const std::uint8_t* bytes, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        i += scan_unplain(bytes + i, count - i, '"');
        if (i == count) break;
        std::uint8_t c = bytes[i];
        sink_put(sink, reinterpret_cast<const char*>(bytes + start), i - start);
        if (c == '"' || c == '\\') {
            char escaped[2] = {'\\', static_cast<char>(c)};
            sink_put(sink, escaped, 2);
        } else {
            char escaped[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0x0F]};
            sink_put(sink, escaped, 6);
        }
        start = i + 1;
    }
    sink_put(sink, reinterpret_cast<const char*>(bytes + start), count - start);
}

void put_json_bytes(Sink* sink, const std::string& bytes) {
    put_json_bytes(sink, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void put_json_string(Sink* sink, const std::string& bytes) {
    sink_put(sink, "\"", 1);
    put_json_bytes(sink, bytes);
    sink_put(sink, "\"", 1);
}

void put_decoded(Sink* sink, ShownText* text, const std::uint8_t* in, std::size_t count) {
    std::size_t i = 0;
    // First a character begun in the last piece, completed from this one.
    while (text->held_count > 0 && i < count) {
        std::uint8_t joined[UTF8_LONGEST];
        std::size_t n = text->held_count;
        std::memcpy(joined, text->held, n);
        std::size_t take = count - i < UTF8_LONGEST - n ? count - i : UTF8_LONGEST - n;
        std::memcpy(joined + n, in + i, take);
        n += take;
        Char ch = next_char(text->set, joined, n, false);
        if (ch.size == 0) {  // still not complete: the whole piece joins it
            std::memcpy(text->held, joined, n);
            text->held_count = n;
            return;
        }
        show_char(sink, ch, joined, false);
        if (ch.size >= text->held_count) {
            i += ch.size - text->held_count;
            text->held_count = 0;
        } else {
            // The first held byte was no start of a character: the bytes
            // after it are looked at again.
            text->held_count -= ch.size;
            std::memmove(text->held, text->held + ch.size, text->held_count);
        }
    }
    if (text->held_count > 0) return;
    std::size_t used = show_run(sink, text->set, in + i, count - i, false, false);
    text->held_count = count - i - used;  // fewer than UTF8_LONGEST: a character begun
    std::memcpy(text->held, in + i + used, text->held_count);
}

void put_decoded_end(Sink* sink, ShownText* text) {
    // Each byte of a character cut short is no character by itself.
    for (std::size_t k = 0; k < text->held_count; ++k) put_escaped(sink, text->held[k]);
    text->held_count = 0;
}

void put_decoded(Sink* sink, const TextSet& set, const std::string& bytes) {
    show_run(sink, set, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true, false);
}

void put_file_name(Sink* sink, const std::string& name, bool utf8) {
    TextSet set;
    set.utf8 = utf8;
    show_run(sink, set, reinterpret_cast<const std::uint8_t*>(name.data()), name.size(), true, true);
}

void put_json_text(Sink* sink, const TextSet& set, const std::uint8_t* bytes, std::size_t count) {
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < count) {
        i += scan_unplain(bytes + i, count - i, '"');
        if (i == count) break;
        sink_put(sink, reinterpret_cast<const char*>(bytes + start), i - start);
        Char ch = next_char(set, bytes + i, count - i, true);
        if (!ch.ok) {
            put_json_unit(sink, 0xFFFD);
        } else if (ch.code_point == '"' || ch.code_point == '\\') {
            char escaped[2] = {'\\', static_cast<char>(ch.code_point)};
            sink_put(sink, escaped, 2);
        } else if (ch.code_point < 0x80 && !control(ch.code_point)) {
            char one = static_cast<char>(ch.code_point);
            sink_put(sink, &one, 1);
        } else if (ch.code_point < 0x10000) {
            put_json_unit(sink, ch.code_point);
        } else {
            std::uint32_t v = ch.code_point - 0x10000;
            put_json_unit(sink, 0xD800 + (v >> 10));
            put_json_unit(sink, 0xDC00 + (v & 0x3FF));
        }
        i += ch.size;
        start = i;
    }
    sink_put(sink, reinterpret_cast<const char*>(bytes + start), i - start);
}

void put_json_text(Sink* sink, const TextSet& set, const std::string& bytes) {
    put_json_text(sink, set, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace wrapit
