// wrapit: MIT License, see LICENSE.
// Long texts split into parts (MAXMSGSIZE, --split) through the real
// program: where each part ends, its SPLIT line, subject and MSGID, the
// parts joined again against the same run unsplit, postings' own lines in
// every part, what pktdump makes of each part, and a taken name among the
// serials of many parts, in a run and in a dry run.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"
#include "tests/json_value.h"

namespace {

using wrapit_test::DecodedMessage;
using wrapit_test::DecodedPacket;
using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME John_Doe\nOUTPUT @OUT@\n";

// count lines "Line 0001: " and a growing run of word, as a log's lines vary.
std::string report_lines(int count, const std::string& word) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "Line %04d:", i);
        text += number;
        for (int w = 0; w < i % 9 + 1; ++w) text += " " + word;
        text += "\n";
    }
    return text;
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Cyrillic text: two bytes each in UTF-8, one in CP866.
std::string cyrillic(int letters) {
    std::string text;
    for (int i = 1; i <= letters; ++i) text += i % 40 == 0 ? std::string("\n") : std::string("\xD0\x96");
    return text;
}

// A message's text without a posting's lines after it: up to and with the
// CR before its tearline.
std::string text_of(const DecodedMessage& m, bool posting) {
    if (!posting) return m.body;
    std::size_t tear = m.body.rfind("\r--- ");
    return tear == std::string::npos ? m.body : m.body.substr(0, tear + 1);
}

// Whether text is whole UTF-8: no character cut at either end or inside.
bool whole_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// The message date as the SPLIT line gives it: one blank between date and
// time.
std::string split_date(const std::string& date) { return date.substr(0, 9) + date.substr(10); }

// Checks one message's parts, messages[first] on, count of them: their
// SPLIT lines, subjects and sizes. parts of 1 is a message in one piece.
void check_parts(const std::vector<DecodedMessage>& messages, std::size_t first, int count, std::size_t size,
                 const std::string& subject, bool posting) {
    ASSERT_LE(first + static_cast<std::size_t>(count), messages.size());
    const std::string first_split = wrapit_test::control_value(messages[first], "SPLIT: ");
    const std::string number = first_split.size() >= 37 ? first_split.substr(32, 5) : "";
    for (int p = 1; p <= count; ++p) {
        SCOPED_TRACE("part " + std::to_string(p));
        const DecodedMessage& m = messages[first + static_cast<std::size_t>(p) - 1];
        std::string text = text_of(m, posting);
        std::string split = wrapit_test::control_value(m, "SPLIT: ");
        if (count == 1) {
            EXPECT_EQ(split, "");
            EXPECT_EQ(m.subject, subject);
            continue;
        }
        char parts[32];
        std::snprintf(parts, sizeof parts, "%02d/%02d", p, count);
        EXPECT_EQ(split, split_date(messages[first].date) + " @280/5       " + number + " " + parts + " +++++++++++");
        EXPECT_EQ(m.subject, p == 1 ? subject : std::string(parts, 2) + ": " + subject);
        // A posting's part cut inside a line gets a CR before its tearline.
        std::size_t added = posting && p < count && text.size() > size ? 1 : 0;
        // The last part may hold the text's closing line end past the size.
        if (p == count && text.back() == '\r') added = 1;
        EXPECT_LE(text.size(), size + added);
        if (p == count || added != 0) continue;
        // A part ends at a line end in its last quarter, or else where the
        // next character would pass the size.
        std::size_t last_cr = text.rfind('\r');
        bool at_line_end = text.back() == '\r' && text.size() >= size - size / 4;
        bool at_character = (last_cr == std::string::npos || last_cr < size - size / 4 - 1) && text.size() + 3 >= size;
        EXPECT_TRUE(at_line_end || at_character) << text.size() << " bytes of " << size;
    }
}

