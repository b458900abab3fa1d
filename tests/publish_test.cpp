// wrapit: MIT License, see LICENSE.
// Publication of the packet file: invisible under a ".PKT" name until it is
// complete and flushed, never replacing anything, nothing left when it is
// discarded, and only abandoned temporary files swept away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "delivery/publish.h"
#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::TempDir;

constexpr std::uint32_t SERIAL = 0x1F801235;
const std::string NAME = "1F801235.PKT";
const std::string TEMP = std::string("1F801235") + wrapit::TEMP_SUFFIX;

struct Dir {
    TempDir tmp;
    std::string out = tmp.path() + "/out/";
    Dir() { fs::create_directory(out); }
    std::vector<std::string> files() const { return wrapit_test::list_dir(out); }
};

// What a file being written may show: nothing (an unnamed file) or its
// temporary name, never a packet name.
void expect_not_visible(const Dir& d) {
    std::vector<std::string> files = d.files();
    EXPECT_TRUE(files.empty() || files == std::vector<std::string>{TEMP});
}

TEST(Publish, WrittenUnseenThenNamed) {
    Dir d;
    wrapit::PacketOutput out;
    ASSERT_EQ(wrapit::open_packet(d.out, SERIAL, &out), 1);
    EXPECT_EQ(out.final_path, d.out + NAME);
    ASSERT_EQ(wrapit::file_write(out.handle, "packet", 6), 6);
    expect_not_visible(d);
#if defined(__linux__)
    EXPECT_TRUE(out.temp_path.empty());  // an unnamed file, where the file system has them
    EXPECT_EQ(d.files(), std::vector<std::string>{});
#endif
    ASSERT_EQ(wrapit::publish_packet(d.out, &out), 0);
    EXPECT_TRUE(out.published);
    EXPECT_EQ(out.handle, -1);
    EXPECT_EQ(d.files(), std::vector<std::string>{NAME});
    EXPECT_EQ(wrapit_test::read_file(d.out + NAME), "packet");
}

TEST(Publish, NamesInUseAreTaken) {
    struct Row {
        const char* name;
        void (*make)(const std::string& path);
    } rows[] = {
        {"a file", [](const std::string& p) { wrapit_test::write_file(p, "older"); }},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }},
#if !defined(_WIN32)
        {"a dangling link", [](const std::string& p) { fs::create_symlink(p + ".nowhere", p); }},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dir d;
        row.make(d.out + NAME);
        wrapit::PacketOutput out;
        EXPECT_EQ(wrapit::open_packet(d.out, SERIAL, &out), 0);
        EXPECT_EQ(out.handle, -1);
        EXPECT_EQ(d.files(), std::vector<std::string>{NAME});
    }
}

// A name that another program takes while the packet is written: the
// publication fails with "File exists", and what is there stays.
TEST(Publish, NeverReplaces) {
    Dir d;
    wrapit::PacketOutput out;
    ASSERT_EQ(wrapit::open_packet(d.out, SERIAL, &out), 1);
    ASSERT_EQ(wrapit::file_write(out.handle, "packet", 6), 6);
    wrapit_test::write_file(d.out + NAME, "theirs");
    wrapit::last_error = 0;
    EXPECT_EQ(wrapit::publish_packet(d.out, &out), -1);
    EXPECT_EQ(wrapit::last_error, 80);
    EXPECT_FALSE(out.published);
    wrapit::discard_packet(&out);
    EXPECT_EQ(d.files(), std::vector<std::string>{NAME});
    EXPECT_EQ(wrapit_test::read_file(d.out + NAME), "theirs");
}

TEST(Publish, DiscardLeavesNothing) {
    Dir d;
    wrapit::PacketOutput out;
    ASSERT_EQ(wrapit::open_packet(d.out, SERIAL, &out), 1);
    ASSERT_EQ(wrapit::file_write(out.handle, "half", 4), 4);
    wrapit::discard_packet(&out);
    EXPECT_EQ(out.handle, -1);
    EXPECT_EQ(d.files(), std::vector<std::string>{});
}

