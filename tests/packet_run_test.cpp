// wrapit: MIT License, see LICENSE.
// Packets made by the real program: golden packets at a fixed clock, many
// runs in a row and at once, and failures that must leave nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/installation.h"
#include "tests/decoded_packet.h"

namespace {

using wrapit_test::BANNER;
using wrapit_test::Installation;

struct Golden {
    const char* name;  // tests/golden/<name>.PKT
    std::string config;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::string> args;
};

const Golden GOLDEN[] = {
    {"plain",
     "AKA 2:280/5@fidonet\nNAME John_Doe\nOUTPUT @OUT@\n",
     {{"REPORT.TXT", "Weekly report\r\nAll fine.\r\n"}},
     {"/t2:280/1", "/iREPORT.TXT", "/sWeekly_report"}},
    {"points",
     "AKA 2:280/5\nAKA 1:10/20.3@othernet\nNAME Robot\nMSGBITS KILL/SENT\n"
     "PASSWORD 2:30/40.4 EXACTLY8\nOUTPUT @OUT@\n",
     {{"a.txt", "tab\there\nsoft\x8D" "cr high \xE9\xFF\n\x1A"}},
     {"/t2:30/40.4", "/ia.txt", "/a2", "/bc", "/eJane_Roe", "/sPoint_to_point"}},
    {"multi",
     "AKA 2:280/5\nNAME Robot\nMULTIPLEMSG\nOUTPUT @OUT@\n",
     {{"one", "first\r\n"}, {"two", ""}, {"three", "third\n"}},
     {"/t2:280/1", "/ione,missing,two,three"}},
};

// Set WRAPIT_UPDATE_GOLDEN=1 to write the golden files anew; check each one
// by hand, field by field, before keeping it.
TEST(GoldenPackets, ByteForByteAtAFixedClock) {
    bool update = std::getenv("WRAPIT_UPDATE_GOLDEN") != nullptr;
    for (const Golden& g : GOLDEN) {
        SCOPED_TRACE(g.name);
        Installation inst(g.config, true);
        for (const auto& input : g.inputs) inst.input(input.first, input.second);
        wrapit_test::RunResult r = inst.run(g.args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(inst.output_files(), std::vector<std::string>{"1F8E1EEA.PKT"});
        std::string packet = inst.only_packet();
        wrapit_test::DecodedPacket decoded;
        EXPECT_EQ(wrapit_test::decode_packet(packet, &decoded), "");
        std::string golden = wrapit_test::source_dir() + "/tests/golden/" + g.name + ".PKT";
        if (update) wrapit_test::write_file(golden, packet);
        EXPECT_EQ(packet, wrapit_test::read_file(golden));
    }
}

TEST(GoldenPackets, ProcessingLine) {
    Installation inst(GOLDEN[0].config, true);
    inst.input("REPORT.TXT", "x");
    wrapit_test::RunResult r = inst.run(GOLDEN[0].args);
    EXPECT_EQ(r.output, BANNER + "Processing " + inst.out + "1F8E1EEA.PKT for 2:280/1.0\r\n\n");
}

// A packet name in use draws further serials, the MSGID with them; a serial
// held by a run still writing is passed over too. Nothing there is touched.
TEST(PacketRuns, TakenNamesAreNeverOverwritten) {
    Installation inst(GOLDEN[0].config, true);
    inst.input("REPORT.TXT", "x");
    wrapit_test::write_file(inst.out + "1F8E1EEA.PKT", "older");
    wrapit_test::write_file(inst.out + "1F8E1EEC.wrapit-tmp", "");
    wrapit_test::RunResult r = inst.run(GOLDEN[0].args);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, BANNER + "Processing " + inst.out + "1F8E1EEE.PKT for 2:280/1.0\r\n\n");
    EXPECT_EQ(wrapit_test::read_file(inst.out + "1F8E1EEA.PKT"), "older");
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + "1F8E1EEE.PKT"), &p), "");
    EXPECT_EQ(wrapit_test::control_value(p.messages[0], "MSGID: "), "2:280/5@fidonet 1f8e1eed");
    EXPECT_EQ(inst.output_files(),
              (std::vector<std::string>{"1F8E1EEA.PKT", "1F8E1EEC.wrapit-tmp", "1F8E1EEE.PKT"}));
}

