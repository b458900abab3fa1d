// wrapit: MIT License, see LICENSE.
// The line reader over small fixture files, block boundaries included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"
#include "platform/platform.h"
#include "tests/temp_dir.h"

namespace {

using wrapit::RDR_EOF;
using wrapit::TextReader;

struct Line {
    int result;       // what read_line gave
    std::string text; // the line's bytes up to the count
    bool eof;         // RDR_EOF after the call
    bool operator==(const Line& o) const { return result == o.result && text == o.text && eof == o.eof; }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{" << l.result << ", " << l.text.size() << " bytes, eof=" << l.eof << "}";
}

// Reads the whole file with max characters a line, up to and including the
// call that sets RDR_EOF, plus one call after it.
std::vector<Line> read_all(const std::string& content, std::uint16_t max = wrapit::LINE_LIMIT) {
    wrapit_test::TempDir dir;
    std::string path = dir.path() + "/f.txt";
    wrapit_test::write_file(path, content);
    TextReader r;
    wrapit::reader_init(&r);
    EXPECT_EQ(wrapit::reader_open(&r, path.c_str()), 0);
    std::vector<Line> lines;
    std::vector<char> buf(max + 1u, 'Z');
    bool after_eof = false;
    for (int guard = 0; guard < 10000; ++guard) {
        int n = wrapit::read_line(&r, buf.data(), max);
        EXPECT_EQ(buf[n < 0 ? 0 : static_cast<std::size_t>(n)], '\0');
        lines.push_back({n, std::string(buf.data(), n < 0 ? 0 : static_cast<std::size_t>(n)),
                         (r.flags & RDR_EOF) != 0});
        if (after_eof || n < 0) break;
        after_eof = (r.flags & RDR_EOF) != 0;
    }
    wrapit::reader_close(&r);
    EXPECT_EQ(r.handle, -1);
    return lines;
}

TEST(ReadLine, EdgeCases) {
    const std::string l400(400, 'x');
    const std::string l383(383, 'y');
    struct Row {
        const char* name;
        std::string content;
        std::vector<Line> lines;
    } rows[] = {
        {"empty file", "", {{0, "", true}, {0, "", true}}},
        {"no line end at the end", "AKA 1:2/3", {{9, "AKA 1:2/3", true}, {0, "", true}}},
        {"leading CR LF", "\r\nA\r\n", {{0, "", false}, {1, "A", false}, {0, "", true}, {0, "", true}}},
        {"every kind of line end once", "a\r\nb\nc\rd\r\n\r\ne",
         {{1, "a", false}, {1, "b", false}, {1, "c", false}, {1, "d", false}, {1, "e", true},
          {0, "", true}}},
        {"400 characters", l400 + "\r\nnext\r\n",
         {{383, l400.substr(0, 383), false}, {17, l400.substr(383), false}, {4, "next", false},
          {0, "", true}, {0, "", true}}},
        {"exactly 383 characters", l383 + "\r\nnext",
         {{383, l383, false}, {0, "", false}, {4, "next", true}, {0, "", true}}},
        {"final 0x1A", "A\r\n\x1A", {{1, "A", false}, {1, "\x1A", true}, {0, "", true}}},
        {"zero byte inside a line", std::string("ab\0cd\r\n", 7),
         {{5, std::string("ab\0cd", 5), false}, {0, "", true}, {0, "", true}}},
        {"0x80 to 0xFF are content", "\x82\xE9\xFF\n", {{3, "\x82\xE9\xFF", false}, {0, "", true}, {0, "", true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_all(row.content), row.lines);
    }
}

// A run of line ends that a 256-byte block boundary splits gives an empty
// line: the run is not followed across a refill.
TEST(ReadLine, RunOfLineEndsSplitByABlock) {
    std::string first(254, 'a');
    std::string content = first + "\r\n" + "\r\nB\r\n";  // bytes 254, 255 | 256, 257
    std::vector<Line> expected = {{254, first, false}, {0, "", false}, {1, "B", false},
                                  {0, "", true}, {0, "", true}};
    EXPECT_EQ(read_all(content), expected);
    // The same run two places earlier lies inside one block: no empty line.
    std::string shifted = std::string(252, 'a') + "\r\n\r\nB\r\n";
    std::vector<Line> joined = {{252, std::string(252, 'a'), false}, {1, "B", false},
                                {0, "", true}, {0, "", true}};
    EXPECT_EQ(read_all(shifted), joined);
}

TEST(ReadLine, LongLineAcrossBlocksInPieces) {
    std::string text(700, 'q');
    std::vector<Line> expected = {{300, text.substr(0, 300), false}, {300, text.substr(300, 300), false},
                                  {100, text.substr(600), true}, {0, "", true}};
    EXPECT_EQ(read_all(text, 300), expected);
}

TEST(ReadLine, MaxZeroTouchesNothing) {
    std::vector<Line> lines = read_all("abc", 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], (Line{0, "", false}));
}

TEST(Reader, OpenFailureLeavesTheCode) {
    TextReader r;
    wrapit::reader_init(&r);
    EXPECT_EQ(wrapit::reader_open(&r, "/nonexistent-dir/x.cfg"), -1);
    EXPECT_EQ(r.error, 3);
    EXPECT_EQ(r.handle, -1);
    wrapit::reader_release(&r);
    EXPECT_EQ(r.buffer, nullptr);
}

// A close that fails says so, and the reader holds no file after it either
// way; a reader handed over keeps its file open for the new owner.
TEST(Reader, CloseAndDetach) {
    wrapit_test::TempDir dir;
    std::string path = dir.path() + "/f";
    wrapit_test::write_file(path, "x\n");
    TextReader r;
    wrapit::reader_init(&r);
    ASSERT_EQ(wrapit::reader_open(&r, path.c_str()), 0);
    ASSERT_EQ(wrapit::file_close(r.handle), 0);  // closed behind its back
    EXPECT_EQ(wrapit::reader_close(&r), -1);
    EXPECT_EQ(r.error, 6);  // "Invalid file handle"
    EXPECT_EQ(r.handle, -1);
    EXPECT_EQ(r.buffer, nullptr);

    wrapit::reader_init(&r);
    ASSERT_EQ(wrapit::reader_open(&r, path.c_str()), 0);
    int handle = wrapit::reader_detach(&r);
    EXPECT_EQ(r.handle, -1);
    char c = 0;
    EXPECT_EQ(wrapit::file_read(handle, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(wrapit::file_close(handle), 0);
}

// A prefix is passed over only at the very start, and only whole.
TEST(Reader, SkipPrefix) {
    const std::uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
    struct Row {
        std::string bytes;
        std::string first_line;
    } rows[] = {
        {"\xEF\xBB\xBF" "AKA 1:2/3\n", "AKA 1:2/3"},
        {"AKA 1:2/3\n", "AKA 1:2/3"},
        {"\xEF\xBB" "AKA\n", "\xEF\xBB" "AKA"},  // not the whole mark
        {"\xEF\xBB", "\xEF\xBB"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first_line);
        wrapit_test::TempDir dir;
        std::string path = dir.path() + "/f";
        wrapit_test::write_file(path, row.bytes);
        TextReader r;
        wrapit::reader_init(&r);
        ASSERT_EQ(wrapit::reader_open(&r, path.c_str()), 0);
        ASSERT_EQ(wrapit::reader_skip_prefix(&r, mark, sizeof mark), 0);
        char line[wrapit::LINE_LIMIT + 1];
        EXPECT_GE(wrapit::read_line(&r, line, wrapit::LINE_LIMIT), 0);
        EXPECT_EQ(std::string(line), row.first_line);
        wrapit::reader_close(&r);
    }
}

// A directory does not open, as on DOS.
TEST(Reader, OpenFailureOnADirectory) {
    wrapit_test::TempDir dir;
    TextReader r;
    wrapit::reader_init(&r);
    EXPECT_EQ(wrapit::reader_open(&r, dir.path().c_str()), -1);
    EXPECT_EQ(r.error, 5);
    EXPECT_EQ(r.handle, -1);
    wrapit::reader_release(&r);
}

#if defined(__linux__)
// A file that opens but cannot be read: memory at address 0.
TEST(Reader, ReadFailure) {
    TextReader r;
    wrapit::reader_init(&r);
    ASSERT_EQ(wrapit::reader_open(&r, "/proc/self/mem"), 0);
    char line[wrapit::LINE_LIMIT + 1];
    EXPECT_EQ(wrapit::read_line(&r, line, wrapit::LINE_LIMIT), -1);
    EXPECT_NE(r.error, 0);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(r.filled, 0);
    wrapit::reader_close(&r);
}
#endif

}  // namespace
