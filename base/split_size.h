// wrapit: MIT License, see LICENSE.
// The size a long text is split at (MAXMSGSIZE, --split): the sizes taken,
// and the one reading of such a number that the configuration and the
// command line share.
#ifndef WRAPIT_BASE_SPLIT_SIZE_H
#define WRAPIT_BASE_SPLIT_SIZE_H

#include <cstdint>

namespace wrapit {

// The fewest and the most bytes of text a part may be given. Below the
// fewest, a part holds too few lines to be read as a message; above the
// most, no tosser is helped by the split. 0 is taken too: no splitting.
constexpr std::uint32_t SPLIT_SIZE_MIN = 1024;
constexpr std::uint32_t SPLIT_SIZE_MAX = 1048576;

// The most parts of one message: the SPLIT line has two digits for the
// part and for the count.
constexpr int SPLIT_PARTS_LIMIT = 99;

// Reads text, decimal digits only, as a size: 0, or SPLIT_SIZE_MIN to
// SPLIT_SIZE_MAX. Returns false, *size unchanged, for anything else.
bool parse_split_size(const char* text, std::uint32_t* size);

}  // namespace wrapit

#endif  // WRAPIT_BASE_SPLIT_SIZE_H
