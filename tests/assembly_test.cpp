// wrapit: MIT License, see LICENSE.
// Packet assembly from a filled settings record, checked to the byte and
// through the decoder; failures leave no packet and every input in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>
#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

#include "assembly/assembly.h"
#include "base/outcome.h"
#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/fake_clock.h"
#include "tests/reference_filter.h"
#include "tests/temp_dir.h"
#include "text/charmap.h"
#include "text/charsets.h"

namespace {

using wrapit::Settings;
using wrapit_test::DecodedMessage;
using wrapit_test::DecodedPacket;
using wrapit_test::TempDir;

constexpr std::uint32_t TICKS = 0x1234;
const std::string FIRST_NAME = "1FE01235.PKT";       // the serial after the first MSGID

// A run's settings as the command line leaves them: 2:280/5@fidonet, John Doe,
// to 2:280/1, into dir/out/.
struct Fixture {
    TempDir tmp;
    Settings s;
    std::string out;

    Fixture() {
        wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, TICKS);
        out = tmp.path() + "/out/";
        std::filesystem::create_directory(out);
        s.akas[0].address = {2, 280, 5, 0};
        std::strcpy(s.akas[0].domain, "fidonet");
        s.aka_count = 1;
        std::strcpy(s.names[0], "John Doe");
        s.name_count = 1;
        s.aka_index = 0;
        s.name_index = 0;
        s.dest = {2, 280, 1, 0};
        s.output_dir = out;
    }

    std::string input(const std::string& name, const std::string& bytes) {
        std::string path = tmp.path() + "/" + name;
        wrapit_test::write_file(path, bytes);
        return path;
    }

    void inputs(const std::vector<std::string>& paths) {
        s.input_spec.clear();
        for (const std::string& p : paths) s.input_spec += (s.input_spec.empty() ? "" : " ") + p;
    }

    wrapit::Outcome status{};
    std::string output;
    void build() {
        output = wrapit_test::capture_stdout([&] { status = wrapit::build_packet(s); });
    }

    std::vector<std::string> files() { return wrapit_test::list_dir(out); }

    DecodedPacket packet(const std::string& name = FIRST_NAME) {
        DecodedPacket p;
        std::string error = wrapit_test::decode_packet(wrapit_test::read_file(out + name), &p);
        EXPECT_EQ(error, "");
        return p;
    }
};

std::string u16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The whole packet for one input, written out field by field.
TEST(BuildPacket, OneInputToTheByte) {
    Fixture f;
    f.inputs({f.input("REPORT.TXT", "Line 1\r\nLine\t2\n\x1A")});  // a DOS text and a POSIX line end
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
    EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{FIRST_NAME});

    std::string expected;
    expected += u16(5) + u16(1);                        // origin node, destination node
    expected += u16(1991) + u16(2) + u16(5);            // year, month, day
    expected += u16(14) + u16(7) + u16(9);              // hour, minute, second
    expected += u16(0) + u16(2);                        // baud, packet type
    expected += u16(280) + u16(280);                    // origin net, destination net
    expected += std::string("\x63\x00", 2);             // product low, major revision
    expected += std::string(8, '\0');                   // no password
    expected += u16(2) + u16(2) + u16(0) + u16(0x0100); // zones, auxiliary net, capability copy
    expected += std::string("\x00\x0C", 2);             // product high, minor revision 12
    expected += u16(1) + u16(2) + u16(2);               // capability, zones again
    expected += u16(0) + u16(0) + std::string(4, '\0'); // points, product data
    expected += u16(2) + u16(5) + u16(1) + u16(280) + u16(280) + u16(0) + u16(0);
    expected += std::string("05 Mar 91  14:07:09") + '\0';
    expected += std::string("SysOp") + '\0' + "John Doe" + '\0' + "." + '\0';
    expected += "\x01MSGID: 2:280/5@fidonet 1fe01234\r";
    expected += "\x01PID: Wrapit .12\r";
    expected += "Line 1\rLine2\r";
    expected += std::string(3, '\0');
    EXPECT_EQ(wrapit_test::read_file(f.out + FIRST_NAME), expected);
}

TEST(BuildPacket, SeveralInputsJoinedInOneMessage) {
    Fixture f;
    f.inputs({f.input("a", "one\r\n"), f.input("b", "two"), f.input("c", "three\n")});
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    DecodedPacket p = f.packet();
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].body, "one\rtwothree\r");
}

// Three readable files, with one that cannot be opened and an empty one among
// them: a message for every file read, the empty one included. The skipped
// input makes the run end with 2: sent, but not all of it.
TEST(BuildPacket, OneMessagePerFile) {
    Fixture f;
    f.s.options |= wrapit::OPT_ONE_MSG_PER_FILE;
    std::string missing = f.tmp.path() + "/missing.txt";
    f.inputs({missing, f.input("a", "first"), missing, f.input("b", ""), f.input("c", "third")});
    wrapit_test::set_fake_ticks(TICKS);
    f.build();
    ASSERT_EQ(f.status, wrapit::end_run(wrapit::STATUS_PUBLISHED_WITH_PROBLEMS));
    EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + missing +
                            ": File not found\r\n" + missing + ": File not found\r\n");
    DecodedPacket p = f.packet();
    ASSERT_EQ(p.messages.size(), 3u);
    EXPECT_EQ(p.messages[0].body, "first");  // the text of the first readable file
    EXPECT_EQ(p.messages[1].body, "");
    EXPECT_EQ(p.messages[2].body, "third");
    std::vector<std::string> msgids;
    for (const DecodedMessage& m : p.messages) {
        EXPECT_EQ(m.to_name, "SysOp");
        EXPECT_EQ(m.from_name, "John Doe");
        EXPECT_EQ(m.date, "05 Mar 91  14:07:09");
        ASSERT_EQ(m.control_lines.size(), 2u);
        EXPECT_EQ(m.control_lines[1], "PID: Wrapit .12");
        msgids.push_back(wrapit_test::control_value(m, "MSGID: "));
    }
    // The first MSGID, the packet name, then one serial per further message.
    EXPECT_EQ(msgids, (std::vector<std::string>{"2:280/5@fidonet 1fe01234", "2:280/5@fidonet 1fe01236",
                                                "2:280/5@fidonet 1fe01237"}));
    EXPECT_EQ(f.files(), std::vector<std::string>{FIRST_NAME});  // no marker left
}

