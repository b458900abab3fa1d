// wrapit: MIT License, see LICENSE.
// The byte filter between an input file and the message text: what a packet
// may carry of the input's bytes, and the input's line ends made the packet's.
// It runs in one of several ways, picked for the processor; all give the same bytes.
#ifndef WRAPIT_BODY_FILTER_H
#define WRAPIT_BODY_FILTER_H

#include <cstddef>
#include <cstdint>

namespace wrapit {

// The state of the byte filter over one input file.
struct TextFilter {
    bool keep_soft_cr = false;  // let 0x8D through
    bool after_cr = false;      // the last byte filtered was a CR
};

// Filters count bytes of message text at in and stores the kept ones from
// out on: CR and the bytes from 0x20 up stay, every other byte below 0x20
// goes, and the soft CR 0x8D stays only with keep_soft_cr. Line ends become
// the packet's CR: CR LF gives one CR, and so does an LF alone, the line end
// of POSIX text files. A CR LF split between two chunks is still one line
// end. Returns how many bytes were kept. out may be in itself or lie before it
// in the same buffer (the kept bytes never overtake the ones still to be
// read); otherwise the two must not overlap. The bytes from out up to
// out + count may all be overwritten.
std::size_t filter_text_to(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                           std::uint8_t* out);

// A posting's text lines that a tosser would take for the posting's own
// lines, the tearline ("---" alone or before a blank), the origin line and
// SEEN-BY, are changed as message editors change them: one byte of the
// opening becomes '+' ("-+-", " + Origin:", "SEEN+BY:"), so that the line
// arrives as text and the posting's real lines stay the only ones. The
// guard runs on filtered text (CR line ends) and carries a line's start
// across the chunks it is given.
struct LineGuard {
    bool open = false;        // a line has started whose opening is not judged yet
    std::size_t pending = 0;  // bytes of that line given so far
};

// The most bytes of a line that may wait for their judgement.
constexpr std::size_t GUARD_PENDING_LIMIT = 16;

// Judges the lines of the count bytes at text, and changes those that open
// like a posting's own. A line that started in an earlier chunk has its
// guard.pending bytes just before text, as they were left. After the call
// the last guard.pending bytes (fewer than GUARD_PENDING_LIMIT) may still be
// changed by the next call, and must not be written before it.
void guard_lines(LineGuard& guard, std::uint8_t* text, std::size_t count);

// The text's end, just after the bytes of the line still waiting: judges it
// as a line that ends there.
void end_guard(LineGuard& guard, std::uint8_t* end);

// The ways of running the filter: eight bytes at a time in plain C++, or 16
// or 32 at a time with the vector instructions of x86-64 processors.
enum FilterKind {
    FILTER_PORTABLE,  // any processor
    FILTER_SSSE3,     // SSSE3 and POPCNT
    FILTER_AVX2,      // AVX2 and POPCNT
};

// Whether this build and this processor can run the filter of that kind.
bool filter_kind_available(FilterKind kind);

// The kind filter_text and filter_text_to use: the fastest one available.
FilterKind filter_kind_in_use();

// filter_text_to run the given way, which must be available.
std::size_t filter_text_as(FilterKind kind, TextFilter& filter, const std::uint8_t* in,
                           std::size_t count, std::uint8_t* out);

}  // namespace wrapit

#endif  // WRAPIT_BODY_FILTER_H
