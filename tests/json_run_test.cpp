// wrapit: MIT License, see LICENSE.
// --json through the real program: one JSON object however the run ends,
// its packets the ones in the output directory as decoded, its inputs'
// fates, and its report lines the very lines a run without --json prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "address/address.h"
#include "driver/receipt_json.h"
#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"
#include "tests/json_check.h"
#include "tests/json_value.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::Installation;
using wrapit_test::JsonValue;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

// The lines of a run's output that are reports: all but the banner, the
// Processing line and empty lines.
std::vector<std::string> report_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    int line_number = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        // The banner is three lines.
        if (++line_number <= 3 || line.empty() || line.rfind("Processing ", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

// The packets of the receipt against the files of the output directory:
// one for each, decoded, its size, destination, messages and MSGIDs.
void check_packets(const JsonValue& packets, const Installation& inst) {
    ASSERT_EQ(packets.items.size(), inst.output_files().size());
    for (const JsonValue& p : packets.items) {
        std::string bytes = wrapit_test::read_file(p["path"].text);
        ASSERT_FALSE(bytes.empty()) << p["path"].text;
        EXPECT_EQ(fs::path(p["path"].text).parent_path(), fs::path(inst.out).parent_path());
        EXPECT_EQ(p["bytes"].value, static_cast<double>(bytes.size()));
        wrapit_test::DecodedPacket packet;
        ASSERT_EQ(wrapit_test::decode_packet(bytes, &packet), "");
        const wrapit_test::DecodedHeader& h = packet.header;
        char to[wrapit::ADDRESS_TEXT_SIZE];
        wrapit::format_address(to, wrapit::FidoAddress{static_cast<std::uint16_t>(h.dest_zone),
                                                      static_cast<std::uint16_t>(h.dest_net),
                                                      static_cast<std::uint16_t>(h.dest_node),
                                                      static_cast<std::uint16_t>(h.dest_point)});
        EXPECT_EQ(p["destination"].text, to);
        EXPECT_EQ(p["messages"].value, static_cast<double>(packet.messages.size()));
        ASSERT_EQ(p["msgids"].items.size(), packet.messages.size());
        for (std::size_t i = 0; i < packet.messages.size(); ++i) {
            EXPECT_EQ(p["msgids"][i].text, wrapit_test::control_value(packet.messages[i], "MSGID: "));
        }
    }
}

// Runs of every ending: the receipt is valid JSON, its status the exit
// status, its packets those on disk, its inputs' fates as given, and its
// reports the lines the same run prints without --json (run in a twin
// installation on the same fixed clock).
TEST(JsonRuns, ReceiptOfEveryEnding) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> fates;  // "name=fate" of each input, in order
        bool no_config;
    } rows[] = {
        {"sent whole", {"/t2:280/1", "/ia"}, 0, {"a=read"}, false},
        {"several messages, removed", {"/t2:280/1", "/ia,b", "/m", "/r"}, 0, {"a=removed", "b=removed"}, false},
        {"one of three missing", {"/t2:280/1", "/ia,missing,b", "/m"}, 2,
         {"a=read", "missing=skipped", "b=read"}, false},
        {"a directory under /r", {"/t2:280/1", "/iadir,a", "/r"}, 2, {"adir=skipped", "a=removed"}, false},
        {"nothing readable", {"/t2:280/1", "/imissing"}, 1, {"missing=skipped"}, false},
        {"a switch not known", {"/t2:280/1", "/ia", "/q"}, 1, {}, false},
        {"no destination", {"/ia"}, 1, {}, false},
        {"no WRAPIT.CFG", {"/t2:280/1", "/ia"}, 1, {}, true},
        {"too many arguments", std::vector<std::string>(33, "/ia"), 1, {}, false},
        // Split into more parts than a SPLIT line can count: nothing sent.
        {"more than 99 parts", {"/t2:280/1", "/ia,huge", "--split=1024"}, 1, {"a=read", "huge=skipped"}, false},
        // The inputs are read for each node, and listed once.
        {"to two nodes", {"/t2:280/1", "/ia,b", "/m", "--cc=2:280/2"}, 0, {"a=read", "b=read"}, false},
        {"to two nodes, split", {"/t2:280/1", "/ihuge", "--split=60000", "--cc=2:280/2"}, 0, {"huge=read"}, false},
        {"to two nodes, one input missing", {"/t2:280/1", "/ia,missing", "--cc=2:280/2"}, 2,
         {"a=read", "missing=skipped"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG, true);
        Installation twin(CONFIG, true);
        for (const Installation* i : {&inst, &twin}) {
            i->input("a", "first text\n");
            i->input("b", "second text\n");
            std::string line = std::string(99, 'x') + "\n";
            std::string text;
            for (int n = 0; n < 1000; ++n) text += line;
            i->input("huge", text);
            fs::create_directory(i->work + "/adir");
            if (row.no_config) fs::remove(i->program_dir + "/WRAPIT.CFG");
        }
        std::vector<std::string> args = row.args;
        args.insert(args.begin() + static_cast<long>(args.size() / 2), "--json");
        wrapit_test::RunResult r = inst.run(args);
        ASSERT_EQ(wrapit_test::json_problem(r.output), "") << r.output;
        JsonValue receipt = wrapit_test::parse_json(r.output);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(receipt["status"].value, row.status);
        EXPECT_FALSE(receipt["dry_run"].truth);
        EXPECT_EQ(receipt["dry_run"].kind, JsonValue::boolean);
        check_packets(receipt["packets"], inst);
        std::vector<std::string> fates;
        for (const JsonValue& input : receipt["inputs"].items) {
            fates.push_back(input["name"].text + "=" + input["fate"].text);
            EXPECT_EQ(input["report"].kind, input["fate"].text == "skipped" ? JsonValue::string : JsonValue::null);
        }
        EXPECT_EQ(fates, row.fates);
        std::vector<std::string> reports;
        for (const JsonValue& line : receipt["reports"].items) reports.push_back(line.text);
        std::vector<std::string> human = report_lines(twin.run(row.args).output);
        for (std::string& line : human) {
            std::size_t at = line.find(twin.program_dir);
            if (at != std::string::npos) line.replace(at, twin.program_dir.size(), inst.program_dir);
        }
        if (row.args.size() > 32) human = {"Max of 32 args allowed"};  // printed before any banner
        EXPECT_EQ(reports, human);
        EXPECT_TRUE(receipt["flow_files"].items.empty());
    }
}

// A text split in parts: the packet's receipt lists each part's MSGID, in
// the packet's order.
TEST(JsonRuns, SplitPartsEachListed) {
    Installation inst(CONFIG);
    std::string text;
    for (int n = 0; n < 50; ++n) text += std::string(99, 'x') + "\n";
    inst.input("long", text);
    wrapit_test::RunResult r = inst.run({"--json", "/t2:280/1", "/ilong", "--split=1024"});
    ASSERT_EQ(wrapit_test::json_problem(r.output), "") << r.output;
    JsonValue receipt = wrapit_test::parse_json(r.output);
    EXPECT_EQ(r.status, 0);
    check_packets(receipt["packets"], inst);
    ASSERT_EQ(receipt["packets"].items.size(), 1u);
    // 5000 bytes of lines of 100: parts of 1000 bytes, each ending a line.
    EXPECT_EQ(receipt["packets"][0]["msgids"].items.size(), 5u);
}

// Through an outbound, the flow file and the line the run left in it.
TEST(JsonRuns, FlowFileOfAnOutbound) {
    Installation inst("AKA 2:280/5\nNAME Robot\nOUTBOUND @OUT@\n");
    inst.input("a", "to the mailer\n");
    wrapit_test::RunResult r = inst.run({"--json", "/t2:280/1", "/ia"});
    ASSERT_EQ(wrapit_test::json_problem(r.output), "") << r.output;
    JsonValue receipt = wrapit_test::parse_json(r.output);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(receipt["flow_files"].items.size(), 1u);
    ASSERT_EQ(receipt["packets"].items.size(), 1u);
    const JsonValue& flow = receipt["flow_files"][0];
    EXPECT_EQ(flow["line"].text, "^" + receipt["packets"][0]["path"].text);
    EXPECT_EQ(wrapit_test::read_file(flow["path"].text), wrapit_test::host_lines(flow["line"].text + "\r\n"));
}

// Every file and folder under dir, each with its bytes: what a run that
// writes nothing must leave as it was.
std::string snapshot(const std::string& dir) {
    std::string all;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        all += e.path().string() + (e.is_directory() ? "/\n" : "\n" + wrapit_test::read_file(e.path().string()) + "\n");
    }
    return all;
}

