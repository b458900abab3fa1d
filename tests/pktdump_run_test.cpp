// wrapit: MIT License, see LICENSE.
// The real pktdump binary: the dumps of the golden packets and of packets
// written by crashwrite, exactly as committed beside them in tests/golden/,
// read by their CHRS and with --raw; the locale that decides whether they
// are; file names as typed; standard input; exit statuses over several
// files; the usage text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/installation.h"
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
    // Runs pktdump in the working directory. Unless the test sets a locale
    // of its own, it is a UTF-8 one, whatever the tests were started in.
    wrapit_test::RunResult run(const std::vector<std::string>& args, wrapit_test::RunOptions options = {}) const {
        options.cwd = tmp.path();
        if (options.env.empty()) options.env = {"LC_ALL=C.UTF-8"};
        return run_program(wrapit_test::pktdump_binary(), args, options);
    }
};

// Packets with names, subject and text beyond ASCII, written by wrapit at
// the fixed clock: in UTF-8, and in CP866 (which has no umlauts).
struct Made {
    const char* name;  // tests/golden/<name>.PKT
    std::string config;
    std::string input;  // letter.txt
    std::vector<std::string> args;
};

const Made MADE[] = {
    {"chrs-utf8",
     "AKA 2:5020/1@fidonet\nNAME \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD_\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\n"
     "CHRS UTF-8\nOUTPUT @OUT@\n",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!\r\n"
     "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, sch\xC3\xB6ne Stra\xC3\x9F" "e.\r\n",
     {"/t2:5020/2", "/iletter.txt", "/s\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82_und_Gr\xC3\xBC\xC3\x9F" "e",
      "/eJ\xC3\xBCrgen_M\xC3\xBCller"}},
    {"chrs-cp866",
     "AKA 2:5020/1@fidonet\nNAME \x88\xA2\xA0\xAD_\x8F\xA5\xE2\xE0\xAE\xA2\nCHRS CP866\nOUTPUT @OUT@\n",
     "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0! \xFC 5, -3\xF8" "C\r\nGuten Tag aus Berlin.\r\n",
     {"/t2:5020/2", "/iletter.txt", "/s\x8F\xE0\xA8\xA2\xA5\xE2_und_Guten_Tag", "/eSergej_\x88\xA2\xA0\xAD\xAE\xA2"}},
};

// Writes the packet anew with wrapit (WRAPIT_UPDATE_GOLDEN). The arguments
// are bytes of CP866 too, which only a POSIX host passes as they are.
void make_packet(const Made& made) {
#if !defined(_WIN32)
    wrapit_test::Installation inst(made.config, true);
    inst.input("letter.txt", made.input);
    wrapit_test::RunResult r = inst.run(made.args);
    ASSERT_EQ(r.status, 0) << r.output;
    wrapit_test::write_file(golden_path(std::string(made.name) + ".PKT"), inst.only_packet());
#else
    (void)made;
#endif
}

// The JSON form without the keys of the decoded strings: what --raw gives.
std::string without_decoded_keys(const std::string& json) {
    static const char* const KEYS[] = {"\"chrs\": ", "\"to_name_text\": ", "\"from_name_text\": ",
                                       "\"subject_text\": ", "\"lines_text\": "};
    std::string out;
    std::size_t at = 0;
    bool in_lines_text = false;
    while (at < json.size()) {
        std::size_t end = json.find('\n', at);
        end = end == std::string::npos ? json.size() : end + 1;
        std::string line = json.substr(at, end - at);
        at = end;
        if (in_lines_text) {
            in_lines_text = line != "      ],\n";
            continue;
        }
        bool decoded = false;
        for (const char* key : KEYS) decoded = decoded || line.compare(0, 6 + std::strlen(key), "      " + std::string(key)) == 0;
        if (!decoded) {
            out += line;
        } else if (line == "      \"lines_text\": [\n") {
            in_lines_text = true;
        }
    }
    return out;
}

// wrapit's golden packets (routed has CHRS, TZUTC and PACKETTO; the
// postings to echo areas are from a node with a password, two to one area,
// and from a point), and two packets of another writer, CrashMail's
// crashwrite: a netmail from a point with a password and a text whose last
// line has no line end, and an echomail without MSGID and without SEEN-BY,
// as a tosser is handed it, whose packet goes to another node than its
// message. And the packets made above, whose dumps have their --raw form
// beside them (<name>.raw.txt), as routed's has: where a packet has no byte
// from 0x80 up, --raw shows what the text form shows.
const char* const GOLDEN[] = {"plain", "points", "multi", "routed", "posting", "posting-multi", "posting-point",
                              "crashwrite-netmail", "crashwrite-echomail", "chrs-utf8", "chrs-cp866"};
