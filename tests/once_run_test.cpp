// wrapit: MIT License, see LICENSE.
// --once through the real program: a key sends once, a later run with it
// says what it was sent as and sends nothing; a run that sent nothing
// records nothing; keys are kept apart, remembered 400 days and refused
// where others could plant them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "packet/format.h"
#include "serials/once.h"
#include "serials/serial_record.h"
#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"
#include "tests/json_check.h"
#include "tests/json_value.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

// One run of a row: its arguments, the status it ends with and whether it
// adds a packet; said, when not empty, is a text its output holds.
struct Step {
    std::vector<std::string> args;
    int status;
    bool sends;
    std::string said;
};

void run_steps(const Installation& inst, const std::vector<Step>& steps) {
    std::size_t packets = 0;
    for (const Step& step : steps) {
        std::string line;
        for (const std::string& a : step.args) line += a + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> args{"/t2:280/1"};
        args.insert(args.end(), step.args.begin(), step.args.end());
        wrapit_test::RunResult r = inst.run(args);
        EXPECT_EQ(r.status, step.status) << r.output;
        if (step.sends) ++packets;
        EXPECT_EQ(inst.output_files().size(), packets) << r.output;
        if (!step.said.empty()) {
            EXPECT_NE(r.output.find(step.said), std::string::npos) << r.output;
        }
    }
}

TEST(Once, RowsOfRuns) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"sent, then found",
         {{{"/ia", "--once=nightly-1"}, 0, true, ""},
          {{"/ia", "--once=nightly-1"}, 0, false, "nightly-1: already sent as "},
          {{"/ia", "--once", "nightly-1", "--quiet"}, 0, false, "nightly-1: already sent as "}}},
        {"a run that ends with 1 records nothing",
         {{{"/imissing", "--once=k"}, 1, false, "No input could be read: nothing sent"},
          {{"/ia", "--once=k"}, 0, true, ""},
          {{"/ia", "--once=k"}, 0, false, "already sent"}}},
        {"a run that ends with 2 sent, and records",
         {{{"/ia,missing", "--once=k"}, 2, true, "missing: File not found"},
          {{"/ia", "--once=k"}, 0, false, "k: already sent as "}}},
        {"keys apart, letter case counts",
         {{{"/ia", "--once=a.b_c:d@e+f-1"}, 0, true, ""},
          {{"/ia", "--once=A.B_C:D@E+F-1"}, 0, true, ""},
          {{"/ia", "--once=a.b_c:d@e+f-1"}, 0, false, "already sent"},
          {{"/ia"}, 0, true, ""}}},
        {"refused keys",
         {{{"/ia", "--once=-x"}, 1, false, "Invalid data for argument '--once=-x'"},
          {{"/ia", "--once=a/b"}, 1, false, "Invalid data for argument"},
          {{"/ia", "--once=" + std::string(65, 'k')}, 1, false, "Invalid data for argument"},
          {{"/ia", "--once=" + std::string(64, 'k')}, 0, true, ""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG);
        inst.input("a", "text\r\n");
        run_steps(inst, row.steps);
    }
}

// What the run that finds a key says names the packet the first run
// published and that packet's MSGID.
TEST(Once, SaysThePacketAndItsMsgid) {
    Installation inst(CONFIG);
    inst.input("a", "text\r\n");
    ASSERT_EQ(inst.run({"/t2:280/1", "/ia", "--once=report"}).status, 0);
    ASSERT_EQ(inst.output_files().size(), 1u);
    const std::string name = inst.output_files()[0];
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + name), &p), "");
    ASSERT_EQ(p.messages.size(), 1u);
    std::string msgid = wrapit_test::control_value(p.messages[0], "MSGID: ");
    wrapit_test::RunResult again = inst.run({"/t2:280/1", "/ia", "--once=report", "--quiet"});
    EXPECT_EQ(again.status, 0);
    EXPECT_OUTPUT(again.output, "report: already sent as " + inst.out + name + " (" + msgid + ")\r\n");
}

// With --json: the run that sends has its packet in the receipt, the one
// that finds the key none, its line among the reports, what was sent
// under the key, and status 0; LOGFILE's line of each says as much.
TEST(Once, TwiceWithJson) {
    Installation inst(CONFIG + "LOGFILE @OUT@../w.log\n");
    inst.input("a", "text\r\n");
    wrapit_test::RunResult first = inst.run({"/t2:280/1", "/ia", "--once=k", "--json"});
    ASSERT_EQ(wrapit_test::json_problem(first.output), "") << first.output;
    wrapit_test::JsonValue sent = wrapit_test::parse_json(first.output);
    EXPECT_EQ(sent["status"].value, 0);
    ASSERT_EQ(sent["packets"].items.size(), 1u);
    const wrapit_test::JsonValue& packet = sent["packets"][0];
    wrapit_test::RunResult second = inst.run({"/t2:280/1", "/ia", "--json", "--once=k"});
    ASSERT_EQ(wrapit_test::json_problem(second.output), "") << second.output;
    wrapit_test::JsonValue again = wrapit_test::parse_json(second.output);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(again["status"].value, 0);
    EXPECT_TRUE(again["packets"].items.empty());
    ASSERT_EQ(again["reports"].items.size(), 1u);
    EXPECT_EQ(again["reports"][0].text,
              "k: already sent as " + packet["path"].text + " (" + packet["msgids"][0].text + ")");
    EXPECT_EQ(inst.output_files().size(), 1u);
    EXPECT_EQ(sent["already_sent"].kind, wrapit_test::JsonValue::null);
    std::string log = wrapit_test::read_file(inst.out + "../w.log");
    std::size_t first_end = log.find('\n');
    ASSERT_NE(first_end, std::string::npos) << log;
    std::vector<wrapit_test::JsonValue> told{again, wrapit_test::parse_json(log.substr(first_end + 1))};
    EXPECT_EQ(wrapit_test::parse_json(log.substr(0, first_end + 1))["already_sent"].kind,
              wrapit_test::JsonValue::null);
    for (const wrapit_test::JsonValue& v : told) {
        EXPECT_TRUE(v["packets"].items.empty());
        EXPECT_EQ(v["already_sent"]["key"].text, "k");
        EXPECT_EQ(v["already_sent"]["packet"].text, packet["path"].text);
        EXPECT_EQ(v["already_sent"]["msgid"].text, packet["msgids"][0].text);
    }
}

