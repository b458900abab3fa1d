// wrapit: MIT License, see LICENSE.
// pktdump's decoder and printers in the test process: broken packets, each
// with its one problem at its offset; the three header formats; every byte
// value in a text, shown escaped and given back whole by both forms; and the
// same output however the bytes are handed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "packet/format.h"
#include "pktdump/checks.h"
#include "pktdump/dump.h"
#include "pktdump/scan.h"
#include "tests/json_check.h"
#include "tests/run_program.h"
#include "tests/decoded_packet.h"
#include "tests/temp_dir.h"

namespace {

std::string golden(const std::string& name) {
    return wrapit_test::read_file(wrapit_test::source_dir() + "/tests/golden/" + name + ".PKT");
}

struct Dumped {
    std::string output;
    int status = -1;
};

// The packet printed in one form; piece > 0 hands the bytes in pieces of
// that size, as a file read in blocks would.
Dumped dump(const std::string& bytes, bool json, std::size_t piece = 0, bool show_password = false) {
    wrapit::Sink sink;
    wrapit::Printer printer;
    printer.options.json = json;
    printer.options.show_password = show_password;
    printer.sink = &sink;
    wrapit::print_start(&printer, 1);
    Dumped d;
    if (piece == 0) {
        d.status = wrapit::dump_bytes(&printer, "p.PKT", bytes);
    } else {
        wrapit::Dump run;
        wrapit::dump_begin(&run, &printer, "p.PKT");
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // Each piece in a buffer of its own, gone before the next: the
            // decoder may keep nothing that points into it.
            std::vector<std::uint8_t> copy(p + at, p + std::min(bytes.size(), at + piece));
            wrapit::dump_feed(&run, copy.data(), copy.size());
        }
        d.status = wrapit::dump_end(&run, "");
    }
    wrapit::print_finish(&printer);
    d.output = sink.pending;
    return d;
}

using wrapit_test::Problem;
using wrapit_test::problems_of;

