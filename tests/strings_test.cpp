// wrapit: MIT License, see LICENSE.
// Word splitting, trimming, copies and the case-blind comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/text.h"

namespace {

struct Word {
    std::string word;  // empty: no word
    unsigned position;
    bool operator==(const Word& o) const { return word == o.word && position == o.position; }
};

std::ostream& operator<<(std::ostream& os, const Word& w) {
    return os << "{'" << w.word << "', " << w.position << "}";
}

std::vector<Word> tokens(const std::string& text, int calls) {
    std::vector<Word> out;
    std::uint16_t position = 0;
    std::vector<char> word(text.size() + 1, 'Z');
    for (int i = 0; i < calls; ++i) {
        char* w = wrapit::next_token(&position, text.c_str(), word.data());
        if (w != nullptr) {
            EXPECT_EQ(w, word.data());
        }
        out.push_back({w != nullptr ? std::string(w) : std::string(), position});
    }
    return out;
}

TEST(NextToken, Table) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<Word> words;
    } rows[] = {
        {"blanks around two words", "  AKA   2:280/1  ", {{"AKA", 5}, {"2:280/1", 15}, {"", 17}, {"", 17}}},
        {"empty text", "", {{"", 0}, {"", 0}}},
        {"blanks only", " \t \x1A", {{"", 4}, {"", 4}}},
        {"tab separates", "a\tb", {{"a", 1}, {"b", 3}, {"", 3}}},
        {"0xE9 is a word byte", "caf\xE9 x", {{"caf\xE9", 4}, {"x", 6}}},
        {"control bytes are blanks", "a\x01\x1F" "b", {{"a", 1}, {"b", 4}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tokens(row.text, static_cast<int>(row.words.size())), row.words);
    }
}

TEST(NextToken, LongWordIsNeverCut) {
    std::string text = "  " + std::string(383, 'w');
    std::vector<Word> expected = {{std::string(383, 'w'), 385}, {"", 385}};
    EXPECT_EQ(tokens(text, 2), expected);
}

TEST(TrimBlanks, Table) {
    struct Row {
        std::string text;
        std::string trimmed;
    } rows[] = {
        {"\t Caf\x82\x1A", "Caf\x82"},
        {"", ""},
        {"   ", ""},
        {"\x1A", ""},
        {"a b", "a b"},
        {"  B.TXT  C.TXT  ", "B.TXT  C.TXT"},
        {"\xA0x\xA0", "\xA0x\xA0"},  // 0xA0 is no blank
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<char> buf(row.text.begin(), row.text.end());
        buf.push_back('\0');
        EXPECT_EQ(wrapit::trim_blanks(buf.data()), row.trimmed.size());
        EXPECT_EQ(std::string(buf.data()), row.trimmed);
    }
}

TEST(CompareNocase, Table) {
    struct Row {
        const char* a;
        const char* b;
        int result;
    } rows[] = {
        {"MsgBits", "MSGBITS", 0}, {"AKA", "AKAS", -1}, {"AKAS", "aka", 1},
        {"x\x82", "x\x90", -1},    {"\x90", "\x82", 1}, {"", "", 0},
        {"a", "B", -1},            {"[", "a", 1},  // '[' (0x5B) is above 'A' once folded
        {"\xE9", "\xC9", 1},       // only ASCII letters fold
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(wrapit::compare_nocase(row.a, row.b), row.result);
    }
}

TEST(Copies, Bounded) {
    char dest[12];
    std::memset(dest, 'Z', sizeof dest);
    wrapit::copy_bounded(dest, "0123456789", 8);
    EXPECT_STREQ(dest, "01234567");
    EXPECT_EQ(dest[9], 'Z');  // n + 1 bytes touched, no more
    wrapit::copy_bounded(dest, "abc", 8);
    EXPECT_STREQ(dest, "abc");
    wrapit::copy_bounded(dest, "abc", 0);
    EXPECT_STREQ(dest, "");
}

TEST(ReplaceChar, EveryOccurrence) {
    char text[] = "John_Q_Public";
    wrapit::replace_char(text, '_', ' ');
    EXPECT_STREQ(text, "John Q Public");
    char list[] = "a,b,,c";
    wrapit::replace_char(list, ',', ' ');
    EXPECT_STREQ(list, "a b  c");
}

TEST(Utf8WholeLength, LeavesOffOnlyAnIncompleteLastCharacter) {
    struct Row {
        const char* text;
        std::size_t whole;
    } rows[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xBC", 2},                // ü whole
        {"a\xC3", 1},                   // ü cut after its lead byte
        {"ab\xE2\x82\xAC", 5},          // € whole
        {"ab\xE2\x82", 2},              // € cut after two of three bytes
        {"ab\xE2", 2},                  // € cut after its lead byte
        {"\xF0\x9F\x98\x80", 4},        // a four-byte character whole
        {"x\xF0\x9F\x98", 1},           // cut after three of four bytes
        {"x\xF0\x9F", 1},
        {"x\xF0", 1},
        {"\xC3\xBC\xC3", 2},            // a whole ü, then a cut one
        // Not cut characters, no UTF-8 at all: kept as they are.
        {"a\x80", 2},                   // a stray continuation byte
        {"a\x80\x80\x80\x80", 5},       // more continuation bytes than any character has
        {"\xC3\xBC\xBC", 3},            // one continuation byte too many
        {"a\xF8\x80", 3},               // 0xF8 leads nothing
        {"a\xFF", 2},
        {"\x8D", 1},
    };
    for (const Row& row : rows) {
        std::size_t length = std::strlen(row.text);
        SCOPED_TRACE(std::string(row.text) + " (" + std::to_string(length) + " bytes)");
        EXPECT_EQ(wrapit::utf8_whole_length(row.text, length), row.whole);
    }
    // Only the given bytes are looked at: a cut in the middle of a longer text.
    EXPECT_EQ(wrapit::utf8_whole_length("a\xC3\xBC", 2), 1u);
    EXPECT_EQ(wrapit::utf8_whole_length("a\xE2\x82\xAC", 3), 1u);
}

}  // namespace
