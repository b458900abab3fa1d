// wrapit: MIT License, see LICENSE.
// Address text forms: the number reader, the parser and the writer.
#include <gtest/gtest.h>

#include <string>

#include "address/address.h"

using wrapit::FidoAddress;

namespace {

bool same(const FidoAddress& a, const FidoAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

TEST(ReadNumber, Table) {
    struct Row {
        const char* text;
        unsigned value;
    } rows[] = {
        {"-5", 5},   {"--5", 5},       {"5-3", 5},   {"12a", 12}, {"007", 7},
        {"65535", 65535}, {"65536", 0}, {" 5", 0},    {"+5", 0},   {"-", 0},
        {"", 0},     {"70000", 4464},  {"2:200", 2}, {"0x12", 0}, {"4660", 0x1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(wrapit::read_number(row.text), row.value);
    }
    EXPECT_EQ(wrapit::read_number(nullptr), 0u);
}

TEST(ParseAddress, Table) {
    struct Row {
        const char* text;
        FidoAddress expected;
    } rows[] = {
        {"2:200/100.5", {2, 200, 100, 5}},
        {"2:200/100", {2, 200, 100, 0}},
        {"200/100", {0, 200, 100, 0}},
        {"100", {0, 0, 100, 0}},
        {"2:200/100@dom", {2, 200, 100, 0}},
        {"2:200/100.5@dom", {2, 200, 100, 5}},
        {"2:200/100@dom.x", {2, 200, 100, 0}},
        {"2:200/100.", {2, 200, 100, 0}},
        {".5", {0, 0, 0, 5}},
        {"1:2:3/4", {2, 3, 4, 0}},
        {"2:200/100/7", {2, 100, 7, 0}},
        {"2:200.5/100", {2, 0, 200, 5}},
        {"2:200", {2, 0, 200, 0}},
        {"2:200/", {2, 200, 0, 0}},
        {"2:-200/100", {2, 200, 100, 0}},
        {"", {0, 0, 0, 0}},
        {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
        // Longer than 23 characters: parsed whole, the point included.
        {"4660:22136/39612.4883@averyverylongdomain", {0x1234, 0x5678, 0x9ABC, 0x1313}},
        {"00000000000000000000002:3/4.5", {2, 3, 4, 5}},
        // A domain that carries a separator still acts on the numbers.
        {"2:280/1 dom:9", {1, 280, 9, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        FidoAddress got{1, 1, 1, 1};
        std::string before = row.text;
        wrapit::parse_address(row.text, &got);
        EXPECT_TRUE(same(got, row.expected))
            << got.zone << ":" << got.net << "/" << got.node << "." << got.point;
        EXPECT_EQ(before, row.text);  // the caller's text is not changed
    }
}

TEST(FormatAddress, Table) {
    struct Row {
        FidoAddress address;
        const char* text;
    } rows[] = {
        {{2, 200, 100, 5}, "2:200/100.5"},
        {{2, 200, 100, 0}, "2:200/100"},
        {{0, 200, 100, 0}, "200/100"},
        {{0, 200, 100, 3}, "200/100.3"},
        {{2, 0, 0, 0}, "2:0/0"},
        {{0, 0, 5, 0}, "0/5"},
        {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        char out[wrapit::ADDRESS_TEXT_SIZE];
        EXPECT_STREQ(wrapit::format_address(out, row.address), row.text);
    }
}

// Every address with a zone survives the text form; with zone 0 the text
// drops the zone, which then reads back as 0 again.
TEST(FormatAddress, RoundTrip) {
    const unsigned values[] = {0, 1, 9, 10, 99, 100, 255, 256, 999, 1000, 4660, 32767, 32768, 65534, 65535};
    for (unsigned zone : values)
        for (unsigned net : values)
            for (unsigned node : values)
                for (unsigned point : values) {
                    FidoAddress a{static_cast<std::uint16_t>(zone), static_cast<std::uint16_t>(net),
                                  static_cast<std::uint16_t>(node), static_cast<std::uint16_t>(point)};
                    char text[wrapit::ADDRESS_TEXT_SIZE];
                    wrapit::format_address(text, a);
                    FidoAddress back{};
                    wrapit::parse_address(text, &back);
                    ASSERT_TRUE(same(a, back)) << text;
                }
}

}  // namespace