const char* const WITH_RAW[] = {"routed", "chrs-utf8", "chrs-cp866"};

// Set WRAPIT_UPDATE_GOLDEN=1 to write the dumps anew (after the golden
// packets themselves, which the same setting writes: run it twice); read
// each by hand, field by field, before keeping it.
TEST(PktdumpGolden, TextAndJsonAsCommitted) {
    bool update = std::getenv("WRAPIT_UPDATE_GOLDEN") != nullptr;
    if (update) {
        for (const Made& made : MADE) make_packet(made);
    }
    Packets p;
    for (const char* name : GOLDEN) {
        SCOPED_TRACE(name);
        std::string file = p.copy(name);
        bool has_raw = std::find_if(std::begin(WITH_RAW), std::end(WITH_RAW),
                                    [&](const char* n) { return std::string(n) == name; }) != std::end(WITH_RAW);
        std::string decoded[2];
        for (bool json : {false, true}) {
            wrapit_test::RunResult r = json ? p.run({"--json", file}) : p.run({file});
            EXPECT_EQ(r.status, 0) << r.output;
            std::string expected = golden_path(std::string(name) + (json ? ".json" : ".txt"));
            if (update) wrapit_test::write_file(expected, r.output);
            EXPECT_OUTPUT(r.output, wrapit_test::read_file(expected));
            if (json) {
                EXPECT_EQ(wrapit_test::json_problem(r.output), "");
            }
            decoded[json] = r.output;
        }
        wrapit_test::RunResult raw = p.run({"--raw", file});
        EXPECT_EQ(raw.status, 0);
        if (has_raw) {
            std::string expected = golden_path(std::string(name) + ".raw.txt");
            if (update) wrapit_test::write_file(expected, raw.output);
            EXPECT_OUTPUT(raw.output, wrapit_test::read_file(expected));
            EXPECT_NE(raw.output, decoded[0]);
        } else {
            EXPECT_EQ(raw.output, decoded[0]);
        }
        // Only the text form escapes every byte from 0x80 up.
        for (char c : raw.output) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
        wrapit_test::RunResult raw_json = p.run({"--json", "--raw", file});
        EXPECT_EQ(raw_json.output, without_decoded_keys(decoded[1]));
        EXPECT_EQ(raw_json.output.find("_text\""), std::string::npos);
    }
}

#if !defined(_WIN32)
// The locale decides whether the text form shows characters beyond ASCII:
// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty ("NAME="
// counts as unset), and UTF-8 when none is. Where it is not UTF-8 the text
// form is that of --raw. The JSON form is the same in every locale.
TEST(PktdumpProgram, LocaleDecidesTheTextForm) {
    Packets p;
    std::string file = p.copy("chrs-utf8");
    std::string decoded = wrapit_test::read_file(golden_path("chrs-utf8.txt"));
    std::string raw = wrapit_test::read_file(golden_path("chrs-utf8.raw.txt"));
    std::string json = wrapit_test::read_file(golden_path("chrs-utf8.json"));
    struct Row {
        std::vector<std::string> env;
        bool utf8;
    } rows[] = {
        {{"LC_ALL=C.UTF-8"}, true},
        {{"LC_ALL=de_DE.utf8"}, true},
        {{"LC_ALL=en_US.Utf-8"}, true},
        {{"LC_ALL=C"}, false},
        {{"LC_ALL=POSIX"}, false},
        {{"LC_ALL=ru_RU.KOI8-R", "LANG=ru_RU.UTF-8"}, false},
        {{"LC_ALL=", "LC_CTYPE=ru_RU.UTF-8", "LANG=C"}, true},
        {{"LC_ALL=", "LC_CTYPE=C", "LANG=en_US.UTF-8"}, false},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=de_DE.ISO-8859-1"}, false},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=de_DE.UTF-8"}, true},
        {{"LC_ALL=", "LC_CTYPE=", "LANG="}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.env.back());
        wrapit_test::RunOptions options;
        options.env = row.env;
        EXPECT_EQ(p.run({file}, options).output, row.utf8 ? decoded : raw);
        EXPECT_EQ(p.run({"--json", file}, options).output, json);
    }
}
#endif

