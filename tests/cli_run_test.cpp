// wrapit: MIT License, see LICENSE.
// The command line of the real program: refusals and their messages, the
// checks after the last switch, the usage text, and exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/long_options.h"
#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/decoded_packet.h"

namespace {

using wrapit_test::BANNER;
using wrapit_test::HINT;
using wrapit_test::Installation;

const std::string CONFIG =
    "AKA 2:280/5@fidonet\n"
    "AKA 2:280/6\n"
    "NAME First_Name\n"
    "NAME Second_Name\n"
    "OUTPUT @OUT@\n";

const std::string USAGE =
    "usage: wrapit /t<DestAddr> /i<Input> [switches]\r\n\n"
    "  /d<Path>          Override default destination directory\r\n"
    "  /s<Subj>          Subject of packed message(s)\r\n"
    "  /e<User>          Name to use in place of 'SysOp' in 'To:' field\r\n"
    "  /r                Remove input file(s) after processing\r\n"
    "  /a#               Use AKA 1-10 as specified in WRAPIT.CFG\r\n"
    "  /n#               Use NAME 1-10 as specified in WRAPIT.CFG\r\n"
    "  /m[-]             Generate one message per input file\r\n"
    "  /ni               Don't insert ^aINTL information\r\n"
    "  /np               Don't insert ^aFMPT and/or ^aTOPT information\r\n"
    "  /ns               Don't strip <SoftCR> (ASCII 141) characters\r\n"
    "  /b<p|c|f|k|h>[-]  Re-/Set message bit\r\n"
    "\n";

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

std::string unknown(const std::string& arg) { return "Don't recognize '" + arg + "'\r\n\n" + HINT; }
std::string invalid(const std::string& arg) { return "Invalid data for argument '" + arg + "'\r\n\n" + HINT; }
std::string missing(const std::string& what) { return "No " + what + " specified\r\n\n" + HINT; }

// A run to 2:280/1 with --cc to nodes 2:280/2 on, count of them.
std::vector<std::string> copies(int count) {
    std::vector<std::string> args{"/t2:280/1", "/ia.txt"};
    for (int node = 2; node < 2 + count; ++node) args.push_back("--cc=2:280/" + std::to_string(node));
    return args;
}

TEST(CommandLineRun, RefusalsAndTheirMessages) {
    Installation inst(CONFIG);
    inst.input("a.txt", "text");
    inst.input("two_stdin.lst", "-\na.txt\n  -  \n");
    const std::string TWICE_STDIN = "Standard input (-) is named more than once among the inputs\r\n";
    struct Row {
        std::vector<std::string> args;
        std::string output;  // after the banner
        int status;
    } rows[] = {
        {{}, HINT, 1},
        {{"notes.txt"}, unknown("notes.txt"), 1},
        {{"/"}, unknown("/"), 1},
        {{"-"}, unknown("-"), 1},
        {{"/c"}, unknown("/c"), 1},
        {{"/u"}, unknown("/u"), 1},
        {{"/1"}, unknown("/1"), 1},
        {{"/t2:280/1", "+i"}, unknown("+i"), 1},
        {{"--helpx"}, unknown("--helpx"), 1},
        {{"/a0"}, invalid("/a0"), 1},
        {{"/a"}, invalid("/a"), 1},
        {{"/a3"}, invalid("/a3"), 1},
        {{"/bx"}, invalid("/bx"), 1},
        {{"/b"}, invalid("/b"), 1},
        {{"/nx"}, invalid("/nx"), 1},
        {{"/n3"}, invalid("/n3"), 1},
        {{"/t200/100"}, invalid("/t200/100"), 1},
        {{"/t2:0/100"}, invalid("/t2:0/100"), 1},
        // Text that once read as another number or address.
        {{"/a2x"}, invalid("/a2x"), 1},
        {{"/a-2"}, invalid("/a-2"), 1},
        {{"/a65537"}, invalid("/a65537"), 1},
        {{"/a 1"}, invalid("/a 1"), 1},
        {{"/n2x"}, invalid("/n2x"), 1},
        {{"/n+1"}, invalid("/n+1"), 1},
        {{"/t2:5020/99999"}, invalid("/t2:5020/99999"), 1},
        {{"/t65537:5020/1"}, invalid("/t65537:5020/1"), 1},
        {{"/t2:5020/abc"}, invalid("/t2:5020/abc"), 1},
        {{"/t2:5020/ 1042"}, invalid("/t2:5020/ 1042"), 1},
        {{"/t2:5020/-1"}, invalid("/t2:5020/-1"), 1},
        {{"/t2:5020/1042.7.1"}, invalid("/t2:5020/1042.7.1"), 1},
        {{"/t2:5020/1042."}, invalid("/t2:5020/1042."), 1},
        {{"/t2:5020/1042@"}, invalid("/t2:5020/1042@"), 1},
        {{"/t2:5020/1042@fido net"}, invalid("/t2:5020/1042@fido net"), 1},
        {{"/t2:5020"}, invalid("/t2:5020"), 1},
        // An area tag: 1 to 60 letters, digits, '.', '_', '-', '!', not from '-'.
        {{"/t2:280/1", "/ia.txt", "--area"}, invalid("--area"), 1},
        {{"/t2:280/1", "/ia.txt", "--area="}, invalid("--area="), 1},
        {{"--area", "TWO WORDS", "/t2:280/1", "/ia.txt"}, invalid("--area"), 1},
        {{"--area=TWO WORDS", "/t2:280/1", "/ia.txt"}, invalid("--area=TWO WORDS"), 1},
        {{"--area=A:B", "/t2:280/1", "/ia.txt"}, invalid("--area=A:B"), 1},
        {{"--area=-NEWS", "/t2:280/1", "/ia.txt"}, invalid("--area=-NEWS"), 1},
        {{"--area", "--area", "/t2:280/1", "/ia.txt"}, invalid("--area"), 1},
        {{"--area=" + std::string(61, 'A'), "/t2:280/1", "/ia.txt"}, invalid("--area=" + std::string(61, 'A')), 1},
        {{"--area=\xC3\x84RGER", "/t2:280/1", "/ia.txt"}, invalid("--area=\xC3\x84RGER"), 1},
        {{"--areas=NEWS", "/t2:280/1", "/ia.txt"}, invalid("--areas=NEWS"), 1},
        // --cc takes a node's address as /t does; --attach a file's name.
        {{"/t2:280/1", "/ia.txt", "--cc=2:280"}, invalid("--cc=2:280"), 1},
        {{"/t2:280/1", "/ia.txt", "--cc=0:280/1"}, invalid("--cc=0:280/1"), 1},
        {{"/t2:280/1", "/ia.txt", "--cc"}, invalid("--cc"), 1},
        {{"/t2:280/1", "/ia.txt", "--attach="}, invalid("--attach="), 1},
        // A "--" word after a long option is the next option, never its value.
        {{"/t2:280/1", "/ia.txt", "--attach", "--dry-run"}, invalid("--attach"), 1},
        // Netmail through the outbound only; never with a posting.
        {{"/t2:280/1", "/ia.txt", "--attach=a.txt"}, "--attach: Only through OUTBOUND, for the mailer to send\r\n", 1},
        {{"/t2:280/1", "/ia.txt", "--cc=2:280/2", "--area=NEWS"}, "--cc: Not for a posting to an area\r\n", 1},
        {{"/t2:280/1", "/ia.txt -", "--cc=2:280/2"}, "--cc: Not with standard input, which is read once\r\n", 1},
        // More nodes than a signal could leave no file of.
        {copies(31), "--cc: At most 30 further nodes in one run\r\n", 1},
        // A split size: 0, or 1024 to 1048576 bytes, in decimal digits.
        {{"/t2:280/1", "/ia.txt", "--split"}, invalid("--split"), 1},
        {{"/t2:280/1", "/ia.txt", "--split="}, invalid("--split="), 1},
        {{"/t2:280/1", "/ia.txt", "--split=1023"}, invalid("--split=1023"), 1},
        {{"/t2:280/1", "/ia.txt", "--split=1048577"}, invalid("--split=1048577"), 1},
        {{"/t2:280/1", "/ia.txt", "--split=99999999999999999999"}, invalid("--split=99999999999999999999"), 1},
        {{"/t2:280/1", "/ia.txt", "--split=-1"}, invalid("--split=-1"), 1},
        {{"/t2:280/1", "/ia.txt", "--split=+2048"}, invalid("--split=+2048"), 1},
        {{"/t2:280/1", "/ia.txt", "--split=4k"}, invalid("--split=4k"), 1},
        {{"/t2:280/1", "/ia.txt", "--split= 2048"}, invalid("--split= 2048"), 1},
        {{"--split", "big", "/t2:280/1", "/ia.txt"}, invalid("--split"), 1},
        // The first bad argument ends the run; later ones are not looked at.
        {{"/x", "/h"}, unknown("/x"), 1},
        {{"/a9", "/x"}, invalid("/a9"), 1},
        // /h ends the run the moment it is met.
        {{"/h", "/x"}, USAGE, 0},
        {{"-H"}, USAGE, 0},
        {{"/t2:280/1", "/ia.txt", "/h"}, USAGE, 0},
        // After the last switch: only the first thing missing is reported.
        {{"/ia.txt"}, missing("destination address"), 1},
        {{"/d", "/ia.txt"}, missing("destination address"), 1},
        {{"/t2:280/1", "/d", "/ia.txt"}, missing("target directory"), 1},
        {{"/t2:280/1"}, missing("input data"), 1},
        {{"/t2:280/1", "/i"}, missing("input data"), 1},
        // Standard input can be read only once.
        {{"/t2:280/1", "/i-,a.txt,-"}, TWICE_STDIN, 1},
        {{"/t2:280/1", "/i@two_stdin.lst"}, TWICE_STDIN, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        wrapit_test::RunResult r = inst.run(row.args);
        EXPECT_OUTPUT(r.output, BANNER + row.output);
        EXPECT_EQ(r.status, row.status);
        EXPECT_TRUE(inst.output_files().empty());
    }
}

// --help and --version are answered before WRAPIT.CFG is read, so they work
// without one; --help gives what /h gives, byte for byte, and says where
// WRAPIT.CFG is looked for. Only the exact words count, wherever they stand;
// --quiet leaves the banner out.
TEST(CommandLineRun, HelpAndVersion) {
    Installation inst(CONFIG);
    const std::string version = BANNER.substr(0, BANNER.find('\n') + 1);
    EXPECT_OUTPUT(version, "Wrapit 0.12; Generic .PKT file generation utility\r\n");
    wrapit_test::RunResult slash_h = inst.run({"/h"});
    EXPECT_OUTPUT(slash_h.output, BANNER + USAGE);
    std::filesystem::remove(inst.program_dir + "/WRAPIT.CFG");
    const std::string where = wrapit_test::native(inst.program_dir + "/WRAPIT.CFG") + "\r\n";
    // The long options after the usage text, each with its value's name.
    std::string long_options = "Long options, anywhere among the switches:\r\n";
    for (const wrapit::LongOption* o = wrapit::LONG_OPTIONS; o->name != nullptr; ++o) {
        std::string form = std::string(o->name) + (o->value_name != nullptr ? std::string("=") + o->value_name : "");
        long_options += "  " + form + std::string(form.size() < 16 ? 18 - form.size() : 2, ' ') + o->help + "\r\n";
    }
    long_options += "  --help            This text, and where WRAPIT.CFG is looked for\r\n"
                    "  --version         The program's name and version\r\n\n";
    for (const char* line : {"  --quiet           No banner and no Processing line\r\n",
                             "  --area=TAG        Post every message to echo area TAG\r\n",
                             "  --once=KEY        "}) {
        EXPECT_NE(long_options.find(line), std::string::npos) << line;
    }
    const std::string help = slash_h.output + wrapit_test::host_lines(long_options) + "Configuration file: " + where;
    const std::string no_config = BANNER + "WRAPIT.CFG: File not found\r\nLooked for " + where;
    struct Row {
        std::vector<std::string> args;
        std::string output;
        int status;
    } rows[] = {
        {{"--help"}, help, 0},
        {{"--version"}, version, 0},
        {{"/t2:280/1", "/ia.txt", "--help"}, help, 0},
        {{"/x", "--version"}, version, 0},
        {{"--version", "--help"}, version, 0},  // the first of them
        {{"--help", "--version"}, help, 0},
        {{"--quiet", "--help"}, help.substr(BANNER.size()), 0},
        {{"--version", "--quiet"}, version, 0},
        {{"--HELP"}, no_config, 1},
        {{"--help=all"}, no_config, 1},
        {{"-help"}, no_config, 1},
        {{"--quiet"}, no_config.substr(BANNER.size()), 1},
        {{"--quiet=yes"}, no_config, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        wrapit_test::RunResult r = inst.run(row.args);
        EXPECT_OUTPUT(r.output, row.output);
        EXPECT_EQ(r.status, row.status);
    }
}

// --area wherever it stands, in both spellings, the last one taken: every
// message a posting of that area, to All unless /e names someone, never
// private, to the packet's destination.
TEST(CommandLineRun, AreaPostings) {
    struct Row {
        std::vector<std::string> args;
        std::string area, to;
    } rows[] = {
        {{"--area", "NEWS", "/t2:280/1", "/ia.txt"}, "NEWS", "All"},
        {{"/t2:280/1", "/ia.txt", "--area=R50.SYSOP!"}, "R50.SYSOP!", "All"},
        {{"/t2:280/1", "--area", "A-B_C", "/ia.txt", "/eJohn_Doe"}, "A-B_C", "John Doe"},
        {{"--area=FIRST", "/t2:280/1", "/ia.txt", "--area", "LAST"}, "LAST", "All"},
        {{"--area=" + std::string(60, 'X'), "/t2:280/1", "/ia.txt"}, std::string(60, 'X'), "All"},
        {{"/t2:280/1", "/ia.txt"}, "", "SysOp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        Installation inst(CONFIG + "MSGBITS PRIVATE\nPACKETTO 2:280/9\n");
        inst.input("a.txt", "text");
        wrapit_test::RunResult r = inst.run(row.args);
        ASSERT_EQ(r.status, 0) << r.output;
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        ASSERT_EQ(p.messages.size(), 1u);
        const auto& m = p.messages[0];
        EXPECT_EQ(m.area, row.area);
        EXPECT_EQ(m.to_name, row.to);
        bool posting = !row.area.empty();
        EXPECT_EQ(m.attributes & 1u, posting ? 0u : 1u);           // Private
        EXPECT_EQ(m.dest_node, posting ? 9u : 1u);                 // the packet's node, or /t's
        EXPECT_EQ(m.body.find("\r--- Wrapit ") != std::string::npos, posting) << m.body;
    }
}

// Switches that are taken, seen in the packet they make.
TEST(CommandLineRun, AcceptedSwitches) {
    struct Row {
        std::vector<std::string> args;
        unsigned zone, net, node, point;  // destination
        std::string from, to, subject, msgid_origin;
        unsigned attributes;
    } rows[] = {
        {{"/t2:280/1", "/ia.txt"}, 2, 280, 1, 0, "First Name", "SysOp", ".", "2:280/5@fidonet", 0},
        {{"-A2", "/t2:280/1", "/ia.txt"}, 2, 280, 1, 0, "First Name", "SysOp", ".", "2:280/6", 0},
        {{"/a002", "/n2", "/t2:280/1", "/ia.txt"}, 2, 280, 1, 0, "Second Name", "SysOp", ".", "2:280/6", 0},
        {{"/t2:200/100.5@dom", "/ia.txt"}, 2, 200, 100, 5, "First Name", "SysOp", ".", "2:280/5@fidonet", 0},
        {{"/t2:200/0", "/ia.txt"}, 2, 200, 0, 0, "First Name", "SysOp", ".", "2:280/5@fidonet", 0},
        {{"/t2:200/100.0", "/ia.txt"}, 2, 200, 100, 0, "First Name", "SysOp", ".", "2:280/5@fidonet", 0},
        {{"/t02:0200/00100.00005", "/ia.txt"}, 2, 200, 100, 5, "First Name", "SysOp", ".", "2:280/5@fidonet",
         0},
        {{"/t1:1/1.9", "/t2:280/1", "/ia.txt"}, 2, 280, 1, 0, "First Name", "SysOp", ".", "2:280/5@fidonet", 0},
        {{"/t2:280/1", "/ia.txt", "/sHello_World", "/eJohn_Doe"}, 2, 280, 1, 0, "First Name", "John Doe",
         "Hello World", "2:280/5@fidonet", 0},
        {{"/t2:280/1", "/ia.txt", "/s" + std::string(80, 's')}, 2, 280, 1, 0, "First Name", "SysOp",
         std::string(71, 's'), "2:280/5@fidonet", 0},
        {{"/t2:280/1", "/ia.txt", "/bc", "/bh"}, 2, 280, 1, 0, "First Name", "SysOp", ".", "2:280/5@fidonet", 0x0002},
        {{"/t2:280/1", "/ia.txt", "/bh", "/bc"}, 2, 280, 1, 0, "First Name", "SysOp", ".", "2:280/5@fidonet", 0x0002},
        {{"/t2:280/1", "/ia.txt", "/bc", "/bc-", "/bh"}, 2, 280, 1, 0, "First Name", "SysOp", ".",
         "2:280/5@fidonet", 0x0200},
        {{"/t2:280/1", "/ia.txt", "/bP", "/bf", "/bk", "/bp-"}, 2, 280, 1, 0, "First Name", "SysOp", ".",
         "2:280/5@fidonet", 0x0090},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        Installation inst(CONFIG);
        inst.input("a.txt", "text");
        wrapit_test::RunResult r = inst.run(row.args);
        ASSERT_EQ(r.status, 0) << r.output;
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        ASSERT_EQ(p.messages.size(), 1u);
        const auto& m = p.messages[0];
        EXPECT_EQ(p.header.dest_zone, row.zone);
        EXPECT_EQ(p.header.dest_net, row.net);
        EXPECT_EQ(p.header.dest_node, row.node);
        EXPECT_EQ(p.header.dest_point, row.point);
        EXPECT_EQ(m.from_name, row.from);
        EXPECT_EQ(m.to_name, row.to);
        EXPECT_EQ(m.subject, row.subject);
        EXPECT_EQ(m.attributes, row.attributes);
        std::string msgid = wrapit_test::control_value(m, "MSGID: ");
        EXPECT_EQ(msgid.substr(0, msgid.size() - 9), row.msgid_origin);
        EXPECT_EQ(m.body, "text");
    }
}

TEST(CommandLineRun, OptionsAndInputs) {
    Installation inst(CONFIG + "MULTIPLEMSG\n");
    inst.input("a", "A");
    inst.input("b", "B");
    inst.input("c", "C\x8D");
    inst.input("list.txt", "a\n; comment\nb, c\n");
    inst.input("b,", "B,");
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> bodies;
    } rows[] = {
        {{"/t2:280/1", "/ia,b,c"}, {"A", "B", "C"}},              // the file's MULTIPLEMSG
        {{"/t2:280/1", "/ia,b,c", "/m-"}, {"ABC"}},               // cleared by the switch
        {{"/t2:280/1", "/ia,b,c", "/m-", "/mx"}, {"A", "B", "C"}},
        {{"/t2:280/1", "/ic", "/ns"}, {"C\x8D"}},
        {{"/t2:280/1", "/i@list.txt"}, {"A", "B,", "C"}},        // commas from a list stay
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        wrapit_test::RunResult r = inst.run(row.args);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> files = inst.output_files();
        ASSERT_EQ(files.size(), 1u);
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + files[0]), &p), "");
        std::vector<std::string> bodies;
        for (const auto& m : p.messages) bodies.push_back(m.body);
        EXPECT_EQ(bodies, row.bodies);
        std::remove((inst.out + files[0]).c_str());
    }
}

