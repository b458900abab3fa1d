// wrapit: MIT License, see LICENSE.
// Texts converted into the packet's character set, through the real program:
// what the packet holds, what the run says, and its status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"
#include "text/charmap.h"
#include "text/charsets.h"

namespace {

using wrapit_test::Installation;

std::string times(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// "Привет, это тест" in UTF-8 and in CP866; "Иван Петров" likewise.
const std::string PRIVET_UTF8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
                                "\xD1\x8D\xD1\x82\xD0\xBE \xD1\x82\xD0\xB5\xD1\x81\xD1\x82";
const std::string PRIVET_CP866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xED\xE2\xAE \xE2\xA5\xE1\xE2";
const std::string IVAN_UTF8 = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD_\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2";
const std::string IVAN_CP866 = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";
const std::string YA_UTF8 = "\xD0\xAF", YA_CP866 = "\x9F";  // "Я"

const std::string FROM_UTF8 = "AKA 2:280/5\nNAME " + IVAN_UTF8 + "\nOUTPUT @OUT@\nCHRS CP866\nTEXTCHRS UTF-8\n";

TEST(Charsets, ConvertedRuns) {
    struct Row {
        const char* name;
        std::string config;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string said;  // after the banner and the Processing line
        std::string body, from, subject, chrs;
    } rows[] = {
        {"UTF-8 into CP866", FROM_UTF8, {}, PRIVET_UTF8 + "\n", 0, "", PRIVET_CP866 + "\r", IVAN_CP866, ".",
         "CP866 2"},
        {"a subject past 71 bytes of UTF-8 fits in CP866", FROM_UTF8, {"/s" + times(YA_UTF8, 60)}, "x", 0, "", "x",
         IVAN_CP866, times(YA_CP866, 60), "CP866 2"},
        {"what CP866 lacks becomes '?'", FROM_UTF8, {"/s\xE2\x82\xAC_5"}, "5 \xE2\x82\xAC f\xC3\xBCr " + YA_UTF8, 2,
         "Subject: 1 character not in CP866, sent as '?'\r\nreport.txt: 2 characters not in CP866, sent as '?'\r\n",
         "5 ? f?r " + YA_CP866, IVAN_CP866, "? 5", "CP866 2"},
        // What the cut at the field's end leaves out is not sent, so not reported.
        {"a subject's cut-off part is not reported", FROM_UTF8, {"/s" + std::string(71, 'B') + "\xE2\x82\xAC\xFF"},
         "x", 0, "", "x", IVAN_CP866, std::string(71, 'B'), "CP866 2"},
        {"UTF-8 text that is no UTF-8 goes as it is", FROM_UTF8, {}, "M\xFCnchen " + YA_UTF8, 2,
         "report.txt: not valid UTF-8\r\n", "M\xFCnchen " + YA_CP866, IVAN_CP866, ".", "CP866 2"},
        {"CP866 into UTF-8, the name cut whole at 35 bytes",
         "AKA 2:280/5\nNAME " + times(YA_CP866, 20) + "\nOUTPUT @OUT@\nCHRS UTF-8\nTEXTCHRS CP866\n", {},
         PRIVET_CP866, 0, "", PRIVET_UTF8, times(YA_UTF8, 17), ".", "UTF-8 4"},
        {"tabs counted in characters of the converted text",
         "AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nCHRS UTF-8\nTEXTCHRS CP866\nTABSIZE 4\n", {},
         YA_CP866 + YA_CP866 + "\tb", 0, "", YA_UTF8 + YA_UTF8 + "  b", "x", ".", "UTF-8 4"},
        {"CHRS UTF-8 alone checks the text, converts nothing", "AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nCHRS UTF-8\n",
         {}, "caf\xE9", 2, "report.txt: not valid UTF-8\r\n", "caf\xE9", "x", ".", "UTF-8 4"},
        {"TEXTCHRS without CHRS converts nothing", "AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nTEXTCHRS CP866\n", {},
         PRIVET_CP866, 0, "", PRIVET_CP866, "x", ".", ""},
        // A soft carriage return of the texts' own set goes, as it does unconverted.
        {"0x8D of CP1252 dropped before it is converted",
         "AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nCHRS CP866\nTEXTCHRS CP1252\n", {}, "soft\x8Dreturn", 0, "",
         "softreturn", "x", ".", "CP866 2"},
        {"0x8D of LATIN-1 dropped, not made a C1 control in UTF-8",
         "AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nCHRS UTF-8\nTEXTCHRS LATIN-1\n", {}, "soft\x8Dreturn", 0, "",
         "softreturn", "x", ".", "UTF-8 4"},
        {"0x8D of CP866 is a letter, converted",
         "AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nCHRS UTF-8\nTEXTCHRS CP866\n", {}, "\x8D", 0, "", "\xD0\x9D", "x", ".",
         "UTF-8 4"},
        {"the same set twice converts nothing",
         "AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nCHRS IBM866\nTEXTCHRS CP866\n", {}, PRIVET_CP866 + "\x8D", 0, "",
         PRIVET_CP866 + "\x8D", "x", ".", "CP866 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(row.config, true);
        inst.input("report.txt", row.input);
        std::vector<std::string> args = {"--quiet", "/t2:280/1", "/ireport.txt"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_OUTPUT(r.output, row.said);
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        ASSERT_EQ(p.messages.size(), 1u);
        const wrapit_test::DecodedMessage& m = p.messages[0];
        EXPECT_EQ(m.body, row.body);
        EXPECT_EQ(m.from_name, row.from);
        EXPECT_EQ(m.subject, row.subject);
        EXPECT_EQ(wrapit_test::control_value(m, "CHRS: "), row.chrs);
    }
}

// Each input of /m is reported by its own name, once, with its own count.
TEST(Charsets, EachInputReportedOnce) {
    Installation inst(FROM_UTF8, true);
    inst.input("a", "\xE2\x82\xAC\xE2\x82\xAC");
    inst.input("b", PRIVET_UTF8);
    inst.input("c", "\xC3\xBC\xFF");
    wrapit_test::RunResult r = inst.run({"--quiet", "/t2:280/1", "/ia,b,c", "/m"});
    EXPECT_EQ(r.status, 2);
    EXPECT_OUTPUT(r.output, "a: 2 characters not in CP866, sent as '?'\r\n"
                            "c: not valid UTF-8\r\nc: 1 character not in CP866, sent as '?'\r\n");
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    ASSERT_EQ(p.messages.size(), 3u);
    EXPECT_EQ(p.messages[0].body, "??");
    EXPECT_EQ(p.messages[1].body, PRIVET_CP866);
    EXPECT_EQ(p.messages[2].body, "?\xFF");
}

// Every set CHRS can name gets the text in its own bytes through the real
// run: "café" written in UTF-8 comes out with one byte for "é", the set's or
// '?', never the two bytes of UTF-8 under the set's CHRS line.
TEST(Charsets, EverySetGetsItsOwnBytes) {
    for (std::size_t i = 0; i < wrapit::CHARSET_COUNT; ++i) {
        const wrapit::Charset& set = wrapit::CHARSETS[i];
        if (set.level == wrapit::UTF8_LEVEL) continue;
        SCOPED_TRACE(set.identifier);
        const wrapit::CharMap* m = wrapit::find_charmap(set.identifier);
        ASSERT_NE(m, nullptr) << set.identifier << " has no table";
        std::string e_acute = "?";
        for (int b = 0x80; b < 0x100; ++b) {
            if (m->high[b - 0x80] == 0xE9) e_acute = std::string(1, static_cast<char>(b));
        }
        Installation inst(std::string("AKA 2:280/5\nNAME x\nOUTPUT @OUT@\nCHRS ") + set.identifier +
                              "\nTEXTCHRS UTF-8\n",
                          true);
        inst.input("report.txt", "caf\xC3\xA9");
        wrapit_test::RunResult r = inst.run({"--quiet", "/t2:280/1", "/ireport.txt"});
        EXPECT_EQ(r.status, e_acute == "?" ? 2 : 0);
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0].body, "caf" + e_acute);
        EXPECT_EQ(wrapit_test::control_value(p.messages[0], "CHRS: "),
                  std::string(set.identifier) + " " + std::to_string(set.level));
    }
}

}  // namespace
