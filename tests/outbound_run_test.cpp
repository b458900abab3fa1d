// wrapit: MIT License, see LICENSE.
// Packets handed to a mailer through its outbound (OUTBOUND), by the real
// program: where they go, the flow file's lines, /d, the busy flag in the
// way, and many runs at once for one node.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"
#include "tests/temp_dir.h"

#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using wrapit_test::BANNER;
using wrapit_test::Installation;

// The flow file's lines, without their ends.
std::vector<std::string> flow_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = wrapit_test::read_file(path), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    EXPECT_EQ(line, "") << "a line without its end";
    return lines;
}

std::string native(std::string path) {
    for (char& c : path) {
        if (c == '/') c = wrapit::PATH_SEPARATOR;
    }
    return path;
}

// An installation whose OUTBOUND is the test's output directory.
struct Outbound {
    Installation inst;
    std::string base;  // without its closing separator
    explicit Outbound(const std::string& extra = "", const std::string& binary = wrapit_test::wrapit_binary())
        : inst("AKA 2:280/5\nNAME Robot\nOUTBOUND @OUT@\n" + extra, binary) {
        base = inst.out.substr(0, inst.out.size() - 1);
        inst.input("a.txt", "to the mailer\n");
    }
};

// The packet in the outbound folder of its node, listed in the node's flow
// file by its whole path; OUTPUT is not needed, and /d sends past the
// outbound.
TEST(OutboundRuns, PacketAndFlowLine) {
    struct Row {
        std::vector<std::string> args;
        std::string dir, flow;  // below the base, with '/'
    } rows[] = {
        {{"/t2:280/1"}, "/", "/01180001.flo"},
        {{"/t2:280/1", "/bc"}, "/", "/01180001.clo"},
        {{"/t2:280/1.4", "/bh"}, "/01180001.pnt/", "/01180001.pnt/00000004.hlo"},
        {{"/t1:10/20"}, ".001/", ".001/000a0014.flo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flow);
        Outbound ob;
        std::vector<std::string> args = {"--quiet", "/ia.txt"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = ob.inst.run(args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        std::string dir = ob.base + native(row.dir);
        std::vector<std::string> lines = flow_lines(ob.base + native(row.flow));
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].substr(0, dir.size() + 1), "^" + dir);
        std::string packet = lines[0].substr(1);
        wrapit_test::DecodedPacket p;
        EXPECT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(packet), &p), "");
        EXPECT_FALSE(fs::exists(ob.base + native(row.flow.substr(0, row.flow.size() - 3) + "bsy")));
    }
    // /d: the packet goes there, the outbound stays untouched.
    Outbound ob;
    fs::create_directory(ob.inst.tmp.path() + "/elsewhere");
    EXPECT_EQ(ob.inst.run({"--quiet", "/ia.txt", "/t2:280/1", "/d" + ob.inst.tmp.path() + "/elsewhere"}).status, 0);
    EXPECT_EQ(wrapit_test::list_dir(ob.inst.tmp.path() + "/elsewhere").size(), 1u);
    EXPECT_TRUE(wrapit_test::list_dir(ob.base).empty());
}

TEST(OutboundRuns, Refusals) {
    Installation relative("AKA 2:280/5\nNAME Robot\nOUTBOUND outb\n");
    relative.input("a.txt", "x");
    wrapit_test::RunResult r = relative.run({"--quiet", "/ia.txt", "/t2:280/1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.find(wrapit_test::host_lines("WRAPIT.CFG: Invalid data 'outb' for keyword OUTBOUND\r\n")), 0u)
        << r.output;
    Outbound gone;
    fs::remove(gone.base);
    r = gone.inst.run({"--quiet", "/ia.txt", "/t2:280/1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, gone.base + ": File not found\r\n");  // as for OUTPUT
}

// A busy flag the mailer holds is waited for, and the run goes on once it
// is gone, saying once that it waits. The mailer lets the flag go only some
// time after the run has said so, however long the run took to get there.
TEST(OutboundRuns, WaitsForTheMailer) {
    Outbound ob;
    const std::string flag = ob.base + native("/01180001.bsy"), flow = ob.base + native("/01180001.flo");
    wrapit_test::write_file(flag, "4242\n");
    wrapit_test::RunOptions options;
    options.cwd = ob.inst.work;
    wrapit_test::Spawned run(ob.inst.program, {"--quiet", "/ia.txt", "/t2:280/1"}, options);
    EXPECT_TRUE(run.wait_for(wrapit_test::host_lines(flag + ": Waiting for the mailer or another run\r\n")));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(flow));  // nothing listed while the mailer has the node
    fs::remove(flag);
    wrapit_test::RunResult r = run.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_OUTPUT(r.output, flag + ": Waiting for the mailer or another run\r\n");
    EXPECT_EQ(flow_lines(flow).size(), 1u);
    EXPECT_FALSE(fs::exists(flag));
}

#if !defined(_WIN32)
// A busy flag the mailer holds all along: after 60 s the run gives up with
// status 1, and leaves nothing behind: no packet, the flag and the flow file
// as they were. (A minute of waiting: POSIX only, to keep the Windows run
// short; the unit tests cover both hosts on the test clock.) How late it
// gives up is timed from its word that it waits, 2 s into the wait, not
// from its start, which a slow machine makes late.
TEST(OutboundRuns, GivesUpOnAMailerThatKeepsTheNode) {
    Outbound ob;
    const std::string flag = ob.base + "/01180001.bsy", flow = ob.base + "/01180001.flo";
    wrapit_test::write_file(flag, "4242\n");
    wrapit_test::write_file(flow, "^/elsewhere/OLD.PKT\n");
    wrapit_test::RunOptions options;
    options.cwd = ob.inst.work;
    auto start = std::chrono::steady_clock::now();
    wrapit_test::Spawned run(ob.inst.program, {"--quiet", "/ia.txt", "/t2:280/1"}, options);
    EXPECT_TRUE(run.wait_for(wrapit_test::host_lines(flag + ": Waiting for the mailer or another run\r\n")));
    auto said = std::chrono::steady_clock::now();
    wrapit_test::RunResult r = run.finish();
    auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, flag + ": Waiting for the mailer or another run\r\n" + flag + ": Still busy after 60 s\r\n");
    EXPECT_GE(ended - start, std::chrono::seconds(60));
    EXPECT_LT(ended - said, std::chrono::seconds(60 - 2 + 15));  // the rest of the 60 s, and a margin
    std::vector<std::string> left = wrapit_test::list_dir(ob.base);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"01180001.bsy", "01180001.flo"}));
    EXPECT_EQ(wrapit_test::read_file(flag), "4242\n");
    EXPECT_EQ(wrapit_test::read_file(flow), "^/elsewhere/OLD.PKT\n");
}
#endif