// Sets the file's modification time seconds from now (negative: ago). A
// file held open on Windows lets nobody else change its times: there they
// are set through the holding handle (below 0: none).
void set_changed(const std::string& path, int handle, int seconds) {
#if defined(_WIN32)
    if (handle >= 0) {
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t;
        t.LowPart = now.dwLowDateTime;
        t.HighPart = now.dwHighDateTime;
        t.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(seconds) * 10000000);
        FILETIME changed{t.LowPart, t.HighPart};
        ASSERT_TRUE(::SetFileTime(reinterpret_cast<HANDLE>(::_get_osfhandle(handle)), nullptr, nullptr, &changed));
        return;
    }
#else
    (void)handle;
#endif
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// The temporary-name way, as on Windows and on file systems without unnamed
// files: a file held while it is written is never swept, however old; one
// whose run is gone is, once it has not changed for the grace period (a file
// just made and not yet locked looks like one whose run is gone); nothing
// else is looked at.
TEST(Publish, SweepRemovesOnlyAbandonedTemporaryFiles) {
    Dir d;
    const int grace = wrapit::HELD_FILE_GRACE_SECONDS;
    struct Row {
        const char* name;
        bool held;
        int changed;  // seconds from now
        bool swept;
    } rows[] = {
        {"held, old", true, -60, false},
        {"gone, old", false, -60, true},
        {"gone, older than the grace by a second", false, -grace - 1, true},
        {"gone, just made", false, 0, false},
        {"gone, changed within the grace", false, -grace + 2, false},
        {"gone, an hour ahead (the clock set back since)", false, 3600, true},
    };
    std::vector<std::string> paths;
    std::vector<int> handles;
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(i + 1));
        std::string path = d.out + digits + wrapit::TEMP_SUFFIX;
        int h = wrapit::file_create_held(path.c_str());
        ASSERT_GE(h, 0);
        if (!rows[i].held) {
            wrapit::file_close(h);  // its run ended without publishing
            h = -1;
        }
        set_changed(path, h, rows[i].changed);
        paths.push_back(path);
        handles.push_back(h);
    }
    std::vector<std::string> others = {"notes" + std::string(wrapit::TEMP_SUFFIX), "0000000g" + std::string(wrapit::TEMP_SUFFIX),
                                       "00000003.PKT", "00000004.wrapit-tmp.bak"};
    for (const std::string& name : others) {
        wrapit_test::write_file(d.out + name, "");
        set_changed(d.out + name, -1, -60);
    }
    wrapit::remove_abandoned_packets(d.out);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(wrapit_test::file_exists(paths[i]), !rows[i].swept) << rows[i].name;
    }
    for (const std::string& name : others) EXPECT_TRUE(wrapit_test::file_exists(d.out + name)) << name;
    // The held one's run ends: swept by the next run.
    wrapit::file_close(handles[0]);
    wrapit::remove_abandoned_packets(d.out);
    EXPECT_FALSE(wrapit_test::file_exists(paths[0]));
}

TEST(Publish, HeldFileIsPublishedUnderItsName) {
    Dir d;
    std::string temp = d.out + TEMP;
    int h = wrapit::file_create_held(temp.c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(wrapit::file_write(h, "packet", 6), 6);
    ASSERT_EQ(wrapit::file_publish_held(h, temp.c_str(), (d.out + NAME).c_str()), 0);
    wrapit::file_close(h);
    EXPECT_EQ(d.files(), std::vector<std::string>{NAME});
    EXPECT_EQ(wrapit_test::read_file(d.out + NAME), "packet");
}

#if !defined(_WIN32)
// In a directory others may write, another user swaps the temporary file for
// one of theirs: it is never published.
TEST(Publish, SwappedTemporaryFileIsNotPublished) {
    Dir d;
    std::string temp = d.out + TEMP;
    int h = wrapit::file_create_held(temp.c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(wrapit::file_write(h, "packet", 6), 6);
    wrapit_test::write_file(d.out + "theirs", "forged");
    ASSERT_EQ(std::rename((d.out + "theirs").c_str(), temp.c_str()), 0);
    wrapit::last_error = 0;
    EXPECT_EQ(wrapit::file_publish_held(h, temp.c_str(), (d.out + NAME).c_str()), -1);
    EXPECT_EQ(wrapit::last_error, 32);
    EXPECT_FALSE(wrapit_test::file_exists(d.out + NAME));
    wrapit::file_close(h);
}
#endif

}  // namespace
