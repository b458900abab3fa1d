// wrapit: MIT License, see LICENSE.
// A long text's parts: where each part ends, the SPLIT line's fixed
// columns, and the subjects of later parts, cut whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "packet/lines.h"
#include "packet/parts.h"

namespace {

using wrapit::part_length;

std::size_t length_of(const std::string& text, std::size_t size, bool utf8) {
    return part_length(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), size, utf8);
}

TEST(Parts, WhereAPartEnds) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t size;
        bool utf8;
        std::size_t length;
    } rows[] = {
        {"fits", "abcdefgh", 8, false, 8},
        {"no line end: the size", "abcdefghij", 8, false, 8},
        {"a line end at the size", "abcdefg\rij", 8, false, 8},
        {"a line end opening the last quarter", "abcde\rghij", 8, false, 6},
        {"a line end before the last quarter", "abcd\rfghij", 8, false, 8},
        {"the last of two line ends in the last quarter", "abcde\r\rhij", 8, false, 7},
        {"a line end after the size", "abcdefgh\rj", 8, false, 8},
        {"a two-byte character across the size", "abcdefg\xC3\xA4x", 8, true, 7},
        {"the same bytes in an 8-bit set", "abcdefg\xC3\xA4x", 8, false, 8},
        {"a two-byte character ending at the size", "abcdef\xC3\xA4x", 8, true, 8},
        {"a three-byte character across the size", "abcdef\xE2\x82\xAC", 8, true, 6},
        {"a four-byte character across the size", "abcde\xF0\x9F\x98\x80", 8, true, 5},
        {"a line end wins over a character", "abcde\r\xC3\xA4\xC3\xA4", 8, true, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(length_of(row.text, row.size, row.utf8), row.length);
    }
}

TEST(Parts, SplitLineInFixedColumns) {
    const char date[] = "05 Mar 91  14:07:09";
    struct Row {
        wrapit::FidoAddress origin;
        std::uint32_t number;
        int part;
        std::string line;
    } rows[] = {
        {{2, 280, 5, 0}, 123456, 2, "SPLIT: 05 Mar 91 14:07:09 @280/5       23456 02/00 +++++++++++\r"},
        {{2, 65535, 65535, 7}, 7, 99, "SPLIT: 05 Mar 91 14:07:09 @65535/65535 7     99/00 +++++++++++\r"},
        {{1, 1, 1, 0}, 99999, 1, "SPLIT: 05 Mar 91 14:07:09 @1/1         99999 01/00 +++++++++++\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::string line = wrapit::split_line(date, row.origin, row.number, row.part);
        EXPECT_EQ(line, wrapit::CONTROL_BYTE + row.line);
        EXPECT_EQ(line.substr(wrapit::SPLIT_COUNT_AT, 2), "00");
        EXPECT_EQ(line.substr(wrapit::SPLIT_COUNT_AT - 3, 3), wrapit::two_digits(row.part) + "/");
    }
}

TEST(Parts, SubjectsOfLaterParts) {
    std::string umlauts;
    for (int i = 0; i < 35; ++i) umlauts += "\xC3\xA4";  // 70 bytes
    struct Row {
        const char* name;
        std::string subject;
        int part;
        bool utf8;
        std::string expected;
    } rows[] = {
        {"the first part's is the subject", "Nightly log", 1, false, "Nightly log"},
        {"a later one's has its number", "Nightly log", 2, false, "02: Nightly log"},
        {"the 99th", "Log", 99, false, "99: Log"},
        {"cut to the field", std::string(71, 's'), 12, false, "12: " + std::string(67, 's')},
        {"cut between UTF-8 characters", umlauts, 3, true, "03: " + umlauts.substr(0, 66)},
        {"the same bytes in an 8-bit set", umlauts, 3, false, "03: " + umlauts.substr(0, 67)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wrapit::part_subject(row.subject, row.part, 71, row.utf8), row.expected);
    }
}

}  // namespace
