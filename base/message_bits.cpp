// wrapit: MIT License, see LICENSE.
// The message-bit table and its lookups.
#include "base/message_bits.h"

#include "base/settings.h"
#include "text/text.h"

namespace wrapit {

const MessageBit MESSAGE_BITS[MESSAGE_BIT_COUNT] = {
    {ATTR_PRIVATE, "PRIVATE", 'p'},
    {ATTR_CRASH, "CRASH", 'c'},
    {ATTR_FILE, "FILE", 'f'},
    {ATTR_KILL_SENT, "KILL/SENT", 'k'},
    {ATTR_HOLD, "HOLD", 'h'},
};

int lookup_bit_by_letter(char letter) {
    for (int i = 0; i < MESSAGE_BIT_COUNT; ++i) {
        if (MESSAGE_BITS[i].letter == letter) return i;
    }
    return MESSAGE_BIT_COUNT;
}

int lookup_bit_by_name(const char* word) {
    for (int i = 0; i < MESSAGE_BIT_COUNT; ++i) {
        if (compare_nocase(word, MESSAGE_BITS[i].name) == 0) return i;
    }
    return MESSAGE_BIT_COUNT;
}

void set_message_bit(std::uint16_t* attributes, int position, bool on) {
    std::uint16_t bit = MESSAGE_BITS[position].attribute;
    *attributes = static_cast<std::uint16_t>(on ? (*attributes | bit) : (*attributes & ~bit));
    if ((*attributes & ATTR_CRASH) != 0) *attributes = static_cast<std::uint16_t>(*attributes & ~ATTR_HOLD);
}

}  // namespace wrapit
