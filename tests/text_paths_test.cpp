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

// The text converted by c in pieces of piece bytes.
std::string in_pieces(wrapit::Conversion* c, const std::string& text, std::size_t piece) {
    std::string out;
    for (std::size_t at = 0;;) {
        std::size_t n = std::min(piece, text.size() - at);
        bool last = at + n == text.size();
        std::vector<std::uint8_t> room(wrapit::converted_limit(n));
        std::size_t made = wrapit::convert_text(c, bytes(text) + at, n, room.data(), last);
        out.append(room.begin(), room.begin() + static_cast<long>(made));
        at += n;
        if (last) return out;
    }
}

// A two-byte character of lead whose entry in the target's map is (with
// in_set) or is not the set's; empty when lead has none such.
std::string two_byte(const wrapit::Conversion& c, std::uint8_t lead, bool in_set, std::size_t skip = 0) {
    for (unsigned cont = 0x80; cont < 0xC0; ++cont) {
        if ((c.to_byte[(lead & 0x1Fu) << 6 | (cont & 0x3Fu)] != 0) == in_set && skip-- == 0) {
            return std::string{static_cast<char>(lead), static_cast<char>(cont)};
        }
    }
    return std::string();
}

// A lead byte other than the two taken 16 bytes a step that has a character
// in the set, or 0.
std::uint8_t other_lead(const wrapit::Conversion& c) {
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
        if (lead != c.vector_leads[0] && lead != c.vector_leads[1] && !two_byte(c, static_cast<std::uint8_t>(lead), true).empty()) {
            return static_cast<std::uint8_t>(lead);
        }
    }
    return 0;
}

// Texts of the set's own two-byte letters (most of the leads the conversion
// takes a vector at a time) with blanks, and one fault at a place that
// moves through five steps of 16 bytes: a letter of those leads that the
// set lacks (an empty entry of the step's table), a letter of another
// lead, in the set or not, and bytes that are no UTF-8 or a character cut
// at the end.
std::vector<std::string> letter_texts(const wrapit::Conversion& c) {
    std::vector<std::string> letters;
    for (std::uint8_t lead : c.vector_leads) {
        for (std::size_t k = 0; k < 6; ++k) letters.push_back(two_byte(c, lead, true, k * 5));
    }
    letters.push_back(" ");
    letters.push_back(", 12");
    std::vector<std::string> faults = {"", "\x80", "\xC0\xAF", "\xC1\xBF", "\xE2\x82\xAC", "\xE2\x82", "\xFF",
                                       "\xF0\x9F\x98\x80", "A\xD0", "\xC3", "\xBF\xBF"};
    faults.push_back(std::string(1, static_cast<char>(c.vector_leads[0])) + "A");
    faults.push_back(two_byte(c, c.vector_leads[0], false));
    faults.push_back(two_byte(c, c.vector_leads[1], false));
    if (other_lead(c) != 0) faults.push_back(two_byte(c, other_lead(c), true));
    faults.push_back(std::string(1, static_cast<char>(c.vector_leads[1])));  // cut at the end
    std::vector<std::string> out;
    std::uint32_t seed = 866;
    for (const std::string& fault : faults) {
        for (std::size_t at = 0; at < 80; ++at) {
            std::string t;
            while (t.size() < at) {
                seed = seed * 1103515245u + 12345u;
                t += letters[(seed >> 16) % letters.size()];
            }
            t.resize(at);  // may cut a letter: a lead alone, or a continuation
            t += fault;
            std::string whole = t;
            while (t.size() < 200) {
                seed = seed * 1103515245u + 12345u;
                t += letters[(seed >> 16) % letters.size()];
            }
            out.push_back(t);
            out.push_back(whole);  // the fault at the very end
        }
    }
    return out;
}

TEST(TextPaths, TwoByteStepsAsThePlainRule) {
    for (const char* set : {"CP866", "CP437", "LATIN-1", "CP1251", "CP850", "LATIN-2", "KOI8-R", "ISO-8859-7", "ASCII"}) {
        const wrapit::CharMap* to = wrapit::find_charmap(set);
        ASSERT_NE(to, nullptr) << set;
        wrapit::Conversion made;
        ASSERT_TRUE(wrapit::conversion_init(&made, nullptr, to));
        // 16 bytes a step, and 32 where the processor can.
        for (bool wide : {false, made.wide_steps}) {
            for (const std::string& text : letter_texts(made)) {
                for (std::size_t piece : PIECES) {
                    SCOPED_TRACE(testing::Message() << set << ", piece " << piece << ", wide " << wide);
                    wrapit::Conversion c;
                    ASSERT_TRUE(wrapit::conversion_init(&c, nullptr, to));
                    c.wide_steps = wide;
                    std::string out = in_pieces(&c, text, piece);
                    std::uint64_t missing = 0;
                    ASSERT_EQ(out, wrapit_test::reference_to_set(text, *to, &missing)) << testing::PrintToString(text);
                    EXPECT_EQ(c.not_in_target, missing);
                    EXPECT_EQ(c.invalid_utf8, !wrapit_test::reference_is_utf8(text));
                }
            }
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
                std::string out = in_pieces(&c, text, piece);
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