// Each domain to its own outbound, as binkd lays them out: DOMAIN gives a
// domain's outbound and default zone, as binkd's domain line does; the
// destination's domain is that of the AKA in its zone, else of the DOMAIN
// line of its zone, else the first AKA's. A domain with no outbound is
// refused before anything is written.
TEST(OutboundRuns, OneOutboundPerDomain) {
    const std::string akas = "AKA 2:280/5@fidonet\nAKA 21:1/100@fsxnet\nAKA 22:1/1\nAKA 23:1/1@othernet\n";
    struct Row {
        std::string config;  // after NAME; @OUT@ is the output directory
        std::string to;
        int status;
        std::string flow;    // below the output directory, with '/'; empty: nothing written
        std::string output;
    } rows[] = {
        {akas + "OUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 21\n", "21:1/2", 0, "fsxnet/00010002.flo", ""},
        {akas + "OUTBOUND @OUT@fido\nDOMAIN FSXNET @OUT@fsxnet/ 21\n", "21:1/2.3", 0,
         "fsxnet/00010002.pnt/00000003.flo", ""},
        {akas + "OUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 20\n", "21:1/2", 0, "fsxnet.015/00010002.flo", ""},
        {akas + "OUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 21\n", "2:280/1", 0, "fido/01180001.flo", ""},
        {akas + "OUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 21\n", "22:1/2", 0, "fido.016/00010002.flo", ""},
        {"AKA 2:280/5@fidonet\nOUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 21\n", "21:1/2", 0,
         "fsxnet/00010002.flo", ""},
        {"AKA 2:280/5@fidonet\nOUTBOUND @OUT@fido\n", "21:1/2", 0, "fido.015/00010002.flo", ""},
        {akas + "OUTBOUND @OUT@fido\n", "21:1/2", 1, "", "21:1/2: No outbound for domain fsxnet\r\n"},
        {akas + "OUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 21\n", "23:1/2", 1, "",
         "23:1/2: No outbound for domain othernet\r\n"},
        // The domain typed after the address, where the run knows domains.
        {"AKA 2:280/5@fidonet\nOUTBOUND @OUT@fido\n", "21:1/2@fsxnet", 1, "",
         "21:1/2: No outbound for domain fsxnet\r\n"},
        {"AKA 2:280/5@fidonet\nOUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 20\n", "21:1/2@FSXNET", 0,
         "fsxnet.015/00010002.flo", ""},
        {"AKA 2:280/5@fidonet\nOUTBOUND @OUT@fido\n", "2:280/1@fidonet", 0, "fido/01180001.flo", ""},
        // Where no AKA names a domain, a typed one counts only with its DOMAIN
        // line: such configurations send as they did.
        {"AKA 2:280/5\nOUTBOUND @OUT@fido\n", "21:1/2@fsxnet", 0, "fido.015/00010002.flo", ""},
        {"AKA 2:280/5\nOUTBOUND @OUT@fido\nDOMAIN fsxnet @OUT@fsxnet 21\n", "21:1/2@fsxnet", 0,
         "fsxnet/00010002.flo", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.config + row.to);
        Installation inst(row.config + "NAME Robot\n");
        inst.input("a.txt", "to another domain\n");
        fs::create_directory(inst.out + "fido");
        fs::create_directory(inst.out + "fsxnet");
        wrapit_test::RunResult r = inst.run({"--quiet", "/ia.txt", "/t" + row.to});
        EXPECT_EQ(r.status, row.status);
        EXPECT_OUTPUT(r.output, row.output);
        std::vector<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(inst.out)) {
            if (entry.is_regular_file()) made.push_back(entry.path().string().substr(inst.out.size()));
        }
        if (row.flow.empty()) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        std::vector<std::string> lines = flow_lines(inst.out + native(row.flow));
        ASSERT_EQ(lines.size(), 1u);
        const std::string dir = inst.out + native(row.flow.substr(0, row.flow.rfind('/') + 1));
        EXPECT_EQ(lines[0].substr(0, dir.size() + 1), "^" + dir);
        EXPECT_TRUE(fs::exists(lines[0].substr(1)));
        EXPECT_EQ(made.size(), 2u);  // the flow file and the packet
    }
}

#if defined(_WIN32)
using wrapit_test::PipeFeed;