// Inputs larger than the copy buffer, with a small one between them, in one
// message and in one message per file. The text goes out in writes that end
// at page boundaries of the packet, the rest held back for the next write:
// none of it may be lost, doubled or moved.
TEST(BuildPacket, LargeInputsThroughTheCopyBuffer) {
    std::uint32_t seed = 1991;
    auto text = [&seed](std::size_t size, const std::string& specials) {
        std::string t;
        while (t.size() < size) {
            seed = seed * 1103515245u + 12345u;
            unsigned r = (seed >> 16) & 0x7FFF;
            t += r % 9 == 0 ? specials[r % specials.size()] : static_cast<char>(0x20 + r % 0x5F);
        }
        return t;
    };
    const std::string inputs[] = {
        text(2 * wrapit::COPY_BLOCK + wrapit::COPY_BLOCK / 2 + 777, std::string("\r\n\n\t", 4)),
        "tiny\n",
        text(wrapit::COPY_BLOCK + 4095, std::string("\r\n\t\x1A\x1B\x8D\x01", 7)),
    };
    for (bool per_file : {false, true}) {
        SCOPED_TRACE(per_file ? "one message per file" : "one message");
        Fixture f;
        if (per_file) f.s.options |= wrapit::OPT_ONE_MSG_PER_FILE;
        f.inputs({f.input("a", inputs[0]), f.input("b", inputs[1]), f.input("c", inputs[2])});
        f.build();
        ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
        DecodedPacket p = f.packet();
        std::vector<std::string> bodies;
        for (const DecodedMessage& m : p.messages) bodies.push_back(m.body);
        std::vector<std::string> expected;
        for (const std::string& input : inputs) expected.push_back(wrapit_test::reference_filter(input, false));
        if (!per_file) expected = {expected[0] + expected[1] + expected[2]};
        ASSERT_EQ(bodies.size(), expected.size());
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_TRUE(bodies[i] == expected[i]) << "message " << i << ": " << bodies[i].size()
                                                  << " bytes, expected " << expected[i].size();
        }
    }
}

// Text that changes on its way (tabs kept as columns, converted from UTF-8,
// checked to be UTF-8) is read in blocks, taken in steps and gathered into
// writes; a large input's writes go beside its copy, from two sets of parts
// in turn: letters of two and three bytes, tabs, CR LF and a posting's
// look-alike lines fall across each of those edges, in a message and a
// posting. The packet holds what the plain rules make of the text.
TEST(BuildPacket, TextAcrossBlocksStepsAndWrites) {
    const std::string parts[] = {"Host", " ", "\xD0\x9F\xD1\x80\xD0\xB8", "\xC3\xA4", "\xE2\x82\xAC", "\t",
                                 "\r\n", "\n", "\r\n--- x\r\n", "\n * Origin: y\n", "\nSEEN-BY: 1/1\n", "12345"};
    std::uint32_t seed = 2027;
    std::string text;
    while (text.size() < wrapit::BESIDE_LEAST + 3 * wrapit::COPY_BLOCK + 999) {
        seed = seed * 1103515245u + 12345u;
        text += parts[(seed >> 16) % (sizeof parts / sizeof parts[0])];
    }
    text += "\xD0";  // a character cut by the end
    const wrapit::CharMap* cp866 = wrapit::find_charmap("CP866");
    ASSERT_NE(cp866, nullptr);
    struct Row {
        const char* name;
        unsigned tabs;
        bool convert;
        bool check;
    } rows[] = {{"as it is", 0, false, false}, {"tabs", 8, false, false}, {"converted", 0, true, false},
                {"converted, tabs", 4, true, false}, {"checked", 0, false, true}, {"checked, tabs", 16, false, true}};
    for (std::size_t size : {wrapit::BESIDE_LEAST - 1, text.size()}) {
        const std::string input = text.substr(0, size);
        for (const Row& row : rows) {
            for (bool posting : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + (posting ? ", posting, " : ", netmail, ") +
                             std::to_string(size));
                Fixture f;
                f.s.tab_size = row.tabs;
                if (row.convert) f.s.charset = wrapit::lookup_charset("CP866");
                if (row.convert) f.s.text_charset = wrapit::lookup_charset("UTF-8");
                if (row.check) f.s.charset = wrapit::lookup_charset("UTF-8");
                if (posting) f.s.area = "TEST";
                f.inputs({f.input("t", input)});
                f.build();
                std::uint64_t missing = 0;
                std::string expected = row.convert ? wrapit_test::reference_to_set(input, *cp866, &missing) : input;
                if (row.tabs > 0) expected = wrapit_test::reference_tabs(expected, row.tabs, row.check);
                expected = wrapit_test::reference_filter(expected, false);
                if (posting) expected = wrapit_test::reference_guard(expected);
                DecodedPacket p = f.packet();
                ASSERT_EQ(p.messages.size(), 1u);
                const std::string& body = p.messages[0].body;
                ASSERT_GE(body.size(), expected.size());
                for (std::size_t at = 0; at < expected.size(); at += 4096) {
                    std::size_t n = std::min<std::size_t>(4096, expected.size() - at);
                    ASSERT_EQ(body.substr(at, n), expected.substr(at, n)) << "at " << at;
                }
                // A character cut by the end is found however the text went.
                bool cut = (row.convert || row.check) && !wrapit_test::reference_is_utf8(input);
                EXPECT_EQ(f.output.find("t: not valid UTF-8") != std::string::npos, cut) << f.output;
            }
        }
    }
}

