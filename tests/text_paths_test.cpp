// wrapit: MIT License, see LICENSE.
// The fast text paths (the UTF-8 check, the conversion from UTF-8, the tab
// stops) held against plain ones written here a character at a time, on
// texts whose faults, characters and tabs fall on every place of a vector
// step and across the cuts between pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "body/tabs.h"
#include "tests/reference_filter.h"
#include "text/charmap.h"

namespace {

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Texts of words, letters of two, three and four bytes, tabs and line ends,
// made the same way each run; one of faults inserted at a place that moves
// through two vector steps and more.
std::vector<std::string> texts() {
    const std::string parts[] = {"Host", " ", "Free", "\xD0\x9F\xD1\x80\xD0\xB8", "\xC3\xA4", "\xE2\x82\xAC",
                                 "\xF0\x9F\x98\x80", "\t", "\r\n", "\n", "12345", "\xE4\xB8\xAD", "\x8D"};
    const std::string faults[] = {"", "\x80", "\xC0\xAF", "\xC1\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                  "\xE2\x82", "\xFF", "\xF5\x80\x80\x80", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
                                  "\xC3", "\xD0\x9F\x80"};
    std::vector<std::string> out;
    std::uint32_t seed = 1991;
    for (const std::string& fault : faults) {
        for (std::size_t at = 0; at < 80; at += 3) {
            std::string t;
            while (t.size() < 200) {
                seed = seed * 1103515245u + 12345u;
                t += parts[(seed >> 16) % (sizeof parts / sizeof parts[0])];
            }
            out.push_back(t.insert(at, fault));
            out.push_back(t.substr(0, at + fault.size()));  // the fault at the very end
        }
    }
    return out;
}

// Pieces the texts are cut into: one byte, the sides of a vector step, and
// the whole.
const std::size_t PIECES[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 100000};

TEST(TextPaths, Utf8CheckAsThePlainRule) {
    for (const std::string& text : texts()) {
        for (std::size_t piece : PIECES) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << ", text of " << text.size() << " bytes");
            wrapit::Utf8Reader reader;
            bool valid = true;
            for (std::size_t at = 0;;) {
                std::size_t n = std::min(piece, text.size() - at);
                bool last = at + n == text.size();
                valid = wrapit::check_utf8(&reader, bytes(text) + at, n, last) && valid;
                at += n;
                if (last) break;
            }
            ASSERT_EQ(valid, wrapit_test::reference_is_utf8(text)) << testing::PrintToString(text);
        }
    }
}

TEST(TextPaths, ConversionAsThePlainRule) {
    for (const char* set : {"CP866", "CP437", "LATIN-1", "CP1251"}) {
        const wrapit::CharMap* to = wrapit::find_charmap(set);
        ASSERT_NE(to, nullptr) << set;
        for (const std::string& text : texts()) {
            for (std::size_t piece : PIECES) {
                SCOPED_TRACE(testing::Message() << set << ", piece " << piece);
                wrapit::Conversion c;
                ASSERT_TRUE(wrapit::conversion_init(&c, nullptr, to));
                std::string out;
                for (std::size_t at = 0;;) {
                    std::size_t n = std::min(piece, text.size() - at);
                    bool last = at + n == text.size();
                    std::vector<std::uint8_t> room(wrapit::converted_limit(n));
                    std::size_t made = wrapit::convert_text(&c, bytes(text) + at, n, room.data(), last);
                    out.append(room.begin(), room.begin() + static_cast<long>(made));
                    at += n;
                    if (last) break;
                }
                std::uint64_t missing = 0;
                ASSERT_EQ(out, wrapit_test::reference_to_set(text, *to, &missing)) << testing::PrintToString(text);
                EXPECT_EQ(c.not_in_target, missing);
                EXPECT_EQ(c.invalid_utf8, !wrapit_test::reference_is_utf8(text));
            }
        }
    }
}

TEST(TextPaths, TabStopsAsThePlainRule) {
    for (unsigned size : {1u, 4u, 8u, 16u}) {
        for (bool characters : {false, true}) {
            for (const std::string& text : texts()) {
                for (std::size_t piece : PIECES) {
                    SCOPED_TRACE(testing::Message() << "size " << size << ", characters " << characters
                                                    << ", piece " << piece);
                    wrapit::TabExpander tabs;
                    tabs.size = size;
                    tabs.count_characters = characters;
                    std::string out;
                    for (std::size_t at = 0; at < text.size(); at += piece) {
                        std::size_t n = std::min(piece, text.size() - at);
                        std::vector<std::uint8_t> room(n * wrapit::TAB_SIZE_LIMIT);
                        std::size_t made = wrapit::expand_tabs(tabs, bytes(text) + at, n, room.data());
                        out.append(room.begin(), room.begin() + static_cast<long>(made));
                    }
                    ASSERT_EQ(out, wrapit_test::reference_tabs(text, size, characters)) << testing::PrintToString(text);
                }
            }
        }
    }
}

}  // namespace
