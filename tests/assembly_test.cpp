// wrapit: MIT License, see LICENSE.
// Packet assembly from a filled settings record, checked to the byte and
// through the decoder; failures leave no packet and every input in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <filesystem>
#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

#include "base/outcome.h"
#include "packet/assembly.h"
#include "packet/publish.h"
#include "tests/capture.h"
#include "tests/fake_clock.h"
#include "tests/decoded_packet.h"
#include "tests/temp_dir.h"

namespace {

using wrapit::Settings;
using wrapit_test::DecodedMessage;
using wrapit_test::DecodedPacket;
using wrapit_test::TempDir;

constexpr std::uint32_t TICKS = 0x1234;
constexpr std::uint32_t FIRST = (63u << 23) | TICKS;  // 5 March: day 63
const std::string FIRST_NAME = "1F801235.PKT";       // the serial after the first MSGID

// A run's settings as the command line leaves them: 2:280/5@fidonet, John Doe,
// to 2:280/1, into dir/out/.
struct Fixture {
    TempDir tmp;
    Settings s;
    std::string out;

    Fixture() {
        wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, TICKS);
        out = tmp.path() + "/out/";
        std::filesystem::create_directory(out);
        s.akas[0].address = {2, 280, 5, 0};
        std::strcpy(s.akas[0].domain, "fidonet");
        s.aka_count = 1;
        std::strcpy(s.names[0], "John Doe");
        s.name_count = 1;
        s.aka_index = 0;
        s.name_index = 0;
        s.dest = {2, 280, 1, 0};
        std::strcpy(s.output_dir, out.c_str());
    }

    std::string input(const std::string& name, const std::string& bytes) {
        std::string path = tmp.path() + "/" + name;
        wrapit_test::write_file(path, bytes);
        return path;
    }

    void inputs(const std::vector<std::string>& paths) {
        std::string joined;
        for (const std::string& p : paths) joined += (joined.empty() ? "" : " ") + p;
        std::strcpy(s.input_spec, joined.c_str());
    }

    wrapit::Outcome status{};
    std::string output;
    void build() {
        output = wrapit_test::capture_stdout([&] { status = wrapit::build_packet(s); });
    }

    std::vector<std::string> files() { return wrapit_test::list_dir(out); }

    DecodedPacket packet(const std::string& name = FIRST_NAME) {
        DecodedPacket p;
        std::string error = wrapit_test::decode_packet(wrapit_test::read_file(out + name), &p);
        EXPECT_EQ(error, "");
        return p;
    }
};

std::string u16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The whole packet for one input, written out field by field.
TEST(BuildPacket, OneInputToTheByte) {
    Fixture f;
    f.inputs({f.input("REPORT.TXT", "Line 1\r\nLine\t2\n\x1A")});  // a DOS text and a POSIX line end
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
    EXPECT_EQ(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{FIRST_NAME});

    std::string expected;
    expected += u16(5) + u16(1);                        // origin node, destination node
    expected += u16(1991) + u16(2) + u16(5);            // year, month, day
    expected += u16(14) + u16(7) + u16(9);              // hour, minute, second
    expected += u16(0) + u16(2);                        // baud, packet type
    expected += u16(280) + u16(280);                    // origin net, destination net
    expected += std::string("\x63\x00", 2);             // product low, major revision
    expected += std::string(8, '\0');                   // no password
    expected += u16(2) + u16(2) + u16(0) + u16(0x0100); // zones, auxiliary net, capability copy
    expected += std::string("\x00\x0C", 2);             // product high, minor revision 12
    expected += u16(1) + u16(2) + u16(2);               // capability, zones again
    expected += u16(0) + u16(0) + std::string(4, '\0'); // points, product data
    expected += u16(2) + u16(5) + u16(1) + u16(280) + u16(280) + u16(0) + u16(0);
    expected += std::string("05 Mar 91  14:07:09") + '\0';
    expected += std::string("SysOp") + '\0' + "John Doe" + '\0' + "." + '\0';
    expected += "\x01MSGID: 2:280/5@fidonet 1f801234\r";
    expected += "\x01PID: Wrapit .12\r";
    expected += "Line 1\rLine2\r";
    expected += std::string(3, '\0');
    EXPECT_EQ(wrapit_test::read_file(f.out + FIRST_NAME), expected);
}

TEST(BuildPacket, SeveralInputsJoinedInOneMessage) {
    Fixture f;
    f.inputs({f.input("a", "one\r\n"), f.input("b", "two"), f.input("c", "three\n")});
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    DecodedPacket p = f.packet();
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].body, "one\rtwothree\r");
}

