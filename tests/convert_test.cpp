// wrapit: MIT License, see LICENSE.
// Text converted between character sets: known words in the sets the nets
// read, every character of every set there and back, what has no place in
// the target, UTF-8 that is not UTF-8, and text split anywhere into pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/charmap.h"
#include "text/charsets.h"

namespace {

using wrapit::CharMap;
using wrapit::Conversion;

const CharMap* map(const char* identifier) {
    if (std::strcmp(identifier, "UTF-8") == 0) return nullptr;
    const CharMap* m = wrapit::find_charmap(identifier);
    EXPECT_NE(m, nullptr) << identifier;
    return m;
}

// The text converted in one piece.
std::string convert(const char* from, const char* to, const std::string& text, Conversion* c) {
    EXPECT_TRUE(wrapit::conversion_init(c, map(from), map(to)));
    return wrapit::convert_string(c, text);
}

std::string convert(const char* from, const char* to, const std::string& text) {
    Conversion c;
    return convert(from, to, text, &c);
}

const std::string PRIVET = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "  // "Привет, это тест"
                           "\xD1\x8D\xD1\x82\xD0\xBE \xD1\x82\xD0\xB5\xD1\x81\xD1\x82";
const std::string GRUESSE = "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen";  // "Grüße aus München"

// The words as the code pages' published tables give them.
TEST(Convert, KnownWordsInTheSetsTheNetsRead) {
    struct Row {
        const char* set;
        std::string utf8, bytes;
    } rows[] = {
        {"CP866", PRIVET, "\x8F\xE0\xA8\xA2\xA5\xE2, \xED\xE2\xAE \xE2\xA5\xE1\xE2"},
        {"KOI8-R", PRIVET, "\xF0\xD2\xC9\xD7\xC5\xD4, \xDC\xD4\xCF \xD4\xC5\xD3\xD4"},
        {"CP1251", PRIVET, "\xCF\xF0\xE8\xE2\xE5\xF2, \xFD\xF2\xEE \xF2\xE5\xF1\xF2"},
        {"CP437", GRUESSE, "Gr\x81\xE1" "e aus M\x81nchen"},
        {"CP850", GRUESSE, "Gr\x81\xE1" "e aus M\x81nchen"},
        {"CP1252", GRUESSE, "Gr\xFC\xDF" "e aus M\xFCnchen"},
        {"LATIN-9", "\xE2\x82\xAC 5", "\xA4 5"},  // the euro sign
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        Conversion to;
        EXPECT_EQ(convert("UTF-8", row.set, row.utf8, &to), row.bytes);
        EXPECT_EQ(to.not_in_target, 0u);
        EXPECT_FALSE(to.invalid_utf8);
        EXPECT_EQ(convert(row.set, "UTF-8", row.bytes), row.utf8);
    }
    // One single-byte set into another, through the characters they share.
    EXPECT_EQ(convert("CP866", "KOI8-R", rows[0].bytes), rows[1].bytes);
    EXPECT_EQ(convert("CP437", "CP1252", rows[3].bytes), rows[5].bytes);
}

// Every byte of every set that stands for a character comes back as that
// byte from UTF-8, and reads as its code point in UTF-8.
TEST(Convert, EveryCharacterThereAndBack) {
    for (std::size_t i = 0; i < wrapit::CHARMAP_COUNT; ++i) {
        const CharMap& m = wrapit::CHARMAPS[i];
        SCOPED_TRACE(m.identifier);
        for (int b = 0; b < 256; ++b) {
            std::uint32_t point = b < 0x80 ? static_cast<std::uint32_t>(b) : m.high[b - 0x80];
            if (point == 0 && b != 0) continue;
            std::string byte(1, static_cast<char>(b));
            std::uint8_t utf8[4];
            std::string want(reinterpret_cast<char*>(utf8), wrapit::put_utf8(point, utf8));
            Conversion c;
            ASSERT_EQ(convert(m.identifier, "UTF-8", byte, &c), want) << "byte " << b;
            EXPECT_EQ(convert("UTF-8", m.identifier, want), byte) << "byte " << b;
        }
    }
}

// The sets where 0x8D is kept are those where it stands for a character
// (from U+00A0 up), not for a C1 control or nothing.
TEST(Convert, SoftCrRuleFollowsTheTables) {
    for (std::size_t i = 0; i < wrapit::CHARMAP_COUNT; ++i) {
        const CharMap& m = wrapit::CHARMAPS[i];
        const wrapit::Charset* set = wrapit::lookup_charset(m.identifier);
        ASSERT_NE(set, nullptr) << m.identifier;
        EXPECT_EQ(set->soft_cr_is_text, m.high[0x8D - 0x80] >= 0xA0) << m.identifier;
        EXPECT_EQ(wrapit::find_charmap(set->identifier), &m);
    }
    EXPECT_EQ(wrapit::find_charmap("UTF-8"), nullptr);
}

// Every set CHRS can name, by any of its names, has its table, found as
// recoding finds it: a set without one would be converted as UTF-8, and
// UTF-8 bytes sent under another set's CHRS line. UTF-8 alone has none.
TEST(Convert, EverySetCanNameHasItsTable) {
    std::vector<const char*> names;
    for (std::size_t i = 0; i < wrapit::CHARSET_COUNT; ++i) names.push_back(wrapit::CHARSETS[i].identifier);
    for (std::size_t i = 0; i < wrapit::CHARSET_NAME_COUNT; ++i) names.push_back(wrapit::CHARSET_NAMES[i].name);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const wrapit::Charset* set = wrapit::lookup_charset(name);
        ASSERT_NE(set, nullptr);
        const CharMap* m = wrapit::find_charmap(set->identifier);
        if (set->level == wrapit::UTF8_LEVEL) {
            EXPECT_STREQ(set->identifier, "UTF-8");
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr) << set->identifier << " has no table";
        // One byte for one character either way: "é" in UTF-8 becomes the
        // set's byte or '?', and the byte 0xE9 of the set is no UTF-8 left as
        // it is.
        Conversion into;
        ASSERT_TRUE(wrapit::conversion_init(&into, nullptr, m));
        EXPECT_EQ(wrapit::convert_string(&into, "\xC3\xA9").size(), 1u);
        Conversion from;
        ASSERT_TRUE(wrapit::conversion_init(&from, m, nullptr));
        EXPECT_NE(wrapit::convert_string(&from, "\xE9"), "\xE9");
        EXPECT_FALSE(from.invalid_utf8);
    }
}

