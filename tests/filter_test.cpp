// wrapit: MIT License, see LICENSE.
// The byte filter, every way it runs on this machine (portable, SSSE3, AVX2):
// the table of what stays and goes, line ends across chunk boundaries, every
// byte value at every place of a vector step, and the plain rule on random
// text in random chunks, filtered in place and into a place before the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "body/filter.h"
#include "tests/reference_filter.h"

namespace {

using wrapit::FilterKind;

struct Kind {
    FilterKind kind;
    const char* name;
};

// The ways this build and processor can run; the others are named in the
// output, so that a run that skipped them says so.
std::vector<Kind> kinds() {
    const Kind all[] = {{wrapit::FILTER_PORTABLE, "portable"},
                        {wrapit::FILTER_SSSE3, "SSSE3"},
                        {wrapit::FILTER_AVX2, "AVX2"}};
    std::vector<Kind> out;
    for (const Kind& k : all) {
        if (wrapit::filter_kind_available(k.kind)) {
            out.push_back(k);
        } else {
            std::printf("the %s filter does not run here: not tested\n", k.name);
        }
    }
    return out;
}

// Filters text in chunks of the given sizes (the last one repeated), in
// place, the way given.
std::string filter_chunks(FilterKind kind, const std::string& text, bool keep_soft_cr,
                          const std::vector<std::size_t>& sizes) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    wrapit::TextFilter filter;
    filter.keep_soft_cr = keep_soft_cr;
    std::string got;
    std::size_t next = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t n = std::min(bytes.size() - at, sizes[std::min(next++, sizes.size() - 1)]);
        std::size_t count = wrapit::filter_text_as(kind, filter, bytes.data() + at, n, bytes.data() + at);
        got.append(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
        at += n;
    }
    return got;
}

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
        {"a long line of plain text", std::string(100, 'x') + "\r\n", false, std::string(100, 'x') + "\r"},
        {"a long run of bytes that go", std::string(100, '\t') + "x", false, "x"},
    };
    for (const Kind& k : kinds()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(k.name) + ": " + row.name);
            std::vector<std::uint8_t> chunk(row.in.begin(), row.in.end());
            std::size_t count = chunk.size();
            wrapit::TextFilter filter;
            filter.keep_soft_cr = row.keep_soft_cr;
            if (k.kind == wrapit::filter_kind_in_use()) {
                count = wrapit::filter_text_to(filter, chunk.data(), count, chunk.data());  // in place
            } else {
                count = wrapit::filter_text_as(k.kind, filter, chunk.data(), count, chunk.data());
            }
            EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + static_cast<long>(count)), row.out);
        }
    }
}

// A line end split between two chunks, with the CR as the last byte of a
// chunk that ends within a vector step, at the end of a step of 16 and of 32
// bytes, and one step later; and an LF alone that opens a chunk.
TEST(FilterText, LineEndsSplitBetweenChunks) {
    struct Row {
        std::size_t first;  // bytes in the first chunk, its last one the CR or the x
        const char* line_end;
    } rows[] = {{2, "\r\n"}, {16, "\r\n"}, {32, "\r\n"}, {33, "\r\n"}, {48, "\r\n"}, {64, "\r\n"},
                {16, "x\n"}, {32, "x\n"}, {64, "x\n"}};
    for (const Kind& k : kinds()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(k.name) + ": first chunk of " + std::to_string(row.first) + " bytes, " +
                         (row.line_end[0] == '\r' ? "CR LF" : "lone LF"));
            std::string text = std::string(row.first - 1, 'a') + row.line_end + std::string(40, 'b') + "\n";
            EXPECT_EQ(filter_chunks(k.kind, text, false, {row.first, text.size()}),
                      wrapit_test::reference_filter(text, false));
        }
    }
}

// Each byte value at each place of two vector steps, after plain text, after
// a CR and before an LF, with and without keeping 0x8D.
TEST(FilterText, EveryByteValueAtEveryPlace) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        for (bool keep_soft_cr : {false, true}) {
            for (int value = 0; value < 256; ++value) {
                for (std::size_t at = 0; at < 64; ++at) {
                    for (const char* around : {"xx", "\rx", "x\n"}) {
                        std::string text(80, 'y');
                        text[at] = around[0];
                        text[at + 1] = static_cast<char>(value);
                        text[at + 2] = around[1];
                        std::string got = filter_chunks(k.kind, text, keep_soft_cr, {text.size()});
                        if (got != wrapit_test::reference_filter(text, keep_soft_cr)) {
                            ADD_FAILURE() << "byte 0x" << std::hex << value << std::dec << " at " << at + 1
                                          << " after 0x" << std::hex << int(around[0])
                                          << (keep_soft_cr ? ", soft CR kept" : "");
                            return;
                        }
                    }
                }
            }
        }
    }
}