// No input could be read, for whatever reason: no netmail of no text goes
// out, and the run says so last.
TEST(BuildPacket, NoReadableInputSendsNothing) {
    struct Row {
        const char* name;
        bool one_per_file;
        int words;
    } rows[] = {{"one missing", false, 1}, {"two missing", false, 2}, {"two missing, /m", true, 2},
                {"no words", false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.one_per_file) f.s.options |= wrapit::OPT_ONE_MSG_PER_FILE;
        std::vector<std::string> words;
        std::string reports;
        for (int i = 0; i < row.words; ++i) {
            words.push_back(f.tmp.path() + "/nothing" + std::to_string(i));
            reports += words.back() + ": File not found\r\n";
        }
        f.inputs(words);
        f.build();
        EXPECT_EQ(f.status, wrapit::end_run(wrapit::STATUS_NOT_SENT));
        EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + reports +
                                "No input could be read: nothing sent\r\n");
        EXPECT_EQ(f.files(), std::vector<std::string>{});
    }
}

TEST(BuildPacket, PointsIntlAndPassword) {
    Fixture f;
    f.s.akas[1].address = {1, 10, 20, 3};
    f.s.aka_count = 2;
    f.s.aka_index = 1;
    f.s.dest = {2, 30, 40, 4};
    f.s.attributes = wrapit::ATTR_PRIVATE | wrapit::ATTR_CRASH;
    std::strcpy(f.s.subject, "Weekly report");
    std::strcpy(f.s.to_name, "Jane Roe");
    f.s.passwords[0].reset(new wrapit::PasswordEntry{{2, 30, 40, 0}, "nopoint"});
    f.s.passwords[1].reset(new wrapit::PasswordEntry{{2, 30, 40, 4}, "EXACTLY8"});
    f.s.password_count = 2;
    f.inputs({f.input("t", "x")});
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:30/40.4\r\n\n");
    std::string bytes = wrapit_test::read_file(f.out + FIRST_NAME);
    EXPECT_EQ(bytes.substr(26, 8), "EXACTLY8");
    EXPECT_EQ(bytes.substr(34, 2), u16(1));  // the origin zone after a full password
    DecodedPacket p = f.packet();
    const auto& h = p.header;
    EXPECT_EQ(h.orig_zone, 1u);
    EXPECT_EQ(h.orig_zone2, 1u);
    EXPECT_EQ(h.dest_zone2, 2u);
    EXPECT_EQ(h.orig_point, 3u);
    EXPECT_EQ(h.dest_point, 4u);
    ASSERT_EQ(p.messages.size(), 1u);
    const DecodedMessage& m = p.messages[0];
    EXPECT_EQ(m.attributes, 0x0003u);
    EXPECT_EQ(m.subject, "Weekly report");
    EXPECT_EQ(m.to_name, "Jane Roe");
    EXPECT_EQ(m.control_lines, (std::vector<std::string>{"MSGID: 1:10/20.3 1fe01234",
                                                         "INTL 2:30/40 1:10/20", "FMPT 3", "TOPT 4",
                                                         "PID: Wrapit .12"}));

    Fixture g;  // the same with INTL, FMPT and TOPT switched off
    g.s.akas[1].address = {1, 10, 20, 3};
    g.s.aka_index = 1;
    g.s.dest = {2, 30, 40, 4};
    g.s.options = wrapit::OPT_NO_INTL | wrapit::OPT_NO_FMPT_TOPT;
    g.inputs({g.input("t", "x")});
    g.build();
    ASSERT_EQ(g.status, wrapit::GO_ON);
    EXPECT_EQ(g.packet().messages[0].control_lines,
              (std::vector<std::string>{"MSGID: 1:10/20.3 1fe01234", "PID: Wrapit .12"}));
}

TEST(BuildPacket, EveryByteValueThroughTheFilter) {
    Fixture f;
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    f.inputs({f.input("all", all)});
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON);
    std::string expected = "\r\r";  // LF, then CR: two line ends
    for (int c = 0x20; c < 256; ++c) {
        if (c != 0x8D) expected += static_cast<char>(c);
    }
    EXPECT_EQ(f.packet().messages[0].body, expected);
}

