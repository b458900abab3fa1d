// wrapit: MIT License, see LICENSE.
// The real pktdump binary: the dumps of the golden packets and of packets
// written by crashwrite, exactly as committed beside them in tests/golden/;
// standard input; exit statuses over several files; the usage text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/json_check.h"
#include "tests/run_program.h"
#include "tests/temp_dir.h"

namespace {

using wrapit_test::run_program;

std::string golden_path(const std::string& file) { return wrapit_test::source_dir() + "/tests/golden/" + file; }

// A directory with copies of the golden packets, so that pktdump names each
// by its bare file name, the same on every host.
struct Packets {
    wrapit_test::TempDir tmp;
    std::string add(const std::string& name, const std::string& bytes) {
        wrapit_test::write_file(tmp.path() + "/" + name, bytes);
        return name;
    }
    std::string copy(const std::string& name) { return add(name + ".PKT", wrapit_test::read_file(golden_path(name + ".PKT"))); }
    wrapit_test::RunResult run(const std::vector<std::string>& args, wrapit_test::RunOptions options = {}) const {
        options.cwd = tmp.path();
        return run_program(wrapit_test::pktdump_binary(), args, options);
    }
};

// wrapit's golden packets (routed has CHRS, TZUTC and PACKETTO), and two
// packets of another writer, CrashMail's crashwrite: a netmail from a point
// with a password and a text whose last line has no line end, and an
// echomail without MSGID whose packet goes to another node than its message.
const char* const GOLDEN[] = {"plain", "points", "multi", "routed", "crashwrite-netmail", "crashwrite-echomail"};

// Set WRAPIT_UPDATE_GOLDEN=1 to write the dumps anew (after the golden
// packets themselves, which the same setting writes: run it twice); read
// each by hand, field by field, before keeping it.
TEST(PktdumpGolden, TextAndJsonAsCommitted) {
    bool update = std::getenv("WRAPIT_UPDATE_GOLDEN") != nullptr;
    Packets p;
    for (const char* name : GOLDEN) {
        SCOPED_TRACE(name);
        std::string file = p.copy(name);
        for (bool json : {false, true}) {
            wrapit_test::RunResult r = json ? p.run({"--json", file}) : p.run({file});
            EXPECT_EQ(r.status, 0) << r.output;
            std::string expected = golden_path(std::string(name) + (json ? ".json" : ".txt"));
            if (update) wrapit_test::write_file(expected, r.output);
            EXPECT_OUTPUT(r.output, wrapit_test::read_file(expected));
            if (json) {
                EXPECT_EQ(wrapit_test::json_problem(r.output), "");
            }
        }
    }
}

// Standard input gives the same bytes as the file: a CR LF and a 0x1A in
// the text, which a text mode would change or stop at, reach the decoder.
TEST(PktdumpProgram, StandardInput) {
    Packets p;
    std::string bytes = wrapit_test::read_file(golden_path("plain.PKT"));
    bytes.replace(185, 2, "\n\x1a");  // after the CR of the first line of the body
    std::string file = p.add("crlf.PKT", bytes);
    for (bool json : {false, true}) {
        SCOPED_TRACE(json);
        std::vector<std::string> args = {"-"};
        if (json) args.insert(args.begin(), "--json");
        wrapit_test::RunOptions options;
        options.stdin_path = p.tmp.path() + "/" + file;
        wrapit_test::RunResult from_stdin = p.run(args, options);
        args.back() = file;
        wrapit_test::RunResult from_file = p.run(args);
        EXPECT_EQ(from_stdin.status, 1);
        EXPECT_NE(from_stdin.output.find(json ? "\\u000a\\u001al fine." : "\\x0a\\x1al fine."), std::string::npos)
            << from_stdin.output;
        // The same dump but for the name.
        std::string named = from_file.output;
        std::string quoted = json ? "\"" + file + "\"" : "File " + file;
        named.replace(named.find(quoted), quoted.size(), json ? "\"-\"" : "File -");
        EXPECT_OUTPUT(from_stdin.output, named);
    }
}

// The worst status of the files, each file shown in turn: 0 for good
// packets, 1 for a problem, 2 for a file that cannot be read.
TEST(PktdumpProgram, StatusOfSeveralFiles) {
    Packets p;
    std::string good = p.copy("plain");
    std::string bad = p.add("bad.PKT", wrapit_test::read_file(golden_path("plain.PKT")) + "x");
    struct Row {
        std::vector<std::string> files;
        int status;
    } rows[] = {
        {{good}, 0}, {{good, good}, 0}, {{bad}, 1}, {{good, bad}, 1}, {{"missing.PKT"}, 2},
        {{bad, "missing.PKT", good}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files.size());
        wrapit_test::RunResult text = p.run(row.files);
        EXPECT_EQ(text.status, row.status) << text.output;
        std::vector<std::string> args = row.files;
        args.insert(args.begin(), "--json");
        wrapit_test::RunResult json = p.run(args);
        EXPECT_EQ(json.status, row.status);
        EXPECT_EQ(wrapit_test::json_problem(json.output), "") << json.output;
        // One object for a file, an array of them for several.
        EXPECT_EQ(json.output[0], row.files.size() == 1 ? '{' : '[');
        std::size_t shown = 0;
        for (const std::string& file : row.files) {
            std::size_t at = text.output.find(file == "missing.PKT" ? file + ": File not found\n" : "File " + file + "\n", shown);
            EXPECT_NE(at, std::string::npos) << file;
            shown = at + 1;
            EXPECT_NE(json.output.find("\"file\": \"" + file + "\""), std::string::npos);
        }
    }
}

TEST(PktdumpProgram, UsageAndOptions) {
    Packets p;
    std::string file = p.copy("plain");
    // Usage errors go to standard error, where a script reading the dump
    // from standard output never takes them for it; asked for, the usage
    // text goes to standard output.
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string starts;  // of standard output
        std::string errors;  // how standard error starts; empty: nothing there
    } rows[] = {
        {{}, 2, "", "Usage: pktdump"},
        {{"--help"}, 0, "Usage: pktdump", ""},
        {{"--bogus", file}, 2, "", "pktdump: unknown option --bogus\nUsage: pktdump"},
        {{"--version"}, 0, "pktdump 0.12 (Wrapit)\n", ""},
        {{"--", file}, 0, "File " + file + "\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.starts + row.errors);
        wrapit_test::RunOptions options;
        options.stderr_path = p.tmp.path() + "/errors";
        wrapit_test::RunResult r = p.run(row.args, options);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.output.compare(0, row.starts.size(), row.starts), 0) << r.output;
        if (row.starts.empty()) {
            EXPECT_OUTPUT(r.output, "");
        }
        std::string errors = wrapit_test::read_file(options.stderr_path);
        EXPECT_EQ(errors.compare(0, row.errors.size(), row.errors), 0) << errors;
        if (row.errors.empty()) {
            EXPECT_EQ(errors, "");
        }
    }
}

}  // namespace
