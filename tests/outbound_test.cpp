// wrapit: MIT License, see LICENSE.
// A mailer's outbound on the test clock: where a node's packets and flow
// file go, the busy flag taken, waited for and taken over, and the flow
// file's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "delivery/delivery.h"
#include "delivery/outbound.h"
#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/fake_clock.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::TempDir;

std::string native(std::string path) {
    for (char& c : path) {
        if (c == '/') c = wrapit::PATH_SEPARATOR;
    }
    return path;
}

// The Binkley-style layout binkd reads: the home zone's outbound, base.zzz
// for the others, nnnnnnnn.pnt for points, the flavour in the flow file's
// name.
TEST(Outbound, PlaceOfANode) {
    struct Row {
        wrapit::FidoAddress to;
        std::uint16_t attributes;
        std::string dir, flow;  // below /ob, with '/'
    } rows[] = {
        {{2, 280, 1, 0}, 0, "/ob/", "/ob/01180001.flo"},
        {{2, 5020, 1042, 0}, 0, "/ob/", "/ob/139c0412.flo"},
        {{2, 280, 1, 0}, wrapit::ATTR_CRASH, "/ob/", "/ob/01180001.clo"},
        {{2, 280, 1, 0}, wrapit::ATTR_HOLD, "/ob/", "/ob/01180001.hlo"},
        {{2, 280, 1, 0}, wrapit::ATTR_CRASH | wrapit::ATTR_HOLD, "/ob/", "/ob/01180001.clo"},
        {{2, 280, 1, 0}, wrapit::ATTR_PRIVATE, "/ob/", "/ob/01180001.flo"},
        {{1, 10, 20, 0}, 0, "/ob.001/", "/ob.001/000a0014.flo"},
        {{4095, 65535, 65535, 0}, 0, "/ob.fff/", "/ob.fff/ffffffff.flo"},
        {{2, 280, 1, 4}, 0, "/ob/01180001.pnt/", "/ob/01180001.pnt/00000004.flo"},
        {{3, 1, 2, 65535}, wrapit::ATTR_HOLD, "/ob.003/00010002.pnt/", "/ob.003/00010002.pnt/0000ffff.hlo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flow);
        wrapit::OutboundPlace p = wrapit::outbound_place(native("/ob"), 2, row.to, row.attributes);
        EXPECT_EQ(p.dir, native(row.dir));
        EXPECT_EQ(p.flow, native(row.flow));
        EXPECT_EQ(p.busy, native(row.flow.substr(0, row.flow.size() - 3) + "bsy"));
    }
}

// A flag's text, read as wrapit reads flags: on Windows a held flag opens
// only for those that let its holder delete it.
std::string flag_text(const std::string& path) {
    int h = wrapit::file_open_read(path.c_str());
    if (h < 0) return "(cannot be read)";
    char text[64];
    long long n = wrapit::file_read(h, text, sizeof text);
    wrapit::file_close(h);
    return n < 0 ? "(read error)" : std::string(text, static_cast<std::size_t>(n));
}

class BusyFlag : public ::testing::Test {
protected:
    void SetUp() override {
        wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, 0x1234);
        path = tmp.path() + "/01180001.bsy";
    }
    // A flag made by someone else, with that text, changed long ago.
    void old_flag(const std::string& text) {
        wrapit_test::write_file(path, text);
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::minutes(5));
    }
    TempDir tmp;
    std::string path;
};

TEST_F(BusyFlag, TakenAndReleased) {
    wrapit::BusyFlag flag;
    ASSERT_TRUE(wrapit::take_busy_flag(path, &flag));
    EXPECT_EQ(flag_text(path), "wrapit\n");
    EXPECT_EQ(wrapit_test::fake_sleeps(), 0);
    wrapit::release_busy_flag(&flag);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(flag.handle, -1);
}

// A flag of wrapit's whose run is gone is taken over; one of the mailer's is
// never, however old: it is waited for, and after 60 s the run gives up and
// leaves it as it was.
TEST_F(BusyFlag, TakenOverOnlyFromADeadRunOfOurs) {
    struct Row {
        const char* name;
        std::string text;
        bool taken;
    } rows[] = {
        {"a dead run of ours", "wrapit\n", true},
        {"the mailer's", "12345\n", false},
        {"the mailer's, empty", "", false},
        {"ours with more after it", "wrapit\nx", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        old_flag(row.text);
        wrapit::BusyFlag flag;
        bool taken = false;
        std::string said = wrapit_test::capture_stdout([&] { taken = wrapit::take_busy_flag(path, &flag); });
        EXPECT_EQ(taken, row.taken);
        if (row.taken) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(flag_text(path), "wrapit\n");
            wrapit::release_busy_flag(&flag);
        } else {
            EXPECT_OUTPUT(said, path + ": Waiting for the mailer or another run\r\n" + path + ": Still busy after 60 s\r\n");
            EXPECT_GE(wrapit_test::fake_slept_ms(), std::uint64_t{wrapit::BUSY_PATIENCE_MS});
            EXPECT_LE(wrapit_test::fake_slept_ms(), std::uint64_t{wrapit::BUSY_PATIENCE_MS} + 200);
            EXPECT_EQ(wrapit_test::read_file(path), row.text);
            EXPECT_EQ(flag.handle, -1);
        }
    }
}