// PACKETTO: the packet header, and so its password, go to the node that
// tosses the packet; the messages stay addressed to /t.
TEST(BuildPacket, PacketToAnotherNode) {
    struct Row {
        const char* name;
        wrapit::FidoAddress dest, packet_to;
        unsigned header_zone, header_net, header_node, header_point;
        const char* password;
        std::vector<std::string> control_lines;
    } rows[] = {
        {"a point through its boss", {2, 280, 1, 4}, {2, 280, 1, 0}, 2, 280, 1, 0, "BOSSPW",
         {"MSGID: 2:280/5@fidonet 1fe01234", "TOPT 4", "PID: Wrapit .12"}},
        {"the own tosser, netmail to another zone", {1, 10, 20, 0}, {2, 280, 5, 0}, 2, 280, 5, 0, "",
         {"MSGID: 2:280/5@fidonet 1fe01234", "INTL 1:10/20 2:280/5", "PID: Wrapit .12"}},
        {"a tosser on a point", {2, 280, 1, 0}, {2, 280, 1, 9}, 2, 280, 1, 9, "",
         {"MSGID: 2:280/5@fidonet 1fe01234", "PID: Wrapit .12"}},
        {"no PACKETTO", {2, 280, 1, 4}, {0, 0, 0, 0}, 2, 280, 1, 4, "POINTPW",
         {"MSGID: 2:280/5@fidonet 1fe01234", "TOPT 4", "PID: Wrapit .12"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.s.dest = row.dest;
        f.s.packet_to = row.packet_to;
        f.s.passwords[0].reset(new wrapit::PasswordEntry{{2, 280, 1, 4}, "POINTPW"});
        f.s.passwords[1].reset(new wrapit::PasswordEntry{{2, 280, 1, 0}, "BOSSPW"});
        f.s.password_count = 2;
        f.inputs({f.input("t", "hello")});
        f.build();
        ASSERT_EQ(f.status, wrapit::GO_ON);
        const wrapit::FidoAddress& d = row.dest;
        EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for " + std::to_string(d.zone) + ":" +
                                std::to_string(d.net) + "/" + std::to_string(d.node) + "." +
                                std::to_string(d.point) + "\r\n\n");
        DecodedPacket p = f.packet();
        const auto& h = p.header;
        EXPECT_EQ(h.dest_zone, row.header_zone);
        EXPECT_EQ(h.dest_zone2, row.header_zone);
        EXPECT_EQ(h.dest_net, row.header_net);
        EXPECT_EQ(h.dest_node, row.header_node);
        EXPECT_EQ(h.dest_point, row.header_point);
        EXPECT_EQ(h.aux_net, 0u);
        EXPECT_EQ(h.password, row.password);
        EXPECT_EQ(h.orig_zone, 2u);
        EXPECT_EQ(h.orig_node, 5u);
        ASSERT_EQ(p.messages.size(), 1u);
        const DecodedMessage& m = p.messages[0];
        EXPECT_EQ(m.dest_net, d.net);
        EXPECT_EQ(m.dest_node, d.node);
        EXPECT_EQ(m.orig_node, 5u);
        EXPECT_EQ(m.control_lines, row.control_lines);
        EXPECT_EQ(m.body, "hello");
    }
}

// 0x8D is kept where the declared set uses it as text, as /ns keeps it, and
// dropped as a soft carriage return everywhere else.
TEST(BuildPacket, SoftCrKeptWhereTheCharsetUsesIt) {
    const std::string text = "\xD1\x8D \x8D.";  // UTF-8 "э", then a lone 0x8D
    const std::string kept = text;
    const std::string dropped = "\xD1 .";
    struct Row {
        const char* charset;  // null: no CHRS line
        std::uint16_t options;
        std::string body;
        const char* chrs_line;  // "" when none
    } rows[] = {
        {nullptr, 0, dropped, ""},
        {nullptr, wrapit::OPT_KEEP_SOFT_CR, kept, ""},
        {"UTF-8", 0, kept, "CHRS: UTF-8 4"},
        {"CP866", 0, kept, "CHRS: CP866 2"},
        {"IBMPC", 0, kept, "CHRS: CP437 2"},
        {"CP850", 0, kept, "CHRS: CP850 2"},
        {"CP1251", 0, kept, "CHRS: CP1251 2"},
        {"KOI8-R", 0, kept, "CHRS: KOI8-R 2"},
        {"CP1252", 0, dropped, "CHRS: CP1252 2"},
        {"LATIN-1", 0, dropped, "CHRS: LATIN-1 2"},
        {"ISO-8859-15", 0, dropped, "CHRS: LATIN-9 2"},
        {"ASCII", 0, dropped, "CHRS: ASCII 1"},
        {"LATIN-1", wrapit::OPT_KEEP_SOFT_CR, kept, "CHRS: LATIN-1 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.charset != nullptr ? row.charset : "no CHRS") +
                     (row.options != 0 ? " with /ns" : ""));
        Fixture f;
        f.s.options = row.options;
        if (row.charset != nullptr) {
            f.s.charset = wrapit::lookup_charset(row.charset);
            ASSERT_NE(f.s.charset, nullptr);
        }
        f.inputs({f.input("t", text)});
        f.build();
        // The lone 0x8D is no UTF-8: sent as it is, and reported.
        bool utf8 = f.s.charset != nullptr && f.s.charset->level == wrapit::UTF8_LEVEL;
        ASSERT_EQ(f.status.go_on, !utf8);
        if (utf8) {
            EXPECT_EQ(f.status.status, wrapit::STATUS_PUBLISHED_WITH_PROBLEMS);
        }
        const DecodedMessage m = f.packet().messages.at(0);
        EXPECT_EQ(m.body, row.body);
        std::vector<std::string> lines = {"MSGID: 2:280/5@fidonet 1fe01234", "PID: Wrapit .12"};
        if (row.chrs_line[0] != '\0') lines.push_back(row.chrs_line);
        EXPECT_EQ(m.control_lines, lines);
    }
}

// The subject's field takes 71 bytes and the names' 35. Under CHRS UTF-8 a
// header text cut at its limit loses a character that the cut went through;
// whole characters, shorter texts and other sets keep every byte. A text
// that is no UTF-8 under CHRS UTF-8 goes as it is, and is reported.
TEST(BuildPacket, Utf8HeaderTextsLoseACutCharacter) {
    std::string u_umlaut = "\xC3\xBC", euro = "\xE2\x82\xAC";
    auto times = [](const std::string& c, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += c;
        return out;
    };
    struct Row {
        const char* name;
        const char* charset;  // null: no CHRS line
        std::string subject, to_name, from_name;
        std::string want_subject, want_to, want_from;
        int reported = 0;  // lines saying a text is no UTF-8
    } rows[] = {
        {"cut inside a character", "UTF-8",
         times(u_umlaut, 35) + "\xC3", times(euro, 11) + "\xE2\x82", "x" + times(euro, 11) + "\xE2",
         times(u_umlaut, 35), times(euro, 11), "x" + times(euro, 11)},
        {"whole characters at the limit", "utf8",
         "a" + times(u_umlaut, 35), "ab" + times(euro, 11), "x" + times(u_umlaut, 17),
         "a" + times(u_umlaut, 35), "ab" + times(euro, 11), "x" + times(u_umlaut, 17)},
        {"short texts keep their bytes", "UTF-8", "ab\xC3", "cd\xE2\x82", "ef\xF0",
         "ab\xC3", "cd\xE2\x82", "ef\xF0", 3},
        {"longer than the field, cut there", "UTF-8", times(u_umlaut, 40), times(euro, 20), "x" + times(euro, 20),
         times(u_umlaut, 35), times(euro, 11), "x" + times(euro, 11)},
        {"no CHRS line", nullptr, times(u_umlaut, 35) + "\xC3", times(euro, 11) + "\xE2\x82",
         "x" + times(euro, 11) + "\xE2", times(u_umlaut, 35) + "\xC3", times(euro, 11) + "\xE2\x82",
         "x" + times(euro, 11) + "\xE2"},
        {"another set", "CP866", times(u_umlaut, 35) + "\xC3", times(euro, 11) + "\xE2\x82",
         "x" + times(euro, 11) + "\xE2", times(u_umlaut, 35) + "\xC3", times(euro, 11) + "\xE2\x82",
         "x" + times(euro, 11) + "\xE2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_LE(row.subject.size(), std::size_t{wrapit::TYPED_SUBJECT_LIMIT});
        ASSERT_LE(row.to_name.size(), std::size_t{wrapit::TYPED_NAME_LIMIT});
        ASSERT_LE(row.from_name.size(), std::size_t{wrapit::TYPED_NAME_LIMIT});
        Fixture f;
        if (row.charset != nullptr) {
            f.s.charset = wrapit::lookup_charset(row.charset);
            ASSERT_NE(f.s.charset, nullptr);
        }
        std::strcpy(f.s.subject, row.subject.c_str());
        std::strcpy(f.s.to_name, row.to_name.c_str());
        std::strcpy(f.s.names[0], row.from_name.c_str());
        f.inputs({f.input("t", "text")});
        f.build();
        ASSERT_EQ(f.status.go_on, row.reported == 0);
        std::size_t said = 0;
        for (std::size_t at = 0; (at = f.output.find(": not valid UTF-8", at)) != std::string::npos; ++at) ++said;
        EXPECT_EQ(said, std::size_t(row.reported)) << f.output;
        const DecodedMessage m = f.packet().messages.at(0);
        EXPECT_EQ(m.subject, row.want_subject);
        EXPECT_EQ(m.to_name, row.want_to);
        EXPECT_EQ(m.from_name, row.want_from);
        EXPECT_EQ(m.body, "text");
    }
}

// Each message's TZUTC is the offset at its own date: a run that crosses a
// change of daylight saving time writes the new offset from then on, and the
// lines after it, the MSGID serial and the text stay right.
TEST(BuildPacket, TzutcOfEachMessage) {
    struct Row {
        const char* name;
        std::vector<int> offsets;  // as the clock answers them in turn
        std::vector<std::string> values;
    } rows[] = {
        {"the same offset", {60}, {"0100", "0100", "0100"}},
        {"New York, clocks going back", {-240, -300}, {"-0400", "-0500", "-0500"}},
        {"a value of another length", {0, -60, 330}, {"0000", "-0100", "0530"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        wrapit_test::set_fake_utc_offsets(row.offsets);
        f.s.options |= wrapit::OPT_ONE_MSG_PER_FILE | wrapit::OPT_TZUTC;
        f.s.charset = wrapit::lookup_charset("UTF-8");
        f.inputs({f.input("a", "first"), f.input("b", "second"), f.input("c", "third")});
        f.build();
        ASSERT_EQ(f.status, wrapit::GO_ON);
        EXPECT_EQ(wrapit_test::fake_utc_offset_reads(), 3);
        DecodedPacket p = f.packet();
        ASSERT_EQ(p.messages.size(), 3u);
        const char* serials[] = {"1fe01234", "1fe01236", "1fe01237"};
        const char* bodies[] = {"first", "second", "third"};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.messages[i].control_lines,
                      (std::vector<std::string>{std::string("MSGID: 2:280/5@fidonet ") + serials[i],
                                                "PID: Wrapit .12", "TZUTC: " + row.values[i],
                                                "CHRS: UTF-8 4"}));
            EXPECT_EQ(p.messages[i].body, bodies[i]);
        }
    }
}

TEST(FindPassword, FirstExactMatchOnly) {
    Settings s;
    s.dest = {2, 280, 1, 0};
    s.passwords[0].reset(new wrapit::PasswordEntry{{2, 280, 1, 1}, "point"});
    s.passwords[1].reset(new wrapit::PasswordEntry{{2, 280, 1, 0}, "first"});
    s.passwords[2].reset(new wrapit::PasswordEntry{{2, 280, 1, 0}, "second"});
    s.password_count = 3;
    std::uint8_t field[9] = {};
    field[8] = 0x5A;
    wrapit::find_password(field, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("first\0\0\0", 8));
    EXPECT_EQ(field[8], 0x5A);
    s.dest = {3, 280, 1, 0};
    std::uint8_t none[8] = {};
    wrapit::find_password(none, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(none), 8), std::string(8, '\0'));
    // With PACKETTO the entry of that address counts, not the destination's.
    s.packet_to = {2, 280, 1, 1};
    std::uint8_t boss[8] = {};
    wrapit::find_password(boss, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(boss), 8), std::string("point\0\0\0", 8));
}

