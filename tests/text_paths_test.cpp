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
#include "text/charmap.h"

namespace {

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The character at s[i] by the plain rule of UTF-8: its length, or 0 where
// the bytes there begin no character (a stray continuation, C0, C1, F5 and
// up, an overlong form, a surrogate, past U+10FFFF, or cut by the end).
std::size_t plain_character(const std::string& s, std::size_t i, std::uint32_t* point) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t size = c < 0x80 ? 1 : c >= 0xC0 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF8 ? 4 : 0;
    if (size == 0 || i + size > s.size()) return 0;
    std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    std::uint32_t v = size == 1 ? c : c & (0x7Fu >> size);
    for (std::size_t k = 1; k < size; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return 0;
        v = v << 6 | (n & 0x3Fu);
    }
    if (v < least[size] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *point = v;
    return size;
}

bool plain_is_utf8(const std::string& s) {
    std::uint32_t point = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t size = plain_character(s, i, &point);
        if (size == 0) return false;
        i += size;
    }
    return true;
}

// UTF-8 into a single-byte set: each character its byte of the set (the
// first, where two stand for it), '?' where the set has none, counted in
// *missing; a byte that begins no character goes as it is.
std::string plain_to_set(const std::string& s, const wrapit::CharMap& to, std::uint64_t* missing) {
    std::string out;
    std::uint32_t point = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t size = plain_character(s, i, &point);
        if (size == 0) {
            out += s[i++];
            continue;
        }
        i += size;
        char byte = point < 0x80 ? static_cast<char>(point) : '?';
        for (int b = 0; b < 0x80 && point >= 0x80; ++b) {
            if (to.high[b] == point) {
                byte = static_cast<char>(0x80 + b);
                break;
            }
        }
        if (byte == '?' && point != '?') ++*missing;
        out += byte;
    }
    return out;
}

// Tabs to blanks up to the next stop, one byte at a time.
std::string plain_tabs(const std::string& s, unsigned size, bool characters) {
    std::string out;
    unsigned column = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            unsigned blanks = size - column % size;
            out.append(blanks, ' ');
            column += blanks;
            continue;
        }
        out += ch;
        if (c == '\r' || c == '\n') column = 0;
        else if (c >= 0x20 && c != 0x8D && !(characters && (c & 0xC0) == 0x80)) ++column;
    }
    return out;
}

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
            ASSERT_EQ(valid, plain_is_utf8(text)) << testing::PrintToString(text);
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
                ASSERT_EQ(out, plain_to_set(text, *to, &missing)) << testing::PrintToString(text);
                EXPECT_EQ(c.not_in_target, missing);
                EXPECT_EQ(c.invalid_utf8, !plain_is_utf8(text));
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
                    ASSERT_EQ(out, plain_tabs(text, size, characters)) << testing::PrintToString(text);
                }
            }
        }
    }
}

}  // namespace
