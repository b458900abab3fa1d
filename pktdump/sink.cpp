// wrapit: MIT License, see LICENSE.
// The output buffer, and the escaped and decoded forms of packet bytes: each
// character either shown (as UTF-8 in the text form, as a JSON escape in the
// JSON form) or escaped byte by byte, written through a table of every
// byte's form, made from the rules one character at a time; only UTF-8 from
// 0x80 up is read a character at a time.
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

void put_json_unit(Sink* sink, std::uint32_t unit) {
    char escaped[6] = {'\\', 'u', HEX[(unit >> 12) & 0x0F], HEX[(unit >> 8) & 0x0F], HEX[(unit >> 4) & 0x0F],
                       HEX[unit & 0x0F]};
    sink_put(sink, escaped, 6);
}

// The JSON text form of one step.
void json_char(Sink* sink, const Char& ch) {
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
}

// put_shown's form of one byte.
void shown_byte(Sink* sink, std::uint8_t c) {
    if (c == '\\') {
        sink_put(sink, "\\\\", 2);
    } else if (scan_detail::unplain(c, '\\')) {
        put_escaped(sink, c);
    } else {
        sink_put(sink, reinterpret_cast<const char*>(&c), 1);
    }
}

// put_json_bytes's form of one byte.
void json_byte(Sink* sink, std::uint8_t c) {
    if (c == '"' || c == '\\') {
        char escaped[2] = {'\\', static_cast<char>(c)};
        sink_put(sink, escaped, 2);
    } else if (scan_detail::unplain(c, '"')) {
        char escaped[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0x0F]};
        sink_put(sink, escaped, 6);
    } else {
        sink_put(sink, reinterpret_cast<const char*>(&c), 1);
    }
}

// The ways bytes are shown, each a table of what every byte becomes.
enum Form {
    FORM_SHOWN,       // put_shown
    FORM_DECODED,     // put_decoded, by a set
    FORM_FILE_NAME,   // put_file_name
    FORM_JSON_BYTES,  // put_json_bytes
    FORM_JSON_TEXT,   // put_json_text, by a set
};

// What each byte of a form becomes, so that a text whose every byte needs
// care (a Russian text: two bytes of UTF-8 or an escape for each) costs a
// lookup a byte, not a character's decoding and a put. size 0: the byte
// begins a UTF-8 character of more than one byte, read on its own.
constexpr std::size_t FORM_LONGEST = 8;  // "\uXXXX", and the size in a word
struct ByteForms {
    Form form;
    const CharMap* map;
    bool utf8;
    bool lines;       // a CR's size is 0: it ends a line, which a LineFrame closes
    // Each byte's form in a word in the host's order: its bytes first, its
    // size in the word's last byte.
    std::uint64_t words[256];
};

// The size a word of ByteForms::words carries in its last byte.
inline std::size_t word_size(std::uint64_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<std::size_t>(w & 0xFF);
#else
    return static_cast<std::size_t>(w >> 56);
#endif
}

// A byte's form, as the functions above write it one at a time: the
// tables are made from them, so that both ways give the same bytes.
void put_form(Sink* sink, Form form, const TextSet& set, std::uint8_t c) {
    switch (form) {
    case FORM_SHOWN: shown_byte(sink, c); return;
    case FORM_JSON_BYTES: json_byte(sink, c); return;
    case FORM_DECODED:
    case FORM_FILE_NAME: show_char(sink, next_char(set, &c, 1, true), &c, form == FORM_FILE_NAME); return;
    case FORM_JSON_TEXT: json_char(sink, next_char(set, &c, 1, true)); return;
    }
}

void make_forms(ByteForms* t, Form form, const TextSet& set, bool lines) {
    t->form = form;
    t->map = set.map;
    t->utf8 = set.utf8;
    t->lines = lines;
    bool by_set = form == FORM_DECODED || form == FORM_FILE_NAME || form == FORM_JSON_TEXT;
    Sink one;
    for (unsigned c = 0; c < 256; ++c) {
        one.pending.clear();
        one.gathered = 0;
        bool own_step = (by_set && set.utf8 && c >= 0x80) || (lines && c == '\r');
        if (!own_step) put_form(&one, form, set, static_cast<std::uint8_t>(c));
        char word[FORM_LONGEST] = {};
        std::memcpy(word, one.pending.data(), one.pending.size());  // at most 6 bytes: "\u0410"
        word[FORM_LONGEST - 1] = static_cast<char>(one.pending.size());
        std::memcpy(&t->words[c], word, FORM_LONGEST);
    }
}

