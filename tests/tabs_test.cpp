// wrapit: MIT License, see LICENSE.
// Tabs kept as columns: a table of lines, counted in bytes and in UTF-8
// characters, and the text a packet then carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body/tabs.h"

namespace {

TEST(ExpandTabs, Table) {
    struct Row {
        const char* name;
        std::string in;
        unsigned size;
        bool characters;
        bool keep_soft_cr;
        std::string out;
    } rows[] = {
        {"to the next stop", "a\tb", 8, false, false, "a       b"},
        {"a tab at a stop", "abcd\te", 4, false, false, "abcd    e"},
        {"at the line's start", "\tx", 4, false, false, "    x"},
        {"columns of a report", "Host\tUsed\tFree", 8, false, false, "Host    Used    Free"},
        {"two tabs", "a\t\tb", 4, false, false, "a       b"},
        {"every column a stop", "a\tb", 1, false, false, "a b"},
        {"CR LF starts a line", "ab\r\n\tx", 4, false, false, "ab\r\n    x"},
        {"LF alone starts a line", "abc\n\tx", 4, false, false, "abc\n    x"},
        {"a control byte takes no column", "a\x01\tb", 4, false, false, "a\x01   b"},
        {"UTF-8 counted in characters", "\xC3\xA4\tb", 4, true, false, "\xC3\xA4   b"},
        {"UTF-8 counted in bytes", "\xC3\xA4\tb", 4, false, false, "\xC3\xA4  b"},
        {"a three-byte character", "\xE2\x82\xAC" "1\tb", 4, true, false, "\xE2\x82\xAC" "1  b"},
        {"a dropped soft CR", "a\x8D\tb", 4, false, false, "a\x8D   b"},
        {"a kept soft CR", "a\x8D\tb", 4, false, true, "a\x8D  b"},
        {"no tab", "plain text\r\n", 8, false, false, "plain text\r\n"},
        // Past 16 bytes of a line, where whole runs are counted at once.
        {"a soft CR far into a line", std::string(20, 'x') + "\x8D\tb", 4, false, false,
         std::string(20, 'x') + "\x8D    b"},
        {"a kept soft CR far into a line", std::string(20, 'x') + "\x8D\tb", 4, false, true,
         std::string(20, 'x') + "\x8D   b"},
        {"characters far into a line", "ab\r\n\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\tb", 4, true, false,
         "ab\r\n\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4   b"},
        {"a line end among 16 bytes", std::string(14, 'y') + "\r\nab\tc", 8, false, false,
         std::string(14, 'y') + "\r\nab      c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit::TabExpander tabs;
        tabs.size = row.size;
        tabs.count_characters = row.characters;
        tabs.keep_soft_cr = row.keep_soft_cr;
        std::vector<std::uint8_t> out(row.in.size() * wrapit::TAB_SIZE_LIMIT);
        std::size_t n = wrapit::expand_tabs(tabs, reinterpret_cast<const std::uint8_t*>(row.in.data()),
                                            row.in.size(), out.data());
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(n)), row.out);
    }
}

// The column carries over from one piece of the input to the next.
TEST(ExpandTabs, AcrossPieces) {
    wrapit::TabExpander tabs;
    tabs.size = 8;
    std::string text = "Host\tUsed\tFree\r\nsrv1\t20G\t80G\r\n";
    std::string whole;
    std::vector<std::uint8_t> out(wrapit::TAB_SIZE_LIMIT);
    for (char c : text) {
        std::uint8_t byte = static_cast<std::uint8_t>(c);
        std::size_t n = wrapit::expand_tabs(tabs, &byte, 1, out.data());
        whole.append(out.begin(), out.begin() + static_cast<long>(n));
    }
    EXPECT_EQ(whole, "Host    Used    Free\r\nsrv1    20G     80G\r\n");
}

}  // namespace
