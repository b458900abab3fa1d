// wrapit: MIT License, see LICENSE.
// pktdump on postings to echo areas, in the test process: each malformed
// AREA line, tearline, origin line, SEEN-BY or PATH line and each wrong
// order gives its one problem at its line, the well-formed variants none,
// and none of it is a problem in a netmail; the SEEN-BY and PATH entries in
// the JSON form; the area in the text form; the CHRS line after the AREA
// line; the same output however the bytes are handed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "packet/format.h"
#include "pktdump/dump.h"
#include "tests/json_check.h"
#include "tests/run_program.h"
#include "tests/decoded_packet.h"
#include "tests/temp_dir.h"

namespace {

std::string golden(const std::string& name) {
    return wrapit_test::read_file(wrapit_test::source_dir() + "/tests/golden/" + name + ".PKT");
}

// The lines of a well-formed posting, as a tosser exports it.
const std::vector<std::string> POSTING = {
    "AREA:WRAPIT.TEST",
    "\x01MSGID: 2:280/5 1f8e1ee9",
    "Rules of the area.",
    "--- Wrapit 0.12",
    " * Origin: The Test Node (2:280/5)",
    "SEEN-BY: 280/1 5 9",
    "\x01PATH: 280/5 1",
    "",
};
// Where they are in POSTING.
constexpr std::size_t AREA = 0, BODY = 2, TEAR = 3, ORIGIN = 4, SEEN_BY = 5, PATH = 6, LAST = 7;

const char FROM[] = "John Doe";
const char TO[] = "All";
const char SUBJECT[] = "Rules";

std::string text_of(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\r" : "") + lines[i];
    return text;
}

// A packet of one message of these lines, with the headers and date of
// plain.PKT.
std::string packet_of(const std::vector<std::string>& lines) {
    std::string plain = golden("plain");
    std::string fixed = plain.substr(0, wrapit::PACKET_HEADER_SIZE + wrapit::MESSAGE_HEADER_SIZE + wrapit::DATE_FIELD_SIZE);
    return fixed + TO + '\0' + FROM + '\0' + SUBJECT + '\0' + text_of(lines) + '\0' + std::string(2, '\0');
}

// The offset of line index in that packet; lines.size() gives the text's
// zero byte.
std::uint64_t line_offset(const std::vector<std::string>& lines, std::size_t index) {
    std::uint64_t at = wrapit::PACKET_HEADER_SIZE + wrapit::MESSAGE_HEADER_SIZE + wrapit::DATE_FIELD_SIZE +
                       sizeof TO + sizeof FROM + sizeof SUBJECT;
    for (std::size_t i = 0; i < index; ++i) at += lines[i].size() + 1;
    return index == lines.size() ? at - 1 : at;
}

using wrapit_test::Problem;
using wrapit_test::problems_of;

// The packet in one form; piece > 0 hands the bytes in pieces of that size,
// each in a buffer of its own.
std::string dump(const std::string& bytes, bool json, std::size_t piece = 0, bool raw = false) {
    wrapit::Sink sink;
    wrapit::Printer printer;
    printer.options.json = json;
    printer.options.raw = raw;
    printer.sink = &sink;
    wrapit::print_start(&printer, 1);
    wrapit::Dump run;
    wrapit::dump_begin(&run, &printer, "p.PKT");
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t step = piece == 0 ? bytes.size() : piece;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        std::vector<std::uint8_t> copy(p + at, p + std::min(bytes.size(), at + step));
        wrapit::dump_feed(&run, copy.data(), copy.size());
    }
    wrapit::dump_end(&run, "");
    wrapit::print_finish(&printer);
    return sink.pending;
}

using Edit = void (*)(std::vector<std::string>& lines);

struct Row {
    const char* name;
    Edit edit;
    const char* says;  // part of the one problem's text; null: no problem
    std::size_t at;    // the line it is reported at (lines.size(): the text's zero byte)
};

const std::string LONG(300, 'x');

