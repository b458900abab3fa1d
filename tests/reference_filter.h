// wrapit: MIT License, see LICENSE.
// wrapit's byte filter, the UTF-8 check, the conversion from UTF-8 and the
// tab stops by their plain rules, one byte at a time: what tests hold the
// real ones and the texts of packets against.
#ifndef WRAPIT_TESTS_REFERENCE_FILTER_H
#define WRAPIT_TESTS_REFERENCE_FILTER_H

#include <cstdint>
#include <string>

#include "text/charmap.h"

namespace wrapit_test {

// What wrapit's byte filter makes of one input file's text, by its plain
// rule, byte by byte: CR and bytes from 0x20 up stay, CR LF and LF alone
// become CR, the soft CR 0x8D stays only when asked, the rest goes.
std::string reference_filter(const std::string& text, bool keep_soft_cr);

// Whether the text is UTF-8 by the plain rule, a character at a time: no
// stray continuation, C0, C1, F5 and up, overlong form, surrogate, point
// past U+10FFFF or character cut by the end.
bool reference_is_utf8(const std::string& text);

// UTF-8 text made the single-byte set to: each character its byte of the
// set (the first, where two stand for it), '?' where the set has none,
// counted in *missing; a byte that begins no character goes as it is.
std::string reference_to_set(const std::string& text, const wrapit::CharMap& to, std::uint64_t* missing);

// Tabs made blanks to the next stop of size columns, a byte at a time; a
// column is a byte from 0x20 up but 0x8D, and only one that begins a UTF-8
// character when characters are counted.
std::string reference_tabs(const std::string& text, unsigned size, bool characters);

// A posting's filtered text (lines ended by CR) with each line that opens
// like a tearline ("---" alone or before a blank), an origin line or a
// SEEN-BY given its '+'.
std::string reference_guard(const std::string& text);

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_REFERENCE_FILTER_H