// A slot of the key file as a run a given number of days ago left it.
std::string key_slot(const std::string& key, std::uint32_t sequence, long long day) {
    std::uint8_t slot[wrapit::ONCE_SLOT_SIZE] = {};
    const char magic[] = "WKEY";
    for (int i = 0; i < 4; ++i) slot[i] = static_cast<std::uint8_t>(magic[i]);
    wrapit::put_u32le(slot + wrapit::ONCE_SEQUENCE_AT, sequence);
    wrapit::put_u32le(slot + wrapit::ONCE_DAY_AT, static_cast<std::uint32_t>(day));
    wrapit::put_u16le(slot + wrapit::ONCE_LENGTHS_AT, static_cast<std::uint16_t>(key.size()));
    wrapit::put_u16le(slot + wrapit::ONCE_LENGTHS_AT + 2, 9);
    wrapit::put_u16le(slot + wrapit::ONCE_LENGTHS_AT + 4, 5);
    for (std::size_t i = 0; i < key.size(); ++i) slot[wrapit::ONCE_KEY_AT + i] = static_cast<std::uint8_t>(key[i]);
    for (int i = 0; i < 9; ++i) slot[wrapit::ONCE_MSGID_AT + i] = static_cast<std::uint8_t>("0/0 00001"[i]);
    for (int i = 0; i < 5; ++i) slot[wrapit::ONCE_PACKET_AT + i] = static_cast<std::uint8_t>("X.PKT"[i]);
    wrapit::put_u32le(slot + wrapit::ONCE_HASH_AT, wrapit::record_hash(slot, wrapit::ONCE_HASH_AT));
    return std::string(reinterpret_cast<const char*>(slot), sizeof slot);
}

// Keys of 398 days ago are remembered, of 402 days ago forgotten (a day's
// margin each way, for a run across midnight); a slot torn at the end of
// the file is passed over, and one whose bytes were changed too.
TEST(Once, RemembersFourHundredDays) {
    Installation inst(CONFIG);
    inst.input("a", "text\r\n");
    const long long today = wrapit::once_today();
    std::string broken = key_slot("changed", 3, today);
    broken[wrapit::ONCE_KEY_AT] = 'C';
    wrapit_test::write_file(inst.program_dir + "/" + wrapit::ONCE_FILE_NAME,
                            key_slot("recent", 1, today - 398) + key_slot("old", 2, today - 402) + broken +
                                key_slot("torn", 4, today).substr(0, 100));
    run_steps(inst, {{{"/ia", "--once=recent"}, 0, false, "recent: already sent as X.PKT (0/0 00001)"},
                     {{"/ia", "--once=old"}, 0, true, ""},
                     {{"/ia", "--once=Changed"}, 0, true, ""},
                     {{"/ia", "--once=torn"}, 0, true, ""},
                     {{"/ia", "--once=old"}, 0, false, "old: already sent"},
                     {{"/ia", "--once=torn"}, 0, false, "torn: already sent"}});
    // Whole slots only: the torn one was written over.
    EXPECT_EQ(fs::file_size(inst.program_dir + "/" + wrapit::ONCE_FILE_NAME) % wrapit::ONCE_SLOT_SIZE, 0u);
}

#if !defined(_WIN32)
// Keys in a folder everybody may write to could stop any send: the run
// refuses, and sends nothing. With STATEFILE the keys lie beside the record
// it names.
TEST(Once, WhereTheKeysLie) {
    Installation inst(CONFIG);
    inst.input("a", "text\r\n");
    ASSERT_EQ(::chmod(inst.program_dir.c_str(), 0777), 0);
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia", "--once=k", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, inst.program_dir + "/" + wrapit::ONCE_FILE_NAME +
                                ": Not kept in a folder that others may write to\r\n");
    EXPECT_TRUE(inst.output_files().empty());
    ASSERT_EQ(::chmod(inst.program_dir.c_str(), 0755), 0);

    const std::string state = inst.tmp.path() + "/shared";
    fs::create_directory(state);
    Installation other(CONFIG + "STATEFILE " + state + "/WRAPIT.SER\n");
    other.input("a", "text\r\n");
    ASSERT_EQ(other.run({"/t2:280/1", "/ia", "--once=k"}).status, 0);
    EXPECT_TRUE(fs::exists(state + "/" + wrapit::ONCE_FILE_NAME));
    EXPECT_FALSE(fs::exists(other.program_dir + "/" + wrapit::ONCE_FILE_NAME));
}
#endif

}  // namespace
