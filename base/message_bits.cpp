// wrapit: MIT License, see LICENSE.
// The message-bit table and its lookups.
#include "base/message_bits.h"

#include "base/settings.h"

namespace wrapit {

const MessageBit MESSAGE_BITS[MESSAGE_BIT_COUNT] = {
    {ATTR_PRIVATE, "PRIVATE", 'p'},
    {ATTR_CRASH, "CRASH", 'c'},
    {ATTR_FILE, "FILE", 'f'},
    {ATTR_KILL_SENT, "KILL/SENT", 'k'},
    {ATTR_HOLD, "HOLD", 'h'},
};

namespace {

// Whether a and b are equal but for the case of the ASCII letters.
bool same_name(const char* a, const char* b) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

int lookup_bit_by_letter(char letter) {
    for (int i = 0; i < MESSAGE_BIT_COUNT; ++i) {
        if (MESSAGE_BITS[i].letter == letter) return i;
    }
    return MESSAGE_BIT_COUNT;
}

int lookup_bit_by_name(const char* word) {
    for (int i = 0; i < MESSAGE_BIT_COUNT; ++i) {
        if (same_name(word, MESSAGE_BITS[i].name)) return i;
    }
    return MESSAGE_BIT_COUNT;
}

void set_message_bit(std::uint16_t* attributes, int position, bool on) {
    std::uint16_t bit = MESSAGE_BITS[position].attribute;
    *attributes = static_cast<std::uint16_t>(on ? (*attributes | bit) : (*attributes & ~bit));
    if ((*attributes & ATTR_CRASH) != 0) *attributes = static_cast<std::uint16_t>(*attributes & ~ATTR_HOLD);
}

}  // namespace wrapit
