// wrapit: MIT License, see LICENSE.
// The byte filter: the table of what stays and goes, line ends across chunk
// boundaries, and the fast path against the plain rule on random text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "packet/filter.h"
#include "tests/reference_filter.h"

namespace {

TEST(FilterText, Table) {
    struct Row {
        const char* name;
        std::string in;
        bool keep_soft_cr;
        std::string out;
    } rows[] = {
        {"CR LF becomes CR", "a\r\nb\r\n", false, "a\rb\r"},
        {"LF alone becomes CR", "a\nb\n\nc", false, "a\rb\r\rc"},
        {"CR alone stays", "a\rb\r\rc", false, "a\rb\r\rc"},
        {"CR LF CR LF is two line ends", "a\r\n\r\nb", false, "a\r\rb"},
        {"LF CR is two line ends", "a\n\rb", false, "a\r\rb"},
        {"tab, 0x1A and zero go", std::string("a\tb\x1A" "c\0d", 7), false, "abcd"},
        {"other control bytes go", "\x01\x02\x1B\x1F" "x", false, "x"},
        {"high bytes stay", "\x80\x82\xE9\xFF", false, "\x80\x82\xE9\xFF"},
        {"soft CR goes", "a\x8D" "b", false, "ab"},
        {"soft CR kept when asked", "a\x8D" "b", true, "a\x8D" "b"},
        {"empty", "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> chunk(row.in.begin(), row.in.end());
        std::size_t count = chunk.size();
        wrapit::TextFilter filter;
        filter.keep_soft_cr = row.keep_soft_cr;
        wrapit::filter_text(filter, chunk.data(), &count);
        EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + static_cast<long>(count)), row.out);
    }
}

// A CR LF split between two chunks still gives one CR.
TEST(FilterText, LineEndSplitBetweenChunks) {
    wrapit::TextFilter filter;
    std::uint8_t first[] = {'a', '\r'};
    std::uint8_t second[] = {'\n', 'b', '\n'};
    std::size_t n1 = sizeof first, n2 = sizeof second;
    wrapit::filter_text(filter, first, &n1);
    wrapit::filter_text(filter, second, &n2);
    EXPECT_EQ(std::string(first, first + n1) + std::string(second, second + n2), "a\rb\r");
}

// The filter against the plain rule, byte by byte, on random text cut into
// random chunks: the fast path for plain runs must change nothing.
TEST(FilterText, MatchesThePlainRuleOnRandomText) {
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char specials[] = {'\r', '\n', '\t', '\x1A', '\0', '\x8D', '\x01', '\x1F', '\x20', '\x80', '\xFF'};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        std::size_t length = next() % 300;
        unsigned density = 1 + next() % 40;  // one special byte in about this many
        for (std::size_t i = 0; i < length; ++i) {
            text += (next() % density == 0) ? specials[next() % sizeof specials]
                                            : static_cast<char>(0x20 + next() % 0x60);
        }
        bool keep_soft_cr = round % 2 == 1;
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        wrapit::TextFilter filter;
        filter.keep_soft_cr = keep_soft_cr;
        std::string got;
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + next() % 40);
            std::size_t count = n;
            wrapit::filter_text(filter, bytes.data() + at, &count);
            got.append(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
            at += n;
        }
        ASSERT_EQ(got, wrapit_test::reference_filter(text, keep_soft_cr)) << "round " << round;
    }
}

}  // namespace