// Runs args with config, split by split_config and split_args, and the same
// run unsplit, on the fixed clock, each in an installation of its own, and
// returns the two packets decoded.
void run_both(const std::string& config, const std::vector<std::string>& args, const std::string& split_config,
              const std::vector<std::string>& split_args, const std::vector<std::pair<std::string, std::string>>& inputs,
              DecodedPacket* split, DecodedPacket* whole) {
    Installation with(CONFIG + config + split_config, true);
    Installation without(CONFIG + config, true);
    for (const auto& input : inputs) {
        with.input(input.first, input.second);
        without.input(input.first, input.second);
    }
    std::vector<std::string> all = args;
    all.insert(all.end(), split_args.begin(), split_args.end());
    wrapit_test::RunResult r = with.run(all);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(without.run(args).status, 0);
    ASSERT_EQ(wrapit_test::decode_packet(with.only_packet(), split), "");
    ASSERT_EQ(wrapit_test::decode_packet(without.only_packet(), whole), "");
    // pktdump finds nothing wrong with any part.
    wrapit_test::RunResult dump = wrapit_test::run_program(wrapit_test::pktdump_binary(), {with.out + with.output_files()[0]});
    EXPECT_EQ(dump.status, 0) << dump.output;
    EXPECT_NE(dump.output.find(", no problems\n"), std::string::npos) << dump.output;
}