// What cannot be carried over becomes '?' and is counted; UTF-8 that is no
// UTF-8 goes as it is.
TEST(Convert, WhatHasNoPlace) {
    struct Row {
        const char* name;
        const char* from;
        const char* to;
        std::string in, out;
        unsigned not_in_target, not_in_source;
        bool invalid;
    } rows[] = {
        {"euro and umlaut lacking in CP866", "UTF-8", "CP866", "5 \xE2\x82\xAC f\xC3\xBCr \xD0\xAF", "5 ? f?r \x9F",
         2, 0, false},
        {"past the plane", "UTF-8", "CP437", "\xF0\x9F\x98\x80!", "?!", 1, 0, false},
        {"C1 control into a DOS set", "UTF-8", "CP437", "\xC2\x8D", "?", 1, 0, false},
        {"ASCII keeps only ASCII", "CP1252", "ASCII", "caf\xE9", "caf?", 1, 0, false},
        {"unused bytes of CP1252", "CP1252", "UTF-8", "a\x81\x8D" "b", "a??b", 0, 2, false},
        {"no character of ISO-8859-3", "ISO-8859-3", "UTF-8", "\xA5", "?", 0, 1, false},
        {"Latin-1 bytes in UTF-8 text", "UTF-8", "CP866", "M\xFCnchen \xD0\xAF", "M\xFCnchen \x9F", 0, 0, true},
        {"a character cut at the end", "UTF-8", "CP1252", "ab\xE2\x82", "ab\xE2\x82", 0, 0, true},
        {"overlong and surrogate forms", "UTF-8", "LATIN-1", "\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80", 0, 0,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Conversion c;
        EXPECT_EQ(convert(row.from, row.to, row.in, &c), row.out);
        EXPECT_EQ(c.not_in_target, row.not_in_target);
        EXPECT_EQ(c.not_in_source, row.not_in_source);
        EXPECT_EQ(c.invalid_utf8, row.invalid);
    }
}

TEST(Convert, Utf8ReadStrictly) {
    struct Row {
        std::string bytes;
        bool valid;
        std::uint32_t point;  // when valid
        std::size_t size;
    } rows[] = {
        {"A", true, 0x41, 1},
        {"\xC3\xBC", true, 0xFC, 2},
        {"\xE2\x82\xAC", true, 0x20AC, 3},
        {"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        {"\xC1\xBF", false, 0, 1},          // overlong
        {"\xE0\x9F\xBF", false, 0, 1},      // overlong
        {"\xF0\x8F\xBF\xBF", false, 0, 1},  // overlong
        {"\xED\xA0\x80", false, 0, 1},      // a surrogate
        {"\xF4\x90\x80\x80", false, 0, 1},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false, 0, 1},
        {"\x80", false, 0, 1},              // a continuation alone
        {"\xE2\x28\xA1", false, 0, 1},      // broken off
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        auto* in = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
        wrapit::Utf8Step step = wrapit::read_utf8(in, row.bytes.size(), true);
        EXPECT_EQ(step.valid, row.valid);
        EXPECT_EQ(step.size, row.size);
        if (row.valid) {
            EXPECT_EQ(step.code_point, row.point);
        }
    }
    // Not judged yet while it may go on; judged at once when it cannot.
    auto* euro = reinterpret_cast<const std::uint8_t*>("\xE2\x82");
    EXPECT_EQ(wrapit::read_utf8(euro, 2, false).size, 0u);
    EXPECT_FALSE(wrapit::read_utf8(reinterpret_cast<const std::uint8_t*>("\xE0\x80"), 2, false).valid);
}

// Any split into pieces converts and checks as the whole does: a character
// begun in one piece is finished in the next.
TEST(Convert, PiecesAsTheWhole) {
    const std::string text = "a" + PRIVET + " \xE2\x82\xAC\xF0\x9F\x98\x80 x\xFF\xE2\x82 y\xC3" + GRUESSE + "\xE2";
    Conversion whole;
    const std::string want = convert("UTF-8", "CP866", text, &whole);
    for (std::size_t piece = 1; piece <= 5; ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Conversion c;
        ASSERT_TRUE(wrapit::conversion_init(&c, nullptr, map("CP866")));
        wrapit::Utf8Reader check;
        bool valid = true;
        std::string got;
        for (std::size_t at = 0;; at += piece) {
            std::size_t n = std::min(piece, text.size() - at);
            bool last = at + n == text.size();
            auto* in = reinterpret_cast<const std::uint8_t*>(text.data() + at);
            std::vector<std::uint8_t> out(wrapit::converted_limit(n));
            got.append(reinterpret_cast<char*>(out.data()), wrapit::convert_text(&c, in, n, out.data(), last));
            valid = wrapit::check_utf8(&check, in, n, last) && valid;
            if (last) break;
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(c.not_in_target, whole.not_in_target);
        EXPECT_TRUE(c.invalid_utf8);
        EXPECT_FALSE(valid);
    }
    EXPECT_EQ(whole.not_in_target, 5u);  // the euro, the face, and ü, ß, ü
    wrapit::Utf8Reader clean;
    auto* in = reinterpret_cast<const std::uint8_t*>(PRIVET.data());
    EXPECT_TRUE(wrapit::check_utf8(&clean, in, 3, false));
    EXPECT_TRUE(wrapit::check_utf8(&clean, in + 3, PRIVET.size() - 3, true));
}

}  // namespace

// The Latin forms of TRANSLIT: looked up by code point, so in strictly
// rising order; each printable ASCII, which every set has, and no longer
// than converted_limit allows a character to grow.
TEST(Convert, LatinFormsTable) {
    ASSERT_GT(wrapit::LATIN_FORM_COUNT, 0u);
    for (std::size_t i = 0; i < wrapit::LATIN_FORM_COUNT; ++i) {
        const wrapit::LatinForm& f = wrapit::LATIN_FORMS[i];
        SCOPED_TRACE(f.code_point);
        if (i > 0) {
            EXPECT_LT(wrapit::LATIN_FORMS[i - 1].code_point, f.code_point);
        }
        EXPECT_LE(std::strlen(f.form), 3u);
        for (const char* p = f.form; *p != '\0'; ++p) {
            EXPECT_TRUE(*p >= 0x20 && *p < 0x7F);
        }
        EXPECT_EQ(wrapit::latin_form(f.code_point), f.form);
    }
    struct Row {
        std::uint32_t code_point;
        const char* form;  // null: none
    } rows[] = {
        {0x00FC, "u"}, {0x00DF, "ss"}, {0x00C6, "AE"}, {0x20AC, "EUR"}, {0x2026, "..."}, {0x201C, "\""},
        {0x2014, "-"}, {0x0301, ""}, {0x1EA0, "A"}, {0xFB01, "fi"},
        {0x0041, nullptr}, {0x042F, nullptr}, {0x65E5, nullptr}, {0x10000, nullptr}, {0xFFFF, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code_point);
        const char* form = wrapit::latin_form(row.code_point);
        if (row.form == nullptr) {
            EXPECT_EQ(form, nullptr);
        } else {
            ASSERT_NE(form, nullptr);
            EXPECT_STREQ(form, row.form);
        }
    }
}

// With transliterate, what the target lacks goes in its Latin form and is
// counted apart from the '?'s; a field cut before such a character does not
// count it.
TEST(Convert, Transliterated) {
    struct Row {
        const char* from;
        const char* to;
        std::string text, bytes;
        std::uint64_t transliterated, not_in_target;
    } rows[] = {
        {"UTF-8", "CP866", GRUESSE, "Grusse aus Munchen", 3, 0},
        {"UTF-8", "CP437", GRUESSE, "Gr\x81\xE1" "e aus M\x81nchen", 0, 0},  // the set has them
        {"UTF-8", "ASCII", "\xE2\x80\x9Cq\xE2\x80\x9D \xE6\x97\xA5", "\"q\" ?", 2, 1},
        {"CP1252", "CP866", "\x80\x85", "EUR...", 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Conversion c;
        c.transliterate = true;
        EXPECT_EQ(convert(row.from, row.to, row.text, &c), row.bytes);
        EXPECT_EQ(c.transliterated, row.transliterated);
        EXPECT_EQ(c.not_in_target, row.not_in_target);
    }
    Conversion c;
    c.transliterate = true;
    ASSERT_TRUE(wrapit::conversion_init(&c, nullptr, map("CP866")));
    EXPECT_EQ(wrapit::convert_field(&c, "ab\xE2\x82\xAC", 4), "ab");  // EUR does not fit
    EXPECT_EQ(c.transliterated, 0u);
    EXPECT_EQ(wrapit::convert_field(&c, "ab\xE2\x82\xAC", 5), "abEUR");
    EXPECT_EQ(c.transliterated, 1u);
}