// Ctrl+C while a run reads its input: the temporary packet goes, nothing is
// sent, and the run ends with 1, into an output directory or an outbound.
TEST(OutboundRuns, CtrlCLeavesNothing) {
    for (const char* keyword : {"OUTPUT", "OUTBOUND"}) {
        SCOPED_TRACE(keyword);
        Installation inst(std::string("AKA 2:280/5\nNAME Robot\n") + keyword + " @OUT@\n");
        PipeFeed feed("ctrl-c");
        wrapit_test::RunOptions options;
        options.cwd = inst.work;
        options.console = true;
        wrapit_test::Spawned run(inst.program, {"--quiet", "/t2:280/1", "/i" + feed.name}, options);
        ASSERT_TRUE(feed.opened_and_fed("the first part"));
        // Made before the inputs are opened, and there while the run waits.
        std::vector<std::string> made = inst.output_files();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_NE(made[0].find(".wrapit-tmp"), std::string::npos) << made[0];
        run.kill(SIGINT);
        wrapit_test::RunResult r = run.finish();
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(inst.output_files(), std::vector<std::string>{});
    }
}

// A run killed outright (TerminateProcess, as Task Manager's "End task"
// and taskkill /f do) cannot clean up: its temporary packet stays, and the
// next run sweeps it once it is older than a live run's could be.
TEST(OutboundRuns, KilledRunsTemporaryIsSwept) {
    Installation inst("AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n");
    inst.input("a.txt", "text\n");
    PipeFeed feed("kill");
    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    wrapit_test::Spawned run(inst.program, {"--quiet", "/t2:280/1", "/i" + feed.name}, options);
    ASSERT_TRUE(feed.opened_and_fed("the first part"));
    const int kill = 9;  // SIGKILL's number: TerminateProcess, with 128 + 9
    run.kill(kill);
    wrapit_test::RunResult r = run.finish();
    EXPECT_EQ(r.status, 128 + kill);
    std::vector<std::string> left = inst.output_files();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_NE(left[0].find(".wrapit-tmp"), std::string::npos) << left[0];
    // A minute old, as a dead run's file is some time later.
    HANDLE h = ::CreateFileW(fs::u8path(inst.out + left[0]).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 60ull * 10000000ull;
    FILETIME old{t.LowPart, t.HighPart};
    EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &old));
    ::CloseHandle(h);
    r = inst.run({"--quiet", "/t2:280/1", "/ia.txt"});
    EXPECT_EQ(r.status, 0) << r.output;
    left = inst.output_files();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].find(".wrapit-tmp"), std::string::npos) << left[0];
}

// Files armed for removal, as a run arms its temporary packet and busy flag
// (held open), a flow file it made (open for writing) and one it closed:
// a Ctrl+C removes them all and ends the program with 1; one disarmed stays.
TEST(OutboundRuns, CtrlCRemovesWhatIsArmed) {
    wrapit_test::TempDir dir;
    const std::string held = dir.path() + "\\1.wrapit-tmp", written = dir.path() + "\\01180001.flo",
                      closed = dir.path() + "\\closed", dropped = dir.path() + "\\dropped";
    wrapit_test::RunOptions options;
    options.console = true;
    wrapit_test::Spawned child(WRAPIT_CONSOLE_CHILD_BINARY, {held, written, closed, dropped}, options);
    ASSERT_TRUE(child.wait_for("armed"));
    EXPECT_EQ(wrapit_test::list_dir(dir.path()).size(), 4u);
    child.kill(SIGINT);
    wrapit_test::RunResult r = child.finish();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(wrapit_test::list_dir(dir.path()), std::vector<std::string>{"dropped"});
}
#endif

#if !defined(_WIN32)
// What a run that failed or was ended must never leave in the outbound:
// flags, temporary packets and empty flow files, by name.
std::string leftovers(const std::string& dir) {
    std::string found;
    for (const std::string& name : wrapit_test::list_dir(dir)) {
        struct stat st;
        if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
        bool flow = name.size() > 4 && name.substr(name.size() - 3, 2) == "lo";
        if (name.find(".bsy") != std::string::npos ||
            name.find(".wrapit-tmp") != std::string::npos || (flow && S_ISREG(st.st_mode) && st.st_size == 0)) {
            found += name + " ";
        }
    }
    return found;
}

// The leak checker of a sanitized build cannot work under strace and ends
// the run with 1; the runs under strace go without it.
const char STRACED_ASAN[] = "ASAN_OPTIONS=detect_leaks=0";

