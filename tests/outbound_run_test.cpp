// wrapit: MIT License, see LICENSE.
// Packets handed to a mailer through its outbound (OUTBOUND), by the real
// program: where they go, the flow file's lines, /d, the busy flag in the
// way, and many runs at once for one node.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"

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
    explicit Outbound(const std::string& extra = "") : inst("AKA 2:280/5\nNAME Robot\nOUTBOUND @OUT@\n" + extra) {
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

}  // namespace