// Every entry at a packet name takes it, a dangling link included: the set
// of serials is drawn anew after them, the MSGID too, so that it never lies
// among the taken packets' serials. Nothing there is touched.
TEST(BuildPacket, TakenNameDrawsAFreshSet) {
    Fixture f;
    f.inputs({f.input("a", "text")});
    wrapit_test::write_file(f.out + FIRST_NAME, "an older packet");
#if defined(_WIN32)
    std::filesystem::create_directory(f.out + "1FE01236.PKT");
#else
    std::filesystem::create_symlink(f.tmp.path() + "/nowhere", f.out + "1FE01236.PKT");
#endif
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
    EXPECT_EQ(wrapit_test::read_file(f.out + FIRST_NAME), "an older packet");
    EXPECT_OUTPUT(f.output, "Processing " + f.out + "1FE01238.PKT for 2:280/1.0\r\n\n");
    EXPECT_EQ(f.files(), (std::vector<std::string>{FIRST_NAME, "1FE01236.PKT", "1FE01238.PKT"}));
    EXPECT_EQ(wrapit_test::control_value(f.packet("1FE01238.PKT").messages[0], "MSGID: "),
              "2:280/5@fidonet 1fe01237");
}

// The name taken after it was settled (by a run of another installation,
// here while this run waits for the serial clock): the packet is published
// under a fresh set, and every message's MSGID in it is of that set.
Fixture* taking_in = nullptr;

