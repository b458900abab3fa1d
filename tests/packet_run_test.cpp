// wrapit: MIT License, see LICENSE.
// Packets made by the real program: golden packets at a fixed clock, many
// runs in a row and at once, and failures that must leave nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/decoded_packet.h"
#include "tests/run_series.h"

namespace {

using wrapit_test::BANNER;
using wrapit_test::Installation;
using wrapit_test::RunSeries;
using wrapit_test::Series;

struct Golden {
    const char* name;  // tests/golden/<name>.PKT
    std::string config;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::string> args;
    int status = 0;  // 2 where an input is missing on purpose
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
     {"/t2:280/1", "/ione,missing,two,three"},
     2},
    // A point reached through its boss, in UTF-8 with the time zone: the
    // header to 2:280/1 with its password, the message to 2:280/1.4.
    {"routed",
     "AKA 2:280/5@fidonet\nNAME John_Doe\nCHRS UTF-8\nTZUTC\nPACKETTO 2:280/1\n"
     "PASSWORD 2:280/1.4 POINTPW\nPASSWORD 2:280/1 BOSSPW\nOUTPUT @OUT@\n",
     {{"letter.txt", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD1\x8D\xD1\x82\xD0\xBE "
                     "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82\r\nGr\xC3\xBC\xC3\x9F\xC3\xA9\n"}},
     {"/t2:280/1.4", "/iletter.txt", "/sGreetings", "/eJane_Roe"}},
    // Postings to an echo area: to All, not private whatever MSGBITS says,
    // AREA first, no INTL, then the tearline, the origin, SEEN-BY and PATH;
    // a text without its last line end gets one.
    {"posting",
     "AKA 2:280/5@fidonet\nAKA 2:280/5.1\nNAME John_Doe\nMSGBITS PRIVATE\nCHRS UTF-8\nTZUTC\n"
     "ORIGIN  The Test Node,  Somewhere\nPASSWORD 2:280/1 HUBPW\nOUTPUT @OUT@\n",
     {{"rules.txt", "Rules of the area:\r\nbe nice.\r\n"}},
     {"--area", "WRAPIT.TEST", "/t2:280/1", "/irules.txt", "/sArea_rules"}},
    {"posting-multi",
     "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n",
     {{"one", "first, no line end"}, {"two", "second\n"}},
     {"/t2:280/1", "/ione,two", "/m", "--area=STATS", "/eSysops"}},
    // From a point: the origin line names the point, SEEN-BY and PATH its
    // boss, as the boss's tosser adds them itself.
    {"posting-point",
     "AKA 2:280/1.4\nNAME Point_Robot\nOUTPUT @OUT@\n",
     {{"note.txt", "From the point.\n"}},
     {"/t2:280/1", "/inote.txt", "--area", "LOCAL.CHAT", "/a1"}},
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
        ASSERT_EQ(r.status, g.status) << r.output;
        EXPECT_EQ(inst.output_files(), std::vector<std::string>{"1FEE1EEA.PKT"});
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
    EXPECT_OUTPUT(r.output, BANNER + "Processing " + inst.out + "1FEE1EEA.PKT for 2:280/1.0\r\n\n");
}

// Every entry at a packet name takes it, a dangling link included: a fresh
// set of serials is drawn after them, MSGID and name. Nothing there is
// touched.
TEST(PacketRuns, TakenNamesAreNeverOverwritten) {
    Installation inst(GOLDEN[0].config, true);
    inst.input("REPORT.TXT", "x");
    wrapit_test::write_file(inst.out + "1FEE1EEA.PKT", "older");
#if defined(_WIN32)
    std::filesystem::create_directory(inst.out + "1FEE1EEB.PKT");
#else
    std::filesystem::create_symlink(inst.tmp.path() + "/nowhere", inst.out + "1FEE1EEB.PKT");
#endif
    wrapit_test::RunResult r = inst.run(GOLDEN[0].args);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_OUTPUT(r.output, BANNER + "Processing " + inst.out + "1FEE1EED.PKT for 2:280/1.0\r\n\n");
    EXPECT_EQ(wrapit_test::read_file(inst.out + "1FEE1EEA.PKT"), "older");
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + "1FEE1EED.PKT"), &p), "");
    EXPECT_EQ(wrapit_test::control_value(p.messages[0], "MSGID: "), "2:280/5@fidonet 1fee1eec");
    EXPECT_EQ(inst.output_files(), (std::vector<std::string>{"1FEE1EEA.PKT", "1FEE1EEB.PKT", "1FEE1EED.PKT"}));
}

// The small scale of the run series (the stress tests have the large one).
INSTANTIATE_TEST_SUITE_P(PacketRuns, RunSeries,
                         testing::Values(Series{"TwentyInARow", 20, false, 2, 1},
                                         Series{"EightAtOnce", 8, true, 3, 1}),
                         wrapit_test::series_name);

#if !defined(_WIN32)
// A device that fills through the real program: status 1, the report, no
// packet and no temporary file, every input in place.
TEST(PacketRuns, DiskFullLeavesNothing) {
    Installation inst(GOLDEN[0].config, true);
    inst.input("a", "keep me");
    std::string big(200000, 'b');
    inst.input("big", big);
    wrapit_test::RunOptions options;
    options.file_size_limit = 4096;
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia,big", "/r"}, options);
    std::string packet = inst.out + "1FEE1EEA.PKT";
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, BANNER + "Processing " + packet + " for 2:280/1.0\r\n\n" + packet + ": Write error\r\n");
    EXPECT_EQ(inst.output_files(), std::vector<std::string>{});
    EXPECT_EQ(wrapit_test::read_file(inst.work + "/a"), "keep me");
    EXPECT_EQ(wrapit_test::read_file(inst.work + "/big"), big);
}
#endif

TEST(PacketRuns, MissingOutputDirectory) {
    Installation inst("AKA 2:280/5\nOUTPUT @OUT@gone\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, BANNER + inst.out + "gone" + wrapit_test::SEP + ": File not found\r\n");
    wrapit_test::write_file(inst.out + "file", "");
    r = inst.run({"/t2:280/1", "/ia", "/d" + inst.out + "file"});
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, BANNER + inst.out + "file" + wrapit_test::SEP + ": Path not found\r\n");
}

TEST(PacketRuns, RemoveInputsAfterPublication) {
    Installation inst("AKA 2:280/5\nNAME Robot\nMULTIPLEMSG\nOUTPUT @OUT@\n");
    inst.input("a", "A");
    inst.input("list", "a\nmissing\n");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i@list", "/r"});
    ASSERT_EQ(r.status, 2) << r.output;  // the missing one
    EXPECT_FALSE(wrapit_test::file_exists(inst.work + "/a"));
    EXPECT_TRUE(wrapit_test::file_exists(inst.work + "/list"));  // the list is no input
    EXPECT_EQ(inst.output_files().size(), 1u);
}

}  // namespace
