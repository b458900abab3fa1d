// wrapit: MIT License, see LICENSE.
// FidoNet addresses: the four numbers zone:net/node.point and their text form.
// Nothing here reports errors: bad text gives numbers (often 0), and each
// caller judges the result.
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

// Reads one decimal number from the first character of text: digits only, in
// 16-bit arithmetic that wraps (65536 gives 0). Minus signs before the first
// digit are skipped and never make the value negative; anything else, a blank
// included, ends the number. Never fails; a null text gives 0.
std::uint16_t read_number(const char* text);

// Reads zone:net/node.point from text into *address, all four fields set
// (missing ones 0). A colon or slash ends the zone or net, a full stop ends the
// node and starts the point, after which nothing more is looked at; a later
// colon or slash replaces what an earlier one gave. Text after a number (a
// domain such as @fidonet) is ignored. The whole text is parsed, however long;
// it is not changed. Never fails: the caller judges the numbers.
void parse_address(const char* text, FidoAddress* address);

// Writes the text form of address into out (at least ADDRESS_TEXT_SIZE bytes):
// zone:net/node, or net/node when the zone is 0, with .point when the point is
// not 0. Returns out.
char* format_address(char* out, const FidoAddress& address);

}  // namespace wrapit

#endif  // WRAPIT_ADDRESS_ADDRESS_H