void take_the_packets_name(unsigned) {
    wrapit_test::write_file(taking_in->out + FIRST_NAME, "theirs");
    wrapit_test::set_sleep_observer(nullptr);
}

TEST(BuildPacket, NameTakenAtPublicationRedrawsTheMsgids) {
    Fixture f;
    f.s.options |= wrapit::OPT_ONE_MSG_PER_FILE;
    f.inputs({f.input("a", "one"), f.input("b", "two"), f.input("c", "three")});
    wrapit_test::set_ticks_follow_sleep(true);
    taking_in = &f;
    wrapit_test::set_sleep_observer(take_the_packets_name);
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
    EXPECT_EQ(wrapit_test::read_file(f.out + FIRST_NAME), "theirs");
    std::vector<std::string> files = f.files();
    ASSERT_EQ(files.size(), 2u);
    DecodedPacket p = f.packet(files[1]);
    ASSERT_EQ(p.messages.size(), 3u);
    std::vector<std::string> msgids;
    for (const DecodedMessage& m : p.messages) msgids.push_back(wrapit_test::control_value(m, "MSGID: "));
    // The first set was 1fe01234, the name, 1fe01236 and 1fe01237; the fresh
    // one starts after it, with the name after its first MSGID.
    unsigned long first = std::stoul(msgids[0].substr(msgids[0].size() - 8), nullptr, 16);
    EXPECT_GE(first, 0x1FE01238ul);
    char name[16];
    std::snprintf(name, sizeof name, "%08lX.PKT", first + 1);
    EXPECT_EQ(files[1], name);
    // The Processing line named the first name; a line names the packet's.
    EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\nPublished as " + f.out + name +
                                "\r\n");
    char further[2][9];
    std::snprintf(further[0], sizeof further[0], "%08lx", first + 2);
    std::snprintf(further[1], sizeof further[1], "%08lx", first + 3);
    EXPECT_EQ(msgids, (std::vector<std::string>{msgids[0], std::string("2:280/5@fidonet ") + further[0],
                                                std::string("2:280/5@fidonet ") + further[1]}));
    EXPECT_EQ(p.messages[2].body, "three");
}

TEST(BuildPacket, RemoveInputsAfterSuccess) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string a = f.input("a", "x");
    std::string missing = f.tmp.path() + "/missing";
    f.inputs({a, a, missing});  // named twice: copied twice, removed once
    f.build();
    ASSERT_EQ(f.status, wrapit::end_run(wrapit::STATUS_PUBLISHED_WITH_PROBLEMS));  // the missing one
    EXPECT_FALSE(wrapit_test::file_exists(a));
    EXPECT_EQ(f.packet().messages[0].body, "xx");
}

// A directory does not open as an input: reported and skipped like a missing
// file; the run goes on, removes what it read, and ends with 2.
TEST(BuildPacket, DirectoryInputIsSkipped) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string a = f.input("a", "text");
    std::string dir = f.tmp.path() + "/adir";
    std::filesystem::create_directory(dir);
    f.inputs({dir, a});
    f.build();
    ASSERT_EQ(f.status, wrapit::end_run(wrapit::STATUS_PUBLISHED_WITH_PROBLEMS));
    EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + dir + ": Access denied\r\n");
    EXPECT_EQ(f.packet().messages[0].body, "text");
    EXPECT_FALSE(wrapit_test::file_exists(a));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