// The filter against the plain rule, byte by byte, on random text cut into
// random chunks, each filtered into a place up to 100 bytes before it in the
// same buffer, as packet assembly lays it out (the distance 0 is in place).
// Nothing outside the chunk's input and its output may change.
TEST(FilterText, MatchesThePlainRuleOnRandomText) {
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char specials[] = {'\r', '\n', '\t', '\x1A', '\0', '\x8D', '\x01', '\x1F', '\x20', '\x80', '\xFF'};
    for (const Kind& k : kinds()) {
        for (int round = 0; round < 400; ++round) {
            std::string text;
            std::size_t length = next() % 3000;
            unsigned density = 1 + next() % 40;  // one special byte in about this many
            for (std::size_t i = 0; i < length; ++i) {
                text += (next() % density == 0) ? specials[next() % sizeof specials]
                                                : static_cast<char>(0x20 + next() % 0x60);
            }
            bool keep_soft_cr = round % 2 == 1;
            wrapit::TextFilter filter;
            filter.keep_soft_cr = keep_soft_cr;
            std::string got;
            for (std::size_t at = 0; at < text.size();) {
                std::size_t n = std::min<std::size_t>(text.size() - at, 1 + next() % (round % 3 == 0 ? 40 : 700));
                std::size_t before = next() % 101;
                const std::uint8_t guard = 0xA5;
                std::vector<std::uint8_t> buffer(before + n + 16, guard);
                std::copy(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + n),
                          buffer.begin() + static_cast<long>(before));
                std::size_t count = wrapit::filter_text_as(k.kind, filter, buffer.data() + before, n, buffer.data());
                ASSERT_LE(count, n);
                got.append(buffer.begin(), buffer.begin() + static_cast<long>(count));
                ASSERT_TRUE(std::all_of(buffer.end() - 16, buffer.end(), [&](std::uint8_t b) { return b == guard; }))
                    << k.name << ", round " << round << ": a store beyond the chunk";
                at += n;
            }
            ASSERT_EQ(got, wrapit_test::reference_filter(text, keep_soft_cr)) << k.name << ", round " << round;
        }
    }
}

// Into a separate area the filter stores nothing beyond the input's length.
TEST(FilterText, IntoAnotherBufferStaysWithinTheCount) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += static_cast<char>(i % 7 == 0 ? '\n' : 'a' + i % 26);
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        std::vector<std::uint8_t> in(text.begin(), text.end());
        std::vector<std::uint8_t> out(in.size() + 64, 0xA5);
        wrapit::TextFilter filter;
        std::size_t count = wrapit::filter_text_as(k.kind, filter, in.data(), in.size(), out.data());
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(count)),
                  wrapit_test::reference_filter(text, false));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(in.size()), out.end(),
                                [](std::uint8_t b) { return b == 0xA5; }));
        EXPECT_EQ(std::string(in.begin(), in.end()), text);  // the input is left as it was
    }
}

// A posting's look-alike lines: a text line that opens like a tearline
// ("---" alone or before a blank), an origin line or SEEN-BY gets a '+' in
// its opening; lines that only look close stay. Each text is given whole,
// and cut at every place into two chunks and into chunks of one byte, the
// line's start carried across them as the copy does (the bytes still
// waiting lie just before the next chunk).
TEST(GuardLines, LookAlikesChangedWhereverTheChunksEnd) {
    struct Row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"---", "-+-"},
        {"---\r", "-+-\r"},
        {"--- Wrapit 0.12\r", "-+- Wrapit 0.12\r"},
        {"a\r---\rb", "a\r-+-\rb"},
        {"---x\r----\r--\r-\r", "---x\r----\r--\r-\r"},
        {" * Origin: fake (1:1/1)\r", " + Origin: fake (1:1/1)\r"},
        {" * Origin:", " + Origin:"},
        {" * Origin", " * Origin"},
        {"  * Origin: indented\r * Orig\r", "  * Origin: indented\r * Orig\r"},
        {"SEEN-BY: 999/999\rSEEN-BY:1/1", "SEEN+BY: 999/999\rSEEN+BY:1/1"},
        {"SEEN-BY 1/1\rSEEN-B\rseen-by: 1/1\r x SEEN-BY: 1/1\r", "SEEN-BY 1/1\rSEEN-B\rseen-by: 1/1\r x SEEN-BY: 1/1\r"},
        {"\r\r---\r\rSEEN-BY: 1\r * Origin: o\r", "\r\r-+-\r\rSEEN+BY: 1\r + Origin: o\r"},
        {"text --- SEEN-BY: * Origin:\r", "text --- SEEN-BY: * Origin:\r"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
        const std::string text = row.text;
        std::vector<std::vector<std::size_t>> cuts;
        for (std::size_t at = 0; at <= text.size(); ++at) cuts.push_back({at, text.size() - at});
        cuts.push_back(std::vector<std::size_t>(text.size(), 1));
        for (const std::vector<std::size_t>& sizes : cuts) {
            SCOPED_TRACE(testing::PrintToString(sizes));
            std::vector<std::uint8_t> bytes(text.begin(), text.end());
            wrapit::LineGuard guard;
            guard.open = true;  // the text starts a line
            std::size_t at = 0;
            for (std::size_t n : sizes) {
                wrapit::guard_lines(guard, bytes.data() + at, n);
                at += n;
                ASSERT_LT(guard.pending, wrapit::GUARD_PENDING_LIMIT);
                ASSERT_LE(guard.pending, at);
            }
            wrapit::end_guard(guard, bytes.data() + at);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.expected);
            EXPECT_FALSE(guard.open);
        }
    }
}

// A text that does not start a line (it goes on with one) has no look-alike
// before its first line end.
TEST(GuardLines, InsideALineUntilItsEnd) {
    std::string text = "---\rSEEN-BY: 1\r";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    wrapit::LineGuard guard;
    wrapit::guard_lines(guard, bytes.data(), bytes.size());
    wrapit::end_guard(guard, bytes.data() + bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "---\rSEEN+BY: 1\r");
}

}  // namespace
