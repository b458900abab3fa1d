// wrapit: MIT License, see LICENSE.
// Posting from scripts, through the real program: standard input as an
// input, each alone and among files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::BANNER;
using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

// The messages of the only packet, or none when there is not one.
std::vector<wrapit_test::DecodedMessage> messages_of(const Installation& inst) {
    wrapit_test::DecodedPacket p;
    std::string packet = inst.only_packet();
    if (packet.empty()) return {};
    EXPECT_EQ(wrapit_test::decode_packet(packet, &p), "");
    return p.messages;
}

void empty_output(const Installation& inst) {
    for (const std::string& file : inst.output_files()) fs::remove(inst.out + file);
}

// Standard input is read as bytes, CR LF and 0x1A as they come, once, in
// its place among the inputs; /r removes the files read, never what came
// through standard input (here a file, which must stay), nor a file that
// happens to be named "-".
TEST(Posting, StandardInput) {
    Installation inst(CONFIG);
    const std::string piped = "Piped\r\nline two\x1A\r\n";
    struct Row {
        std::vector<std::string> args;
        std::string list;                // list.txt's text; empty: none
        std::vector<std::string> bodies;
        std::vector<std::string> left;   // files of the working directory after the run
    } rows[] = {
        {{"/i-"}, "", {"Piped\rline two\r"}, {"-", "a", "b", "stdin.txt"}},
        {{"/i-", "/r"}, "", {"Piped\rline two\r"}, {"-", "a", "b", "stdin.txt"}},
        {{"/ia,-,b", "/m"}, "", {"A\r", "Piped\rline two\r", "B\r"}, {"-", "a", "b", "stdin.txt"}},
        {{"/ib,-", "/r"}, "", {"B\rPiped\rline two\r"}, {"-", "a", "stdin.txt"}},
        {{"/i@list.txt", "/r", "/m"}, "a\n-\nb\n", {"A\r", "Piped\rline two\r", "B\r"}, {"-", "list.txt", "stdin.txt"}},
        {{"/i./-"}, "", {"Named dash\r"}, {"-", "a", "b", "stdin.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        empty_output(inst);
        for (const std::string& file : wrapit_test::list_dir(inst.work)) fs::remove(inst.work + "/" + file);
        inst.input("a", "A\r\n");
        inst.input("b", "B\r\n");
        inst.input("-", "Named dash\r\n");
        std::string in = inst.work + "/" + inst.input("stdin.txt", piped);
        if (!row.list.empty()) inst.input("list.txt", row.list);
        wrapit_test::RunOptions options;
        options.stdin_path = in;
        std::vector<std::string> args{"/t2:280/1"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args, options);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> bodies;
        for (const auto& m : messages_of(inst)) bodies.push_back(m.body);
        EXPECT_EQ(bodies, row.bodies);
        EXPECT_EQ(wrapit_test::list_dir(inst.work), row.left);
        EXPECT_EQ(wrapit_test::read_file(in), piped);
    }
}

// WRAPIT.CFG given as standard input is refused as it is by its name: its
// passwords never go into a text.
TEST(Posting, ConfigurationAsStandardInputIsRefused) {
    Installation inst(CONFIG + "PASSWORD 2:280/1 SeCrEt\n");
    inst.input("a", "A");
    wrapit_test::RunOptions options;
    options.stdin_path = inst.program_dir + "/WRAPIT.CFG";
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia,-", "--quiet"}, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_OUTPUT(r.output, "-: File sharing violation\r\n");
    std::vector<wrapit_test::DecodedMessage> messages = messages_of(inst);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].body, "A");
}

}  // namespace