// A live run's flag is waited for, however old.
TEST_F(BusyFlag, ALiveRunsFlagIsWaitedFor) {
    wrapit::BusyFlag live;
    ASSERT_TRUE(wrapit::take_busy_flag(path, &live));
#if !defined(_WIN32)
    // Old as well, so that only the hold tells it is alive (on Windows the
    // hold keeps anyone from changing its time, or deleting it).
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::minutes(5));
#endif
    wrapit::BusyFlag flag;
    bool taken = true;
    wrapit_test::capture_stdout([&] { taken = wrapit::take_busy_flag(path, &flag); });
    EXPECT_FALSE(taken);
    EXPECT_TRUE(fs::exists(path));
    wrapit::release_busy_flag(&live);
}

// Each packet one line of its own at the end, the lines already there kept.
TEST(FlowFile, LinesAdded) {
    TempDir tmp;
    std::string flow = tmp.path() + "/01180001.flo";
    const std::string end = wrapit::TEXT_CRLF ? "\r\n" : "\n";
    ASSERT_TRUE(wrapit::add_to_flow_file(flow, "/ob/A.PKT"));
    EXPECT_EQ(wrapit_test::read_file(flow), "^/ob/A.PKT" + end);
    wrapit_test::write_file(flow, "#/other/file.zip\n");
    ASSERT_TRUE(wrapit::add_to_flow_file(flow, "/ob/B.PKT"));
    EXPECT_EQ(wrapit_test::read_file(flow), "#/other/file.zip\n^/ob/B.PKT" + end);
    // After a last line without its end, the new line starts a line of its own.
    wrapit_test::write_file(flow, "^/ob/B.PKT");
    ASSERT_TRUE(wrapit::add_to_flow_file(flow, "/ob/C.PKT"));
    EXPECT_EQ(wrapit_test::read_file(flow), "^/ob/B.PKT" + end + "^/ob/C.PKT" + end);
    // A line taken back leaves the file as it was.
    wrapit::FlowLine line;
    ASSERT_TRUE(wrapit::add_to_flow_file(flow, "/ob/D.PKT", &line));
    ASSERT_TRUE(wrapit::take_back_flow_line(line));
    EXPECT_EQ(wrapit_test::read_file(flow), "^/ob/B.PKT" + end + "^/ob/C.PKT" + end);
    std::string said = wrapit_test::capture_stdout(
        [&] { EXPECT_FALSE(wrapit::add_to_flow_file(tmp.path() + "/missing/x.flo", "/ob/C.PKT")); });
    EXPECT_NE(said.find("x.flo: "), std::string::npos) << said;
}

// The files attached are listed only once their packet has its name, after
// its line: the mailer must never find them without the packet they go
// with. A packet named anew is listed under its new name with them; one not
// named leaves no line (the flow file the handover made removed). The flag
// goes once the lines are right.
TEST(FlowFile, AttachedLinesFollowTheName) {
    const std::string end = wrapit::TEXT_CRLF ? "\r\n" : "\n";
    struct Row {
        const char* name;
        bool named;
        const char* final_name;
        std::string after;  // the flow file after the handover; "-" for none
    } rows[] = {
        {"named", true, "A.PKT", "^@A.PKT" + end + "/f/x.zip" + end + "#/f/y.log" + end},
        {"named anew", true, "B.PKT", "^@B.PKT" + end + "/f/x.zip" + end + "#/f/y.log" + end},
        {"not named", false, "A.PKT", "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tmp;
        const std::string flow = tmp.path() + native("/01180001.flo"), packet = tmp.path() + native("/A.PKT");
        wrapit::Handover h;
        ASSERT_TRUE(wrapit::hold_node(flow, &h));
        EXPECT_TRUE(fs::exists(wrapit::busy_flag_of(flow)));
        ASSERT_TRUE(wrapit::before_publishing(packet, {"/f/x.zip", "#/f/y.log"}, &h));
        EXPECT_EQ(wrapit_test::read_file(flow), "^" + packet + end);
        std::string final_path = tmp.path() + native("/") + row.final_name;
        EXPECT_EQ(wrapit::after_publishing(&h, row.named, final_path), true);
        std::string after = row.after;
        // The packet's line in the host's separators, the attached files' as given.
        if (after.find('@') != std::string::npos) after.replace(after.find('@'), 1, tmp.path() + native("/"));
        EXPECT_EQ(fs::exists(flow) ? wrapit_test::read_file(flow) : "-", after);
        EXPECT_FALSE(fs::exists(wrapit::busy_flag_of(flow)));
    }
}

}  // namespace