TEST(SplitRuns, PartsJoinToTheTextSentWhole) {
    struct Row {
        const char* name;
        std::string config;                 // added to WRAPIT.CFG
        std::vector<std::string> args;      // the run's, unsplit
        std::string split_config;           // added to WRAPIT.CFG to split it
        std::vector<std::string> split;     // added to the arguments to split it
        std::vector<std::pair<std::string, std::string>> inputs;
        std::size_t size;                   // bytes a part holds
        std::vector<int> parts;             // of each message
        bool posting;
        bool utf8;                          // the packet's text is UTF-8
    } rows[] = {
        {"fits: one message", "", {"/t2:280/1", "/ilog.txt", "/sLog"}, "", {"--split=4096"},
         {{"log.txt", report_lines(40, "word")}}, 4096, {1}, false, false},
        {"cut at line ends", "", {"/t2:280/1", "/ilog.txt", "/sLog"}, "", {"--split=4096"},
         {{"log.txt", report_lines(400, "word")}}, 4096, {4}, false, false},
        {"the keyword", "", {"/t2:280/1", "/ilog.txt", "/sLog"}, "MAXMSGSIZE 4096\n", {},
         {{"log.txt", report_lines(400, "word")}}, 4096, {4}, false, false},
        {"the option wins", "", {"/t2:280/1", "/ilog.txt", "/sLog"}, "MAXMSGSIZE 1024\n", {"--split", "4096"},
         {{"log.txt", report_lines(400, "word")}}, 4096, {4}, false, false},
        {"--split=0 turns the keyword off", "", {"/t2:280/1", "/ilog.txt", "/sLog"}, "MAXMSGSIZE 1024\n",
         {"--split=0"}, {{"log.txt", report_lines(400, "word")}}, 1048576, {1}, false, false},
        {"the largest size", "", {"/t2:280/1", "/ilog.txt", "/sLog"}, "", {"--split=1048576"},
         {{"log.txt", report_lines(400, "word")}}, 1048576, {1}, false, false},
        {"the smallest size", "", {"/t2:280/1", "/ilog.txt", "/sLog"}, "", {"--split=1024"},
         {{"log.txt", report_lines(100, "word")}}, 1024, {4}, false, false},
        {"a line end before the last quarter: cut at the size", "", {"/t2:280/1", "/ia.txt", "/sA"}, "",
         {"--split=1024"}, {{"a.txt", std::string(700, 'a') + "\n" + std::string(2000, 'b') + "\n"}}, 1024, {3},
         false, false},
        // The last part is never its line end alone: the line end goes
        // with the part before, one byte past the size.
        {"a line end just past the size", "", {"/t2:280/1", "/ia.txt", "/sA"}, "", {"--split=1024"},
         {{"a.txt", std::string(2048, 'a') + "\n"}}, 1024, {2}, false, false},
        {"a line end just past the size, unsplit", "", {"/t2:280/1", "/ia.txt", "/sA"}, "", {"--split=1024"},
         {{"a.txt", std::string(1024, 'a') + "\n"}}, 1024, {1}, false, false},
        {"a line end in the last quarter", "", {"/t2:280/1", "/ia.txt", "/sA"}, "", {"--split=1024"},
         {{"a.txt", std::string(800, 'a') + "\n" + std::string(1000, 'b') + "\n"}}, 1024, {2}, false, false},
        {"the size inside a UTF-8 character", "CHRS UTF-8\n", {"/t2:280/1", "/iu.txt", "/sU"}, "", {"--split=1024"},
         {{"u.txt", "x" + repeated("\xD0\x96", 2000) + "\n"}}, 1024, {4}, false, true},
        {"echomail: each part a whole posting", "ORIGIN The test node\n",
         {"/t2:280/1", "/ilog.txt", "/sLog", "--area=WRAPIT.TEST"}, "", {"--split=4096"},
         {{"log.txt", report_lines(400, "word")}}, 4096, {4}, true, false},
        {"/m: each message split on its own", "", {"/t2:280/1", "/ilong.txt,short.txt,log.txt", "/sLog", "/m"}, "",
         {"--split=4096"},
         {{"long.txt", report_lines(400, "word")}, {"short.txt", "short\n"}, {"log.txt", report_lines(200, "w")}},
         4096, {4, 1, 2}, false, false},
        {"--headers: each message's parts under its own subject", "",
         {"/t2:280/1", "/ione.txt,two.txt", "/sRun", "/m", "--headers"}, "", {"--split=4096"},
         {{"one.txt", "Subject: First log\n\n" + report_lines(400, "word")},
          {"two.txt", "From: Robot\nSubject: Second log\n\n" + report_lines(400, "w")}},
         4096, {4, 3}, false, false},
        {"joined inputs split as one text", "", {"/t2:280/1", "/ilong.txt,log.txt", "/sLog"}, "", {"--split=4096"},
         {{"long.txt", report_lines(400, "word")}, {"log.txt", report_lines(200, "w")}}, 4096, {5}, false, false},
        {"TABSIZE: the tabs' blanks count", "TABSIZE 8\n", {"/t2:280/1", "/it.txt", "/sT"}, "", {"--split=2048"},
         {{"t.txt", report_lines(200, "\tx")}}, 2048, {5}, false, false},
        {"converted: the packet's bytes count", "CHRS CP866\nTEXTCHRS UTF-8\n", {"/t2:280/1", "/ic.txt", "/sC"}, "",
         {"--split=2048"}, {{"c.txt", cyrillic(3000)}}, 2048, {2}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DecodedPacket split;
        DecodedPacket whole;
        run_both(row.config, row.args, row.split_config, row.split, row.inputs, &split, &whole);
        if (HasFatalFailure()) return;
        ASSERT_EQ(whole.messages.size(), row.parts.size());
        std::size_t first = 0;
        std::set<std::string> msgids;
        for (std::size_t n = 0; n < row.parts.size(); ++n) {
            SCOPED_TRACE("message " + std::to_string(n + 1));
            check_parts(split.messages, first, row.parts[n], row.size, whole.messages[n].subject, row.posting);
            if (HasFatalFailure()) return;
            std::string joined;
            for (int p = 0; p < row.parts[n]; ++p) {
                const DecodedMessage& m = split.messages[first + static_cast<std::size_t>(p)];
                std::string text = text_of(m, row.posting);
                if (row.utf8) {
                    EXPECT_TRUE(whole_utf8(text)) << "part " << p + 1;
                }
                joined += text;
                msgids.insert(wrapit_test::control_value(m, "MSGID: "));
                if (row.posting) {
                    // The posting's own lines, as the whole one has them.
                    const std::string& sent = whole.messages[n].body;
                    std::string tail = m.body.substr(text.size());
                    EXPECT_EQ(tail, sent.substr(text_of(whole.messages[n], true).size())) << "part " << p + 1;
                    EXPECT_EQ(tail.rfind("--- Wrapit", 0), 0u);
                    for (const char* line : {"\r * Origin: The test node (2:280/5)\r", "\rSEEN-BY: 280/5\r",
                                             "\r\x01PATH: 280/5\r"}) {
                        EXPECT_NE(tail.find(line), std::string::npos) << line << " in part " << p + 1;
                    }
                    EXPECT_EQ(m.area, "WRAPIT.TEST");
                }
            }
            std::string sent = text_of(whole.messages[n], row.posting);
            EXPECT_TRUE(joined == sent) << "the parts joined, " << joined.size() << " bytes, are not the " << sent.size()
                                        << " bytes sent whole";
            first += static_cast<std::size_t>(row.parts[n]);
        }
        EXPECT_EQ(split.messages.size(), first);
        EXPECT_EQ(msgids.size(), first) << "each part its own MSGID";
    }
}

// A text that fits is written as it is without splitting, byte for byte.
TEST(SplitRuns, ATextThatFitsIsWrittenAsWithout) {
    Installation with(CONFIG + "MAXMSGSIZE 1024\n", true);
    Installation without(CONFIG, true);
    for (const Installation* inst : {&with, &without}) {
        inst->input("a.txt", std::string(1023, 'a') + "\n");
        inst->input("b.txt", "b\n");
        ASSERT_EQ(inst->run({"/t2:280/1", "/ia.txt,b.txt", "/m", "/sFits"}).status, 0);
    }
    EXPECT_EQ(with.only_packet(), without.only_packet());
}

// A part cut inside a posting's line leaves the rest of the line to open
// the next part: a rest that looks like the posting's own lines is changed
// as such lines are anywhere in the text.
TEST(SplitRuns, ARestOfALineThatLooksLikeAPostingsLine) {
    const char* const rests[] = {"--- not the tearline", " * Origin: not the origin (1:1/1)", "SEEN-BY: 1/1", "---"};
    const char* const changed[] = {"-+- not the tearline", " + Origin: not the origin (1:1/1)", "SEEN+BY: 1/1",
                                   "-+-"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rests[i]);
        Installation inst(CONFIG);
        inst.input("a.txt", std::string(1024, 'a') + rests[i] + "\n");
        ASSERT_EQ(inst.run({"/t2:280/1", "/ia.txt", "--area=WRAPIT.TEST", "--split=1024"}).status, 0);
        DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        ASSERT_EQ(p.messages.size(), 2u);
        EXPECT_EQ(text_of(p.messages[0], true), std::string(1024, 'a') + "\r");
        EXPECT_EQ(text_of(p.messages[1], true), std::string(changed[i]) + "\r");
    }
}