#if defined(__linux__)
// An input that opens but cannot be read (memory at address 0): reported, no
// packet, nothing left, and with removal asked for every input stays.
TEST(BuildPacket, ReadFailureLeavesNothing) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string a = f.input("a", "keep me");
    f.inputs({a, "/proc/self/mem"});
    f.build();
    EXPECT_EQ(f.status, wrapit::end_run(1));
    EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n/proc/self/mem: Read error\r\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{});
    EXPECT_EQ(wrapit_test::read_file(a), "keep me");
}

// A file whose size says 0 while it holds text (/proc): read to its end, as
// a regular file holding the same bytes is, plain and with tab stops. A copy
// that ends an input once its reads reach the size its open found would send
// it empty.
TEST(BuildPacket, FileLargerThanItsSizeIsReadToItsEnd) {
    struct Row {
        const char* proc;
        std::uint8_t tab_size;
    };
    const Row rows[] = {{"/proc/version", 0}, {"/proc/filesystems", 0}, {"/proc/filesystems", 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.proc) + " TABSIZE " + std::to_string(row.tab_size));
        ASSERT_EQ(std::filesystem::file_size(row.proc), 0u);
        Fixture f;
        f.s.options |= wrapit::OPT_ONE_MSG_PER_FILE;
        f.s.tab_size = row.tab_size;
        std::string same = f.input("same", wrapit_test::read_file(row.proc));
        f.inputs({row.proc, same});
        f.build();
        ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
        DecodedPacket p = f.packet();
        ASSERT_EQ(p.messages.size(), 2u);
        EXPECT_NE(p.messages[1].body, "");
        EXPECT_EQ(p.messages[0].body, p.messages[1].body);
    }
}

// The packet given as its own input, through its descriptor: refused and
// skipped, where it would grow as it is read until the disk is full.
TEST(BuildPacket, PacketAsItsOwnInputIsRefused) {
    Fixture f;
    std::string a = f.input("a", "text");
    std::string self;
    f.output = wrapit_test::capture_stdout([&] {
        int probe = ::dup(0);  // the lowest free descriptor: the one the packet gets
        ::close(probe);
        self = "/proc/self/fd/" + std::to_string(probe);
        f.inputs({a, self});
        f.status = wrapit::build_packet(f.s);
    });
    ASSERT_EQ(f.status, wrapit::end_run(wrapit::STATUS_PUBLISHED_WITH_PROBLEMS)) << f.output;
    EXPECT_OUTPUT(f.output, "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + self +
                            ": File sharing violation\r\n");
    EXPECT_EQ(f.packet().messages[0].body, "text");
}
#endif

TEST(BuildPacket, PacketCannotBeCreated) {
    Fixture f;
    f.s.output_dir = f.tmp.path() + "/gone/";
    f.build();
    EXPECT_EQ(f.status, wrapit::end_run(1));
    EXPECT_OUTPUT(f.output, f.tmp.path() + "/gone/" + FIRST_NAME + ": Path not found\r\n");
}

}  // namespace

#if !defined(_WIN32)
namespace {

// build_packet in a child process whose files may not grow past limit bytes,
// as on a device that fills: every write beyond is short.
struct LimitedBuild {
    int status = -1;
    std::string output;
};

LimitedBuild build_with_file_limit(Fixture& f, rlim_t limit) {
    std::string report = f.tmp.path() + "/report";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        int status = 0;
        std::string out = wrapit_test::capture_stdout([&] { status = wrapit::build_packet(f.s).status; });
        struct rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);  // lifted again only to hand the report over
        wrapit_test::write_file(report, out);
        ::_exit(status);
    }
    LimitedBuild result;
    int wstatus = 0;
    if (::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.output = wrapit_test::read_file(report);
    return result;
}

// An input that cannot be opened for want of descriptors (too many open
// files) is no missing file: a netmail without its text must not go out.
// The run ends at once with 1, nothing sent, every input in place. The
// limit leaves room for the packet and nothing more.
TEST(BuildPacket, TooManyOpenFilesSendsNothing) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string a = f.input("a", "first"), b = f.input("b", "second");
    f.inputs({a, b});
    std::string report = f.tmp.path() + "/report";
    pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        std::string out = wrapit_test::capture_stdout([&] {
            int lowest = ::dup(0);  // the packet's descriptor to come
            ::close(lowest);
            struct rlimit old{};
            ::getrlimit(RLIMIT_NOFILE, &old);
            struct rlimit few{static_cast<rlim_t>(lowest + 1), old.rlim_max};
            ::setrlimit(RLIMIT_NOFILE, &few);
            status = wrapit::build_packet(f.s).status;
            ::setrlimit(RLIMIT_NOFILE, &old);
        });
        wrapit_test::write_file(report, out);
        ::_exit(status);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), wrapit::STATUS_NOT_SENT);
    EXPECT_OUTPUT(wrapit_test::read_file(report),
              "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + a + ": Too many open files\r\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{});
    EXPECT_EQ(wrapit_test::read_file(a), "first");
    EXPECT_EQ(wrapit_test::read_file(b), "second");
}