void put16(std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

// A good packet and one edit of its bytes that breaks one rule.
struct Broken {
    const char* name;
    const char* packet;  // tests/golden/<packet>.PKT
    void (*edit)(std::string& bytes);
    std::uint64_t offset;  // where the problem is reported
    const char* says;      // part of its text
};

const Broken BROKEN[] = {
    {"short header", "plain", [](std::string& b) { b.resize(40); }, 40, "inside the packet header"},
    {"empty file", "plain", [](std::string& b) { b.clear(); }, 0, "inside the packet header"},
    {"packet type 3", "plain", [](std::string& b) { put16(b, 18, 3); }, 18, "packet type is 3, not 2"},
    {"capability copy differs", "plain", [](std::string& b) { put16(b, 40, 0x0200); }, 44,
     "capability word 0x0001 does not match its byte-swapped copy 0x0200"},
    {"header month 12", "plain", [](std::string& b) { put16(b, 6, 12); }, 4, "date and time are out of range"},
    {"message type 3", "plain", [](std::string& b) { put16(b, 58, 3); }, 58, "message type is 3, not 2"},
    {"date in another form", "plain", [](std::string& b) { b[74] = '-'; }, 72, "date field"},
    {"date without its zero byte", "plain", [](std::string& b) { b[91] = 'X'; }, 72, "date field"},
    {"to name of 36", "plain", [](std::string& b) { b.replace(92, 5, std::string(36, 'N')); }, 92,
     "to name is 36 characters, over 35"},
    {"from name of 40", "plain", [](std::string& b) { b.replace(98, 8, std::string(40, 'F')); }, 98,
     "from name is 40 characters, over 35"},
    {"subject of 72", "plain", [](std::string& b) { b.replace(107, 13, std::string(72, 'S')); }, 107,
     "subject is 72 characters, over 71"},
    {"to name without a zero byte", "plain", [](std::string& b) { b.replace(92, 6, std::string(1024, 'x')); },
     92, "to name has no zero byte in its first 1024 bytes"},
    {"file ends in the subject", "plain", [](std::string& b) { b.resize(112); }, 112,
     "ends inside the subject of message 1"},
    {"file ends in the message header", "plain", [](std::string& b) { b.resize(65); }, 65,
     "ends inside the message header of message 1"},
    {"text without its zero byte", "plain", [](std::string& b) { b.resize(190); }, 190,
     "ends inside the text of message 1, before its zero byte"},
    {"file ends after a CR of the text", "plain", [](std::string& b) { b.resize(185); }, 185,
     "ends inside the text of message 1, before its zero byte"},
    {"LF in the text", "plain", [](std::string& b) { b[184] = '\n'; }, 184, "an LF in the text of message 1"},
    {"three LFs in a text", "multi", [](std::string& b) { b[337] = b[339] = b[341] = '\n'; }, 337,
     "3 LF bytes in the text of message 3"},
    {"no packet end", "plain", [](std::string& b) { b.resize(196); }, 196, "packet end is missing"},
    {"no message and no end", "plain", [](std::string& b) { b.resize(58); }, 58,
     "ends after the packet header"},
    {"half a packet end", "plain", [](std::string& b) { b.resize(197); }, 197, "packet end is cut short"},
    {"bytes after the end", "plain", [](std::string& b) { b += "xyz"; }, 198, "3 bytes after the packet end"},
    {"serial with a g", "plain", [](std::string& b) { b[150] = 'g'; }, 121, "malformed MSGID"},
    {"serial of 7 digits", "plain", [](std::string& b) { b.erase(150, 1); }, 121, "malformed MSGID"},
    {"MSGID without its blank", "plain", [](std::string& b) { b.erase(128, 1); }, 121, "malformed MSGID"},
    {"same MSGID twice", "multi", [](std::string& b) { b[226] = '9'; }, 203, "the same MSGID as message 1"},
    {"INTL with a semicolon", "points", [](std::string& b) { b[165] = ';'; }, 158, "malformed INTL"},
    {"FMPT without a number", "points", [](std::string& b) { b[186] = 'x'; }, 180, "malformed FMPT"},
};

TEST(PktdumpBroken, EachProblemAtItsOffsetWithStatus1) {
    for (const Broken& row : BROKEN) {
        SCOPED_TRACE(row.name);
        std::string bytes = golden(row.packet);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(problems_of(bytes).empty());
        row.edit(bytes);
        std::vector<Problem> found = problems_of(bytes);
        ASSERT_EQ(found.size(), 1u) << (found.empty() ? "" : found[0].text + "; " + found.back().text);
        EXPECT_EQ(found[0].offset, row.offset) << found[0].text;
        EXPECT_NE(found[0].text.find(row.says), std::string::npos) << found[0].text;

        Dumped text = dump(bytes, false);
        EXPECT_EQ(text.status, wrapit::STATUS_PROBLEM);
        EXPECT_NE(text.output.find("Problem at offset " + std::to_string(row.offset) + ": "), std::string::npos);
        EXPECT_NE(text.output.find("1 problem\n"), std::string::npos);
        Dumped json = dump(bytes, true);
        EXPECT_EQ(json.status, wrapit::STATUS_PROBLEM);
        EXPECT_EQ(wrapit_test::json_problem(json.output), "") << json.output;
        EXPECT_NE(json.output.find("{\"offset\": " + std::to_string(row.offset) + ", \"text\": "), std::string::npos);
        EXPECT_NE(json.output.find("\"status\": 1\n"), std::string::npos);
    }
}

// A problem never stops the rest from being shown: after a message of the
// wrong type and a bad date, the messages after it are all there.
TEST(PktdumpBroken, ShowsWhatComesAfterAProblem) {
    std::string bytes = golden("multi");
    put16(bytes, 58, 7);
    bytes[171] = '?';  // in the date of message 2
    Dumped text = dump(bytes, false);
    EXPECT_NE(text.output.find("  Type:         7\n"), std::string::npos);
    EXPECT_NE(text.output.find("Message 3 at offset 246\n"), std::string::npos);
    EXPECT_NE(text.output.find("    third\n"), std::string::npos);
    EXPECT_NE(text.output.find("3 messages, 2 problems\n"), std::string::npos) << text.output;
}

// Undoes put_shown: "\xHH" and "\\" back to their bytes.
std::string unshow(const std::string& shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\\' && shown[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (shown[i] == '\\') {
            out += shown[++i];
        } else {
            out += shown[i];
        }
    }
    return out;
}

