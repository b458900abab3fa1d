// wrapit: MIT License, see LICENSE.
// The message-bit table, its lookups, and the rule that Crash clears Hold,
// which the configuration file and the command line share.
#include <gtest/gtest.h>

#include <string>

#include "base/message_bits.h"
#include "base/settings.h"

namespace {

TEST(MessageBits, Lookups) {
    struct Row {
        const char* name;
        char letter;
        std::uint16_t attribute;
    } rows[] = {
        {"PRIVATE", 'p', wrapit::ATTR_PRIVATE}, {"crash", 'c', wrapit::ATTR_CRASH},
        {"File", 'f', wrapit::ATTR_FILE},       {"kill/sent", 'k', wrapit::ATTR_KILL_SENT},
        {"hOLD", 'h', wrapit::ATTR_HOLD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int by_name = wrapit::lookup_bit_by_name(row.name);
        ASSERT_LT(by_name, wrapit::MESSAGE_BIT_COUNT);
        EXPECT_EQ(wrapit::MESSAGE_BITS[by_name].attribute, row.attribute);
        EXPECT_EQ(wrapit::lookup_bit_by_letter(row.letter), by_name);
    }
    for (const char* name : {"", "KILL", "PRIVATEX", "PRIV", "HOLD "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(wrapit::lookup_bit_by_name(name), wrapit::MESSAGE_BIT_COUNT);
    }
    for (char letter : {'\0', 'P', 'x', 'a'}) {
        SCOPED_TRACE(std::string(1, letter));
        EXPECT_EQ(wrapit::lookup_bit_by_letter(letter), wrapit::MESSAGE_BIT_COUNT);
    }
}

TEST(MessageBits, CrashClearsHold) {
    auto at = [](char letter) { return wrapit::lookup_bit_by_letter(letter); };
    struct Row {
        const char* name;
        std::uint16_t before;
        char letter;
        bool on;
        std::uint16_t after;
    } rows[] = {
        {"crash clears hold", wrapit::ATTR_HOLD | wrapit::ATTR_PRIVATE, 'c', true,
         wrapit::ATTR_CRASH | wrapit::ATTR_PRIVATE},
        {"hold is refused while crash is set", wrapit::ATTR_CRASH, 'h', true, wrapit::ATTR_CRASH},
        {"hold once crash is cleared", 0, 'h', true, wrapit::ATTR_HOLD},
        {"clearing crash leaves the rest", wrapit::ATTR_CRASH | wrapit::ATTR_FILE, 'c', false, wrapit::ATTR_FILE},
        {"any bit applies the rule", wrapit::ATTR_CRASH | wrapit::ATTR_HOLD, 'p', false, wrapit::ATTR_CRASH},
        {"kill/sent", 0, 'k', true, wrapit::ATTR_KILL_SENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint16_t attributes = row.before;
        wrapit::set_message_bit(&attributes, at(row.letter), row.on);
        EXPECT_EQ(attributes, row.after);
    }
}

}  // namespace
