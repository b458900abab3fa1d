// wrapit: MIT License, see LICENSE.
// The message attribute bits that the configuration (MSGBITS) and the command
// line (/b) may set: one table with each bit's name and letter, the lookups,
// and the one rule both follow, that Crash clears Hold.
#ifndef WRAPIT_BASE_MESSAGE_BITS_H
#define WRAPIT_BASE_MESSAGE_BITS_H

#include <cstdint>

namespace wrapit {

// A message attribute bit with its configuration name and its switch letter.
struct MessageBit {
    std::uint16_t attribute;  // ATTR_ bit
    const char* name;         // MSGBITS name in the configuration file
    char letter;              // letter after /b
};

constexpr int MESSAGE_BIT_COUNT = 5;
extern const MessageBit MESSAGE_BITS[MESSAGE_BIT_COUNT];

// The position of the first message bit with that letter, or
// MESSAGE_BIT_COUNT when none has it.
int lookup_bit_by_letter(char letter);

// The position of the bit of that name (ASCII case ignored), or
// MESSAGE_BIT_COUNT when none has it.
int lookup_bit_by_name(const char* word);

// Sets (on) or clears the bit at position in *attributes; then, when Crash is
// set, clears Hold: a message is never both sent at once and held.
void set_message_bit(std::uint16_t* attributes, int position, bool on);

}  // namespace wrapit

#endif  // WRAPIT_BASE_MESSAGE_BITS_H
