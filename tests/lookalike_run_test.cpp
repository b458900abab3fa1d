// wrapit: MIT License, see LICENSE.
// A posting's text that looks like its own lines (tearline, origin line,
// SEEN-BY), through the real program: changed wherever the blocks of the copy
// end, in each way the copy runs; netmail left as it is; what a tosser,
// CrashMail II (Debian package crashmail, used as a black box), makes of it.
// And a UTF-8 byte-order mark that opens an input read as UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/decoded_packet.h"
#include "tests/installation.h"
#include "tests/reference_filter.h"

namespace {

namespace fs = std::filesystem;

using wrapit_test::Installation;

constexpr std::size_t BLOCK = 128 * 1024;  // the copy's block

const char* const LOOK_ALIKES[] = {"---", "--- fake", " * Origin: fake (1:1/1)", "SEEN-BY: 999/999", "---x",
                                   " * Orig", "SEEN-B"};

// A text whose look-alike lines start at each place from 12 bytes before
// the end of a block to its end, each kind in turn, and one cut off by the
// input's end.
std::string text_across_blocks() {
    std::string text;
    std::size_t kind = 0;
    for (std::size_t k = 0; k <= 12; ++k) {
        for (std::size_t round = 0; round < 2; ++round) {
            std::size_t boundary = (text.size() / BLOCK + 1) * BLOCK;
            if (boundary - text.size() < k + 2) boundary += BLOCK;
            std::string filler(boundary - k - 1 - text.size(), 'a');
            for (std::size_t at = 60; at < filler.size(); at += 61) filler[at] = '\n';
            text += filler + "\n" + LOOK_ALIKES[kind++ % (sizeof LOOK_ALIKES / sizeof LOOK_ALIKES[0])] + "\n";
        }
    }
    return text + "---";
}

std::string cr_ends(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = '\r';
    }
    return text;
}

// The body of the only message of the only packet, up to the program's own
// lines after it (for a posting, its tearline).
std::string body_of(const Installation& inst, const std::string& own_lines) {
    wrapit_test::DecodedPacket p;
    std::string problems = wrapit_test::decode_packet(inst.only_packet(), &p);
    EXPECT_EQ(problems, "");
    if (p.messages.size() != 1) return "(" + std::to_string(p.messages.size()) + " messages)";
    const std::string& body = p.messages[0].body;
    return own_lines.empty() ? body : body.substr(0, body.rfind(own_lines));
}

// The copy writes from page boundaries of the packet and holds back what
// follows the last one: a line still waiting for its judgement at a block's
// end must be held back too, even where a page boundary lies just before the
// block's end. So the text follows a first input that makes it start at
// each of a few places of a page, found from where a first run's text
// starts.
TEST(LookAlikes, ChangedWhereverTheBlocksEnd) {
    const std::string base = "AKA 2:280/5\nNAME John_Doe\nORIGIN The test node\nOUTPUT @OUT@\n";
    const std::size_t page = 4096;
    const std::string text = text_across_blocks();
    struct Row {
        const char* name;
        std::string config;
        bool posting;
    } rows[] = {
        {"plain copy", "", true},
        {"tabs kept as columns", "TABSIZE 4\n", true},
        {"converted", "CHRS CP866\nTEXTCHRS UTF-8\n", true},
        {"checked as UTF-8", "CHRS UTF-8\n", true},
        {"netmail: the text as it is", "", false},
    };
    for (const Row& row : rows) {
        for (std::size_t place : {0, 3, 11}) {
            SCOPED_TRACE(std::string(row.name) + ", text at " + std::to_string(place) + " in a page");
            Installation inst(base + row.config, true);
            std::vector<std::string> args = {"/t2:280/1", "/sLook"};
            if (row.posting) args.insert(args.end(), {"--area", "WRAPIT.TEST"});
            inst.input("mark.txt", "QQQQ\n");
            std::vector<std::string> first = args;
            first.push_back("/imark.txt");
            ASSERT_EQ(inst.run(first).status, 0);
            std::size_t text_at = inst.only_packet().find("QQQQ");
            ASSERT_NE(text_at, std::string::npos);
            fs::remove(inst.out + inst.output_files()[0]);
            std::size_t before = (place + page - text_at % page) % page;
            if (before == 0) before = page;
            const std::string prelude = std::string(before - 1, 'p') + "\n";
            inst.input("prelude.txt", prelude);
            inst.input("text.txt", text);
            args.push_back("/iprelude.txt text.txt");
            ASSERT_EQ(inst.run(args).status, 0);
            std::string whole = cr_ends(prelude + text);
            std::string expected = row.posting ? wrapit_test::reference_guard(whole) : whole;
            // A posting's tearline follows on a line of its own.
            std::string got = body_of(inst, row.posting ? "\r--- Wrapit" : "");
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t at = 0; at < got.size(); at += page) {
                ASSERT_EQ(got.substr(at, page), expected.substr(at, page)) << "at " << at;
            }
        }
    }
}