// Three readable files, with one that cannot be opened and an empty one among
// them: a message for every file read, the empty one included.
TEST(BuildPacket, OneMessagePerFile) {
    Fixture f;
    f.s.options |= wrapit::OPT_ONE_MSG_PER_FILE;
    std::string missing = f.tmp.path() + "/missing.txt";
    f.inputs({missing, f.input("a", "first"), missing, f.input("b", ""), f.input("c", "third")});
    wrapit_test::set_fake_ticks(TICKS);
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    EXPECT_EQ(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + missing +
                            ": File not found\r\n" + missing + ": File not found\r\n");
    DecodedPacket p = f.packet();
    ASSERT_EQ(p.messages.size(), 3u);
    EXPECT_EQ(p.messages[0].body, "first");  // the text of the first readable file
    EXPECT_EQ(p.messages[1].body, "");
    EXPECT_EQ(p.messages[2].body, "third");
    std::vector<std::string> msgids;
    for (const DecodedMessage& m : p.messages) {
        EXPECT_EQ(m.to_name, "SysOp");
        EXPECT_EQ(m.from_name, "John Doe");
        EXPECT_EQ(m.date, "05 Mar 91  14:07:09");
        ASSERT_EQ(m.control_lines.size(), 2u);
        EXPECT_EQ(m.control_lines[1], "PID: Wrapit .12");
        msgids.push_back(wrapit_test::control_value(m, "MSGID: "));
    }
    // The first MSGID, the packet name, then one serial per further message.
    EXPECT_EQ(msgids, (std::vector<std::string>{"2:280/5@fidonet 1f801234", "2:280/5@fidonet 1f801236",
                                                "2:280/5@fidonet 1f801237"}));
    EXPECT_EQ(f.files(), std::vector<std::string>{FIRST_NAME});  // no marker left
}

TEST(BuildPacket, NoReadableInput) {
    Fixture f;
    f.inputs({f.tmp.path() + "/nothing"});
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    DecodedPacket p = f.packet();
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].body, "");
    EXPECT_EQ(p.messages[0].control_lines.size(), 2u);
}

TEST(BuildPacket, EmptyInputSpecification) {
    Fixture f;
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    EXPECT_EQ(f.packet().messages.size(), 1u);
}

TEST(BuildPacket, PointsIntlAndPassword) {
    Fixture f;
    f.s.akas[1].address = {1, 10, 20, 3};
    f.s.aka_count = 2;
    f.s.aka_index = 1;
    f.s.dest = {2, 30, 40, 4};
    f.s.attributes = wrapit::ATTR_PRIVATE | wrapit::ATTR_CRASH;
    std::strcpy(f.s.subject, "Weekly report");
    std::strcpy(f.s.to_name, "Jane Roe");
    f.s.passwords[0].reset(new wrapit::PasswordEntry{{2, 30, 40, 0}, "nopoint"});
    f.s.passwords[1].reset(new wrapit::PasswordEntry{{2, 30, 40, 4}, "EXACTLY8"});
    f.s.password_count = 2;
    f.inputs({f.input("t", "x")});
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    EXPECT_EQ(f.output, "Processing " + f.out + FIRST_NAME + " for 2:30/40.4\r\n\n");
    std::string bytes = wrapit_test::read_file(f.out + FIRST_NAME);
    EXPECT_EQ(bytes.substr(26, 8), "EXACTLY8");
    EXPECT_EQ(bytes.substr(34, 2), u16(1));  // the origin zone after a full password
    DecodedPacket p = f.packet();
    const auto& h = p.header;
    EXPECT_EQ(h.orig_zone, 1u);
    EXPECT_EQ(h.orig_zone2, 1u);
    EXPECT_EQ(h.dest_zone2, 2u);
    EXPECT_EQ(h.orig_point, 3u);
    EXPECT_EQ(h.dest_point, 4u);
    ASSERT_EQ(p.messages.size(), 1u);
    const DecodedMessage& m = p.messages[0];
    EXPECT_EQ(m.attributes, 0x0003u);
    EXPECT_EQ(m.subject, "Weekly report");
    EXPECT_EQ(m.to_name, "Jane Roe");
    EXPECT_EQ(m.control_lines, (std::vector<std::string>{"MSGID: 1:10/20.3 1f801234",
                                                         "INTL 2:30/40 1:10/20", "FMPT 3", "TOPT 4",
                                                         "PID: Wrapit .12"}));

    Fixture g;  // the same with INTL, FMPT and TOPT switched off
    g.s.akas[1].address = {1, 10, 20, 3};
    g.s.aka_index = 1;
    g.s.dest = {2, 30, 40, 4};
    g.s.options = wrapit::OPT_NO_INTL | wrapit::OPT_NO_FMPT_TOPT;
    g.build();
    ASSERT_EQ(g.status, wrapit::GO_ON);
    EXPECT_EQ(g.packet().messages[0].control_lines,
              (std::vector<std::string>{"MSGID: 1:10/20.3 1f801234", "PID: Wrapit .12"}));
}

TEST(BuildPacket, EveryByteValueThroughTheFilter) {
    Fixture f;
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    f.inputs({f.input("all", all)});
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    std::string expected = "\r\r";  // LF, then CR: two line ends
    for (int c = 0x20; c < 256; ++c) {
        if (c != 0x8D) expected += static_cast<char>(c);
    }
    EXPECT_EQ(f.packet().messages[0].body, expected);
}

