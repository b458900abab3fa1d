// wrapit: MIT License, see LICENSE.
// FidoNet addresses: the four numbers zone:net/node.point and their text form.
// Text is read strictly: an address that does not read as written is
// refused, never taken for another one.
#ifndef WRAPIT_ADDRESS_ADDRESS_H
#define WRAPIT_ADDRESS_ADDRESS_H

#include <cstddef>
#include <cstdint>

namespace wrapit {

struct FidoAddress {
    std::uint16_t zone;   // 0 when not given
    std::uint16_t net;    // net within the zone
    std::uint16_t node;   // node within the net
    std::uint16_t point;  // 0 for the node itself
};

// Room for the longest text form, 65535:65535/65535.65535, and its zero byte.
constexpr std::size_t ADDRESS_TEXT_SIZE = 24;

// Most digits of one number of an address.
constexpr int ADDRESS_NUMBER_DIGITS = 5;

// Reads the whole text as a decimal number: one digit or more and nothing
// else (no sign, no blank), of at most 65535. Returns true with *value set,
// or false with *value unchanged.
bool parse_number(const char* text, std::uint16_t* value);

// Reads the whole text as zone:net/node, optionally .point, optionally
// @domain at the end: each number 1 to ADDRESS_NUMBER_DIGITS decimal digits
// of at most 65535, nothing else between them; the domain one or more
// letters, digits, '.', '_' and '-'. Returns true with *address set (point 0
// when not given) and, when domain is not null, *domain pointing at the
// domain's text within text (the empty text at its end when none); or false
// with nothing changed. The callers judge the numbers (a zone of 0, say).
bool parse_address(const char* text, FidoAddress* address, const char** domain = nullptr);

// Writes the text form of address into out (at least ADDRESS_TEXT_SIZE bytes):
// zone:net/node, or net/node when the zone is 0, with .point when the point is
// not 0. Returns out.
char* format_address(char* out, const FidoAddress& address);

}  // namespace wrapit

#endif  // WRAPIT_ADDRESS_ADDRESS_H