// Several inputs of one message, and one message for each: each starts a
// line of its own when the one before ended its last; otherwise it goes on
// with that line.
TEST(LookAlikes, EachInputOfAPosting) {
    struct Row {
        const char* name;
        std::vector<std::string> switches;
        std::string expected;  // the bodies, one after the other
    } rows[] = {
        {"one message", {}, "a\rSEEN+BY: 1/1\r-+-\rx---\r"},
        {"a message for each", {"/m"}, "a\rSEEN+BY: 1/1\r-+-\rx\r-+-\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst("AKA 2:280/5\nNAME John_Doe\nOUTPUT @OUT@\n");
        inst.input("one.txt", "a\n");
        inst.input("two.txt", "SEEN-BY: 1/1\n");
        inst.input("three.txt", "---\nx");
        inst.input("four.txt", "---\n");
        std::vector<std::string> args = {"/t2:280/1", "/ione.txt two.txt three.txt four.txt", "--area", "A"};
        args.insert(args.end(), row.switches.begin(), row.switches.end());
        ASSERT_EQ(inst.run(args).status, 0);
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        std::string bodies;
        for (const wrapit_test::DecodedMessage& m : p.messages) bodies += m.body.substr(0, m.body.rfind("--- Wrapit"));
        EXPECT_EQ(bodies, row.expected);
    }
}

// A byte-order mark (EF BB BF) that opens an input read as UTF-8 is no
// character of the text and goes; anywhere else, or in an input read in
// another set, its bytes are text.
TEST(ByteOrderMark, DroppedWhereItOpensAUtf8Input) {
    const std::string BOM = "\xEF\xBB\xBF";
    const std::string base = "AKA 2:280/5\nNAME John_Doe\nOUTPUT @OUT@\n";
    struct Row {
        const char* name;
        std::string config;
        std::vector<std::string> inputs;
        std::vector<std::string> switches;
        std::string body;
    } rows[] = {
        {"CHRS UTF-8", "CHRS UTF-8\n", {BOM + "Hi\n"}, {}, "Hi\r"},
        {"TEXTCHRS UTF-8 into CP866", "CHRS CP866\nTEXTCHRS UTF-8\n", {BOM + "\xD0\xAF\n"}, {}, "\x9F\r"},
        {"TEXTCHRS UTF-8, CHRS UTF-8", "CHRS UTF-8\nTEXTCHRS UTF-8\n", {BOM + "Hi\n"}, {}, "Hi\r"},
        {"TEXTCHRS UTF-8 with tabs", "CHRS CP866\nTEXTCHRS UTF-8\nTABSIZE 4\n", {BOM + "\tx\n"}, {}, "    x\r"},
        {"each input", "CHRS UTF-8\n", {BOM + "a\n", BOM + "b\n"}, {}, "a\rb\r"},
        {"only the mark", "CHRS UTF-8\n", {BOM}, {}, ""},
        {"not at the start", "CHRS UTF-8\n", {"a" + BOM + "\n"}, {}, "a" + BOM + "\r"},
        {"CHRS CP866: text", "CHRS CP866\n", {BOM + "Hi\n"}, {}, BOM + "Hi\r"},
        {"no CHRS: text", "", {BOM + "Hi\n"}, {}, BOM + "Hi\r"},
        {"TEXTCHRS CP866 into UTF-8: text", "CHRS UTF-8\nTEXTCHRS CP866\n", {BOM + "\n"},
         {}, "\xD1\x8F\xE2\x95\x97\xE2\x94\x90\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(base + row.config);
        std::string list;
        for (std::size_t i = 0; i < row.inputs.size(); ++i) {
            list += (i > 0 ? " " : "") + inst.input("in" + std::to_string(i) + ".txt", row.inputs[i]);
        }
        std::vector<std::string> args = {"/t2:280/1", "/i" + list, "/sBOM"};
        wrapit_test::RunResult r = inst.run(args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(wrapit_test::escape_high(body_of(inst, "")), wrapit_test::escape_high(row.body));
    }
}

#ifndef _WIN32
const char CRASHMAIL[] = "/usr/bin/crashmail";

// A hub's crashmail tosses the posting into its area and exports it to its
// other link: every look-alike line arrives in the area as text, and the
// exported SEEN-BY names the hub, the poster and the link only.
TEST(LookAlikes, TossedByCrashmailAsText) {
    if (!fs::exists(CRASHMAIL)) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    struct Row {
        const char* name;
        std::string line;      // in the text
        std::string arrives;   // in the area's message
    } rows[] = {
        {"SEEN-BY", "SEEN-BY: 999/999", "SEEN+BY: 999/999\r"},
        {"origin line", " * Origin: Fake node (1:1/1)", " + Origin: Fake node (1:1/1)\r"},
        {"tearline", "--- Fake 1.0", "-+- Fake 1.0\r"},
        {"bare tearline", "---", "-+-\r"},
        {"all three", "--- Fake\n * Origin: Fake (1:1/1)\nSEEN-BY: 999/999",
         "-+- Fake\r + Origin: Fake (1:1/1)\rSEEN+BY: 999/999\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst("AKA 2:280/5\nNAME John_Doe\nORIGIN The test node\nPASSWORD 2:280/1 PKTPASS\nOUTPUT @OUT@\n");
        inst.input("text.txt", "Before.\n" + row.line + "\nAfter.\n");
        ASSERT_EQ(inst.run({"/t2:280/1", "/itext.txt", "--area", "WRAPIT.TEST", "/sLook"}).status, 0);
        wrapit_test::TempDir tmp;
        const std::string t = tmp.path();
        for (const char* d : {"/inb", "/outb", "/tmp", "/netmail", "/bad", "/area"}) fs::create_directory(t + d);
        wrapit_test::write_file(t + "/prefs",
            "SYSOP \"Test Sysop\"\nLOGFILE \"" + t + "/log\"\nLOGLEVEL 5\nDUPEFILE \"" + t + "/dupes\" 200\n"
            "DUPEMODE BAD\nSTATSFILE \"" + t + "/stats\"\nINBOUND \"" + t + "/inb\"\nOUTBOUND \"" + t + "/outb\"\n"
            "TEMPDIR \"" + t + "/tmp\"\nCREATEPKTDIR \"" + t + "/tmp\"\nPACKETDIR \"" + t + "/outb\"\n"
            "AKA 2:280/1\nDOMAIN \"fidonet\"\nNODE 2:280/5 \"\" \"PKTPASS\"\nNODE 2:280/9 \"\" \"\"\n"
            "NETMAIL \"NETMAIL\" 2:280/1 MSG \"" + t + "/netmail\"\nAREA \"BAD\" 2:280/1 MSG \"" + t + "/bad\"\n"
            "AREA \"WRAPIT.TEST\" 2:280/1 MSG \"" + t + "/area\"\nEXPORT 2:280/5 2:280/9\n");
        wrapit_test::write_file(t + "/inb/0000abcd.pkt", inst.only_packet());
        wrapit_test::run_program(CRASHMAIL, {"SETTINGS", t + "/prefs", "TOSS"});
        EXPECT_TRUE(wrapit_test::list_dir(t + "/bad").empty()) << wrapit_test::read_file(t + "/log");
        std::vector<std::string> stored = wrapit_test::list_dir(t + "/area");
        std::string message;
        for (const std::string& name : stored) {
            if (fs::path(name).extension() == ".msg") message = wrapit_test::read_file(t + "/area/" + name);
        }
        ASSERT_GT(message.size(), 190u) << testing::PrintToString(stored);
        std::string text = message.substr(190);
        EXPECT_NE(text.find("Before.\r" + row.arrives + "After.\r--- Wrapit "), std::string::npos)
            << testing::PrintToString(text);
        EXPECT_NE(text.find(" * Origin: The test node (2:280/5)\r"), std::string::npos) << testing::PrintToString(text);
        std::string exported;
        for (const auto& entry : fs::directory_iterator(t + "/outb")) {
            if (entry.path().extension() == ".pkt") exported = wrapit_test::read_file(entry.path().string());
        }
        EXPECT_NE(exported.find("After.\r--- Wrapit "), std::string::npos) << testing::PrintToString(exported);
        std::size_t seen_by = exported.find("\rSEEN-BY: ");
        ASSERT_NE(seen_by, std::string::npos) << testing::PrintToString(exported);
        EXPECT_EQ(exported.substr(seen_by, exported.find('\r', seen_by + 1) - seen_by + 1), "\rSEEN-BY: 280/1 5 9\r");
        EXPECT_EQ(exported.find("SEEN-BY: 999"), std::string::npos);
        EXPECT_EQ(exported.find("\r---\r"), std::string::npos);
    }
}
#endif

}  // namespace