// A dry run writes nothing (output directory or outbound, the serial record,
// the inputs under /r all stay byte for byte), and tells what the same run
// then gives for real: the same packet name, MSGIDs, size, inputs' fates,
// reports, flow line and status, on the fixed clock.
TEST(JsonRuns, DryRunWritesNothingAndForetellsTheRun) {
    const std::string OUTBOUND = "AKA 2:280/5\nNAME Robot\nOUTBOUND @OUT@\n";
    struct Row {
        const char* name;
        std::string config;
        std::vector<std::string> args;
        bool record;  // a run before, so that the record is there
        std::string once;  // that run's --once key; empty: none
        int status;
    } rows[] = {
        {"first run, no record yet", CONFIG, {"/t2:280/1", "/ia"}, false, "", 0},
        {"after the record", CONFIG, {"/t2:280/1", "/ia,b", "/m", "/r"}, true, "", 0},
        {"an input missing", CONFIG, {"/t2:280/1", "/ia,missing", "/r"}, true, "", 2},
        {"a letter the set lacks", CONFIG + "CHRS CP866\nTEXTCHRS UTF-8\n", {"/t2:280/1", "/ieuro"}, true, "", 2},
        {"nothing readable", CONFIG, {"/t2:280/1", "/imissing"}, true, "", 1},
        {"an outbound, its folders not there", OUTBOUND, {"/t3:1/2.7", "/ia"}, false, "", 0},
        {"an outbound, Crash", OUTBOUND, {"/t2:280/1", "/ia", "/bc"}, true, "", 0},
        {"header lines, /m", CONFIG, {"--headers", "/t2:280/1", "/iheaded,a", "/m"}, true, "", 0},
        {"split in parts", CONFIG, {"/t2:280/1", "/ilong,a", "/m", "--split=1024"}, true, "", 0},
        {"to three nodes, a file attached", OUTBOUND, {"/t2:280/1", "/ia", "--cc=2:280/2", "--cc=1:10/20", "--attach=b"},
         true, "", 0},
        {"to two nodes, split", CONFIG, {"/t2:280/1", "/ilong", "--cc=2:280/2", "--split=1024"}, true, "", 0},
        // The key file is neither made nor written; a key sent is found.
        {"a key not sent yet", CONFIG, {"--once=nightly", "/t2:280/1", "/ia", "/r"}, true, "", 0},
        {"a key of another run", CONFIG, {"--once=nightly", "/t2:280/1", "/ia", "/r"}, true, "weekly", 0},
        {"a key sent already", CONFIG, {"--once=nightly", "/t2:280/1", "/ia", "/r"}, true, "nightly", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(row.config, true);
        inst.input("a", "first text\n");
        inst.input("b", "second text\n");
        inst.input("euro", "\xE2\x82\xAC\n");
        inst.input("headed", "Subject: A subject of its own\nFrom: Someone Else\n\nthe text\n");
        std::string lines;
        for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + " of a long text\n";
        inst.input("long", lines);
        if (row.record) {
            std::vector<std::string> first{"--quiet", "/t2:280/9", "/ib"};
            if (!row.once.empty()) first.push_back("--once=" + row.once);
            ASSERT_EQ(inst.run(first).status, 0);
        }
        std::vector<std::string> args = row.args;
        args.insert(args.begin(), {"--dry-run", "--json"});
        std::string before = snapshot(inst.tmp.path());
        wrapit_test::RunResult dry = inst.run(args);
        EXPECT_EQ(snapshot(inst.tmp.path()), before);
        ASSERT_EQ(wrapit_test::json_problem(dry.output), "") << dry.output;
        JsonValue foretold = wrapit_test::parse_json(dry.output);
        EXPECT_TRUE(foretold["dry_run"].truth);
        EXPECT_EQ(dry.status, row.status);
        EXPECT_EQ(foretold["status"].value, row.status);

        std::size_t had = inst.output_files().size();
        args.erase(args.begin());
        wrapit_test::RunResult real = inst.run(args);
        JsonValue done = wrapit_test::parse_json(real.output);
        EXPECT_EQ(real.status, dry.status);
        EXPECT_FALSE(done["dry_run"].truth);
        for (const char* key : {"packets", "inputs", "reports", "flow_files"}) {
            SCOPED_TRACE(key);
            JsonValue a = foretold[key], b = done[key];
            EXPECT_EQ(a.items.size(), b.items.size());
            for (std::size_t i = 0; i < a.items.size() && i < b.items.size(); ++i) {
                for (const auto& member : b.items[i].members) {
                    EXPECT_EQ(a.items[i][member.first].text, member.second.text) << member.first;
                    EXPECT_EQ(a.items[i][member.first].value, member.second.value) << member.first;
                }
                for (std::size_t k = 0; k < b.items[i]["msgids"].items.size(); ++k) {
                    EXPECT_EQ(a.items[i]["msgids"][k].text, b.items[i]["msgids"][k].text);
                }
                EXPECT_EQ(a.items[i].text, b.items[i].text);
            }
        }
        if (row.config == CONFIG && had == 0) check_packets(done["packets"], inst);
    }
}

// Without --json a dry run says what it would send in one line, quiet or
// not, after the reports; the packet it names is the one the run then sends.
TEST(DryRuns, SayWhatWouldBeSent) {
    Installation inst(CONFIG, true);
    inst.input("a", "first text\n");
    inst.input("b", "second text\n");
    ASSERT_EQ(inst.run({"--quiet", "/t2:280/9", "/ia"}).status, 0);
    wrapit_test::RunResult dry = inst.run({"/t2:280/1", "/ia,b,missing", "/m", "--dry-run"});
    wrapit_test::RunResult quiet = inst.run({"--quiet", "--dry-run", "/t2:280/1", "/ia,b,missing", "/m"});
    wrapit_test::RunResult real = inst.run({"--json", "/t2:280/1", "/ia,b,missing", "/m"});
    JsonValue sent = wrapit_test::parse_json(real.output)["packets"][0];
    ASSERT_EQ(sent["messages"].value, 2);
    std::string line = "Would send " + sent["path"].text + " for 2:280/1: 2 messages, " +
                       std::to_string(static_cast<long long>(sent["bytes"].value)) + " bytes; nothing written\r\n";
    EXPECT_OUTPUT(dry.output, wrapit_test::BANNER + "missing: File not found\r\n" + line);
    EXPECT_OUTPUT(quiet.output, "missing: File not found\r\n" + line);
    EXPECT_EQ(dry.status, 2);
    EXPECT_EQ(quiet.status, 2);
}

#if !defined(_WIN32)
// Names of any bytes (no UTF-8, a quote, a backslash, DEL)
// give valid JSON, and the bytes come back from it: the input's name, its
// report and the packet's path alike.
TEST(JsonRuns, NamesOfAnyBytes) {
    const std::string odd = "q\"\\\x7f\xff\xc3(";  // a control character would end the name
    Installation inst(CONFIG);
    inst.input(odd, "text\n");
    wrapit_test::RunResult r = inst.run({"--json", "/t2:280/1", "/i" + odd + "," + odd + "x"});
    ASSERT_EQ(wrapit_test::json_problem(r.output), "") << r.output;
    JsonValue receipt = wrapit_test::parse_json(r.output);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(receipt["inputs"][0]["name"].text, odd);
    EXPECT_EQ(receipt["inputs"][0]["fate"].text, "read");
    EXPECT_EQ(receipt["inputs"][1]["report"].text, odd + "x: File not found");
    EXPECT_EQ(receipt["reports"][0].text, odd + "x: File not found");
    for (unsigned char c : r.output) EXPECT_TRUE(c >= 0x20 ? c < 0x7F : c == '\n') << int{c};
}
#endif

// --help and --version answer as they do without --json.
TEST(JsonRuns, HelpAndVersionUnchanged) {
    Installation inst(CONFIG);
    for (const char* info : {"--help", "--version"}) {
        SCOPED_TRACE(info);
        EXPECT_EQ(inst.run({"--json", info}).output, inst.run({info}).output);
    }
}

// Every byte a name can hold gives valid JSON, and a reader gets the bytes
// back from the code points.
TEST(JsonString, EveryByteComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string json = wrapit::json_string(all);
    ASSERT_EQ(wrapit_test::json_problem(json), "");
    EXPECT_EQ(wrapit_test::parse_json(json).text, all);
    struct Row {
        std::string bytes, json;
    } rows[] = {
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\r\n\t\x01", "\"\\u000d\\u000a\\u0009\\u0001\""},
        {"\x7f\xff\xc3\xa9", "\"\\u007f\\u00ff\\u00c3\\u00a9\""},
        {"", "\"\""},
    };
    for (const Row& row : rows) EXPECT_EQ(wrapit::json_string(row.bytes), row.json);
}

}  // namespace