// Each row edits POSTING. "at" indexes the lines after the edit.
const Row ROWS[] = {
    {"as exported", [](std::vector<std::string>&) {}, nullptr, 0},

    {"a dotted tag", [](std::vector<std::string>& l) { l[AREA] = "AREA:R50.SYSOP-2_X"; }, nullptr, 0},
    {"an empty tag", [](std::vector<std::string>& l) { l[AREA] = "AREA:"; }, "the area tag is empty", AREA},
    {"a blank in the tag", [](std::vector<std::string>& l) { l[AREA] = "AREA:WRAPIT TEST"; }, "a blank in the area tag",
     AREA},
    {"a blank before the tag", [](std::vector<std::string>& l) { l[AREA] = "AREA: WRAPIT.TEST"; },
     "a blank in the area tag", AREA},
    {"a blank after the tag", [](std::vector<std::string>& l) { l[AREA] = "AREA:WRAPIT.TEST "; },
     "a blank in the area tag", AREA},
    {"a control byte in the tag", [](std::vector<std::string>& l) { l[AREA] = "AREA:WRAPIT\x02TEST"; },
     "a control byte in the area tag", AREA},
    {"DEL in the tag", [](std::vector<std::string>& l) { l[AREA] = "AREA:WRAPIT\x7f"; }, "a control byte in the area tag",
     AREA},
    {"a tag of 300", [](std::vector<std::string>& l) { l[AREA] = "AREA:" + LONG; }, "an AREA line of more than 256 bytes",
     AREA},
    {"an AREA control line", [](std::vector<std::string>& l) { l[AREA] = "\x01" "AREA:WRAPIT.TEST"; },
     "the AREA line is a control line", AREA},

    {"a bare tearline", [](std::vector<std::string>& l) { l[TEAR] = "---"; }, nullptr, 0},
    {"a tearline and a blank", [](std::vector<std::string>& l) { l[TEAR] = "--- "; }, nullptr, 0},
    {"another program", [](std::vector<std::string>& l) { l[TEAR] = "--- GoldED+/LNX 1.1.5-b20170303"; }, nullptr, 0},
    {"a rule of dashes", [](std::vector<std::string>& l) { l[TEAR] = "----------"; }, nullptr, 0},
    {"no tearline", [](std::vector<std::string>& l) { l.erase(l.begin() + TEAR); }, nullptr, 0},
    {"a tearline without its blank", [](std::vector<std::string>& l) { l[TEAR] = "---Wrapit 0.12"; },
     "a malformed tearline", TEAR},
    {"a tearline and a tab", [](std::vector<std::string>& l) { l[TEAR] = "---\tWrapit"; }, "a malformed tearline", TEAR},
    {"a broken tearline in the body", [](std::vector<std::string>& l) { l[BODY] = "---Not a tearline"; }, nullptr, 0},

    {"a point", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Point (2:280/5.1)"; }, nullptr, 0},
    {"point 0", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: The test system (2:201/329.0)"; }, nullptr, 0},
    {"a domain", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node (2:280/5@fidonet)"; }, nullptr, 0},
    {"parentheses in the text", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: A (big) node (2:280/5)"; },
     nullptr, 0},
    {"no text", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin:  (2:280/5)"; }, nullptr, 0},
    {"a forwarded origin in the body", [](std::vector<std::string>& l) { l[BODY] = " * Origin: forwarded (none)"; },
     nullptr, 0},
    {"no zone", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node (280/5)"; }, "a malformed origin line",
     ORIGIN},
    {"zone 0", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node (0:280/5)"; }, "a malformed origin line",
     ORIGIN},
    {"a node over 65535", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node (2:280/65536)"; },
     "a malformed origin line", ORIGIN},
    {"a blank after the address", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node (2:280/5) "; },
     "a malformed origin line", ORIGIN},
    {"no parentheses", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node 2:280/5"; },
     "a malformed origin line", ORIGIN},
    {"no closing parenthesis", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node (2:280/5"; },
     "a malformed origin line", ORIGIN},
    {"no blank before the address", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node(2:280/5)"; },
     "a malformed origin line", ORIGIN},
    {"no blank after the key", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin:Node (2:280/5)"; },
     "a malformed origin line", ORIGIN},
    {"words in the parentheses", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: Node (somewhere)"; },
     "a malformed origin line", ORIGIN},
    {"an origin line of 300", [](std::vector<std::string>& l) { l[ORIGIN] = " * Origin: " + LONG + " (2:280/5)"; },
     "an origin line of more than 256 bytes", ORIGIN},
    {"a broken tearline and origin: the tearline first",
     [](std::vector<std::string>& l) {
         l[TEAR] = "---Wrapit";
         l[ORIGIN] = " * Origin: Node (280/5)";
     },
     "a malformed tearline", TEAR},

    {"one entry", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280/1"; }, nullptr, 0},
    {"nets and nodes", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280/1 5 9 281/7 1 0/0 65535/65535"; },
     nullptr, 0},
    {"blanks to spare", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY:  280/1  5 "; }, nullptr, 0},
    {"three SEEN-BY lines",
     [](std::vector<std::string>& l) {
         l.insert(l.begin() + SEEN_BY + 1, {"SEEN-BY: 281/2 3", "SEEN-BY: 282/4"});
     },
     nullptr, 0},
    {"nothing seen", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY:"; }, "a malformed SEEN-BY line", SEEN_BY},
    {"a blank alone", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: "; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"a node first", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 5 280/1"; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"no blank after the key", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY:280/1"; },
     "a malformed SEEN-BY line", SEEN_BY},
    {"no colon", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY 280/1"; }, "a malformed SEEN-BY line", SEEN_BY},
    {"a point", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280/1.4"; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"a zone", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 2:280/1"; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"a node over 65535", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280/1 65536"; },
     "a malformed SEEN-BY line", SEEN_BY},
    {"six digits", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 000280/1"; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"a net without its node", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280/"; },
     "a malformed SEEN-BY line", SEEN_BY},
    {"two slashes", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280//1"; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"a comma", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280/1,5"; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"a tab", [](std::vector<std::string>& l) { l[SEEN_BY] = "SEEN-BY: 280/1\t5"; }, "a malformed SEEN-BY line",
     SEEN_BY},
    {"a second line broken",
     [](std::vector<std::string>& l) { l.insert(l.begin() + SEEN_BY + 1, "SEEN-BY: 281/x"); },
     "a malformed SEEN-BY line", SEEN_BY + 1},

    {"two PATH lines", [](std::vector<std::string>& l) { l.insert(l.begin() + PATH + 1, "\x01PATH: 281/1 2"); }, nullptr,
     0},
    {"an empty PATH", [](std::vector<std::string>& l) { l[PATH] = "\x01PATH:"; }, "a malformed PATH line", PATH},
    {"a PATH of a node alone", [](std::vector<std::string>& l) { l[PATH] = "\x01PATH: 1"; }, "a malformed PATH line",
     PATH},
    {"a PATH without its colon", [](std::vector<std::string>& l) { l[PATH] = "\x01PATH 280/5"; },
     "a malformed PATH line", PATH},
    {"a PATH with a point", [](std::vector<std::string>& l) { l[PATH] = "\x01PATH: 280/5.1"; }, "a malformed PATH line",
     PATH},

    {"no SEEN-BY and no PATH, as an editor writes it",
     [](std::vector<std::string>& l) { l.erase(l.begin() + SEEN_BY, l.begin() + PATH + 1); }, nullptr, 0},
    {"no CR after the PATH line", [](std::vector<std::string>& l) { l.pop_back(); }, nullptr, 0},
    {"a kludge and an empty line before SEEN-BY",
     [](std::vector<std::string>& l) { l.insert(l.begin() + SEEN_BY, {"\x01Via 2:280/1", ""}); }, nullptr, 0},
    {"empty lines at the end", [](std::vector<std::string>& l) { l.insert(l.end(), {"", ""}); }, nullptr, 0},
    {"no origin line", [](std::vector<std::string>& l) { l.erase(l.begin() + ORIGIN); },
     "no origin line right before the SEEN-BY and PATH lines", SEEN_BY - 1},
    {"text between the origin and SEEN-BY", [](std::vector<std::string>& l) { l.insert(l.begin() + SEEN_BY, "P.S."); },
     "no origin line right before the SEEN-BY and PATH lines", SEEN_BY + 1},
    {"no origin and no SEEN-BY",
     [](std::vector<std::string>& l) { l.erase(l.begin() + ORIGIN, l.begin() + PATH + 1); },
     "no origin line at the end of the posting's text", 5},
    {"a PATH and no SEEN-BY", [](std::vector<std::string>& l) { l.erase(l.begin() + SEEN_BY); },
     "PATH lines but no SEEN-BY line", 7},
    {"SEEN-BY after PATH", [](std::vector<std::string>& l) { std::swap(l[SEEN_BY], l[PATH]); },
     "a SEEN-BY line after a PATH line", PATH},
    {"text after PATH", [](std::vector<std::string>& l) { l.insert(l.begin() + LAST, "More text."); },
     "text after the SEEN-BY and PATH lines", LAST},
};

// Each row gives its one problem at its line, in the decoder and in both
// forms; the same lines in a netmail (its first line no AREA line) give
// none. The output is the same in pieces of any size.
TEST(PktdumpEchomail, EachLineChecked) {
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> lines = POSTING;
        row.edit(lines);
        std::string bytes = packet_of(lines);
        std::vector<Problem> found = problems_of(bytes);
        std::string json = dump(bytes, true);
        ASSERT_EQ(wrapit_test::json_problem(json), "") << json;
        if (row.says == nullptr) {
            EXPECT_TRUE(found.empty()) << found[0].text;
            EXPECT_NE(json.find("\"status\": 0\n"), std::string::npos);
        } else {
            ASSERT_FALSE(found.empty());
            EXPECT_NE(found[0].text.find(row.says), std::string::npos) << found[0].text;
            EXPECT_EQ(found[0].offset, line_offset(lines, row.at)) << found[0].text;
            // A broken tearline comes with the broken origin line of its
            // row; every other row breaks one rule.
            EXPECT_EQ(found.size(), std::string(row.name).find("tearline and origin") != std::string::npos ? 2u : 1u)
                << found.back().text;
            std::string text = dump(bytes, false);
            EXPECT_NE(text.find("Problem at offset " + std::to_string(found[0].offset) + ": " + found[0].text + "\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(json.find("{\"offset\": " + std::to_string(found[0].offset) + ", \"text\": "), std::string::npos);
        }
        for (bool as_json : {false, true}) {
            std::string whole = as_json ? json : dump(bytes, false);
            for (std::size_t piece : {1, 2, 5, 9}) {
                ASSERT_EQ(dump(bytes, as_json, piece), whole) << "pieces of " << piece;
            }
        }

        lines[AREA] = "Not an area line.";
        std::string netmail = packet_of(lines);
        std::vector<Problem> none = problems_of(netmail);
        EXPECT_TRUE(none.empty()) << none[0].text;
        std::string netmail_json = dump(netmail, true);
        EXPECT_NE(netmail_json.find("\"area\": null,\n      \"seen_by\": null,\n      \"path\": null,\n"),
                  std::string::npos);
    }
}

// The JSON form's entries: every SEEN-BY and PATH line's, a node alone with
// the net before it, in the order of the lines; a malformed line gives none.
TEST(PktdumpEchomail, EntriesInTheJsonForm) {
    struct Case {
        const char* name;
        std::vector<std::string> trailer;  // in place of POSTING's SEEN-BY and PATH lines
        const char* seen_by;
        const char* path;
    } cases[] = {
        {"as exported", {"SEEN-BY: 280/1 5 9", "\x01PATH: 280/5 1"}, "[\"280/1\", \"280/5\", \"280/9\"]",
         "[\"280/5\", \"280/1\"]"},
        {"over several lines",
         {"SEEN-BY: 200/148 296 201/0 37", "SEEN-BY: 201/925 202/74", "\x01PATH: 201/0", "\x01PATH: 203/1 2"},
         "[\"200/148\", \"200/296\", \"201/0\", \"201/37\", \"201/925\", \"202/74\"]",
         "[\"201/0\", \"203/1\", \"203/2\"]"},
        {"a malformed line between",
         {"SEEN-BY: 280/1", "SEEN-BY: 281/2 x", "SEEN-BY: 282/3", "\x01PATH: 280/5"}, "[\"280/1\", \"282/3\"]",
         "[\"280/5\"]"},
        {"none", {}, "[]", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines(POSTING.begin(), POSTING.begin() + SEEN_BY);
        lines.insert(lines.end(), c.trailer.begin(), c.trailer.end());
        lines.push_back("");
        std::string json = dump(packet_of(lines), true);
        ASSERT_EQ(wrapit_test::json_problem(json), "");
        EXPECT_NE(json.find("      \"area\": \"WRAPIT.TEST\",\n      \"seen_by\": " + std::string(c.seen_by) +
                            ",\n      \"path\": " + c.path + ",\n"),
                  std::string::npos)
            << json;
    }
}

// The area and the entries kept are bounded: a SEEN-BY line of more entries
// than ECHO_LIST_LIMIT, read in pieces, is null in the JSON form, and the
// PATH beside it still whole.
TEST(PktdumpEchomail, EntriesBeyondTheLimit) {
    std::vector<std::string> lines = POSTING;
    std::string seen_by = "SEEN-BY: 280/1";
    for (std::size_t i = 0; i < wrapit::ECHO_LIST_LIMIT; ++i) seen_by += " " + std::to_string(2 + i % 60000);
    lines[SEEN_BY] = seen_by;
    std::string bytes = packet_of(lines);
    EXPECT_TRUE(problems_of(bytes).empty());
    wrapit::Decoder d;
    wrapit::decoder_init(&d);
    wrapit::decoder_feed(&d, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    wrapit::decoder_finish(&d);
    wrapit::Event e;
    while (wrapit::decoder_next(&d, &e) != wrapit::EV_TEXT_END) {
    }
    EXPECT_EQ(d.message.seen_by.size(), wrapit::ECHO_LIST_LIMIT);
    EXPECT_FALSE(d.message.seen_by_whole);
    EXPECT_TRUE(d.message.path_whole);
    std::string json = dump(bytes, true, 4096);
    EXPECT_NE(json.find("\"seen_by\": null,\n      \"path\": [\"280/5\", \"280/1\"],\n"), std::string::npos);
    lines[SEEN_BY] = "SEEN-BY: 280/1";
    EXPECT_NE(dump(packet_of(lines), true).find("\"seen_by\": [\"280/1\"],"), std::string::npos);
}

// The text form shows the area on a line of its own, in the message's
// block before its control lines, and not as a line of the text; its
// bytes escaped as every other field's. --raw shows the same.
TEST(PktdumpEchomail, AreaInTheTextForm) {
    const std::string problem = "  Problem at offset " + std::to_string(line_offset(POSTING, AREA)) + ": ";
    struct Case {
        std::string first;  // the text's first line
        std::string shown;  // what the dump holds for it
    } cases[] = {
        {"AREA:WRAPIT.TEST", "  Cost:         0\n  Area:         WRAPIT.TEST\n  Control:      MSGID: 2:280/5 1f8e1ee9\n"},
        {"\x01" "AREA:WRAPIT.TEST", "  Area:         WRAPIT.TEST\n" + problem + "the AREA line is a control line"},
        {"AREA:", "  Area:         \n" + problem + "a malformed AREA line: the area tag is empty\n"},
        {"AREA:A\x02\\\x8d", "  Area:         A\\x02\\\\\\x8d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::string> lines = POSTING;
        lines[AREA] = c.first;
        std::string bytes = packet_of(lines);
        for (bool raw : {false, true}) {
            std::string text = dump(bytes, false, 0, raw);
            EXPECT_NE(text.find(c.shown), std::string::npos) << text;
            EXPECT_EQ(text.find("    AREA:"), std::string::npos) << text;
            EXPECT_NE(text.find("  Text:\n    Rules of the area.\n"), std::string::npos) << text;
        }
    }
    // Cut short inside its key, the first line is text.
    std::string cut = packet_of({"AREA:WRAPIT.TEST"}).substr(0, line_offset(POSTING, AREA) + 3);
    std::string text = dump(cut, false);
    EXPECT_NE(text.find("  Text:\n    ARE\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Area:"), std::string::npos);
}

// The control lines of a posting follow its AREA line: its CHRS line among
// them names the set its names and text are read in.
TEST(PktdumpEchomail, ChrsAfterTheAreaLine) {
    std::vector<std::string> lines = POSTING;
    lines.insert(lines.begin() + BODY, "\x01" "CHRS: CP866 2");
    lines[BODY + 1] = "\x8f\xe0\xa8\xa2\xa5\xe2";  // Привет
    std::string bytes = packet_of(lines);
    EXPECT_NE(dump(bytes, false).find("  Text:\n    \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"),
              std::string::npos);
    std::string json = dump(bytes, true);
    EXPECT_NE(json.find("\"chrs\": \"CP866\","), std::string::npos);
    EXPECT_NE(json.find("\"\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442\""), std::string::npos);
}

}  // namespace