// Undoes put_json_bytes inside one JSON string.
std::string unjson(const std::string& inside) {
    std::string out;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == '\\' && inside[i + 1] == 'u') {
            out += static_cast<char>(std::stoi(inside.substr(i + 2, 4), nullptr, 16));
            i += 5;
        } else if (inside[i] == '\\') {
            out += inside[++i];
        } else {
            out += inside[i];
        }
    }
    return out;
}

// The lines of the only message of a JSON dump, as bytes.
std::vector<std::string> json_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t at = out.find("\"lines\": [") + 10;
    for (;;) {
        while (out[at] == ' ' || out[at] == '\n' || out[at] == ',') ++at;
        if (out[at] != '"') break;
        std::size_t end = ++at;
        while (out[end] != '"') end += out[end] == '\\' ? 2 : 1;
        lines.push_back(unjson(out.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

// Those lines joined with CR: the message's text.
std::string joined_lines(const std::string& json) {
    std::vector<std::string> lines = json_lines(json);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\r" : "") + lines[i];
    return joined;
}

// A text with every byte value but zero, which ends it: neither form lets a
// control byte through, and each gives every byte back.
TEST(PktdumpEscaping, EveryByteValue) {
    std::string body = "A";  // so that the line is no control line
    for (int c = 1; c < 256; ++c) body += static_cast<char>(c);
    std::string bytes = golden("plain");
    bytes.replace(171, 24, body);  // in place of the two lines of the body
    for (bool json : {false, true}) {
        Dumped d = dump(bytes, json);
        for (char c : d.output) {
            unsigned char u = static_cast<unsigned char>(c);
            ASSERT_TRUE(u == '\n' || (u >= 0x20 && u < 0x7F)) << "raw byte " << unsigned{u} << " in " << d.output;
        }
    }

    // The text form: the body is two lines, split at its CR.
    std::string text = dump(bytes, false).output;
    std::size_t cr = body.find('\r');
    std::size_t at = text.find("  Text:\n    ") + 12;
    std::size_t end = text.find('\n', at);
    EXPECT_EQ(unshow(text.substr(at, end - at)), body.substr(0, cr));
    at = end + 1 + 4;
    end = text.find('\n', at);
    EXPECT_EQ(unshow(text.substr(at, end - at)), body.substr(cr + 1));
    EXPECT_NE(text.find("A\\x01\\x02"), std::string::npos);
    EXPECT_NE(text.find("\\x8d\\x8e"), std::string::npos);
    EXPECT_NE(text.find("[\\\\]"), std::string::npos);
    EXPECT_NE(text.find("\\x7f"), std::string::npos);

    // The JSON form: the lines joined by CR are the whole text.
    std::string json = dump(bytes, true).output;
    ASSERT_EQ(wrapit_test::json_problem(json), "");
    EXPECT_EQ(joined_lines(json), bytes.substr(121, bytes.size() - 3 - 121));
}

// A text the file cuts short keeps every byte it has in its lines, the
// CR before the cut too.
TEST(PktdumpEscaping, TextCutShortKeepsItsBytes) {
    for (std::size_t size : {121, 122, 153, 154, 185, 190}) {
        SCOPED_TRACE(size);
        std::string bytes = golden("plain").substr(0, size);
        std::string json = dump(bytes, true).output;
        ASSERT_EQ(wrapit_test::json_problem(json), "");
        EXPECT_EQ(joined_lines(json), bytes.substr(121));
        EXPECT_NE(json.find("\"end_offset\": null,\n      \"problems\""), std::string::npos);
    }
}

// The packet printed with options, its bytes handed in pieces that end at
// the offsets in cuts (none: whole), each piece in a buffer of its own, gone
// before the next: the decoder may keep nothing that points into it. With
// runs false the decoder gives every line as its own events, never whole
// lines at once.
Dumped dump_cut(const std::string& bytes, const wrapit::PrintOptions& options, const std::vector<std::size_t>& cuts,
                bool runs = true) {
    wrapit::Sink sink;
    wrapit::Printer printer;
    printer.options = options;
    printer.sink = &sink;
    wrapit::print_start(&printer, 1);
    wrapit::Dump run;
    wrapit::dump_begin(&run, &printer, "p.PKT");
    run.decoder.runs = runs;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
        std::vector<std::uint8_t> copy(p + at, p + end);
        wrapit::dump_feed(&run, copy.data(), copy.size());
        at = end;
    }
    Dumped d;
    d.status = wrapit::dump_end(&run, "");
    wrapit::print_finish(&printer);
    d.output = sink.pending;
    return d;
}

// The plain packet with text in place of the two lines of its body.
std::string with_body(const std::string& text) {
    std::string bytes = golden("plain");
    bytes.replace(171, 24, text);
    return bytes;
}

// Lines of every kind a text may hold, read by UTF-8: empty ones, a
// backslash and quotes (escaped in one form, not in the other), a control
// line amid the text, a 0x01 and LFs inside lines, characters beyond ASCII
// and bytes that are none, control bytes, and a last line without its CR.
const char LINES_TEXT[] =
    "\x01" "CHRS: UTF-8 4\rplain\r\r\rtwo \\ back\\slashes\r\"quoted\"\r\x01" "CTRL: amid the text\rmid\x01"
    "dle\rlf\nin\nline\r\xC3\xBC\xE2\x82\xAC high\r\xFF\xC3\r\x7F\x1B\rlast line without its CR";

// A text longer than a scan's span, with no CHRS: plain lines, one with a
// backslash and a byte from 0x80 across the first span's end, and a plain
// line longer than any put in one step.
std::string long_text() {
    std::string text;
    for (int i = 0; i < 120; ++i) {
        text += "Line " + std::to_string(1000 + i) + " of a long text, plain ASCII to its end, as most are.\r";
        if (i == 56) text += std::string(30, 'a') + "\\\x8D" + std::string(30, 'b') + "\r";
    }
    return text + std::string(5000, 'y') + "\r\rend\r";
}

// The posting with text in place of its lines after its control lines, up
// to its zero byte.
std::string posting_with_body(const std::string& text) {
    std::string bytes = golden("posting");
    std::size_t from = bytes.find("Rules of the area:");
    bytes.replace(from, bytes.size() - 3 - from, text);
    return bytes;
}

// A posting's lines of every kind among plain ones, more than a scan's span
// of them: what looks like its end in the middle of the text (a tearline,
// an origin line, dashes, openings cut short of their keys), LFs inside a
// line, empty lines, and then end, ending as given.
std::string posting_lines(const std::string& ending) {
    std::string text;
    for (int i = 0; i < 90; ++i) {
        text += "Line " + std::to_string(1000 + i) + " of a posting, plain as most of its lines are.\r";
        if (i == 10) text += "--- not the end\r * Origin: not the last (2:280/5)\rafter them\r";
        if (i == 20) text += "---\r----- four\rSEEN\rSEE\r * \r * Origin\rSEEN-BYE\r-\r\r\r";
        if (i == 30) text += "lf\nin\nline\r\n\r";
        if (i == 40) text += "--- Wrapit 0.12\r";
    }
    return text + ending;
}

// Ends of a posting after those lines: well-formed; a line of text after
// the origin line; the origin line alone after a tearline and plain lines;
// text after the SEEN-BY line and a SEEN-BY line after the PATH line; no
// origin line at all.
const char* const POSTING_ENDS[] = {
    "--- Wrapit 0.12\r * Origin: The Test Node (2:280/5)\rSEEN-BY: 280/5\r\x01PATH: 280/5\r",
    " * Origin: The Test Node (2:280/5)\rone more line\rSEEN-BY: 280/5\r",
    " * Origin: The Test Node (2:280/5)\r",
    "--- \r * Origin: The Test Node (2:280/5)\rSEEN-BY: 280/5\rtext after it\r\x01PATH: 280/5\rSEEN-BY: 280/1\r",
    "last words\r",
};

// The same output in every form, and the same status, whether the bytes
// come whole, in two pieces split at any offset, one at a time, or in
// blocks that split fields and lines anywhere; and whether the decoder
// gives whole lines at once or line by line.
TEST(PktdumpStreaming, AnyPiecesGiveTheSameOutput) {
    struct Packet {
        std::string name;
        std::string bytes;
    };
    std::vector<Packet> packets;
    for (const char* name : {"plain", "points", "multi", "routed", "posting", "posting-multi", "posting-point",
                             "crashwrite-netmail", "crashwrite-echomail", "chrs-utf8", "chrs-cp866"}) {
        packets.push_back({name, golden(name)});
    }
    packets.push_back({"lines of every kind", with_body(LINES_TEXT)});
    packets.push_back({"a long text", with_body(long_text())});
    for (const char* end : POSTING_ENDS) packets.push_back({std::string("a posting ending ") + end,
                                                           posting_with_body(posting_lines(end))});
    for (const Broken& row : BROKEN) {
        std::string b = golden(row.packet);
        row.edit(b);
        packets.push_back({row.name, b});
    }
    struct Form {
        const char* name;
        bool json, raw, utf8_output;
    } forms[] = {
        {"text", false, false, true}, {"--raw", false, true, true}, {"text, not UTF-8", false, false, false},
        {"JSON", true, false, true},  {"JSON --raw", true, true, true},
    };
    for (const Packet& packet : packets) {
        SCOPED_TRACE(packet.name);
        ASSERT_FALSE(packet.bytes.empty() && packet.name != "empty file");
        std::size_t size = packet.bytes.size();
        for (const Form& form : forms) {
            SCOPED_TRACE(form.name);
            wrapit::PrintOptions options;
            options.json = form.json;
            options.raw = form.raw;
            options.utf8_output = form.utf8_output;
            Dumped whole = dump_cut(packet.bytes, options, {});
            Dumped by_line = dump_cut(packet.bytes, options, {}, false);
            ASSERT_EQ(by_line.output, whole.output) << "line by line";
            ASSERT_EQ(by_line.status, whole.status);
            // Two pieces at every offset, a few of them for a long packet.
            std::size_t step = size > 1024 ? 61 : 1;
            for (std::size_t at = 1; at < size; at += step) {
                Dumped two = dump_cut(packet.bytes, options, {at});
                ASSERT_EQ(two.output, whole.output) << "split at " << at;
                ASSERT_EQ(two.status, whole.status);
            }
            for (std::size_t piece : {1, 2, 3, 7, 13, 57, 64, 4095, 4097}) {
                std::vector<std::size_t> cuts;
                for (std::size_t at = piece; at < size; at += piece) cuts.push_back(at);
                Dumped pieces = dump_cut(packet.bytes, options, cuts);
                ASSERT_EQ(pieces.output, whole.output) << "pieces of " << piece;
                ASSERT_EQ(pieces.status, whole.status);
            }
        }
    }
}

// The decoder gives the lines of a text whole where it can, and they hold
// what the lines do: the test above would pass as well if it never did.
// Only the first line of text, where the addresses come, and the empty one
// the zero byte ends come on their own, and the control lines.
TEST(PktdumpStreaming, WholeLinesAtOnce) {
    std::string bytes = with_body(long_text());
    std::size_t zero = bytes.size() - 3;
    wrapit::Decoder d;
    wrapit::decoder_init(&d);
    d.runs = true;
    wrapit::decoder_feed(&d, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    wrapit::decoder_finish(&d);
    std::string text;
    std::vector<std::uint64_t> alone;
    std::size_t runs = 0;
    wrapit::Event e;
    while (wrapit::decoder_next(&d, &e) != wrapit::EV_DONE) {
        switch (e.kind) {
        case wrapit::EV_LINE:
            if (e.control) text += '\x01';
            if (!e.control) alone.push_back(e.offset);
            break;
        case wrapit::EV_BYTES: text.append(reinterpret_cast<const char*>(e.bytes), e.size); break;
        case wrapit::EV_LINE_END:
            if (e.cr) text += '\r';
            break;
        case wrapit::EV_LINES:
            ++runs;
            ASSERT_EQ(e.bytes[e.size - 1], '\r');
            EXPECT_EQ(e.offset, 121u + text.size());
            text.append(reinterpret_cast<const char*>(e.bytes), e.size);
            break;
        default: break;
        }
    }
    EXPECT_EQ(runs, 1u);
    EXPECT_EQ(alone, (std::vector<std::uint64_t>{171, zero}));
    EXPECT_EQ(text, bytes.substr(121, zero - 121));
}

// A posting's plain lines come whole too, between those that say
// something of its end, which come one by one; its problems are the same
// as line by line (the test above compares the output).
TEST(PktdumpStreaming, PostingLinesAtOnce) {
    for (const char* end : POSTING_ENDS) {
        SCOPED_TRACE(end);
        std::string bytes = posting_with_body(posting_lines(end));
        std::size_t problems[2] = {};
        std::size_t runs = 0;
        std::string alone;  // the first bytes of each line that came on its own
        for (bool whole : {true, false}) {
            wrapit::Decoder d;
            wrapit::decoder_init(&d);
            d.runs = whole;
            wrapit::decoder_feed(&d, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            wrapit::decoder_finish(&d);
            wrapit::Event e;
            bool line_start = false;
            while (wrapit::decoder_next(&d, &e) != wrapit::EV_DONE) {
                if (e.kind == wrapit::EV_PROBLEM) ++problems[whole ? 0 : 1];
                if (!whole) continue;
                if (e.kind == wrapit::EV_LINES) ++runs;
                if (e.kind == wrapit::EV_LINE) line_start = !e.control;
                if (e.kind == wrapit::EV_BYTES && line_start) {
                    alone += std::string(reinterpret_cast<const char*>(e.bytes), e.size < 4 ? e.size : 4) + "|";
                    line_start = false;
                }
            }
        }
        EXPECT_EQ(problems[0], problems[1]);
        EXPECT_GE(runs, 5u);
        // After the AREA line, of the plain lines only the first, where the
        // addresses come, comes alone; the tearlines do.
        EXPECT_EQ(alone.rfind("AREA|Line|", 0), 0u);
        EXPECT_EQ(alone.find("Line|", 6), std::string::npos);
        EXPECT_NE(alone.find("|---|"), std::string::npos);
    }
}

// Every scan of every way this processor has finds what the byte-by-byte
// definition does: each byte value at each place around the steps of 8,
// 16, 32 and 64 bytes, after a plain run and before another hit.
TEST(PktdumpScan, EveryWayFindsTheSameBytes) {
    auto stops_text = [](unsigned c) { return c <= 0x01 || c == '\n' || c == '\r'; };
    auto unplain = [](unsigned c, unsigned also) { return c < 0x20 || c > 0x7E || c == '\\' || c == also; };
    const std::size_t size = 150;
    const std::size_t later = 140;  // a second hit, which the first must hide
    for (wrapit::ScanKind kind : {wrapit::SCAN_PORTABLE, wrapit::SCAN_SSE2, wrapit::SCAN_AVX2}) {
        if (!wrapit::scan_kind_available(kind)) continue;
        SCOPED_TRACE(kind);
        for (unsigned c = 0; c < 256; ++c) {
            SCOPED_TRACE(c);
            for (std::size_t at = 0; at < later; ++at) {
                std::vector<std::uint8_t> bytes(size, 'a');
                bytes[at] = static_cast<std::uint8_t>(c);
                bytes[later] = '\r';
                ASSERT_EQ(wrapit::scan_text_as(kind, bytes.data(), size), stops_text(c) ? at : later) << at;
                for (unsigned also : {'\\', '"'}) {
                    ASSERT_EQ(wrapit::scan_unplain_as(kind, bytes.data(), size, static_cast<std::uint8_t>(also)),
                              unplain(c, also) ? at : later)
                        << at;
                }
                // The marks: every hit's bit, none other.
                std::uint64_t text[3] = {}, json[3] = {}, want_text[3] = {}, want_json[3] = {};
                wrapit::mark_text_as(kind, bytes.data(), size, text);
                wrapit::mark_unplain_as(kind, bytes.data(), size, '"', json);
                for (std::size_t k = 0; k < size; ++k) {
                    want_text[k / 64] |= std::uint64_t{stops_text(bytes[k])} << (k % 64);
                    want_json[k / 64] |= std::uint64_t{unplain(bytes[k], '"')} << (k % 64);
                }
                for (int w = 0; w < 3; ++w) {
                    ASSERT_EQ(text[w], want_text[w]) << at << ", word " << w;
                    ASSERT_EQ(json[w], want_json[w]) << at << ", word " << w;
                }
            }
        }
    }
}

// Type 2 and Type 2.2 headers made from a Type 2+ one, and the aux net of
// a point's packet (FSC-0048).
TEST(PktdumpHeaders, FormatsAndTheirAddresses) {
    struct Row {
        const char* name;
        void (*edit)(std::string& bytes);
        wrapit::PacketFormat format;
        const char* origin;
        const char* destination;
    } rows[] = {
        {"Type 2+", [](std::string&) {}, wrapit::FORMAT_TYPE_2_PLUS, "1:10/20.3", "2:30/40.4"},
        {"Type 2: no capability word",
         [](std::string& b) { b.replace(38, 20, std::string(20, '\0')); }, wrapit::FORMAT_TYPE_2, "1:10/20",
         "2:30/40"},
        {"Type 2.2",
         [](std::string& b) {
             put16(b, 4, 7);   // origin point
             put16(b, 6, 9);   // destination point
             b.replace(8, 8, std::string(8, '\0'));
             put16(b, 16, 2);  // sub-version
             b.replace(38, 16, std::string("fidonet\0othernet", 16));
         },
         wrapit::FORMAT_TYPE_2_2, "1:10/20.7@fidonet", "2:30/40.9@othernet"},
        {"Type 2+ from a point, net in aux net",
         [](std::string& b) {
             put16(b, 20, 0xFFFF);
             put16(b, 38, 10);
         },
         wrapit::FORMAT_TYPE_2_PLUS, "1:10/20.3", "2:30/40.4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes = golden("points");
        row.edit(bytes);
        wrapit::Decoder d;
        wrapit::decoder_init(&d);
        wrapit::decoder_feed(&d, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        wrapit::decoder_finish(&d);
        wrapit::Event e;
        ASSERT_EQ(wrapit::decoder_next(&d, &e), wrapit::EV_HEADER);
        EXPECT_EQ(d.header.format, row.format);
        EXPECT_EQ(wrapit::address_text(d.header.origin, d.header.origin_domain), row.origin);
        EXPECT_EQ(wrapit::address_text(d.header.destination, d.header.destination_domain), row.destination);
        EXPECT_EQ(d.header.password, "EXACTLY8");
        while (wrapit::decoder_next(&d, &e) != wrapit::EV_DONE) {
            EXPECT_NE(e.kind, wrapit::EV_PROBLEM) << e.problem;
        }
        // The message's own addresses come from INTL, FMPT and TOPT.
        EXPECT_EQ(wrapit::address_text(d.message.origin, ""), "1:10/20.3");
        EXPECT_EQ(wrapit::address_text(d.message.destination, ""), "2:30/40.4");
    }
}

TEST(PktdumpPassword, OnlyWhenAsked) {
    std::string bytes = golden("points");
    for (bool json : {false, true}) {
        SCOPED_TRACE(json);
        std::string hidden = dump(bytes, json).output;
        std::string shown = dump(bytes, json, 0, true).output;
        EXPECT_EQ(hidden.find("EXACTLY8"), std::string::npos);
        EXPECT_NE(hidden.find(json ? "\"password\": \"set\"" : "Password:     set\n"), std::string::npos);
        EXPECT_NE(shown.find(json ? "\"password_bytes\": \"EXACTLY8\"" : "Password:     EXACTLY8\n"),
                  std::string::npos);
    }
}

TEST(PktdumpChecks, MsgidValues) {
    struct Row {
        const char* value;
        bool ok;
    } rows[] = {
        {"2:280/5@fidonet 1f8e1ee9", true},
        {"280/5 0123abcd", true},
        {"0/0 0123abcd", true},
        {"2:280/5.1 0123ABCD", true},
        {"65535:65535/65535.65535@d 00000000", true},
        {"<abc@example.org> 12345678", true},
        {"2:280/5 123", false},
        {"2:280/5 123456789", false},
        {"2:280/5 1234567g", false},
        {"2:280/5  12345678", false},
        {"2:280/ 12345678", false},
        {"2:280/5@ 12345678", false},
        {"2:280/5. 12345678", false},
        {"65536:1/1 12345678", false},
        {"12345678", false},
        {" 12345678", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(wrapit::msgid_ok(row.value), row.ok);
    }
}

TEST(PktdumpChecks, DateFields) {
    struct Row {
        const char* text;  // 19 characters; the zero byte is added
        bool ok;
    } rows[] = {
        {"05 Mar 91  14:07:09", true}, {"31 Dec 99  23:59:59", true}, {"01 Jan 00  00:00:00", true},
        {"00 Mar 91  14:07:09", false}, {"32 Mar 91  14:07:09", false}, {"05 mar 91  14:07:09", false},
        {"05 Mar 91  24:07:09", false}, {"05 Mar 91  14:60:09", false}, {"05 Mar 91 14:07:09 ", false},
        {" 5 Mar 91  14:07:09", false}, {"05 Mar 91  14.07.09", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::uint8_t field[20] = {};
        std::memcpy(field, row.text, 19);
        EXPECT_EQ(wrapit::date_field_ok(field), row.ok);
    }
}

// The MSGID memory past its first growth: every MSGID is told apart, and a
// repeat names the message that had it first.
TEST(PktdumpChecks, MsgidMemory) {
    wrapit::MsgidSet set;
    for (std::uint32_t i = 1; i <= 5000; ++i) {
        ASSERT_EQ(wrapit::msgid_remember(&set, "2:280/5 " + std::to_string(i), i), 0u);
    }
    EXPECT_EQ(wrapit::msgid_remember(&set, "2:280/5 1", 6000), 1u);
    EXPECT_EQ(wrapit::msgid_remember(&set, "2:280/5 4999", 6001), 4999u);
    EXPECT_EQ(set.used, 5000u);
}

}  // namespace