// Standard input, whose size the run cannot know beforehand, is split as a
// file is.
TEST(SplitRuns, StandardInputInParts) {
    Installation inst(CONFIG, true);
    std::string text = report_lines(400, "word");
    std::string path = inst.input("log.txt", text);
    wrapit_test::RunOptions options;
    options.stdin_path = inst.work + "/" + path;
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i-", "/sLog", "--split=4096"}, options);
    ASSERT_EQ(r.status, 0) << r.output;
    DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    check_parts(p.messages, 0, 4, 4096, "Log", false);
    std::string joined;
    for (const DecodedMessage& m : p.messages) joined += m.body;
    std::string sent;
    for (char c : text) sent += c == '\n' ? '\r' : c;
    EXPECT_TRUE(joined == sent) << joined.size() << " bytes joined, " << sent.size() << " sent";
}

// More parts than the SPLIT line can count: nothing is sent.
TEST(SplitRuns, MoreThan99PartsSendNothing) {
    struct Row {
        const char* name;
        std::size_t lines;  // of 1023 bytes and a line end: a part each
        int status;
    } rows[] = {{"99 parts", 99, 0}, {"100 parts", 100, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG, true);  // its wait for the serial clock ends at once
        std::string text;
        for (std::size_t i = 0; i < row.lines; ++i) text += std::string(1023, 'x') + "\n";
        inst.input("big.txt", text);
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ibig.txt", "--split=1024"});
        EXPECT_EQ(r.status, row.status) << r.output;
        if (row.status == 0) {
            EXPECT_EQ(inst.census().messages, row.lines);
            continue;
        }
        EXPECT_NE(r.output.find(wrapit_test::host_lines("big.txt: More than 99 parts of 1024 bytes: nothing sent\r\n")),
                  std::string::npos)
            << r.output;
        EXPECT_TRUE(inst.output_files().empty());
    }
}

}  // namespace