// The tables of the last few forms and sets asked for, made on first use:
// a run reads most messages in one or two sets, and a table takes a few
// microseconds to make, many times what a short line takes to show.
constexpr std::size_t FORMS_KEPT = 6;

const ByteForms& forms_for(Form form, const TextSet& set, bool lines = false) {
    static ByteForms kept[FORMS_KEPT];
    static std::size_t made = 0;
    bool by_set = form == FORM_DECODED || form == FORM_FILE_NAME || form == FORM_JSON_TEXT;
    const CharMap* map = by_set ? set.map : nullptr;
    bool utf8 = by_set && set.utf8;
    std::size_t have = made < FORMS_KEPT ? made : FORMS_KEPT;
    for (std::size_t i = 0; i < have; ++i) {
        const ByteForms& t = kept[i];
        if (t.form == form && t.map == map && t.utf8 == utf8 && t.lines == lines) return t;
    }
    ByteForms& t = kept[made++ % FORMS_KEPT];
    TextSet key;
    key.map = map;
    key.utf8 = utf8;
    make_forms(&t, form, key, lines);
    return t;
}

// Bytes written by a table a stretch at a time, and scanned for the next
// plain run after each.
constexpr std::size_t FORMS_STRETCH = 256;

// A CR's form in lines framed by frame, the CR at in, left bytes from it
// on; returns the bytes stored at out (room for LINE_CLOSE_ROOM).
inline std::size_t put_close(const LineFrame& frame, const std::uint8_t* in, std::size_t left, char* out) {
    bool empty = left > 1 ? in[1] == '\r' : frame.last_empty;
    std::memcpy(out, frame.close, LINE_CLOSE_ROOM);
    return empty ? frame.close_empty : frame.close_size;
}

// Writes the n bytes at in (left bytes from in on) by the table t, up to a
// byte the table has no form for; with frame each CR as the frame closes a
// line, and a CR before a plain byte (one scan_unplain with also passes)
// ends the stretch, so that plain lines are copied whole. Returns the bytes
// taken; *out moves past what is stored.
std::size_t put_stretch(const ByteForms& t, const std::uint8_t* in, std::size_t n, std::size_t left,
                        std::uint8_t also, const LineFrame* frame, char** out) {
    const std::uint64_t* words = t.words;
    char* at = *out;
    std::size_t k = 0;
    while (k < n) {
        // Four loads before four stores, which they need not wait for. One
        // load a byte: the size rides in the word's last byte, which the
        // next form's bytes write over.
        for (; n - k >= 4; k += 4) {
            std::uint64_t w0 = words[in[k]], w1 = words[in[k + 1]], w2 = words[in[k + 2]], w3 = words[in[k + 3]];
            std::size_t s0 = word_size(w0), s1 = word_size(w1), s2 = word_size(w2), s3 = word_size(w3);
            if ((s0 == 0) | (s1 == 0) | (s2 == 0) | (s3 == 0)) break;
            std::memcpy(at, &w0, FORM_LONGEST);
            at += s0;
            std::memcpy(at, &w1, FORM_LONGEST);
            at += s1;
            std::memcpy(at, &w2, FORM_LONGEST);
            at += s2;
            std::memcpy(at, &w3, FORM_LONGEST);
            at += s3;
        }
        if (k == n) break;
        std::uint64_t w = words[in[k]];
        if (word_size(w) != 0) {
            std::memcpy(at, &w, FORM_LONGEST);
            at += word_size(w);
            ++k;
            continue;
        }
        if (frame == nullptr || in[k] != '\r') break;
        at += put_close(*frame, in + k, left - k, at);
        ++k;
        if (k < n && !scan_detail::unplain(in[k], also)) break;
    }
    *out = at;
    return k;
}

