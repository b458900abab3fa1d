// wrapit: MIT License, see LICENSE.
// A long text in parts: where a part's text ends, the SPLIT control line
// each part carries so that a reader can join them again, and the subject
// each part is given.
#ifndef WRAPIT_PACKET_PARTS_H
#define WRAPIT_PACKET_PARTS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "address/address.h"

namespace wrapit {

// The length of the next part of a text of count bytes whose parts hold at
// most size bytes each (count > size, size >= 4): up to the last line end
// (CR) when one ends a length in the last quarter of size, else size bytes
// with a character that would be cut left whole for the next part (utf8:
// the text's UTF-8 sequences; otherwise every byte is a character).
std::size_t part_length(const std::uint8_t* text, std::size_t count, std::size_t size, bool utf8);

// Where the two digits of the parts' count lie in a SPLIT line (the line's
// first byte is 0); written as "00" until the count is known.
constexpr std::size_t SPLIT_COUNT_AT = 49;

// The SPLIT control line of part (1 to 99), its CR included, in fixed
// columns: the date of the split, taken from a message header's date field
// ("01 Jan 27  02:34:56", its double blank made one), the splitting node's
// net/node, the number shared by all parts (below 100000), the part and the
// count ("00"), and a row of eleven '+'.
std::string split_line(const char* date_field, const FidoAddress& origin, std::uint32_t number, int part);

// Two digits for a part or a count, 1 to 99.
std::string two_digits(int n);

// The subject of part (1 on): the first part's is the subject itself; each
// later one starts with its number, "02: ", the subject after it cut to
// limit bytes (utf8: never inside a character).
std::string part_subject(const std::string& subject, int part, std::size_t limit, bool utf8);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_PARTS_H
