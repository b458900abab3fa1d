// wrapit: MIT License, see LICENSE.
// Address text forms: the strict number and address readers, and the writer.
#include <gtest/gtest.h>

#include <string>

#include "address/address.h"

using wrapit::FidoAddress;

namespace {

bool same(const FidoAddress& a, const FidoAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// Digits only, at most 65535; anything else is refused, never read in part.
TEST(ParseNumber, Table) {
    struct Row {
        const char* text;
        bool taken;
        unsigned value;
    } rows[] = {
        {"5", true, 5},          {"007", true, 7},         {"65535", true, 65535},
        {"0", true, 0},          {"000000001", true, 1},   {"4660", true, 0x1234},
        {"65536", false, 0},     {"70000", false, 0},      {"99999999999", false, 0},
        {"-5", false, 0},        {"--5", false, 0},        {"5-3", false, 0},
        {"12a", false, 0},       {" 5", false, 0},         {"5 ", false, 0},
        {"+5", false, 0},        {"-", false, 0},          {"", false, 0},
        {"2:200", false, 0},     {"0x12", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::uint16_t value = 0x5A5A;
        EXPECT_EQ(wrapit::parse_number(row.text, &value), row.taken);
        EXPECT_EQ(value, row.taken ? row.value : 0x5A5Au);  // unchanged when refused
    }
    std::uint16_t value = 0;
    EXPECT_FALSE(wrapit::parse_number(nullptr, &value));
}

TEST(ParseAddress, Table) {
    struct Row {
        const char* text;
        bool taken;
        FidoAddress expected;
        const char* domain;
    } rows[] = {
        {"2:200/100.5", true, {2, 200, 100, 5}, ""},
        {"2:200/100", true, {2, 200, 100, 0}, ""},
        {"2:200/100@dom", true, {2, 200, 100, 0}, "dom"},
        {"2:200/100.5@dom", true, {2, 200, 100, 5}, "dom"},
        {"2:200/100@dom.x", true, {2, 200, 100, 0}, "dom.x"},
        {"2:280/5@fido_net-2.org", true, {2, 280, 5, 0}, "fido_net-2.org"},
        {"2:5020/0", true, {2, 5020, 0, 0}, ""},          // a net's host
        {"2:5020/1042.0", true, {2, 5020, 1042, 0}, ""},  // point 0: the node itself
        {"0:200/100", true, {0, 200, 100, 0}, ""},        // the callers judge zone 0
        {"00002:00200/00100.00005", true, {2, 200, 100, 5}, ""},
        {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}, ""},
        {"4660:22136/39612.4883@averyverylongdomain", true, {0x1234, 0x5678, 0x9ABC, 0x1313},
         "averyverylongdomain"},
        // Forms the lenient reading once took for other addresses.
        {"2:5020/99999", false, {}, ""},
        {"65537:5020/1", false, {}, ""},
        {"2:5020/abc", false, {}, ""},
        {"2:5020/ 1042", false, {}, ""},
        {"2:5020/-1", false, {}, ""},
        {"2:5020/1042.7.1", false, {}, ""},
        {"2:5020/1042.", false, {}, ""},
        {"2:200/100/7", false, {}, ""},
        {"1:2:3/4", false, {}, ""},
        {"2:200.5/100", false, {}, ""},
        {"2:200", false, {}, ""},
        {"2:200/", false, {}, ""},
        {"2:-200/100", false, {}, ""},
        {"200/100", false, {}, ""},
        {"100", false, {}, ""},
        {".5", false, {}, ""},
        {"", false, {}, ""},
        {"000002:200/100", false, {}, ""},  // six digits
        {"+2:200/100", false, {}, ""},
        {"2:200/100 ", false, {}, ""},
        {"2:200/100@", false, {}, ""},
        {"2:200/100@dom ain", false, {}, ""},
        {"2:200/100@dom@x", false, {}, ""},
        {"2:200/100@dom:9", false, {}, ""},
        {"2:200/100x", false, {}, ""},
        {"2:280/1 dom:9", false, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        FidoAddress got{1, 1, 1, 1};
        const char* domain = nullptr;
        std::string before = row.text;
        EXPECT_EQ(wrapit::parse_address(row.text, &got, &domain), row.taken);
        FidoAddress expected = row.taken ? row.expected : FidoAddress{1, 1, 1, 1};  // unchanged when refused
        EXPECT_TRUE(same(got, expected)) << got.zone << ":" << got.net << "/" << got.node << "." << got.point;
        if (row.taken) {
            ASSERT_NE(domain, nullptr);
            EXPECT_STREQ(domain, row.domain);
        }
        EXPECT_EQ(before, row.text);  // the caller's text is not changed
    }
    FidoAddress got{};
    EXPECT_FALSE(wrapit::parse_address(nullptr, &got));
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

// Every address with a zone survives the text form.
TEST(FormatAddress, RoundTrip) {
    const unsigned values[] = {0, 1, 9, 10, 99, 100, 255, 256, 999, 1000, 4660, 32767, 32768, 65534, 65535};
    for (unsigned zone : values) {
        if (zone == 0) continue;  // no text form of zone 0 names the zone
        for (unsigned net : values)
            for (unsigned node : values)
                for (unsigned point : values) {
                    FidoAddress a{static_cast<std::uint16_t>(zone), static_cast<std::uint16_t>(net),
                                  static_cast<std::uint16_t>(node), static_cast<std::uint16_t>(point)};
                    char text[wrapit::ADDRESS_TEXT_SIZE];
                    wrapit::format_address(text, a);
                    FidoAddress back{};
                    ASSERT_TRUE(wrapit::parse_address(text, &back)) << text;
                    ASSERT_TRUE(same(a, back)) << text;
                }
    }
}

}  // namespace