namespace {

// The MSGIDs' serials of a packet's messages, in order.
std::vector<std::uint32_t> msgid_serials(const std::string& packet) {
    DecodedPacket decoded;
    EXPECT_EQ(wrapit_test::decode_packet(packet, &decoded), "");
    std::vector<std::uint32_t> serials;
    for (const DecodedMessage& m : decoded.messages) {
        std::string value = wrapit_test::control_value(m, "MSGID");
        serials.push_back(static_cast<std::uint32_t>(std::stoul(value.substr(value.size() - 8), nullptr, 16)));
    }
    return serials;
}

}  // namespace

// A text split into many parts draws a serial for each: another packet's
// name among them gives the set up there, and the fresh set lies past it,
// as for a few messages.
TEST(SplitRuns, ManyPartsPassATakenName) {
    const std::vector<std::string> args{"/t2:280/1", "/ilog.txt", "/sLog", "--split=1024"};
    const std::string text = report_lines(400, "word");
    Installation free_run(CONFIG, true);
    free_run.input("log.txt", text);
    ASSERT_EQ(free_run.run(args).status, 0);
    std::vector<std::uint32_t> first = msgid_serials(free_run.only_packet());
    ASSERT_GT(first.size(), 12u);
    // The same run where the name of its seventh MSGID is another packet's.
    Installation taken_run(CONFIG, true);
    taken_run.input("log.txt", text);
    char name[16];
    std::snprintf(name, sizeof name, "%08X.PKT", static_cast<unsigned>(first[6]));
    wrapit_test::write_file(taken_run.out + name, "another run's packet");
    ASSERT_EQ(taken_run.run(args).status, 0);
    ASSERT_EQ(taken_run.output_files().size(), 2u);
    std::string packet;
    for (const std::string& file : taken_run.output_files()) {
        if (file != name) packet = wrapit_test::read_file(taken_run.out + file);
    }
    std::vector<std::uint32_t> second = msgid_serials(packet);
    ASSERT_EQ(second.size(), first.size());
    // The same set as the free run's, past the taken name.
    EXPECT_GT(second[0], first[6]);
    for (std::size_t i = 1; i < second.size(); ++i) EXPECT_EQ(second[i] - second[0], first[i] - first[0]) << i;
}

// A dry run of many parts draws the same serials past a taken name as the
// run then does.
TEST(SplitRuns, DryRunOfManyPartsPassesATakenNameAlike) {
    Installation inst(CONFIG, true);
    inst.input("log.txt", report_lines(400, "word"));
    const std::vector<std::string> args{"--json", "/t2:280/1", "/ilog.txt", "/sLog", "--split=1024"};
    std::vector<std::string> dry_args = args;
    dry_args.insert(dry_args.begin(), "--dry-run");
    wrapit_test::JsonValue free_dry = wrapit_test::parse_json(inst.run(dry_args).output)["packets"][0]["msgids"];
    ASSERT_GT(free_dry.items.size(), 12u);
    // Another packet under the name of the seventh MSGID's serial.
    const std::string seventh = free_dry[6].text;
    std::string name = seventh.substr(seventh.size() - 8) + ".PKT";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    wrapit_test::write_file(inst.out + name, "another run's packet");
    wrapit_test::JsonValue dry = wrapit_test::parse_json(inst.run(dry_args).output)["packets"][0]["msgids"];
    wrapit_test::JsonValue real = wrapit_test::parse_json(inst.run(args).output)["packets"][0]["msgids"];
    ASSERT_EQ(dry.items.size(), free_dry.items.size());
    ASSERT_EQ(real.items.size(), dry.items.size());
    EXPECT_GT(dry[0].text.substr(dry[0].text.size() - 8), seventh.substr(seventh.size() - 8));
    for (std::size_t i = 0; i < dry.items.size(); ++i) EXPECT_EQ(dry[i].text, real[i].text) << i;
}