TEST(BuildPacket, ShortWriteLeavesNothing) {
    Fixture f;
    f.s.options |= wrapit::OPT_REMOVE_INPUT;
    std::string big = f.input("big", std::string(100000, 'x'));
    f.inputs({big});
    LimitedBuild r = build_with_file_limit(f, 4096);
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output,
              "Processing " + f.out + FIRST_NAME + " for 2:280/1.0\r\n\n" + f.out + FIRST_NAME + ": Write error\r\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{});
    EXPECT_EQ(wrapit_test::read_file(big), std::string(100000, 'x'));
}

// Full before the header block is in: the processing line, which follows the
// header block, is never shown.
TEST(BuildPacket, ShortHeaderWriteShowsNoProcessingLine) {
    Fixture f;
    f.inputs({f.input("a", "text")});
    LimitedBuild r = build_with_file_limit(f, 100);  // less than the header block, room for the report
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, f.out + FIRST_NAME + ": Write error\r\n");
    EXPECT_EQ(f.files(), std::vector<std::string>{});
}

}  // namespace
#endif

namespace {

// The origin line of a posting: ORIGIN's text, else the first NAME, cut so
// that the line stays within 79 characters, never inside a UTF-8 character.
TEST(BuildPacket, OriginLineFitsItsLine) {
    const std::string euro = "\xE2\x82\xAC";
    std::string euros;
    for (int i = 0; i < 30; ++i) euros += euro;
    struct Row {
        const char* name;
        std::string origin;
        const char* charset;
        std::string want;  // the origin line without its CR
    } rows[] = {
        {"the first NAME", "", nullptr, " * Origin: Robot (2:280/5)"},
        {"ORIGIN, blanks kept", "The  node", nullptr, " * Origin: The  node (2:280/5)"},
        {"cut to 79", std::string(100, 'x'), nullptr, " * Origin: " + std::string(58, 'x') + " (2:280/5)"},
        {"cut whole under UTF-8", "a" + euros, "UTF-8", " * Origin: a" + euros.substr(0, 19 * 3) + " (2:280/5)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.s.area = "TEST";
        f.s.origin = row.origin;
        std::strcpy(f.s.names[0], "Robot");
        if (row.charset != nullptr) f.s.charset = wrapit::lookup_charset(row.charset);
        f.inputs({f.input("t", "text")});
        f.build();
        ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
        const DecodedMessage m = f.packet().messages.at(0);
        EXPECT_EQ(m.area, "TEST");
        std::size_t at = m.body.find(" * Origin:");
        ASSERT_NE(at, std::string::npos) << m.body;
        std::string line = m.body.substr(at, m.body.find('\r', at) - at);
        EXPECT_EQ(line, row.want);
        EXPECT_LE(line.size(), 79u);
    }
}

}  // namespace

namespace {

// Through an outbound: the packet named and listed in the flow file; with
// the node's busy flag held by the mailer all along, nothing is left behind:
// no packet, the flag and the flow file as they were.
TEST(BuildPacket, OutboundFlowFileOrNothing) {
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "the mailer holds the node" : "the node is free");
        Fixture f;
        const std::string flow = f.out + "01180001.flo", flag = f.out + "01180001.bsy";
        f.s.flow_file = flow;
        wrapit_test::write_file(flow, "^/elsewhere/OLD.PKT\n");
        if (busy) wrapit_test::write_file(flag, "4242\n");
        f.inputs({f.input("t", "text")});
        f.build();
        std::vector<std::string> left = f.files();
        std::sort(left.begin(), left.end());
        if (busy) {
            EXPECT_EQ(f.status, wrapit::end_run(wrapit::STATUS_NOT_SENT));
            EXPECT_EQ(left, (std::vector<std::string>{"01180001.bsy", "01180001.flo"}));
            EXPECT_EQ(wrapit_test::read_file(flag), "4242\n");
            EXPECT_EQ(wrapit_test::read_file(flow), "^/elsewhere/OLD.PKT\n");
            EXPECT_NE(f.output.find(": Still busy after 60 s"), std::string::npos) << f.output;
        } else {
            EXPECT_EQ(f.status, wrapit::GO_ON) << f.output;
            EXPECT_EQ(left, (std::vector<std::string>{"01180001.flo", FIRST_NAME}));
            const std::string end = wrapit::TEXT_CRLF ? "\r\n" : "\n";
            EXPECT_EQ(wrapit_test::read_file(flow), "^/elsewhere/OLD.PKT\n^" + f.out + FIRST_NAME + end);
        }
    }
}

}  // namespace

namespace {

// Through an outbound, a name taken at publication: the flow file lists the
// name the packet has, once, not the name it was to have.
TEST(BuildPacket, OutboundListsTheNameDrawnAnew) {
    Fixture f;
    const std::string flow = f.out + "01180001.flo";
    f.s.flow_file = flow;
    f.inputs({f.input("a", "one")});
    wrapit_test::set_ticks_follow_sleep(true);
    taking_in = &f;
    wrapit_test::set_sleep_observer(take_the_packets_name);
    f.build();
    ASSERT_EQ(f.status, wrapit::GO_ON) << f.output;
    std::vector<std::string> ours;
    for (const std::string& name : f.files()) {
        if (name != FIRST_NAME && name.size() == 12 && name.substr(8) == ".PKT") ours.push_back(name);
    }
    ASSERT_EQ(ours.size(), 1u);
    const std::string end = wrapit::TEXT_CRLF ? "\r\n" : "\n";
    EXPECT_EQ(wrapit_test::read_file(flow), "^" + f.out + ours[0] + end);
    EXPECT_EQ(wrapit_test::read_file(f.out + FIRST_NAME), "theirs");
}

}  // namespace
