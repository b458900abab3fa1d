// wrapit: MIT License, see LICENSE.
// Where pktdump's output goes: gathered in memory and written to standard
// output in large pieces, or kept whole for a caller that reads it there;
// and the forms in which packet bytes are shown, escaped or decoded by the
// character set a message declares, so that no control byte of a packet
// ever reaches the terminal raw.
#ifndef WRAPIT_PKTDUMP_SINK_H
#define WRAPIT_PKTDUMP_SINK_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/charmap.h"

namespace wrapit {

// Output is written before more than this much is gathered: in writes of
// about this size, from one buffer of this size that never grows.
constexpr std::size_t SINK_BLOCK = 64 * 1024;

struct Sink {
    // With to_stdout false, everything put, exactly; with to_stdout, a block
    // of SINK_BLOCK bytes whose first gathered are output not written yet.
    std::string pending;
    std::size_t gathered = 0;  // bytes of pending that are output
    bool to_stdout = false;    // write to standard output in blocks: see sink_to_stdout
    bool failed = false;       // a write failed; the rest is dropped
};

// Makes *sink, before anything is put, write to standard output.
void sink_to_stdout(Sink* sink);

// Writes what is gathered to standard output (nothing when to_stdout is
// false). Returns false once a write has failed.
bool sink_flush(Sink* sink);

// What sink_put and sink_room do when the block has no room left: write it,
// or with to_stdout false, let pending grow.
void sink_put_more(Sink* sink, const char* bytes, std::size_t count);
void sink_make_room(Sink* sink, std::size_t count);

// Adds count bytes to the output. Inline, and a copy into the block where
// it has room: the printers call it for every piece of every line.
inline void sink_put(Sink* sink, const char* bytes, std::size_t count) {
    if (count > sink->pending.size() - sink->gathered) {
        sink_put_more(sink, bytes, count);
        return;
    }
    std::memcpy(&sink->pending[sink->gathered], bytes, count);
    sink->gathered += count;
}

// Room for exactly count more bytes of output (count at most SINK_BLOCK),
// which the caller fills before it calls the sink again: a line is put in
// one step, not piece by piece.
inline char* sink_room(Sink* sink, std::size_t count) {
    if (count > sink->pending.size() - sink->gathered) sink_make_room(sink, count);
    char* at = &sink->pending[sink->gathered];
    sink->gathered += count;
    return at;
}

// Gives back the last count bytes of the room sink_room gave last, which
// the caller did not fill.
inline void sink_unroom(Sink* sink, std::size_t count) {
    sink->gathered -= count;
    if (!sink->to_stdout) sink->pending.resize(sink->gathered);
}

inline void sink_put(Sink* sink, const std::string& text) { sink_put(sink, text.data(), text.size()); }

// Like printf, for short texts (up to 255 characters).
void sink_format(Sink* sink, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Bytes for a person: printable ASCII as it is, a backslash as "\\", every
// other byte as "\x" and two lower-case hex digits ("\x01", "\x8d").
void put_shown(Sink* sink, const std::uint8_t* bytes, std::size_t count);
void put_shown(Sink* sink, const std::string& bytes);

// Bytes as the inside of a JSON string, one character for each byte:
// printable ASCII as it is but for '"' and '\' ("\"", "\\"), every other byte
// as "\u00" and two lower-case hex digits. The output is plain ASCII, and a
// reader gets the bytes back as the code points 0 to 255.
void put_json_bytes(Sink* sink, const std::uint8_t* bytes, std::size_t count);
void put_json_bytes(Sink* sink, const std::string& bytes);

// A whole JSON string: the bytes in quotes.
void put_json_string(Sink* sink, const std::string& bytes);

// The set a message's bytes are read in. Neither utf8 nor map: no set is
// known (no CHRS line, or one naming a set not known), and every byte from
// 0x80 up is shown escaped.
struct TextSet {
    const char* identifier = nullptr;  // as the CHRS line writes it ("CP866"); null: none known
    bool utf8 = false;                 // UTF-8
    const CharMap* map = nullptr;      // a single-byte set
};

inline bool set_known(const TextSet& set) { return set.identifier != nullptr; }

// A text shown by a set, in pieces. The bytes of a UTF-8 character split
// between two pieces are held until the next one.
struct ShownText {
    TextSet set;
    std::uint8_t held[UTF8_LONGEST] = {};
    std::size_t held_count = 0;
};

// Shows count bytes at in, as put_shown does for ASCII (printable ASCII as
// it is, a backslash as "\\", other bytes as "\x" and two hex digits), and
// every character of the set from 0x80 up as UTF-8, except the C1 controls
// U+0080 to U+009F, which are escaped as their bytes are. A byte that is no
// character of the set (undefined there, or no UTF-8) is escaped, and so is
// every byte when no set is known.
void put_decoded(Sink* sink, ShownText* text, const std::uint8_t* in, std::size_t count);

// The text is over: bytes held of a character it never completed are
// escaped.
void put_decoded_end(Sink* sink, ShownText* text);

// A whole string shown by set.
void put_decoded(Sink* sink, const TextSet& set, const std::string& bytes);

// A file name, which the host gives as UTF-8, as the person typed it: as
// put_decoded shows UTF-8, but a backslash as itself, so that C:\Fido\x.pkt
// shows as typed. With utf8 false (output that is not shown as UTF-8) every
// byte from 0x80 up is escaped.
void put_file_name(Sink* sink, const std::string& name, bool utf8);

// The inside of a JSON string holding the text of bytes decoded by set
// (which must be known): printable ASCII as it is but for '"' and '\' ("\"",
// "\\"), control characters (below 0x20, 0x7F, U+0080 to U+009F) as "\u00"
// and two lower-case hex digits, a byte that is no character of the set as
// "\ufffd", and every other character as "\u" and four hex digits (two
// such, a surrogate pair, above U+FFFF), so that the output stays plain
// ASCII.
void put_json_text(Sink* sink, const TextSet& set, const std::uint8_t* bytes, std::size_t count);
void put_json_text(Sink* sink, const TextSet& set, const std::string& bytes);

// What stands in place of each CR of lines put a piece at a time: the end
// of one line and the opening of the next, which may differ when the next
// is empty (the text form indents only lines with bytes).
constexpr std::size_t LINE_CLOSE_ROOM = 16;
struct LineFrame {
    char close[LINE_CLOSE_ROOM] = {};  // close_size bytes
    std::size_t close_size = 0;
    std::size_t close_empty = 0;  // the bytes of close put when the line after the CR is empty
    bool last_empty = false;      // a CR that is the piece's last byte has an empty line after it
};

// A frame whose close is the text close (shorter than LINE_CLOSE_ROOM), of
// which close_empty bytes go before an empty line.
LineFrame line_frame(const char* close, std::size_t close_empty, bool last_empty);

// Lines of text, the count bytes at in: each line as put_decoded shows it
// by set when given alone and complete (a character cut by a CR or by the
// end of in is escaped), each CR as frame says.
void put_decoded_lines(Sink* sink, const TextSet& set, const std::uint8_t* in, std::size_t count,
                       const LineFrame& frame);

// The same, each line as put_json_text gives it.
void put_json_text_lines(Sink* sink, const TextSet& set, const std::uint8_t* in, std::size_t count,
                         const LineFrame& frame);

// The same, each line as put_json_bytes gives it.
void put_json_byte_lines(Sink* sink, const std::uint8_t* in, std::size_t count, const LineFrame& frame);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_SINK_H