TEST(FindPassword, FirstExactMatchOnly) {
    Settings s;
    s.dest = {2, 280, 1, 0};
    s.passwords[0].reset(new wrapit::PasswordEntry{{2, 280, 1, 1}, "point"});
    s.passwords[1].reset(new wrapit::PasswordEntry{{2, 280, 1, 0}, "first"});
    s.passwords[2].reset(new wrapit::PasswordEntry{{2, 280, 1, 0}, "second"});
    s.password_count = 3;
    std::uint8_t field[9] = {};
    field[8] = 0x5A;
    wrapit::find_password(field, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("first\0\0\0", 8));
    EXPECT_EQ(field[8], 0x5A);
    s.dest = {3, 280, 1, 0};
    std::uint8_t none[8] = {};
    wrapit::find_password(none, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(none), 8), std::string(8, '\0'));
}

// A taken name draws further serials; the MSGID is drawn again with it, so it
// lies above the taken serial. Nothing that was there is touched.
TEST(BuildPacket, TakenNameDrawsFurtherSerials) {
    Fixture f;
    wrapit_test::write_file(f.out + FIRST_NAME, "an older packet");
    wrapit_test::write_file(f.out + "1F801237" + wrapit::RESERVED_SUFFIX, "");  // held by another run
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    EXPECT_EQ(wrapit_test::read_file(f.out + FIRST_NAME), "an older packet");
    EXPECT_EQ(f.output, "Processing " + f.out + "1F801239.PKT for 2:280/1.0\r\n\n");
    EXPECT_EQ(f.files(), (std::vector<std::string>{FIRST_NAME, "1F801237.wrapit-tmp", "1F801239.PKT"}));
    EXPECT_EQ(wrapit_test::control_value(f.packet("1F801239.PKT").messages[0], "MSGID: "),
              "2:280/5@fidonet 1f801238");
}

TEST(BuildPacket, RemoveInputsAfterSuccess) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string a = f.input("a", "x");
    std::string missing = f.tmp.path() + "/missing";
    f.inputs({a, a, missing});  // named twice: copied twice, removed once
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    EXPECT_FALSE(wrapit_test::file_exists(a));
    EXPECT_EQ(f.packet().messages[0].body, "xx");
}

// An input that opens but cannot be read: reported, no packet, nothing left,
// and with removal asked for every input stays.
TEST(BuildPacket, ReadFailureLeavesNothing) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string a = f.input("a", "keep me");
    std::string dir = f.tmp.path() + "/adir";
    std::filesystem::create_directory(dir);
    f.inputs({a, dir});
    f.build();
    EXPECT_EQ(f.status, wrapit::end_run(1));
    EXPECT_EQ(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + dir + ": Read error\r\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{});
    EXPECT_EQ(wrapit_test::read_file(a), "keep me");
}

TEST(BuildPacket, PacketCannotBeCreated) {
    Fixture f;
    std::strcpy(f.s.output_dir, (f.tmp.path() + "/gone/").c_str());
    f.build();
    EXPECT_EQ(f.status, wrapit::end_run(1));
    EXPECT_EQ(f.output, f.tmp.path() + "/gone/" + FIRST_NAME + ": Path not found\r\n");
}

// The serial clock must pass the last serial before the run ends, but a
// frozen clock never holds it longer than the bound.
TEST(SerialClockWait, FrozenClockIsBounded) {
    wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, 100);
    wrapit::SerialState s;
    wrapit::next_serial(s);
    wrapit::wait_for_serial_clock(s);
    EXPECT_GE(wrapit_test::fake_slept_ms(), wrapit::SERIAL_WAIT_MS);
    EXPECT_LE(wrapit_test::fake_slept_ms(), wrapit::SERIAL_WAIT_MS + 10);
}

TEST(SerialClockWait, EndsOnceTheClockHasPassed) {
    wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, 100);
    wrapit_test::set_ticks_follow_sleep(true);
    wrapit::SerialState s;
    wrapit::next_serial(s);
    wrapit::next_serial(s);  // the last serial: 101
    wrapit::wait_for_serial_clock(s);
    std::uint64_t slept = wrapit_test::fake_slept_ms();
    EXPECT_GE(slept, 110u);  // two ticks of 55 ms
    EXPECT_LT(slept, 200u);
    wrapit::SerialState fresh;
    EXPECT_GT(wrapit::next_serial(fresh), 101u);
}

}  // namespace

#if !defined(_WIN32)
namespace {

// The device fills while the packet is written: a file-size limit in a child
// process makes every write past 4 KiB short.
TEST(BuildPacket, ShortWriteLeavesNothing) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string big = f.input("big", std::string(100000, 'x'));
    f.inputs({big});
    std::string report = f.tmp.path() + "/report";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int status = 0;
        std::string out = wrapit_test::capture_stdout([&] { status = wrapit::build_packet(f.s).status; });
        limit = {RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);  // lifted again only to hand the report over
        wrapit_test::write_file(report, out);
        ::_exit(status);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 1);
    EXPECT_EQ(wrapit_test::read_file(report),
              "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + f.out + FIRST_NAME + ": Write error\r\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{});
    EXPECT_EQ(wrapit_test::read_file(big), std::string(100000, 'x'));
}

}  // namespace
#endif
