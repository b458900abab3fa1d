// wrapit: MIT License, see LICENSE.
// The hand-over between a large input's copy and the thread that writes
// beside it, with the write of write_hold.cpp: each write of that thread is
// held until the copy waits for it, so that a copy that fills parts still
// being written, or gives a write before the one before is done, changes
// the bytes of a write under way or loses one, every time; and a write
// that fails at a chosen block must end the copy with its report, nothing
// given after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "body/copy.h"
#include "packet/writer.h"
#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/reference_filter.h"
#include "tests/temp_dir.h"
#include "tests/write_hold.h"

namespace {

using wrapit_test::write_hold;

// Lines of words and tabs, CR LF and LF, with control bytes the filter
// drops: of size bytes, so that the text the copy writes differs from
// what it reads, and blocks end anywhere in a line.
std::string text_of(std::size_t size) {
    static const char* const pieces[] = {"mail ", "tossed\t", "node ", "\x1b[1m", "area ", "\r\n", "\n", "\x07", "net "};
    std::mt19937 random(1991);
    std::string text;
    while (text.size() < size) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    text.resize(size);
    return text;
}

struct Copied {
    int status = 0;        // the last copy_block
    std::string packet;    // the file's bytes
    std::string printed;   // the reports
};

// Copies the file at input into a fresh packet file, beside the copy (a
// large input), under rules; the copying thread is this one.
Copied copy_beside(const wrapit_test::TempDir& tmp, const std::string& input, wrapit::CopyRules& rules) {
    std::string path = tmp.path() + "/packet";
    Copied result;
    result.printed = wrapit_test::capture_stdout([&] {
        wrapit::PacketWriter writer;
        writer.handle = wrapit::file_create(path.c_str());
        writer.name = &path;
        wrapit::FileIdentity identity{};
        int in = wrapit::file_open_read(input.c_str(), &identity);
        wrapit::CopyBuffer buffer = wrapit::make_copy_buffer();
        wrapit::fit_copy_buffer(buffer, true, identity.size, rules.tabs != nullptr);
        wrapit::InputCopy copy;
        wrapit::start_copy(&copy, writer, in, "input", rules, buffer);
        write_hold.copier = wrapit_test::this_thread_id();
        do {
            result.status = wrapit::copy_block(&writer, &copy);
        } while (result.status == 1);
        write_hold.copy_over = true;
        if (result.status == 0) wrapit::flush_packet(&writer);
        wrapit::file_close(writer.handle);
    });
    result.packet = wrapit_test::read_file(path);
    return result;
}

struct Row {
    const char* name;
    unsigned tab_size;  // 0: tabs dropped; else the text grows on its way
};

const Row ROWS[] = {
    {"plain", 0},
    {"TABSIZE 8", 8},
};

std::string expected(const std::string& text, unsigned tab_size) {
    std::string tabs = tab_size == 0 ? text : wrapit_test::reference_tabs(text, tab_size, false);
    return wrapit_test::reference_filter(tabs, false);
}

// 3 MiB: several calls of copy_block, each of many blocks.
constexpr std::size_t TEXT_SIZE = 3u << 20;

// Copies a text of TEXT_SIZE bytes as row's rules do, with the write double
// set to fail its write fail_at (-1: none) and its counts back at 0; the
// text copied is left in *text.
Copied copy_text_of_row(const Row& row, int fail_at, std::string* text) {
    write_hold.copier = 0;
    write_hold.copy_over = false;
    write_hold.fail_at = fail_at;
    write_hold.given = write_hold.held = write_hold.changed = write_hold.failed = 0;
    wrapit_test::TempDir tmp;
    *text = text_of(TEXT_SIZE);
    wrapit_test::write_file(tmp.path() + "/input", *text);
    wrapit::TabExpander tabs;
    tabs.size = row.tab_size;
    wrapit::CopyRules rules;
    rules.tabs = row.tab_size > 0 ? &tabs : nullptr;
    Copied c = copy_beside(tmp, tmp.path() + "/input", rules);
    // The folder goes with this call: reports name it <tmp>.
    if (c.printed.compare(0, tmp.path().size(), tmp.path()) == 0) c.printed.replace(0, tmp.path().size(), "<tmp>");
    return c;
}

TEST(WriteBeside, WritesHeldUntilTheCopyWaitsKeepTheirBytes) {
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.name);
        std::string text;
        Copied c = copy_text_of_row(row, -1, &text);
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(c.printed, "");
        // Every block went through the thread beside, each write held.
        EXPECT_GE(write_hold.given.load(), static_cast<int>(TEXT_SIZE / wrapit::COPY_BLOCK));
        EXPECT_EQ(write_hold.held.load(), write_hold.given.load());
        EXPECT_EQ(write_hold.changed.load(), 0);
        EXPECT_TRUE(c.packet == expected(text, row.tab_size))
            << c.packet.size() << " bytes written, " << expected(text, row.tab_size).size() << " due";
    }
}

TEST(WriteBeside, FailedWriteEndsTheCopyWithItsReport) {
    const int failing[] = {0, 1, 2, 17, 30};
    for (const Row& row : ROWS) {
        for (int at : failing) {
            SCOPED_TRACE(std::string(row.name) + ", write " + std::to_string(at) + " fails");
            std::string text;
            Copied c = copy_text_of_row(row, at, &text);
            EXPECT_EQ(c.status, -1);
            EXPECT_EQ(c.printed, "<tmp>/packet: Write error\n");
            EXPECT_EQ(write_hold.failed.load(), 1);
            // Nothing given after the write that failed.
            EXPECT_EQ(write_hold.given.load(), at + 1);
            EXPECT_EQ(write_hold.changed.load(), 0);
            // What was written before it is the text's beginning.
            std::string due = expected(text, row.tab_size);
            EXPECT_LT(c.packet.size(), due.size());
            EXPECT_TRUE(due.compare(0, c.packet.size(), c.packet) == 0);
        }
    }
}

}  // namespace
