// wrapit: MIT License, see LICENSE.
// Where pktdump's output goes: gathered in memory and written to standard
// output in large pieces, or kept whole for a caller that reads it there;
// and the two escaped forms in which packet bytes are shown, so that no
// control byte of a packet ever reaches the terminal raw.
#ifndef WRAPIT_PKTDUMP_SINK_H
#define WRAPIT_PKTDUMP_SINK_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace wrapit {

// Output is written once this much is gathered.
constexpr std::size_t SINK_BLOCK = 64 * 1024;

struct Sink {
    std::string pending;     // not written yet; everything when to_stdout is false
    bool to_stdout = false;  // write to standard output in blocks
    bool failed = false;     // a write failed; the rest is dropped
};

void sink_put(Sink* sink, const char* bytes, std::size_t count);
void sink_put(Sink* sink, const std::string& text);

// Like printf, for short texts (up to 255 characters).
void sink_format(Sink* sink, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Writes what is gathered to standard output (nothing when to_stdout is
// false). Returns false once a write has failed.
bool sink_flush(Sink* sink);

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

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_SINK_H