const std::string RUN_CONFIG = "AKA 2:280/5\nNAME Robot\nMULTIPLEMSG\nOUTPUT @OUT@\n";

TEST(PacketRuns, TwentyInARow) {
    Installation inst(RUN_CONFIG);
    inst.input("a", "A");
    inst.input("b", "B");
    for (int i = 0; i < 20; ++i) {
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia,b"});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    wrapit_test::Census c = inst.census();
    EXPECT_EQ(c.problems, "");
    EXPECT_EQ(c.names.size(), 20u);
    EXPECT_EQ(c.messages, 40u);
    EXPECT_EQ(c.msgids.size(), c.messages);
}

// Runs started at the same moment into one directory, each one message per
// file: distinct names, distinct MSGIDs, nothing overwritten.
TEST(PacketRuns, EightAtOnce) {
    Installation inst(RUN_CONFIG);
    inst.input("a", "A");
    inst.input("b", "B");
    inst.input("c", "C");
    EXPECT_EQ(inst.run_at_once(std::vector<std::vector<std::string>>(8, {"/t2:280/1", "/ia,b,c"})), 0);
    wrapit_test::Census c = inst.census();
    EXPECT_EQ(c.problems, "");
    EXPECT_EQ(c.names.size(), 8u);
    EXPECT_EQ(c.messages, 8u * 3);
    EXPECT_EQ(c.msgids.size(), c.messages);
}

// Failures through the real program: status 1, the report, no packet and no
// temporary file, every input in place.
TEST(PacketRuns, FailuresLeaveNothing) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        long long file_size_limit;
        std::string report;  // after the processing line
    } rows[] = {
        {"input is a directory", {"/t2:280/1", "/ia,adir", "/r"}, -1, "adir: Read error\r\n"},
#if !defined(_WIN32)
        {"disk full", {"/t2:280/1", "/ia,big", "/r"}, 4096, "@PKT@: Write error\r\n"},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(GOLDEN[0].config, true);
        inst.input("a", "keep me");
        std::string big(200000, 'b');
        inst.input("big", big);
        std::filesystem::create_directory(inst.work + "/adir");
        wrapit_test::RunOptions options;
        options.file_size_limit = row.file_size_limit;
        wrapit_test::RunResult r = inst.run(row.args, options);
        std::string packet = inst.out + "1F8E1EEA.PKT";
        std::string report = row.report;
        if (report.compare(0, 5, "@PKT@") == 0) report.replace(0, 5, packet);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, BANNER + "Processing " + packet + " for 2:280/1.0\r\n\n" + report);
        EXPECT_EQ(inst.output_files(), std::vector<std::string>{});
        EXPECT_EQ(wrapit_test::read_file(inst.work + "/a"), "keep me");
        EXPECT_EQ(wrapit_test::read_file(inst.work + "/big"), big);
    }
}

TEST(PacketRuns, MissingOutputDirectory) {
    Installation inst("AKA 2:280/5\nOUTPUT @OUT@gone\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, BANNER + inst.out + "gone" + wrapit_test::SEP + ": File not found\r\n");
    wrapit_test::write_file(inst.out + "file", "");
    r = inst.run({"/t2:280/1", "/ia", "/d" + inst.out + "file"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, BANNER + inst.out + "file" + wrapit_test::SEP + ": Path not found\r\n");
}

TEST(PacketRuns, RemoveInputsAfterPublication) {
    Installation inst(RUN_CONFIG);
    inst.input("a", "A");
    inst.input("list", "a\nmissing\n");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i@list", "/r"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(wrapit_test::file_exists(inst.work + "/a"));
    EXPECT_TRUE(wrapit_test::file_exists(inst.work + "/list"));  // the list is no input
    EXPECT_EQ(inst.output_files().size(), 1u);
}

}  // namespace