// Runs sent SIGTERM, SIGINT and SIGHUP while they hold the node's busy
// flag: at the flush of the flow file's line (a flow file made by the run,
// and one that was there), and on the way into the flag's removal; with an
// unnamed packet and under a temporary name. strace delivers the signal at
// that very call, so that no timing decides where it lands. The signal is
// held back until the packet is named and listed, and then ends the run
// with status 2 (sent: not to be tried again), leaving no flag, no
// temporary packet, and the packet listed.
TEST(OutboundRuns, EndedBySignalLeavesNoFlag) {
    const std::string strace = "/usr/bin/strace";
    if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace here";
    struct Point {
        const char* name;
        const char* path;     // below the base
        const char* call;     // the call at which the signal comes
        bool flow_was_there;  // a flow file with a line of its own before the run
    } points[] = {
        {"flow file's flush, file made", "/01180001.flo", "fsync", false},
        {"flow file's flush, file there", "/01180001.flo", "fsync", true},
        {"flag's removal", "/01180001.bsy", "unlink", false},
    };
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (const std::string& binary : {wrapit_test::wrapit_binary(), wrapit_test::wrapit_named_temp_binary()}) {
        for (const Point& point : points) {
            for (int sig : signals) {
                SCOPED_TRACE(binary + ", " + point.name + ", signal " + std::to_string(sig));
                Outbound ob("", binary);
                const std::string flow = ob.base + "/01180001.flo";
                if (point.flow_was_there) wrapit_test::write_file(flow, "^/elsewhere/OLD.PKT\n");
                wrapit_test::RunOptions options;
                options.cwd = ob.inst.work;
                options.env = {STRACED_ASAN};
                std::string inject = std::string("inject=") + point.call + ":signal=" + std::to_string(sig);
                wrapit_test::RunResult r = wrapit_test::run_program(
                    strace, {"-f", "-o", "/dev/null", "-P", ob.base + point.path, "-e",
                             std::string("trace=") + point.call, "-e", inject, ob.inst.program, "--quiet", "/ia.txt",
                             "/t2:280/1"},
                    options);
                EXPECT_EQ(r.status, 2) << r.output;
                EXPECT_EQ(leftovers(ob.base), "") << r.output;
                EXPECT_FALSE(fs::exists(ob.base + "/01180001.bsy"));
                // The packet and the flow file that lists it, nothing else.
                EXPECT_EQ(wrapit_test::list_dir(ob.base).size(), 2u);
                std::vector<std::string> lines = flow_lines(flow);
                ASSERT_EQ(lines.size(), point.flow_was_there ? 2u : 1u);
                EXPECT_EQ(lines.back().substr(0, 1), "^");
                EXPECT_TRUE(fs::is_regular_file(lines.back().substr(1))) << lines.back();
                if (point.flow_was_there) {
                    EXPECT_EQ(wrapit_test::read_file(flow).substr(0, 20), "^/elsewhere/OLD.PKT\n");
                }
            }
        }
    }
}

// A run with --once sent SIGTERM while its packet is named and listed (the
// flow file's flush, the flag's removal): the signal is held back until the
// key is recorded too, so the run ends with 2 and a run with the same key
// sends nothing. Before, the key was recorded after the signal could end
// the run, and the next run sent the text again.
TEST(OutboundRuns, OnceEndedBySignalKeepsItsKey) {
    const std::string strace = "/usr/bin/strace";
    if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace here";
    struct Point {
        const char* path;  // below the base
        const char* call;  // the call at which the signal comes
    } points[] = {{"/01180001.flo", "fsync"}, {"/01180001.bsy", "unlink"}};
    for (const Point& point : points) {
        SCOPED_TRACE(std::string(point.call) + " of " + point.path);
        Outbound ob;
        wrapit_test::RunOptions options;
        options.cwd = ob.inst.work;
        options.env = {STRACED_ASAN};
        wrapit_test::RunResult r = wrapit_test::run_program(
            strace, {"-f", "-o", "/dev/null", "-P", ob.base + point.path, "-e", std::string("trace=") + point.call,
                     "-e", std::string("inject=") + point.call + ":signal=" + std::to_string(SIGTERM),
                     ob.inst.program, "--quiet", "--once=nightly", "/ia.txt", "/t2:280/1"},
            options);
        EXPECT_EQ(r.status, 2) << r.output;
        ASSERT_EQ(flow_lines(ob.base + "/01180001.flo").size(), 1u);
        wrapit_test::RunResult again = wrapit_test::run_program(
            ob.inst.program, {"--quiet", "--once=nightly", "/ia.txt", "/t2:280/1"}, options);
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_NE(again.output.find("nightly: already sent as "), std::string::npos) << again.output;
        EXPECT_EQ(flow_lines(ob.base + "/01180001.flo").size(), 1u);
    }
}

// Ended while it waits for a flag the mailer holds: the mailer's flag
// stays as it was, and nothing is listed.
TEST(OutboundRuns, EndedWhileWaitingLeavesTheMailersFlag) {
    Outbound ob;
    const std::string flag = ob.base + "/01180001.bsy";
    wrapit_test::write_file(flag, "4242\n");
    wrapit_test::RunOptions options;
    options.cwd = ob.inst.work;
    wrapit_test::Spawned run(ob.inst.program, {"--quiet", "/ia.txt", "/t2:280/1"}, options);
    EXPECT_TRUE(run.wait_for(flag + ": Waiting for the mailer or another run\n"));
    run.kill(SIGTERM);
    wrapit_test::RunResult r = run.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(wrapit_test::list_dir(ob.base), std::vector<std::string>{"01180001.bsy"});
    EXPECT_EQ(wrapit_test::read_file(flag), "4242\n");
}

// A flag that cannot be removed (the disk answers EIO): reported, status 2,
// the packet sent and listed.
TEST(OutboundRuns, FlagThatStays) {
    const std::string strace = "/usr/bin/strace";
    if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace here";
    Outbound ob;
    const std::string flag = ob.base + "/01180001.bsy";
    wrapit_test::RunOptions options;
    options.cwd = ob.inst.work;
    options.env = {STRACED_ASAN};
    wrapit_test::RunResult r = wrapit_test::run_program(
        strace, {"-f", "-o", "/dev/null", "-P", flag, "-e", "trace=unlink", "-e", "inject=unlink:error=EIO",
                 ob.inst.program, "--quiet", "/ia.txt", "/t2:280/1"},
        options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, flag + ": Input/output error\n");
    EXPECT_TRUE(fs::exists(flag));
    std::vector<std::string> lines = flow_lines(ob.base + "/01180001.flo");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(fs::exists(lines[0].substr(1)));
}