// File names beyond ASCII come through from the command line and from a
// list file.
TEST(CommandLineRun, NonAsciiFileNames) {
    Installation inst(CONFIG);
    inst.input("caf\xC3\xA9.txt", "one");                      // café.txt
    inst.input("\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt", "two");  // отчёт.txt
    inst.input("list.txt", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt\n");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/icaf\xC3\xA9.txt,@list.txt"});
    ASSERT_EQ(r.status, 2) << r.output;  // one input skipped
    EXPECT_NE(r.output.find("@list.txt: File not found"), std::string::npos);  // a name, not a list, here
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    EXPECT_EQ(p.messages[0].body, "one");
    std::remove((inst.out + inst.output_files()[0]).c_str());
    r = inst.run({"/t2:280/1", "/i@list.txt"});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    EXPECT_EQ(p.messages.back().body, "two");
}

TEST(CommandLineRun, PointsAndIntlSwitches) {
    Installation inst("AKA 1:10/20.3\nOUTPUT @OUT@\n");
    inst.input("a", "x");
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } rows[] = {
        {{"/t2:30/40.4", "/ia"}, {"INTL 2:30/40 1:10/20", "FMPT 3", "TOPT 4"}},
        {{"/t2:30/40.4", "/ia", "/nI"}, {"FMPT 3", "TOPT 4"}},
        {{"/t2:30/40.4", "/ia", "/nP"}, {"INTL 2:30/40 1:10/20"}},
        {{"/t2:30/40.4", "/ia", "/np", "/ni"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.back());
        wrapit_test::RunResult r = inst.run(row.args);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> files = inst.output_files();
        ASSERT_EQ(files.size(), 1u);
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + files[0]), &p), "");
        std::vector<std::string> lines = p.messages[0].control_lines;
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front().substr(0, 7), "MSGID: ");
        EXPECT_EQ(lines.back(), "PID: Wrapit .12");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), row.lines);
        std::remove((inst.out + files[0]).c_str());
    }
}

}  // namespace

#if defined(_WIN32)
namespace {

// /dC: is the current directory of drive C:, as Windows means it: checked
// and written there, not in the drive's root.
TEST(CommandLineRun, DriveAloneIsItsCurrentDirectory) {
    Installation inst(CONFIG);
    inst.input("a.txt", "text");
    const std::string drive = inst.work.substr(0, 2);
    ASSERT_EQ(drive[1], ':') << inst.work;
    std::vector<std::string> before = wrapit_test::list_dir(drive + "\\");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia.txt", "/d" + drive});
    ASSERT_EQ(r.status, 0) << r.output;
    std::size_t packets = 0;
    for (const std::string& name : wrapit_test::list_dir(inst.work)) {
        if (name.size() == 12 && name.substr(8) == ".PKT") ++packets;
    }
    EXPECT_EQ(packets, 1u);
    EXPECT_EQ(wrapit_test::list_dir(drive + "\\"), before);
    EXPECT_NE(r.output.find("Processing " + drive), std::string::npos) << r.output;
}

}  // namespace
#endif