#if defined(_WIN32)
// A pattern is expanded by pktdump itself, as Windows programs must: the
// packets whose names match, letter case aside, in name order; a folder
// whose name matches is left out; a pattern that matches nothing is
// reported as the file it names. Elsewhere the shell expands patterns.
TEST(PktdumpProgram, WildcardsExpanded) {
    Packets p;
    std::string bytes = wrapit_test::read_file(golden_path("plain.PKT"));
    std::filesystem::create_directory(p.tmp.path() + "/in");
    std::filesystem::create_directory(p.tmp.path() + "/in/DIR.PKT");
    for (const char* name : {"in\\b.pkt", "in\\A.PKT", "in\\c.PKTX", "in\\note.txt"}) p.add(name, bytes);
    struct Row {
        std::string arg;
        std::vector<std::string> shown;  // the files dumped, in order
    } rows[] = {
        {"in\\*.PKT", {"in\\A.PKT", "in\\b.pkt"}},
        {"in/?.pkt", {"in/A.PKT", "in/b.pkt"}},
        {"in\\*.PKT*", {"in\\A.PKT", "in\\b.pkt", "in\\c.PKTX"}},
        {"in\\*", {"in\\A.PKT", "in\\b.pkt", "in\\c.PKTX", "in\\note.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arg);
        wrapit_test::RunResult r = p.run({row.arg});
        std::size_t at = 0, files = 0;
        for (const std::string& file : row.shown) {
            at = r.output.find("File " + file + "\n", at);
            ASSERT_NE(at, std::string::npos) << file << " in " << r.output;
        }
        for (std::size_t i = r.output.find("File "); i != std::string::npos; i = r.output.find("File ", i + 1)) ++files;
        EXPECT_EQ(files, row.shown.size()) << r.output;
    }
    wrapit_test::RunResult r = p.run({"in\\*.none"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("in\\*.none: File not found"), std::string::npos) << r.output;
}
#endif

// File names are shown as typed, a backslash as one (C:\Fido\in\x.pkt),
// characters beyond ASCII as such, control bytes still escaped; --raw shows
// them as it always did, every backslash doubled.
TEST(PktdumpProgram, FileNamesAsTyped) {
    Packets p;
    std::string bytes = wrapit_test::read_file(golden_path("plain.PKT"));
#if defined(_WIN32)
    // A name with a separator: a file in a folder.
    std::filesystem::create_directory(p.tmp.path() + "/in");
    std::string with_backslash = p.add("in\\x.PKT", bytes);
#else
    // A backslash in the name itself.
    std::string with_backslash = p.add("in\\x.PKT", bytes);
#endif
    std::string cyrillic = p.add("\xD0\x9F\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82.PKT", bytes);
    struct Row {
        std::vector<std::string> args;
        std::string shown;  // in the output
    } rows[] = {
        {{with_backslash}, "File in\\x.PKT\n"},
        {{"--raw", with_backslash}, "File in\\\\x.PKT\n"},
        {{cyrillic}, "File \xD0\x9F\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82.PKT\n"},
        {{"--raw", cyrillic}, "File \\xd0\\x9f\\xd0\\xb0\\xd0\\xba\\xd0\\xb5\\xd1\\x82.PKT\n"},
        // Not found (on Windows: its folder not found).
        {{"gone\\y.PKT"}, "gone\\y.PKT: "},
        {{"--raw", "gone\\y.PKT"}, "gone\\\\y.PKT: "},
#if !defined(_WIN32)
        {{"\x01\xC2\x85\xFF.PKT"}, "\\x01\\xc2\\x85\\xff.PKT: File not found\n"},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        wrapit_test::RunResult r = p.run(row.args);
        EXPECT_NE(r.output.find(row.shown), std::string::npos) << r.output;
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
        {{"--help"}, 0, "Usage: pktdump [--json] [--password] [--raw] [--] FILE...\n", ""},
        {{"--bogus", file}, 2, "", "pktdump: unknown option --bogus\nUsage: pktdump"},
        {{"--version"}, 0, "pktdump 0.12 (Wrapit)\n", ""},
        {{"--", file}, 0, "File " + file + "\n", ""},
        {{"--raw", file}, 0, "File " + file + "\n", ""},
        {{"--raw"}, 2, "", "Usage: pktdump"},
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