// A flow file that is a FIFO, or a symbolic link that leads nowhere: refused
// at once, status 1, nothing sent, the link's target never made.
TEST(OutboundRuns, FlowFilesThatAreNoFiles) {
    struct Row {
        const char* name;
        bool fifo;
    } rows[] = {{"FIFO", true}, {"dangling link", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outbound ob;
        const std::string flow = ob.base + "/01180001.flo", target = ob.inst.tmp.path() + "/made-through-link";
        if (row.fifo) {
            ASSERT_EQ(::mkfifo(flow.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::symlink(target.c_str(), flow.c_str()), 0);
        }
        wrapit_test::RunResult r = ob.inst.run({"--quiet", "/ia.txt", "/t2:280/1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, flow + ": Access denied\n");
        EXPECT_EQ(leftovers(ob.base), "");
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(wrapit_test::list_dir(ob.base), std::vector<std::string>{"01180001.flo"});
    }
}

// The outbound on a small device that fills at each step in turn: the
// packet, the flag, the flow file's line. A run that fails ends with 1 and
// leaves no packet, no flag and no flow file, not even an empty one (.flo,
// and .clo with /bc); once there is room, all of it is there.
TEST(OutboundRuns, DeviceFillsAtEachStep) {
    struct Row {
        const char* flavour;  // switch, or ""
        const char* flow;
    } rows[] = {{"", "01180001.flo"}, {"/bc", "01180001.clo"}};
    for (const Row& row : rows) {
        std::set<std::string> failed_at;  // the names the failures reported
        for (int free_pages = 0; free_pages <= 4; ++free_pages) {
            SCOPED_TRACE(std::string(row.flow) + ", free pages " + std::to_string(free_pages));
            Installation inst("AKA 2:280/5\nNAME Robot\nOUTBOUND @OUT@small\n");
            inst.input("a.txt", "to the mailer\n");
            const std::string small = inst.out + "small";
            fs::create_directory(small);
            if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
                GTEST_SKIP() << "cannot mount a tmpfs here";
            }
            // Filled to the last byte, then given back the pages free_pages.
            const std::string filler = small + "/filler";
            {
                FILE* f = std::fopen(filler.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::string page(4096, 'f');
                while (std::fwrite(page.data(), 1, page.size(), f) == page.size() && std::fflush(f) == 0) {
                }
                std::fclose(f);
            }
            long long filled = static_cast<long long>(fs::file_size(filler));
            ASSERT_EQ(::truncate(filler.c_str(), std::max(0LL, filled / 4096 * 4096 - free_pages * 4096LL)), 0);
            std::vector<std::string> args = {"--quiet", "/ia.txt", "/t2:280/1"};
            if (row.flavour[0] != '\0') args.push_back(row.flavour);
            wrapit_test::RunResult r = inst.run(args);
            std::string left = leftovers(small);
            std::size_t packets = 0;
            for (const std::string& name : wrapit_test::list_dir(small)) packets += name.find(".PKT") != std::string::npos;
            bool flow_there = fs::exists(small + "/" + row.flow);
            std::string flow_text = flow_there ? wrapit_test::read_file(small + "/" + row.flow) : "";
            ::umount(small.c_str());
            if (r.status == 0) {
                EXPECT_NE(flow_text, "");
                EXPECT_EQ(left, "");
                EXPECT_EQ(packets, 1u);
            } else {
                EXPECT_EQ(r.status, 1) << r.output;
                EXPECT_EQ(left, "") << r.output;
                EXPECT_EQ(packets, 0u);
                EXPECT_FALSE(flow_there) << r.output;
                std::string named = r.output.substr(0, r.output.find(':'));
                failed_at.insert(named.substr(named.rfind('/') + 1));
            }
        }
        // The flow file's step was met, and another before it.
        EXPECT_EQ(failed_at.count(row.flow), 1u);
        EXPECT_GE(failed_at.size(), 2u);
    }
}
#endif

// Many runs at once for one node: each packet listed once, no line lost or
// torn, no flag left.
TEST(OutboundRuns, ManyRunsAtOnceForOneNode) {
    Outbound ob;
    std::vector<std::vector<std::string>> runs(16, std::vector<std::string>{"--quiet", "/ia.txt", "/t2:280/1"});
    EXPECT_EQ(ob.inst.run_at_once(runs), 0);
    std::vector<std::string> lines = flow_lines(ob.base + native("/01180001.flo"));
    std::set<std::string> listed(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), 16u);
    EXPECT_EQ(listed.size(), 16u);
    std::set<std::string> packets;
    for (const std::string& name : wrapit_test::list_dir(ob.base)) {
        if (name.size() == 12 && name.substr(8) == ".PKT") packets.insert("^" + ob.base + native("/") + name);
    }
    EXPECT_EQ(packets, listed);
    EXPECT_FALSE(fs::exists(ob.base + native("/01180001.bsy")));
}

// The packet a flow file's first line names, decoded; the other lines.
wrapit_test::DecodedPacket listed_packet(const std::string& flow, std::vector<std::string>* others) {
    std::vector<std::string> lines = flow_lines(flow);
    wrapit_test::DecodedPacket p;
    if (lines.empty() || lines[0].empty() || lines[0][0] != '^') {
        ADD_FAILURE() << flow << " lists no packet first";
        return p;
    }
    EXPECT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(lines[0].substr(1)), &p), "");
    others->assign(lines.begin() + 1, lines.end());
    return p;
}

// Files sent with the netmail: listed after the packet, each by its whole
// path with its mark, in the flow file of every node the text goes to; the
// first message of each node names them, with the File Attached bit, and a
// further one of /m is as typed.
TEST(OutboundRuns, AttachedFiles) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> flows;    // below the base, with '/'
        std::vector<std::string> attached; // the lines after the packet's, "@" for the working directory
        std::vector<std::string> subjects; // of each node's messages
    } rows[] = {
        {"one file", {"--attach=f.zip"}, {"/01180001.flo"}, {"@/f.zip"}, {"f.zip"}},
        {"marks, a folder, in order",
         {"--attach", "^f.zip", "--attach=#sub/g.log"}, {"/01180001.flo"}, {"^@/f.zip", "#@/sub/g.log"},
         {"f.zip g.log"}},
        {"/m: the first message carries them",
         {"--attach=f.zip", "/m", "/ia.txt b.txt"}, {"/01180001.flo"}, {"@/f.zip"}, {"f.zip", "Report"}},
        {"every node of --cc", {"--attach=f.zip", "--cc=2:280/2", "/bh"},
         {"/01180001.hlo", "/01180002.hlo"}, {"@/f.zip"}, {"f.zip"}},
        {"--headers: the names win over a Subject line", {"--attach=f.zip", "--headers", "/m", "/ih.txt b.txt h.txt"},
         {"/01180001.flo"}, {"@/f.zip"}, {"f.zip", "Report", "Own"}},
        {"split: the first part carries them", {"--attach=f.zip", "--split=1024", "/ilong.txt"}, {"/01180001.flo"},
         {"@/f.zip"}, {"f.zip", "02: Report", "03: Report"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outbound ob;
        ob.inst.input("f.zip", "PK\x03\x04");
        ob.inst.input("b.txt", "second\n");
        fs::create_directory(ob.inst.work + "/sub");
        ob.inst.input("sub/g.log", "log\n");
        ob.inst.input("h.txt", "Subject: Own\n\nheaded\n");
        std::string lines;
        for (int i = 0; i < 30; ++i) lines += std::string(99, 'x') + "\n";
        ob.inst.input("long.txt", lines);
        std::vector<std::string> args = {"--quiet", "/ia.txt", "/t2:280/1", "/sReport"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = ob.inst.run(args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        std::string work = fs::canonical(ob.inst.work).string();
        for (const std::string& flow : row.flows) {
            std::vector<std::string> others;
            wrapit_test::DecodedPacket p = listed_packet(ob.base + native(flow), &others);
            std::vector<std::string> expected;
            for (std::string line : row.attached) expected.push_back(native(line).replace(line.find('@'), 1, work));
            EXPECT_EQ(others, expected);
            ASSERT_EQ(p.messages.size(), row.subjects.size());
            for (std::size_t i = 0; i < p.messages.size(); ++i) {
                EXPECT_EQ(p.messages[i].subject, row.subjects[i]);
                EXPECT_EQ((p.messages[i].attributes & 0x0010) != 0, i == 0);
            }
        }
        // The files stay where they are for the mailer.
        EXPECT_EQ(wrapit_test::read_file(ob.inst.work + "/f.zip"), "PK\x03\x04");
    }
}

// Refused before anything is written, status 1.
TEST(OutboundRuns, AttachRefusals) {
    struct Row {
        std::vector<std::string> args;
        std::string output;
        std::string config = "";  // more lines of WRAPIT.CFG
    } rows[] = {
        {{"--attach=none.zip"}, "none.zip: File not found\r\n"},
        {{"--attach=^none.zip"}, "^none.zip: File not found\r\n"},
        {{"--attach=^"}, "^: File not found\r\n"},
        {{"--attach=sub"}, "sub: Access denied\r\n"},
        {{"--attach=two words"}, "two words: Name not fit for a subject\r\n"},
        {{"--attach=" + std::string(40, 'x'), "--attach=" + std::string(40, 'y')},
         "--attach: The file names do not fit the subject (71 characters)\r\n"},
        {{"--attach=^a.txt", "--cc=2:280/2"}, "^a.txt: A ^ or # mark is for one node, not with --cc\r\n"},
        {{"--attach=a.txt", "/r"}, "a.txt: An input that /r removes, not to attach\r\n"},
        {{"--attach=sub/../a.txt", "/r"}, "sub/../a.txt: An input that /r removes, not to attach\r\n"},
        {{"--attach=a.txt", "--area=NEWS"}, "--attach: Not for a posting to an area\r\n"},
        {{"--attach=a.txt", "/d" + Outbound().inst.out}, "--attach: Only through OUTBOUND, for the mailer to send\r\n"},
        {{"--attach=a.txt", "--cc=2:280/2"}, "--attach: Not with --cc through PACKETTO, one packet for every node\r\n",
         "PACKETTO 2:280/9\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        Outbound ob(row.config);
        fs::create_directory(ob.inst.work + "/sub");
        ob.inst.input("two words", "x");
        ob.inst.input(std::string(40, 'x'), "x");
        ob.inst.input(std::string(40, 'y'), "y");
        std::vector<std::string> args = {"--quiet", "/ia.txt", "/t2:280/1"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = ob.inst.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_OUTPUT(r.output, row.output);
        EXPECT_TRUE(wrapit_test::list_dir(ob.base).empty());
    }
}

// The same text to further nodes: a packet for each packet destination, in
// its node's place with the node's password, each message with a MSGID of
// its own.
TEST(OutboundRuns, CopiesToSeveralNodes) {
    struct Row {
        const char* name;
        std::string config;
        std::vector<std::string> args;
        struct Packet {
            std::string flow;      // below the base, with '/'
            unsigned dest_net, dest_node;
            std::string password;
            std::vector<unsigned> message_nodes;  // each message's destination node
        };
        std::vector<Packet> packets;
    } rows[] = {
        {"three nodes, one in another zone", "", {"--cc=2:280/2", "--cc", "1:10/20"},
         {{"/01180001.flo", 280, 1, "PW1", {1}}, {"/01180002.flo", 280, 2, "PW2", {2}},
          {".001/000a0014.flo", 10, 20, "", {20}}}},
        {"a node named twice goes once", "", {"--cc=2:280/1", "--cc=2:280/2", "--cc=2:280/2"},
         {{"/01180001.flo", 280, 1, "PW1", {1}}, {"/01180002.flo", 280, 2, "PW2", {2}}}},
        {"a point", "", {"--cc=2:280/1.4"},
         {{"/01180001.flo", 280, 1, "PW1", {1}}, {"/01180001.pnt/00000004.flo", 280, 1, "", {1}}}},
        {"/m: every node gets every message", "", {"--cc=2:280/2", "/m", "/ia.txt b.txt"},
         {{"/01180001.flo", 280, 1, "PW1", {1, 1}}, {"/01180002.flo", 280, 2, "PW2", {2, 2}}}},
        {"PACKETTO: one packet holds them all", "PACKETTO 2:280/9\n", {"--cc=2:280/2", "/m", "/ia.txt b.txt"},
         {{"/01180009.flo", 280, 9, "PW9", {1, 1, 2, 2}}}},
        // Each node's text in parts of its own, under its own address.
        {"PACKETTO, split", "PACKETTO 2:280/9\n", {"--cc=2:280/2", "--split=1024", "/ilong.txt"},
         {{"/01180009.flo", 280, 9, "PW9", {1, 1, 1, 2, 2, 2}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outbound ob("PASSWORD 2:280/1 PW1\nPASSWORD 2:280/2 PW2\nPASSWORD 2:280/9 PW9\n" + row.config);
        ob.inst.input("b.txt", "second\n");
        std::string lines;
        for (int i = 0; i < 30; ++i) lines += std::string(99, 'x') + "\n";
        ob.inst.input("long.txt", lines);
        bool split = std::find(row.args.begin(), row.args.end(), "--split=1024") != row.args.end();
        std::vector<std::string> args = {"--quiet", "/ia.txt", "/t2:280/1"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = ob.inst.run(args);
        ASSERT_EQ(r.status, 0) << r.output;
        std::set<std::string> msgids;
        std::size_t messages = 0, flows = 0;
        for (const std::string& dir : {ob.base, ob.base + ".001"}) {
            if (!fs::exists(dir)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(dir)) flows += entry.path().extension() == ".flo";
        }
        EXPECT_EQ(flows, row.packets.size());
        for (const Row::Packet& want : row.packets) {
            SCOPED_TRACE(want.flow);
            std::vector<std::string> others;
            wrapit_test::DecodedPacket p = listed_packet(ob.base + native(want.flow), &others);
            EXPECT_TRUE(others.empty());
            EXPECT_EQ(p.header.dest_net, want.dest_net);
            EXPECT_EQ(p.header.dest_node, want.dest_node);
            EXPECT_EQ(p.header.password, want.password);
            ASSERT_EQ(p.messages.size(), want.message_nodes.size());
            for (std::size_t i = 0; i < p.messages.size(); ++i) {
                EXPECT_EQ(p.messages[i].dest_node, want.message_nodes[i]);
                if (split) {
                    EXPECT_EQ(p.messages[i].body.size(), 1000u);
                    EXPECT_NE(wrapit_test::control_value(p.messages[i], "SPLIT: "), "");
                } else {
                    EXPECT_EQ(p.messages[i].body, i % 2 == 0 ? "to the mailer\r" : "second\r");
                }
                msgids.insert(wrapit_test::control_value(p.messages[i], "MSGID: "));
                ++messages;
            }
        }
        EXPECT_EQ(msgids.size(), messages);
        EXPECT_EQ(msgids.count(""), 0u);
    }
}

// As many further nodes as a run may have: each gets its packet in its
// own place, listed in its own flow file.
TEST(OutboundRuns, CopiesToThirtyFurtherNodes) {
    Outbound ob;
    std::vector<std::string> args{"--quiet", "/ia.txt", "/t2:280/1"};
    for (int node = 2; node <= 31; ++node) args.push_back("--cc=2:280/" + std::to_string(node));
    wrapit_test::RunResult r = ob.inst.run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    for (unsigned node = 1; node <= 31; ++node) {
        char flow[16];
        std::snprintf(flow, sizeof flow, "/0118%04x.flo", node);
        std::vector<std::string> others;
        wrapit_test::DecodedPacket p = listed_packet(ob.base + native(flow), &others);
        EXPECT_TRUE(others.empty());
        EXPECT_EQ(p.header.dest_node, node);
    }
}

// The inputs read again for each further node are reported once for the
// run: an input skipped, a character the packet's set lacks, whether each
// node has a packet of its own or one packet holds them all.
TEST(OutboundRuns, CopiesReportEachInputOnce) {
    const std::string sun = "\xE6\x97\xA5";  // a character CP866 lacks
    for (const std::string& extra : {std::string(), std::string("PACKETTO 2:280/9\n")}) {
        SCOPED_TRACE(extra);
        Outbound ob("CHRS CP866\nTEXTCHRS UTF-8\n" + extra);
        ob.inst.input("b.txt", "second " + sun + "\n");
        wrapit_test::RunResult r = ob.inst.run(
            {"--quiet", "/ia.txt,missing,b.txt", "/m", "/t2:280/1", "--cc=2:280/2", "--cc=2:280/3"});
        EXPECT_EQ(r.status, 2);
        EXPECT_OUTPUT(r.output, "missing: File not found\r\nb.txt: 1 character not in CP866, sent as '?'\r\n");
        std::size_t messages = 0;
        for (const auto& entry : fs::recursive_directory_iterator(ob.base)) {
            if (entry.path().extension() != ".pkt" && entry.path().extension() != ".PKT") continue;
            wrapit_test::DecodedPacket p;
            EXPECT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(entry.path().string()), &p), "");
            messages += p.messages.size();
        }
        EXPECT_EQ(messages, 6u);  // two inputs read, for each of three nodes
    }
}

// All or none: a packet that cannot be listed or placed leaves nothing of
// the run, those named before it taken back, a flow file there before as it
// was.
TEST(OutboundRuns, CopiesAllOrNone) {
    struct Row {
        const char* name;
        std::string blocker;  // below the base: made a folder, or "=" then a file's name
        std::string output;   // the first line, "@" for the base
        std::size_t taken_back;  // packets named, then taken back
    } rows[] = {
        {"the second node's flow file is a folder", "/01180002.flo", "@/01180002.flo: Access denied\r\n", 2},
        {"the first node's flow file is a folder", "/01180001.flo", "@/01180001.flo: Access denied\r\n", 0},
        {"the other zone's folder is a file", "=.001", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outbound ob;
        const std::string before = "^/elsewhere/00000001.PKT\n";
        wrapit_test::write_file(ob.base + native("/01180003.flo"), before);
        bool file = row.blocker[0] == '=';
        std::string blocker = ob.base + native(file ? row.blocker.substr(1) : row.blocker);
        if (file) {
            wrapit_test::write_file(blocker, "");
        } else {
            fs::create_directory(blocker);
        }
        wrapit_test::RunResult r =
            ob.inst.run({"--quiet", "/ia.txt", "/t2:280/1", "--cc=2:280/3", "--cc=2:280/2", "--cc=1:10/20"});
        EXPECT_EQ(r.status, 1);
        std::string output = wrapit_test::host_lines(native(row.output));
        for (std::size_t at; (at = output.find('@')) != std::string::npos;) output.replace(at, 1, ob.base);
        EXPECT_EQ(r.output.substr(0, output.size()), output);
        std::size_t taken = 0;
        const std::string said = ": Taken back, as not every packet of the run could be sent";
        for (std::size_t at = r.output.find(said); at != std::string::npos; at = r.output.find(said, at + 1)) ++taken;
        EXPECT_EQ(taken, row.taken_back) << r.output;
        // No file but those there before; folders the outbound's layout asks
        // for may stay.
        std::vector<std::string> left;
        for (const std::string& dir : {ob.base, ob.base + ".001"}) {
            if (!fs::is_directory(dir)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                if (!entry.is_directory() || entry.path().string() == blocker) left.push_back(entry.path().string());
            }
        }
        if (file) left.push_back(blocker);
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = {ob.base + native("/01180003.flo"), blocker};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
        EXPECT_EQ(wrapit_test::read_file(ob.base + native("/01180003.flo")), before);
    }
}

#if !defined(_WIN32)
// A FIFO to attach is refused at once, as a folder is, never opened to wait
// for a writer that may never come; nothing is written.
TEST(OutboundRuns, AttachRefusesAFifo) {
    Outbound ob;
    ASSERT_EQ(::mkfifo((ob.inst.work + "/pipe").c_str(), 0600), 0);
    wrapit_test::RunOptions options;
    options.cwd = ob.inst.work;
    wrapit_test::Spawned run(ob.inst.program, {"--quiet", "/ia.txt", "/t2:280/1", "--attach=pipe"}, options);
    bool refused = run.wait_for("pipe: Access denied\n");
    if (!refused) run.kill(SIGKILL);
    wrapit_test::RunResult r = run.finish();
    EXPECT_TRUE(refused) << r.output;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "pipe: Access denied\n");
    EXPECT_TRUE(wrapit_test::list_dir(ob.base).empty());
}

// Ended while it waits for the second node's flag, which the mailer holds:
// every flag is taken before any packet is named, so nothing is listed or
// named for any node, the files attached included. SIGTERM leaves nothing
// of the run; SIGKILL only the first node's flag, which a later run takes
// over as abandoned.
TEST(OutboundRuns, CopiesEndedWhileWaitingSendNothing) {
    struct Row {
        int sig;
        int nodes;  // 2:280/1 to 2:280/<nodes> (at most 9), the last one's flag the mailer's
        std::vector<std::string> left;
    } rows[] = {
        {SIGTERM, 2, {"01180002.bsy"}},
        {SIGKILL, 2, {"01180001.bsy", "01180002.bsy"}},
        // More flags held than a run holds files for a while otherwise.
        {SIGTERM, 9, {"01180009.bsy"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.sig) + ", " + std::to_string(row.nodes) + " nodes");
        Outbound ob;
        ob.inst.input("f.zip", "PK\x03\x04");
        const std::string flag = ob.base + "/0118000" + std::to_string(row.nodes) + ".bsy";
        wrapit_test::write_file(flag, "4242\n");
        wrapit_test::RunOptions options;
        options.cwd = ob.inst.work;
        std::vector<std::string> args{"--quiet", "/ia.txt", "/t2:280/1", "--attach=f.zip"};
        for (int node = 2; node <= row.nodes; ++node) args.push_back("--cc=2:280/" + std::to_string(node));
        wrapit_test::Spawned run(ob.inst.program, args, options);
        EXPECT_TRUE(run.wait_for(flag + ": Waiting for the mailer or another run\n"));
        run.kill(row.sig);
        wrapit_test::RunResult r = run.finish();
        if (row.sig == SIGKILL) {
            EXPECT_EQ(r.signal, SIGKILL);
        } else {
            EXPECT_EQ(r.status, 1);
        }
        EXPECT_EQ(wrapit_test::list_dir(ob.base), row.left);
        EXPECT_EQ(wrapit_test::read_file(flag), "4242\n");
    }
}
#endif

}  // namespace
