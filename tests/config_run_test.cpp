// wrapit: MIT License, see LICENSE.
// WRAPIT.CFG as the real program reads it: where it is found, its messages,
// and what its keywords do to the packet.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/decoded_packet.h"

namespace {

using wrapit_test::BANNER;
using wrapit_test::Installation;

const std::string USAGE_START = "usage: wrapit ";

TEST(ConfigRun, MissingFileEndsTheRunBeforeAnySwitch) {
    Installation inst("");
    std::filesystem::remove(inst.program_dir + "/WRAPIT.CFG");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/h"}, std::vector<std::string>{}}) {
        wrapit_test::RunResult r = inst.run(args);
        EXPECT_OUTPUT(r.output, BANNER + "WRAPIT.CFG: File not found\r\nLooked for " +
                                wrapit_test::native(inst.program_dir + "/WRAPIT.CFG") + "\r\n");
        EXPECT_EQ(r.status, 1);
    }
}

// A directory in its place opens but cannot be read: the run stops rather
// than go on with a configuration read in part.
TEST(ConfigRun, UnreadableFileEndsTheRun) {
    Installation inst("");
    std::filesystem::remove(inst.program_dir + "/WRAPIT.CFG");
    std::filesystem::create_directory(inst.program_dir + "/WRAPIT.CFG");
    wrapit_test::RunResult r = inst.run({"/h"});
    EXPECT_OUTPUT(r.output, BANNER + "WRAPIT.CFG: Access denied\r\nLooked for " +
                            wrapit_test::native(inst.program_dir + "/WRAPIT.CFG") + "\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ConfigRun, NameInAnotherCaseIsFound) {
    Installation inst("");
    std::filesystem::remove(inst.program_dir + "/WRAPIT.CFG");
    wrapit_test::write_file(inst.program_dir + "/wrapit.cfg", "AKA 2:280/5\nOUTPUT " + inst.out + "\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(inst.output_files().size(), 1u);
}

// The file is found beside the program, not in the working directory.
TEST(ConfigRun, FileBesideTheProgramNotTheWorkingDirectory) {
    Installation inst("NAME From_Program_Dir\nOUTPUT @OUT@\nAKA 2:1/1\n");
    wrapit_test::write_file(inst.work + "/WRAPIT.CFG", "NAME From_Work_Dir\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    EXPECT_EQ(p.messages[0].from_name, "From Program Dir");
}

std::string lines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

TEST(ConfigRun, Messages) {
    const std::string cfg = "WRAPIT.CFG: ";
    struct Row {
        const char* name;
        std::string config;
        std::string messages;  // between the banner and the usage text
    } rows[] = {
        {"clean file: nothing at all", "; comment\n\n   ; indented comment\nAKA 2:280/1\n", ""},
        {"unknown keyword", "FOO BAR\n", cfg + "Unrecognized keyword 'FOO'\r\n\r\n"},
        {"AKA without zone", "AKA 280/1@fidonet\n", cfg + "Invalid data '280/1@fidonet' for keyword AKA\r\n\r\n"},
        {"AKA of zone 0", "AKA 0:280/1\n", cfg + "Invalid data '0:280/1' for keyword AKA\r\n\r\n"},
        {"AKA beyond 65535", "AKA 2:280/65536\n", cfg + "Invalid data '2:280/65536' for keyword AKA\r\n\r\n"},
        {"AKA with a second point", "AKA 2:280/1.2.3\n", cfg + "Invalid data '2:280/1.2.3' for keyword AKA\r\n\r\n"},
        {"AKA with an empty domain", "AKA 2:280/1@\n", cfg + "Invalid data '2:280/1@' for keyword AKA\r\n\r\n"},
        {"AKA of net 0 and node 0", "AKA 2:0/0\n", ""},
        {"AKA alone", "aka\n", cfg + "Invalid data '(nothing)' for keyword AKA\r\n\r\n"},
        {"AKA with a comment", "AKA ; comment\n", cfg + "Invalid data ';' for keyword AKA\r\n\r\n"},
        {"AKA alone on a full table", lines("AKA 1:1/1", 10) + "AKA\n",
         cfg + "Invalid data '(nothing)' for keyword AKA\r\n\r\n"},
        {"eleventh AKA", lines("AKA 1:1/1", 11), cfg + "Maximum number of entries for AKA exceeded\r\n\r\n"},
        {"eleventh NAME", lines("Name x", 11), cfg + "Maximum number of entries for NAME exceeded\r\n\r\n"},
        {"51st PASSWORD", lines("PASSWORD 1:1/1 pw", 51),
         cfg + "Maximum number of entries for PASSWORD exceeded\r\n\r\n"},
        {"NAME alone", "NAME\n", cfg + "Invalid data '(nothing)' for keyword NAME\r\n\r\n"},
        {"MSGBITS KILL", "msgbits KILL\n", cfg + "Invalid data 'KILL' for keyword MSGBITS\r\n\r\n"},
        {"MSGBITS alone", "MSGBITS\n", cfg + "Invalid data '(nothing)' for keyword MSGBITS\r\n\r\n"},
        // No word of a refused PASSWORD line is shown.
        {"PASSWORD without a password", "PASSWORD 2:280/1\n",
         cfg + "Invalid data '(not shown)' for keyword PASSWORD\r\n\r\n"},
        {"PASSWORD without zone", "PASSWORD 280/1 Secret\n",
         cfg + "Invalid data '(not shown)' for keyword PASSWORD\r\n\r\n"},
        {"PASSWORD without net", "PASSWORD 2:0/1 Secret\n",
         cfg + "Invalid data '(not shown)' for keyword PASSWORD\r\n\r\n"},
        {"PASSWORD alone", "password\n", cfg + "Invalid data '(not shown)' for keyword PASSWORD\r\n\r\n"},
        {"PASSWORD to a malformed address", "PASSWORD 2:280/1x Secret\n",
         cfg + "Invalid data '(not shown)' for keyword PASSWORD\r\n\r\n"},
        // The password on a line of its own after its PASSWORD line is no
        // keyword, and not shown either; blank and comment lines between
        // change nothing. Any later line is shown as before.
        {"password on the next line", "PASSWORD 2:280/1\nSeCrEt\nFOO\n",
         cfg + "Invalid data '(not shown)' for keyword PASSWORD\r\n" + cfg +
             "Unrecognized keyword '(not shown)'\r\n" + cfg + "Unrecognized keyword 'FOO'\r\n\r\n"},
        {"password after a comment", "PASSWORD\n; the password:\n\nSeCrEt 2:280/1\n",
         cfg + "Invalid data '(not shown)' for keyword PASSWORD\r\n" + cfg +
             "Unrecognized keyword '(not shown)'\r\n\r\n"},
        {"after a whole PASSWORD line", "PASSWORD 2:280/1 pw\nFOO\n", cfg + "Unrecognized keyword 'FOO'\r\n\r\n"},
        {"OUTPUT alone", "OUTPUT\n", cfg + "Invalid data '(nothing)' for keyword OUTPUT\r\n\r\n"},
        {"new keywords in any case", "chrs utf8\nTzUtc\nPacketTo 2:280/1\ntabsize 8\n", ""},
        {"TABSIZE alone", "TABSIZE\n", cfg + "Invalid data '(nothing)' for keyword TABSIZE\r\n\r\n"},
        {"TABSIZE 0", "TABSIZE 0\n", cfg + "Invalid data '0' for keyword TABSIZE\r\n\r\n"},
        {"TABSIZE 17", "TABSIZE 17\n", cfg + "Invalid data '17' for keyword TABSIZE\r\n\r\n"},
        {"TABSIZE of no number", "TABSIZE 8x\n", cfg + "Invalid data '8x' for keyword TABSIZE\r\n\r\n"},
        {"MAXMSGSIZE at its ends and 0", "maxmsgsize 1024\nMAXMSGSIZE 1048576\nMaxMsgSize 0\n", ""},
        {"MAXMSGSIZE alone", "MAXMSGSIZE\n", cfg + "Invalid data '(nothing)' for keyword MAXMSGSIZE\r\n\r\n"},
        {"MAXMSGSIZE 1023", "MAXMSGSIZE 1023\n", cfg + "Invalid data '1023' for keyword MAXMSGSIZE\r\n\r\n"},
        {"MAXMSGSIZE 1048577", "MAXMSGSIZE 1048577\n",
         cfg + "Invalid data '1048577' for keyword MAXMSGSIZE\r\n\r\n"},
        {"MAXMSGSIZE of no number", "MAXMSGSIZE 32k\n", cfg + "Invalid data '32k' for keyword MAXMSGSIZE\r\n\r\n"},
        {"CHRS alone", "CHRS\n", cfg + "Invalid data '(nothing)' for keyword CHRS\r\n\r\n"},
        {"CHRS of an unknown set", "CHRS UTF-16\n", cfg + "Invalid data 'UTF-16' for keyword CHRS\r\n\r\n"},
        {"PACKETTO alone", "PACKETTO\n", cfg + "Invalid data '(nothing)' for keyword PACKETTO\r\n\r\n"},
        {"PACKETTO without zone", "PACKETTO 280/1\n",
         cfg + "Invalid data '280/1' for keyword PACKETTO\r\n\r\n"},
        {"PACKETTO without net", "packetto 2:0/1\n",
         cfg + "Invalid data '2:0/1' for keyword PACKETTO\r\n\r\n"},
        {"PACKETTO with a sign", "PACKETTO 2:280/-1\n",
         cfg + "Invalid data '2:280/-1' for keyword PACKETTO\r\n\r\n"},
        {"PACKETTO with a domain", "PACKETTO 2:280/1@fidonet\n", ""},
        {"several errors, one empty line", "FOO\nAKA\nBAR\n",
         cfg + "Unrecognized keyword 'FOO'\r\n" + cfg + "Invalid data '(nothing)' for keyword AKA\r\n" + cfg +
             "Unrecognized keyword 'BAR'\r\n\r\n"},
        {"400-character line is two lines", std::string(400, 'k') + "\n",
         cfg + "Unrecognized keyword '" + std::string(383, 'k') + "'\r\n" + cfg + "Unrecognized keyword '" +
             std::string(17, 'k') + "'\r\n\r\n"},
        {"last line without a line end", "AKA 2:280/1\nFOO", cfg + "Unrecognized keyword 'FOO'\r\n\r\n"},
        {"first word of any length is shown whole", std::string(200, 'w') + " x\n",
         cfg + "Unrecognized keyword '" + std::string(200, 'w') + "'\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(row.config);
        wrapit_test::RunResult r = inst.run({"/h"});
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.output.compare(0, BANNER.size(), BANNER), 0);
        std::size_t usage = r.output.find(USAGE_START);
        ASSERT_NE(usage, std::string::npos);
        EXPECT_OUTPUT(r.output.substr(BANNER.size(), usage - BANNER.size()), row.messages);
    }
}

// A run that sends after WRAPIT.CFG reported a line ends with status 2, so
// that a script which reads only the status learns of it; the packet is the
// one the other lines give. A run that sends nothing stays 1.
TEST(ConfigRun, RefusedLineMakesASentRunStatusTwo) {
    const std::string base = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";
    const std::string cfg = "WRAPIT.CFG: ";
    struct Row {
        const char* name;
        std::string lines;                 // after base
        std::vector<std::string> inputs;   // /i's list
        int status;
        std::string said;                  // after the banner, up to the Processing line
    } rows[] = {
        {"clean", "", {"a"}, 0, ""},
        {"comments and blank lines", "; PACKETTO 2:280/5.\n\n", {"a"}, 0, ""},
        {"invalid data", "PACKETTO 2:280/5.\n", {"a"}, 2, cfg + "Invalid data '2:280/5.' for keyword PACKETTO\r\n\r\n"},
        {"nothing after the keyword", "TABSIZE\n", {"a"}, 2, cfg + "Invalid data '(nothing)' for keyword TABSIZE\r\n\r\n"},
        {"unrecognised keyword", "PASSWRD 2:280/1 pw\n", {"a"}, 2, cfg + "Unrecognized keyword 'PASSWRD'\r\n\r\n"},
        {"over the maximum", lines("AKA 1:1/1", 10), {"a"}, 2,
         cfg + "Maximum number of entries for AKA exceeded\r\n\r\n"},
        {"and an input missing", "FOO\n", {"a", "missing"}, 2, cfg + "Unrecognized keyword 'FOO'\r\n\r\n"},
        {"nothing sent", "FOO\n", {"missing"}, 1, cfg + "Unrecognized keyword 'FOO'\r\n\r\n"},
    };
    std::string clean_packet;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(base + row.lines, true);
        inst.input("a", "A");
        std::string list;
        for (const std::string& input : row.inputs) list += (list.empty() ? "" : ",") + input;
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i" + list});
        EXPECT_EQ(r.status, row.status) << r.output;
        EXPECT_OUTPUT(r.output.substr(0, r.output.find("Processing ")), BANNER + row.said);
        if (row.status == 1) {
            EXPECT_TRUE(inst.output_files().empty());
            continue;
        }
        // The same packet as from the clean file: the refused line changed nothing.
        std::string packet = inst.only_packet();
        if (clean_packet.empty()) clean_packet = packet;
        EXPECT_FALSE(packet.empty());
        EXPECT_TRUE(packet == clean_packet) << "the packet differs from the clean file's";
    }
}

// No password ever reaches standard output, whatever the file holds: with
// address and password swapped, the refused "address" is the password; past
// 383 characters the rest of the line would be read as a line of its own.
TEST(ConfigRun, PasswordsAreNeverShown) {
    const std::string refused = "WRAPIT.CFG: Invalid data '(not shown)' for keyword PASSWORD\r\n";
    Installation inst(
        "PASSWORD 280/1 TopSecret\n"
        "PASSWORD\tTopSecret\n"
        "PASSWORD TopSecret 2:280/1\n"
        "PASSWORD 2:280/1 TopSecret extra\n"
        "PASSWORD 2:280/3 pw" + std::string(400, ' ') + "TopSecret\n"
        "PASSWORD 2:280/4 pw" + std::string(364, ' ') + "TopSecret" + std::string(400, ' ') + "TopSecret\n"
        "PASSWRD 2:280/1 TopSecret\n"  // a typo shows only the keyword
        + lines("PASSWORD 2:280/1 TopSecret", 48) + "AKA 2:280/5\nOUTPUT @OUT@\n");  // 3 + 48: one too many
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    EXPECT_EQ(r.status, 2) << r.output;  // sent, the refused lines to look at
    EXPECT_EQ(r.output.find("TopSecr"), std::string::npos) << r.output;
    EXPECT_OUTPUT(r.output, BANNER + refused + refused + refused + "WRAPIT.CFG: Unrecognized keyword 'PASSWRD'\r\n" +
                            "WRAPIT.CFG: Maximum number of entries for PASSWORD exceeded\r\n\r\n" + "Processing " +
                            inst.out + inst.output_files()[0] + " for 2:280/1.0\r\n\n");
}

// What the keywords do, seen in the packet.
TEST(ConfigRun, KeywordsInThePacket) {
    Installation inst(
        "aka 2:280/5.7@" + std::string(45, 'd') + "\n"
        "Aka 2:280/6@fidonet\n"
        "NAME John_Q_Public\n"
        "NAME John Public\n"
        "MSGBITS Crash\n"
        "MSGBITS HOLD\n"
        "MSGBITS PRIVATE FILE\n"
        "MSGBITS private\n"
        "PASSWORD 2:280/1 TenLetters\n"
        "PASSWORD 2:280/1 second\n"
        "OUTPUT /nowhere\n"
        "OUTPUT @OUT@\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    EXPECT_EQ(p.header.password, "TenLette");
    EXPECT_EQ(p.header.orig_point, 7u);
    const auto& m = p.messages[0];
    EXPECT_EQ(m.from_name, "John Q Public");
    EXPECT_EQ(m.attributes, 0x0003u);  // Private and Crash; Hold cleared
    std::string msgid = wrapit_test::control_value(m, "MSGID: ");
    EXPECT_EQ(msgid.substr(0, msgid.size() - 9), "2:280/5.7@" + std::string(39, 'd'));

    std::filesystem::remove(inst.out + inst.output_files()[0]);
    r = inst.run({"/t2:280/1", "/ia", "/a2", "/n2", "/bc-", "/bh"});
    ASSERT_EQ(r.status, 0) << r.output;
    wrapit_test::DecodedPacket q;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &q), "");
    EXPECT_EQ(q.messages[0].from_name, "John");
    EXPECT_EQ(q.messages[0].attributes, 0x0201u);  // Private and Hold
    EXPECT_EQ(wrapit_test::control_value(q.messages[0], "INTL "), "2:280/1 2:280/6");
}

// CHRS, TZUTC and PACKETTO: a later good line replaces an earlier one, a
// faulty line changes nothing, and words after the value are not looked at.
// TABSIZE keeps a report's columns: tabs become blanks to the next stop, in
// characters under CHRS UTF-8, across a large input, with /m each file from
// column 0. Without it tabs are dropped, as always.
TEST(ConfigRun, TabsizeKeepsColumns) {
    const std::string big = [] {
        std::string t;
        for (int i = 0; i < 40000; ++i) t += "x\ty\r\n";  // over several pieces
        return t;
    }();
    std::string big_expected;
    for (int i = 0; i < 40000; ++i) big_expected += "x       y\r";
    struct Row {
        const char* name;
        std::string config;
        std::vector<std::string> inputs;
        std::vector<std::string> bodies;
        bool per_file = false;
    } rows[] = {
        {"no TABSIZE: dropped", "", {"Host\tUsed\r\nsrv1\t20G\r\n"}, {"HostUsed\rsrv120G\r"}},
        {"TABSIZE 8", "TABSIZE 8\n", {"Host\tUsed\r\nsrv1\t20G\r\n"}, {"Host    Used\rsrv1    20G\r"}},
        {"UTF-8 characters", "CHRS UTF-8\nTABSIZE 4\n", {"\xC3\xA4\tb\n"}, {"\xC3\xA4   b\r"}},
        {"a large input", "TABSIZE 8\n", {big}, {big_expected}},
        {"each file from column 0", "TABSIZE 4\nMULTIPLEMSG\n", {"ab", "\tc"}, {"ab", "    c"}, true},
        {"one message: the line goes on", "TABSIZE 4\n", {"ab", "\tc"}, {"ab  c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst("AKA 2:280/5\nOUTPUT @OUT@\n" + row.config, true);
        std::string list;
        for (std::size_t i = 0; i < row.inputs.size(); ++i) {
            list += (i > 0 ? "," : "") + inst.input("in" + std::to_string(i), row.inputs[i]);
        }
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i" + list});
        ASSERT_EQ(r.status, 0) << r.output;
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        std::vector<std::string> bodies;
        for (const auto& m : p.messages) bodies.push_back(m.body);
        EXPECT_TRUE(bodies == row.bodies) << bodies.size() << " messages, the first of " << bodies[0].size()
                                          << " bytes";
    }
}

TEST(ConfigRun, ChrsTzutcAndPackettoInThePacket) {
    struct Row {
        const char* name;
        std::string config;
        std::vector<std::string> after_pid;  // control lines after PID
        unsigned header_node;                // of the packet's destination
        std::string password;
        int status = 0;                      // 2: sent, a refused line reported
    } rows[] = {
        {"none of them", "", {}, 1, "DESTPW"},
        {"a later CHRS replaces", "CHRS CP866\nCHRS UTF-8 4\n", {"CHRS: UTF-8 4"}, 1, "DESTPW"},
        {"a faulty CHRS keeps the last good one", "CHRS koi8-r\nCHRS KOI9\n", {"CHRS: KOI8-R 2"}, 1, "DESTPW", 2},
        {"TZUTC, before CHRS whatever the order of the lines", "CHRS IBMPC\nTZUTC 0200\n",
         {"TZUTC: 0100", "CHRS: CP437 2"}, 1, "DESTPW"},
        {"PACKETTO and its password", "PACKETTO 2:280/9\nPACKETTO 2:280/2 ignored\n", {}, 2, "BOSSPW"},
        {"a faulty PACKETTO keeps the last good one", "PACKETTO 2:280/2\nPACKETTO 0:280/3\n", {}, 2, "BOSSPW", 2},
        {"PACKETTO without a password entry", "PACKETTO 2:280/9\n", {}, 9, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst("AKA 2:280/5\nPASSWORD 2:280/1 DESTPW\nPASSWORD 2:280/2 BOSSPW\nOUTPUT @OUT@\n" +
                              row.config,
                          true);
        inst.input("a", "x");
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
        ASSERT_EQ(r.status, row.status) << r.output;
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        EXPECT_EQ(p.header.dest_node, row.header_node);
        EXPECT_EQ(p.header.password, row.password);
        const auto& m = p.messages[0];
        EXPECT_EQ(m.dest_node, 1u);
        ASSERT_GE(m.control_lines.size(), 2u);
        EXPECT_EQ(m.control_lines[1], "PID: Wrapit .12");
        EXPECT_EQ(std::vector<std::string>(m.control_lines.begin() + 2, m.control_lines.end()), row.after_pid);
    }
}

TEST(ConfigRun, NoNameSendsFromAnEmptyName) {
    Installation inst("AKA 2:280/5\nOUTPUT @OUT@\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    EXPECT_EQ(p.messages[0].from_name, "");
}

// Without an accepted AKA a packet would come from 0:0/0, which no tosser can
// answer: the run ends once the command line is read, before the output
// directory is looked at. A refused AKA line counts for nothing.
TEST(ConfigRun, NoAkaEndsTheRun) {
    const std::string no_aka = "WRAPIT.CFG: No AKA defined\r\n";
    struct Row {
        const char* name;
        std::string config;
        std::vector<std::string> args;
        std::string output;  // after the banner
        int status;
    } rows[] = {
        {"no AKA line", "OUTPUT @OUT@\n", {"/t2:280/1", "/ia"}, no_aka, 1},
        {"only a refused AKA", "AKA 280/5\nOUTPUT @OUT@\n", {"/t2:280/1", "/ia"},
         "WRAPIT.CFG: Invalid data '280/5' for keyword AKA\r\n\r\n" + no_aka, 1},
        {"missing output directory comes after", "OUTPUT @OUT@gone\n", {"/t2:280/1", "/ia"}, no_aka, 1},
        {"usage comes first", "OUTPUT @OUT@\n", {"/h"}, "usage: wrapit ", 0},
        {"a command-line error comes first", "OUTPUT @OUT@\n", {"/t2:280/1"},
         "No input data specified\r\n\n" + wrapit_test::HINT, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(row.config);
        inst.input("a", "x");
        wrapit_test::RunResult r = inst.run(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_OUTPUT(r.output.substr(0, BANNER.size() + row.output.size()), BANNER + row.output);
        EXPECT_TRUE(inst.output_files().empty());
    }
}

}  // namespace