// Writes the count bytes at in by the table t, plain runs (no byte that
// scan_unplain with also stops at) in one piece, up to the first byte the
// table has no form for; with frame (and a table of lines) each CR as the
// frame closes a line. Returns the bytes written.
std::size_t put_by_forms(Sink* sink, const ByteForms& t, const std::uint8_t* in, std::size_t count,
                         std::uint8_t also, const LineFrame* frame = nullptr) {
    const std::size_t longest = frame != nullptr ? LINE_CLOSE_ROOM : FORM_LONGEST;
    std::size_t i = 0;
    while (i < count) {
        // In a text of another script most stretches begin with a letter.
        std::size_t plain = scan_detail::unplain(in[i], also) ? 0 : scan_unplain(in + i, count - i, also);
        if (frame != nullptr && plain < count - i && in[i + plain] == '\r') {
            // A plain line and its CR, as most lines of most texts are.
            char* room = sink_room(sink, plain + LINE_CLOSE_ROOM);
            std::memcpy(room, in + i, plain);
            std::size_t close = put_close(*frame, in + i + plain, count - i - plain, room + plain);
            sink_unroom(sink, LINE_CLOSE_ROOM - close);
            i += plain + 1;
            continue;
        }
        sink_put(sink, reinterpret_cast<const char*>(in + i), plain);
        i += plain;
        if (i == count) break;
        std::size_t n = count - i < FORMS_STRETCH ? count - i : FORMS_STRETCH;
        char* room = sink_room(sink, n * longest);
        char* out = room;
        std::size_t k = put_stretch(t, in + i, n, count - i, also, frame, &out);
        sink_unroom(sink, n * longest - static_cast<std::size_t>(out - room));
        i += k;
        if (k < n && word_size(t.words[in[i]]) == 0 && (frame == nullptr || in[i] != '\r')) break;
    }
    return i;
}

// Shows the bytes at in up to a character that may go on past count (only
// when complete is false). Returns the bytes shown.
std::size_t show_run(Sink* sink, const TextSet& set, const std::uint8_t* in, std::size_t count, bool complete,
                     bool file_name) {
    const ByteForms& t = forms_for(file_name ? FORM_FILE_NAME : FORM_DECODED, set);
    std::size_t i = 0;
    for (;;) {
        i += put_by_forms(sink, t, in + i, count - i, '\\');
        if (i == count) return i;
        // A UTF-8 character from 0x80 up.
        Char ch = next_char(set, in + i, count - i, complete);
        if (ch.size == 0) return i;
        show_char(sink, ch, in + i, file_name);
        i += ch.size;
    }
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
    put_by_forms(sink, forms_for(FORM_SHOWN, TextSet{}), bytes, count, '\\');
}

void put_shown(Sink* sink, const std::string& bytes) {
    put_shown(sink, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void put_json_bytes(Sink* sink, const std::uint8_t* bytes, std::size_t count) {
    put_by_forms(sink, forms_for(FORM_JSON_BYTES, TextSet{}), bytes, count, '"');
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
    const ByteForms& t = forms_for(FORM_JSON_TEXT, set);
    std::size_t i = 0;
    for (;;) {
        i += put_by_forms(sink, t, bytes + i, count - i, '"');
        if (i == count) return;
        // A UTF-8 character from 0x80 up.
        Char ch = next_char(set, bytes + i, count - i, true);
        json_char(sink, ch);
        i += ch.size;
    }
}

void put_json_text(Sink* sink, const TextSet& set, const std::string& bytes) {
    put_json_text(sink, set, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

LineFrame line_frame(const char* close, std::size_t close_empty, bool last_empty) {
    LineFrame f;
    f.close_size = std::strlen(close);
    std::memcpy(f.close, close, f.close_size < LINE_CLOSE_ROOM ? f.close_size : LINE_CLOSE_ROOM);
    f.close_empty = close_empty;
    f.last_empty = last_empty;
    return f;
}

namespace {

// Lines by a form that reads a set: the table's own lines, and each UTF-8
// character from 0x80 up read alone, as show_run and put_json_text read it.
void put_framed(Sink* sink, Form form, const TextSet& set, const std::uint8_t* in, std::size_t count,
                const LineFrame& frame) {
    const ByteForms& t = forms_for(form, set, true);
    const std::uint8_t also = form == FORM_DECODED ? '\\' : '"';
    std::size_t i = 0;
    for (;;) {
        i += put_by_forms(sink, t, in + i, count - i, also, &frame);
        if (i == count) return;
        Char ch = next_char(set, in + i, count - i, true);
        if (form == FORM_DECODED) {
            show_char(sink, ch, in + i, false);
        } else {
            json_char(sink, ch);
        }
        i += ch.size;
    }
}

}  // namespace

void put_decoded_lines(Sink* sink, const TextSet& set, const std::uint8_t* in, std::size_t count,
                       const LineFrame& frame) {
    put_framed(sink, FORM_DECODED, set, in, count, frame);
}

void put_json_text_lines(Sink* sink, const TextSet& set, const std::uint8_t* in, std::size_t count,
                         const LineFrame& frame) {
    put_framed(sink, FORM_JSON_TEXT, set, in, count, frame);
}

void put_json_byte_lines(Sink* sink, const std::uint8_t* in, std::size_t count, const LineFrame& frame) {
    put_by_forms(sink, forms_for(FORM_JSON_BYTES, TextSet{}, true), in, count, '"', &frame);
}

}  // namespace wrapit
