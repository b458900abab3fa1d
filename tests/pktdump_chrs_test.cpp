// wrapit: MIT License, see LICENSE.
// pktdump reading messages by their CHRS, in the test process: each set's
// characters shown as UTF-8 and everything else still escaped, in the text
// form and as decoded JSON strings; which CHRS line counts; UTF-8 split
// between pieces; the bound on what the text form holds; the lines in the
// order --raw shows them; file names as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "packet/format.h"
#include "pktdump/dump.h"
#include "platform/platform.h"
#include "text/charmap.h"
#include "tests/json_check.h"
#include "tests/run_program.h"
#include "tests/decoded_packet.h"
#include "tests/temp_dir.h"

namespace {

std::string golden(const std::string& name) {
    return wrapit_test::read_file(wrapit_test::source_dir() + "/tests/golden/" + name + ".PKT");
}

struct Message {
    std::string to, from, subject, text;
};

// A packet of these messages, with the headers and date of plain.PKT.
std::string packet_of(const std::vector<Message>& messages) {
    std::string plain = golden("plain");
    std::string bytes = plain.substr(0, wrapit::PACKET_HEADER_SIZE);
    std::string fixed = plain.substr(wrapit::PACKET_HEADER_SIZE, wrapit::MESSAGE_HEADER_SIZE + wrapit::DATE_FIELD_SIZE);
    for (const Message& m : messages) {
        bytes += fixed + m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
    }
    return bytes + std::string(2, '\0');
}

struct Form {
    bool json = false;
    bool raw = false;
    bool utf8_output = true;
};

const Form TEXT{false, false, true};
const Form RAW{false, true, true};
const Form ESCAPED{false, false, false};  // output not shown as UTF-8
const Form JSON{true, false, true};
const Form RAW_JSON{true, true, true};

// The packet printed in one form, handed in pieces of piece bytes (0:
// whole); what the text form holds is checked against its bound after each
// event.
std::string dump(const std::string& bytes, const Form& form, std::size_t piece = 0) {
    wrapit::Sink sink;
    wrapit::Printer printer;
    printer.options.json = form.json;
    printer.options.raw = form.raw;
    printer.options.utf8_output = form.utf8_output;
    printer.sink = &sink;
    wrapit::print_start(&printer, 1);
    wrapit::Dump run;
    wrapit::dump_begin(&run, &printer, "p.PKT");
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t step = piece == 0 ? bytes.size() + 1 : piece;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        std::vector<std::uint8_t> copy(p + at, p + std::min(bytes.size(), at + step));
        wrapit::decoder_feed(&run.decoder, copy.data(), copy.size());
        wrapit::Event event;
        while (wrapit::decoder_next(&run.decoder, &event) != wrapit::EV_NEED_BYTES) {
            wrapit::print_event(&printer, run.decoder, event);
            EXPECT_LE(printer.held_cost, wrapit::TEXT_HOLD_LIMIT);
            EXPECT_LE(printer.text_kept.size(), wrapit::JSON_TEXT_LIMIT);
        }
    }
    wrapit::dump_end(&run, "");
    wrapit::print_finish(&printer);
    return sink.pending;
}

using wrapit_test::escape_high;

// What must hold of every text form: valid UTF-8, and no control character
// raw but LF (no C0, no DEL, no C1 U+0080 to U+009F).
std::string text_form_problem(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n') || c == 0x7F) return "raw control " + std::to_string(c) + " at " + std::to_string(i);
            ++i;
            continue;
        }
        std::size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (size == 0 || c > 0xF4 || i + size > text.size()) return "no UTF-8 at " + std::to_string(i);
        std::uint32_t v = c & (0x7F >> size);
        for (std::size_t k = 1; k < size; ++k) {
            unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) return "no UTF-8 at " + std::to_string(i);
            v = (v << 6) | (n & 0x3F);
        }
        static const std::uint32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
        if (v < LEAST[size] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return "bad UTF-8 at " + std::to_string(i);
        if (v <= 0x9F) return "raw C1 control at " + std::to_string(i);
        i += size;
    }
    return "";
}

void put_utf8_of(std::string& out, std::uint32_t v) {
    std::uint8_t bytes[wrapit::UTF8_LONGEST];
    out.append(reinterpret_cast<const char*>(bytes), wrapit::put_utf8(v, bytes));
}

// The JSON string that starts at json[at] (its opening quote), as UTF-8;
// *end is past its closing quote.
std::string json_string_at(const std::string& json, std::size_t at, std::size_t* end) {
    std::string out;
    std::size_t i = at + 1;
    auto hex4 = [&](std::size_t from) { return static_cast<std::uint32_t>(std::stoul(json.substr(from, 4), nullptr, 16)); };
    while (json[i] != '"') {
        if (json[i] != '\\') {
            out += json[i++];
            continue;
        }
        char e = json[i + 1];
        if (e != 'u') {
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
            i += 2;
            continue;
        }
        std::uint32_t v = hex4(i + 2);
        i += 6;
        if (v >= 0xD800 && v <= 0xDBFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (hex4(i + 2) - 0xDC00);
            i += 6;
        }
        put_utf8_of(out, v);
    }
    *end = i + 1;
    return out;
}

// The value of the first "name" key of a JSON dump: a string as UTF-8, or
// "(null)"; "(absent)" when there is no such key.
std::string json_text(const std::string& json, const std::string& name) {
    std::size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos) return "(absent)";
    at += name.size() + 4;
    if (json.compare(at, 4, "null") == 0) return "(null)";
    std::size_t end;
    return json_string_at(json, at, &end);
}

// The strings of the first "name" array, as UTF-8.
std::vector<std::string> json_texts(const std::string& json, const std::string& name) {
    std::vector<std::string> out;
    std::size_t at = json.find("\"" + name + "\": [");
    if (at == std::string::npos) return out;
    at += name.size() + 5;
    for (;;) {
        while (json[at] == ' ' || json[at] == '\n' || json[at] == ',') ++at;
        if (json[at] != '"') break;
        out.push_back(json_string_at(json, at, &at));
    }
    return out;
}

// One set and a piece of text in it: the bytes stand in a message's
// subject, in a control line after its CHRS line and in its body.
struct Shown {
    const char* name;
    const char* chrs;  // the CHRS control line; "" for none
    std::string bytes;
    std::string text;  // the text form shows
    std::string json;  // the decoded JSON string holds, as UTF-8; "(null)": no set known
};

const std::string FFFD = "\xEF\xBF\xBD";

const Shown SHOWN[] = {
    {"UTF-8", "CHRS: UTF-8 4", "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9C\xD0\xB8\xD1\x80 \xE2\x82\xAC \xF0\x9D\x84\x9E",
     "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9C\xD0\xB8\xD1\x80 \xE2\x82\xAC \xF0\x9D\x84\x9E",
     "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9C\xD0\xB8\xD1\x80 \xE2\x82\xAC \xF0\x9D\x84\x9E"},
    {"UTF-8 by another spelling", "CHRS: utf8 4", "\xC3\xBC", "\xC3\xBC", "\xC3\xBC"},
    {"bytes that are no UTF-8: stray, overlong, surrogate, past U+10FFFF", "CHRS: UTF-8 4",
     "a\xFF" "b\xC0\xAF" "c\x80" "d\xED\xA0\x80" "e\xF4\x90\x80\x80",
     "a\\xffb\\xc0\\xafc\\x80d\\xed\\xa0\\x80e\\xf4\\x90\\x80\\x80",
     "a" + FFFD + "b" + FFFD + FFFD + "c" + FFFD + "d" + FFFD + FFFD + FFFD + "e" + FFFD + FFFD + FFFD + FFFD},
    {"a UTF-8 character cut short where the text ends", "CHRS: UTF-8 4", "ok\xE2\x82", "ok\\xe2\\x82",
     "ok" + FFFD + FFFD},
    {"C1 controls in UTF-8, a no-break space shown", "CHRS: UTF-8 4", "\xC2\x85\xC2\x9B[2J\xC2\xA0",
     "\\xc2\\x85\\xc2\\x9b[2J\xC2\xA0", "\xC2\x85\xC2\x9B[2J\xC2\xA0"},
    {"C0 controls, DEL, quote and backslash", "CHRS: UTF-8 4", "\x1B[31m\x07\x7F\x01\"\\",
     "\\x1b[31m\\x07\\x7f\\x01\"\\\\", "\x1B[31m\x07\x7F\x01\"\\"},
    {"CP866", "CHRS: CP866 2", "\x8F\xE0\xA8\xA2\xA5\xE2 \xFC\xF8",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x84\x96\xC2\xB0",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x84\x96\xC2\xB0"},
    {"IBMPC, which is CP437", "CHRS: IBMPC 2", "\x81\xE1", "\xC3\xBC\xC3\x9F", "\xC3\xBC\xC3\x9F"},
    {"KOI8-R", "CHRS: KOI8-R 2", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"LATIN-1, whose C1 bytes stay escaped", "CHRS: LATIN-1 2", "caf\xE9 \x85\x9B", "caf\xC3\xA9 \\x85\\x9b",
     "caf\xC3\xA9 \xC2\x85\xC2\x9B"},
    {"CP1252 and a byte it leaves undefined", "CHRS: CP1252 2", "\x80 \x81", "\xE2\x82\xAC \\x81",
     "\xE2\x82\xAC " + FFFD},
    {"ASCII: no byte from 0x80 up", "CHRS: ASCII 1", "\xE9", "\\xe9", FFFD},
    {"a set not known", "CHRS: KLINGON 2", "\xD0\x9F", "\\xd0\\x9f", "(null)"},
    {"a CHRS line without a set", "CHRS:", "\xD0\x9F", "\\xd0\\x9f", "(null)"},
    {"no CHRS line", "", "\xD0\x9F", "\\xd0\\x9f", "(null)"},
};

std::string text_of(const Shown& row) {
    std::string chrs = row.chrs[0] == '\0' ? "" : "\x01" + std::string(row.chrs) + "\r";
    return "\x01MSGID: 2:280/5 12345678\r" + chrs + "\x01X: " + row.bytes + "\r" + row.bytes + "\r";
}

TEST(PktdumpChrs, EachSetShownAsUtf8AndTheRestEscaped) {
    for (const Shown& row : SHOWN) {
        SCOPED_TRACE(row.name);
        std::string bytes = packet_of({{"To", "From", row.bytes, text_of(row)}});
        std::string text = dump(bytes, TEXT);
        EXPECT_EQ(text_form_problem(text), "") << text;
        EXPECT_NE(text.find("  Subject:      " + row.text + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  Control:      X: " + row.text + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  Text:\n    " + row.text + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("1 message, no problems"), std::string::npos) << text;
        // However the bytes are split, a character split with them too.
        for (std::size_t piece : {1, 2, 3, 5}) EXPECT_EQ(dump(bytes, TEXT, piece), text) << "pieces of " << piece;
        // Where the output is not shown as UTF-8, and with --raw, nothing is
        // decoded.
        std::string raw = dump(bytes, RAW);
        EXPECT_EQ(dump(bytes, ESCAPED), raw);
        // For UTF-8, or no set, the text form is the raw one but for the
        // bytes of the characters it shows.
        wrapit::TextSet set;
        if (!wrapit::read_chrs_line(row.chrs, &set) || !wrapit::set_known(set) || set.utf8) {
            EXPECT_EQ(escape_high(text), raw);
        }

        std::string json = dump(bytes, JSON);
        ASSERT_EQ(wrapit_test::json_problem(json), "") << json;
        for (char c : json) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << "the JSON form is plain ASCII";
        EXPECT_EQ(json_text(json, "subject_text"), row.json);
        if (row.json == "(null)") {
            EXPECT_EQ(json_text(json, "chrs"), "(null)");
            EXPECT_EQ(json_text(json, "lines_text"), "(null)");
        } else {
            EXPECT_EQ(json_text(json, "to_name_text"), "To");
            std::vector<std::string> lines = json_texts(json, "lines_text");
            ASSERT_EQ(lines.size(), json_texts(json, "lines").size());
            EXPECT_EQ(lines[0], "\x01MSGID: 2:280/5 12345678");
            EXPECT_EQ(lines[2], "\x01X: " + row.json);
            EXPECT_EQ(lines[3], row.json);
        }
        std::string raw_json = dump(bytes, RAW_JSON);
        EXPECT_EQ(raw_json.find("\"chrs\""), std::string::npos);
        EXPECT_EQ(raw_json.find("_text\""), std::string::npos);
        EXPECT_EQ(json_texts(raw_json, "lines"), json_texts(json, "lines"));
    }
}

// The first CHRS line among those that open the text is the message's: not
// one after the body has begun, nor one of the message before.
TEST(PktdumpChrs, WhichChrsLineCounts) {
    const std::string cyrillic_pe = "\xD0\x9F";  // П in UTF-8
    struct Row {
        const char* name;
        std::vector<Message> messages;
        std::string shown;  // the last message's first body line
    } rows[] = {
        {"after other control lines", {{"a", "b", "s", "\x01PID: x\r\x01TZUTC: 0100\r\x01" "CHRS: UTF-8 4\r" + cyrillic_pe}},
         cyrillic_pe},
        {"the first of two", {{"a", "b", "s", "\x01" "CHRS: CP866 2\r\x01" "CHRS: UTF-8 4\r\x8F"}}, cyrillic_pe},
        {"one after the body began", {{"a", "b", "s", cyrillic_pe + "\r\x01" "CHRS: UTF-8 4\r"}}, "\\xd0\\x9f"},
        {"the message before's",
         {{"a", "b", "s", "\x01" "CHRS: UTF-8 4\r" + cyrillic_pe}, {"a", "b", "s", "\x01PID: x\r" + cyrillic_pe}},
         "\\xd0\\x9f"},
        {"a message of its own after one without",
         {{"a", "b", "s", cyrillic_pe}, {"a", "b", "s", "\x01" "CHRS: CP866 2\r\x8F"}}, cyrillic_pe},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = dump(packet_of(row.messages), TEXT);
        std::size_t last = text.rfind("  Text:\n    ");
        ASSERT_NE(last, std::string::npos) << text;
        EXPECT_EQ(text.compare(last + 12, row.shown.size() + 1, row.shown + "\n"), 0) << text;
    }
}

TEST(PktdumpChrs, ReadChrsLine) {
    struct Row {
        const char* line;
        bool is_chrs;
        const char* identifier;  // null: no set known
    } rows[] = {
        {"CHRS: UTF-8 4", true, "UTF-8"},   {"CHRS: IBMPC 2", true, "CP437"},     {"CHRS: cp866 2", true, "CP866"},
        {"CHRS:LATIN-1 2", true, "LATIN-1"}, {"CHRS:  KOI8-R", true, "KOI8-R"},   {"CHRS: ISO-8859-5 2", true, "ISO-8859-5"},
        {"CHRS: KLINGON 2", true, nullptr}, {"CHRS: ", true, nullptr},            {"CHRS: UTF-8-X 4", true, nullptr},
        {"CHRSX: UTF-8 4", false, nullptr}, {"chrs: UTF-8 4", false, nullptr},   {"PID: CHRS: UTF-8 4", false, nullptr},
        {"CHRS UTF-8 4", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        wrapit::TextSet set;
        ASSERT_EQ(wrapit::read_chrs_line(row.line, &set), row.is_chrs);
        if (!row.is_chrs) continue;
        ASSERT_EQ(wrapit::set_known(set), row.identifier != nullptr);
        if (row.identifier == nullptr) continue;
        EXPECT_STREQ(set.identifier, row.identifier);
        EXPECT_EQ(set.utf8, std::string(row.identifier) == "UTF-8");
        EXPECT_EQ(set.map != nullptr, !set.utf8);
    }
}

// put_decoded handed a text byte by byte shows what it shows for the text
// whole: a character is held until its last byte comes.
TEST(PktdumpChrs, Utf8SplitBetweenPieces) {
    wrapit::TextSet utf8;
    ASSERT_TRUE(wrapit::read_chrs_line("CHRS: UTF-8 4", &utf8));
    struct Row {
        std::string bytes;
        std::string shown;
    } rows[] = {
        {"\xF0\x9D\x84\x9E\xE2\x82\xAC\xC3\xBC", "\xF0\x9D\x84\x9E\xE2\x82\xAC\xC3\xBC"},
        {"\xE2\x82" "A", "\\xe2\\x82A"},          // cut short by an ASCII byte
        {"\xE2\xC3\xBC", "\\xe2\xC3\xBC"},         // a new character where one was begun
        {"\xF0\x9D\x84", "\\xf0\\x9d\\x84"},       // cut short by the end
        {"\xC2\x85" "x", "\\xc2\\x85x"},           // C1, split
        {"\xE0\x80\x80", "\\xe0\\x80\\x80"},       // overlong, found at its second byte
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        const auto* b = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
        wrapit::Sink whole;
        wrapit::ShownText at_once;
        at_once.set = utf8;
        wrapit::put_decoded(&whole, &at_once, b, row.bytes.size());
        wrapit::put_decoded_end(&whole, &at_once);
        EXPECT_EQ(whole.pending, row.shown);
        wrapit::Sink pieces;
        wrapit::ShownText bytewise;
        bytewise.set = utf8;
        for (std::size_t i = 0; i < row.bytes.size(); ++i) wrapit::put_decoded(&pieces, &bytewise, b + i, 1);
        wrapit::put_decoded_end(&pieces, &bytewise);
        EXPECT_EQ(pieces.pending, row.shown);
    }
}

// Control lines before the CHRS line past the bound: what is held is shown
// without a set, and the rest of the message too, in the order --raw shows
// it; under the bound the set is read.
TEST(PktdumpChrs, HeldOutputIsBounded) {
    for (std::size_t lines : {10, 2000}) {
        SCOPED_TRACE(lines);
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) text += "\x01X-PAD: " + std::string(32, 'p') + "\r";
        text += "\x01" "CHRS: UTF-8 4\rGr\xC3\xBC\xC3\x9F" "e\r";
        std::string bytes = packet_of({{"To", "From", "Gr\xC3\xBC", text}});
        bool past = lines * 40 > wrapit::TEXT_HOLD_LIMIT;
        std::string shown = dump(bytes, TEXT);
        EXPECT_NE(shown.find(past ? "  Subject:      Gr\\xc3\\xbc\n" : "  Subject:      Gr\xC3\xBC\n"), std::string::npos);
        EXPECT_NE(shown.find(past ? "\n    Gr\\xc3\\xbc\\xc3\\x9fe\n" : "\n    Gr\xC3\xBC\xC3\x9F" "e\n"), std::string::npos);
        EXPECT_EQ(past ? shown : escape_high(shown), dump(bytes, RAW));
        EXPECT_EQ(dump(bytes, TEXT, 7), shown);
    }
}

// The text form of a UTF-8 packet is its --raw form but for the bytes of the
// characters it shows: so its lines and problems come in the same order, for
// the packet cut short anywhere too.
TEST(PktdumpChrs, LinesInTheOrderOfRaw) {
    for (const char* name : {"routed", "chrs-utf8"}) {
        SCOPED_TRACE(name);
        std::string bytes = golden(name);
        ASSERT_FALSE(bytes.empty());
        for (std::size_t size = 0; size <= bytes.size(); ++size) {
            SCOPED_TRACE(size);
            std::string cut = bytes.substr(0, size);
            std::string text = dump(cut, TEXT);
            ASSERT_EQ(escape_high(text), dump(cut, RAW));
            ASSERT_EQ(text_form_problem(text), "");
        }
    }
}

// A text longer than the JSON form keeps has no decoded lines; its names and
// subject are still decoded.
TEST(PktdumpChrs, JsonTextPastItsBound) {
    std::string body(wrapit::JSON_TEXT_LIMIT, 'a');
    std::string json = dump(packet_of({{"To", "From", "\xC3\xBC", "\x01" "CHRS: UTF-8 4\r" + body}}), JSON);
    ASSERT_EQ(wrapit_test::json_problem(json), "");
    EXPECT_EQ(json_text(json, "lines_text"), "(null)");
    EXPECT_EQ(json_text(json, "subject_text"), "\xC3\xBC");
    EXPECT_EQ(json_texts(json, "lines").size(), 2u);
}

TEST(PktdumpChrs, FileNames) {
    struct Row {
        std::string name;
        bool utf8;
        std::string shown;
    } rows[] = {
        {"C:\\Fido\\in\\x.pkt", true, "C:\\Fido\\in\\x.pkt"},
        {"C:\\Fido\\in\\x.pkt", false, "C:\\Fido\\in\\x.pkt"},
        {"\xD0\x9F\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82.pkt", true, "\xD0\x9F\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82.pkt"},
        {"\xD0\x9F.pkt", false, "\\xd0\\x9f.pkt"},
        {"a\x01\x1B" "b\x7F", true, "a\\x01\\x1bb\\x7f"},
        {"\xFF\xC2\x85.pkt", true, "\\xff\\xc2\\x85.pkt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        wrapit::Sink sink;
        wrapit::put_file_name(&sink, row.name, row.utf8);
        EXPECT_EQ(sink.pending, row.shown);
    }
}

}  // namespace

namespace {

// The forms of one byte as the contracts of sink.h give them, written out
// here byte by byte for a single-byte set (map), or for none (null).
std::string hex_escape(const char* opening, unsigned v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*x", opening, digits, v);
    return text;
}

bool is_control(std::uint32_t v) { return v < 0x20 || v == 0x7F || (v >= 0x80 && v <= 0x9F); }

std::uint32_t point_of(const wrapit::CharMap* map, unsigned c) {
    if (c < 0x80) return c;
    return map == nullptr ? 0 : map->high[c - 0x80];
}

std::string decoded_form(const wrapit::CharMap* map, unsigned c) {
    std::uint32_t v = point_of(map, c);
    if ((c >= 0x80 && v == 0) || is_control(v)) return hex_escape("\\x", c, 2);
    if (v == '\\') return "\\\\";
    std::uint8_t out[wrapit::UTF8_LONGEST];
    return std::string(reinterpret_cast<const char*>(out), wrapit::put_utf8(v, out));
}

std::string json_text_form(const wrapit::CharMap* map, unsigned c) {
    std::uint32_t v = point_of(map, c);
    if (c >= 0x80 && v == 0) return "\\ufffd";
    if (v == '"' || v == '\\') return std::string("\\") + static_cast<char>(v);
    if (v < 0x80 && !is_control(v)) return std::string(1, static_cast<char>(v));
    return hex_escape("\\u", v, 4);
}

std::string shown_form(unsigned c) {
    if (c == '\\') return "\\\\";
    if (c < 0x20 || c >= 0x7F) return hex_escape("\\x", c, 2);
    return std::string(1, static_cast<char>(c));
}

std::string json_bytes_form(unsigned c) {
    if (c == '"' || c == '\\') return std::string("\\") + static_cast<char>(c);
    if (c < 0x20 || c >= 0x7F) return hex_escape("\\u00", c, 2);
    return std::string(1, static_cast<char>(c));
}

}  // namespace

// Long texts of every byte value, in an order that mixes plain runs of
// several lengths with bytes that need care, are shown as each byte's form
// would be, in every single-byte set taken in turn (more sets than are
// ever kept ready at once) and with none: in the text form, piece by piece
// too, and in the JSON forms, decoded and as bytes.
TEST(PktdumpChrs, EveryByteOfEverySetInLongTexts) {
    std::string text;
    for (int round = 0; round < 40; ++round) {
        for (unsigned i = 0; i < 256; ++i) {
            text += static_cast<char>((i * 167 + 13 * round) & 0xFF);
            if (i % 37 == static_cast<unsigned>(round) % 37) text += std::string(static_cast<std::size_t>(round * 3), 'a');
        }
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<const wrapit::CharMap*> maps{nullptr};
    for (std::size_t i = 0; i < wrapit::CHARMAP_COUNT; ++i) maps.push_back(&wrapit::CHARMAPS[i]);
    ASSERT_GT(maps.size(), 8u);
    for (int pass = 0; pass < 2; ++pass) {
        for (const wrapit::CharMap* map : maps) {
            SCOPED_TRACE(map == nullptr ? "no set" : map->identifier);
            wrapit::TextSet set;
            set.map = map;
            set.identifier = map == nullptr ? nullptr : map->identifier;
            std::string want_text, want_json;
            for (char c : text) {
                want_text += decoded_form(map, static_cast<unsigned char>(c));
                want_json += json_text_form(map, static_cast<unsigned char>(c));
            }
            wrapit::Sink whole;
            wrapit::ShownText shown;
            shown.set = set;
            wrapit::put_decoded(&whole, &shown, bytes, text.size());
            wrapit::put_decoded_end(&whole, &shown);
            ASSERT_EQ(whole.pending, want_text);
            wrapit::Sink pieces;
            wrapit::ShownText piecewise;
            piecewise.set = set;
            for (std::size_t at = 0; at < text.size(); at += 61) {
                wrapit::put_decoded(&pieces, &piecewise, bytes + at, std::min<std::size_t>(61, text.size() - at));
            }
            wrapit::put_decoded_end(&pieces, &piecewise);
            ASSERT_EQ(pieces.pending, want_text);
            if (map == nullptr) continue;
            wrapit::Sink json;
            wrapit::put_json_text(&json, set, bytes, text.size());
            ASSERT_EQ(json.pending, want_json);
        }
    }
    std::string want_shown, want_bytes;
    for (char c : text) {
        want_shown += shown_form(static_cast<unsigned char>(c));
        want_bytes += json_bytes_form(static_cast<unsigned char>(c));
    }
    wrapit::Sink shown, json;
    wrapit::put_shown(&shown, bytes, text.size());
    wrapit::put_json_bytes(&json, bytes, text.size());
    EXPECT_EQ(shown.pending, want_shown);
    EXPECT_EQ(json.pending, want_bytes);
}

// Shown from a file, the JSON form reads the text of a message in a
// single-byte set again from the file for its decoded lines rather than
// keep it, and gives what it gives for the same bytes in memory: texts up
// to the bound and past it, over several blocks, in several sets, empty,
// and a file of two packets' worth of messages. Only a block is held.
TEST(PktdumpChrs, JsonTextReadAgainFromTheFile) {
    std::string russian;
    for (int i = 0; i < 60000; ++i) {
        russian += "\x8D\xAE\xE7\xAD\xAE\xA9 \xAE\xE2\xE7\xA5\xE2 " + std::to_string(i) + "\r";
        if (i % 7 == 0) russian += "\r\\\"\x01\x7F\xFF\n";
    }
    std::string near = russian.substr(0, wrapit::JSON_TEXT_LIMIT - 100);
    std::string over = russian.substr(0, wrapit::JSON_TEXT_LIMIT + 100);
    ASSERT_GT(russian.size(), wrapit::JSON_TEXT_LIMIT + 100);
    const std::string id = "\x01MSGID: 2:280/5 12345678\r";
    std::string bytes = packet_of({
        {"To", "From", "Near the bound", id + "\x01" "CHRS: CP866 2\r" + near},
        {"To", "From", "Past it", id + "\x01" "CHRS: CP866 2\r" + over},
        {"To", "From", "UTF-8", id + "\x01" "CHRS: UTF-8 4\r\xD0\x9F\xD1\x80\xD0\xB8\r"},
        {"To", "From", "Empty", id + "\x01" "CHRS: KOI8-R 2\r"},
        {"To", "From", "No set", id + "plain\r"},
        {"To", "From", "KOI8-R", id + "\x01" "CHRS: KOI8-R 2\r" + near.substr(0, 200000)},
    });
    wrapit_test::TempDir tmp;
    std::string path = tmp.path() + "/p.PKT";
    wrapit_test::write_file(path, bytes);
    for (const Form& form : {JSON, RAW_JSON}) {
        wrapit::Sink sink;
        wrapit::Printer printer;
        printer.options.json = form.json;
        printer.options.raw = form.raw;
        printer.sink = &sink;
        wrapit::print_start(&printer, 1);
        wrapit::dump_file(&printer, path);
        wrapit::print_finish(&printer);
        EXPECT_EQ(printer.reread, -1);  // closed again
        wrapit::Sink memory;
        wrapit::Printer in_memory;
        in_memory.options = printer.options;
        in_memory.sink = &memory;
        wrapit::print_start(&in_memory, 1);
        wrapit::dump_bytes(&in_memory, path, bytes);
        wrapit::print_finish(&in_memory);
        const std::string& from_file = sink.pending;
        const std::string& from_memory = memory.pending;
        // Megabytes each: the first difference is told, not the whole.
        std::size_t same = 0;
        while (same < from_file.size() && same < from_memory.size() && from_file[same] == from_memory[same]) ++same;
        EXPECT_EQ(same, from_memory.size()) << "first difference at " << same;
        EXPECT_EQ(from_file.size(), from_memory.size());
    }
    // Fed by hand as dump_file feeds it: while the text is counted, not
    // kept, the printer holds none of it.
    wrapit::Sink sink;
    wrapit::Printer printer;
    printer.options.json = true;
    printer.sink = &sink;
    printer.reread = wrapit::file_open_read(path.c_str());
    ASSERT_GE(printer.reread, 0);
    wrapit::Dump run;
    wrapit::dump_begin(&run, &printer, path);
    bool counted = false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += wrapit::DUMP_BLOCK) {
        wrapit::decoder_feed(&run.decoder, p + at, std::min(wrapit::DUMP_BLOCK, bytes.size() - at));
        wrapit::Event event;
        while (wrapit::decoder_next(&run.decoder, &event) != wrapit::EV_NEED_BYTES) {
            wrapit::print_event(&printer, run.decoder, event);
            counted = counted || printer.text_counted;
            if (printer.text_counted) {
                ASSERT_LT(printer.text_kept.capacity(), 4096u);
            }
        }
    }
    wrapit::dump_end(&run, "");
    wrapit::file_close(printer.reread);
    EXPECT_TRUE(counted);
}

namespace {

// Lines of several lengths (empty ones too) of letters, signs, controls,
// quotes and backslashes, every byte value among them, and a UTF-8 letter
// here and there, some cut by a CR: each CR moves through every place of a
// 16-byte step. The last text ends without its CR.
std::vector<std::string> line_texts() {
    const std::string parts[] = {"\xA0\xA1\xE2\xE7", "\x8D\xAE\xE7\xAD\xAE\xA9", " ", "ab", "\\", "\"", "\x01",
                                 "\xB0\xC5", "\xF1", "\xFF", "\x7F", "\xD0\x9F\xD1\x80", "\xE2\x82\xAC", "\xD0",
                                 "\xE2\x82", "\t"};
    std::vector<std::string> texts;
    std::uint32_t seed = 1251;
    for (int round = 0; round < 24; ++round) {
        std::string t;
        for (int line = 0; line < 40; ++line) {
            seed = seed * 1103515245u + 12345u;
            std::size_t length = (seed >> 16) % (line % 5 == 0 ? 3 : 48);
            std::string l;
            while (l.size() < length) {
                seed = seed * 1103515245u + 12345u;
                l += parts[(seed >> 16) % (sizeof parts / sizeof parts[0])];
            }
            t += l + "\r";
        }
        for (unsigned c = 0; c < 256; c += 1 + static_cast<unsigned>(round)) t += static_cast<char>(c);
        texts.push_back(t + (round % 2 == 0 ? "\r" : ""));
    }
    return texts;
}

// What a put_*_lines function gives, line by line: each line as form gives
// it alone, each CR as frame says.
template <typename LineForm>
std::string framed_lines(const std::string& text, const wrapit::LineFrame& frame, LineForm form) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t cr = text.find('\r', start);
        out += form(text.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
        if (cr == std::string::npos) return out;
        bool empty = cr + 1 < text.size() ? text[cr + 1] == '\r' : frame.last_empty;
        out.append(frame.close, empty ? frame.close_empty : frame.close_size);
        start = cr + 1;
    }
}

}  // namespace

// Lines put in one pass give what each line put alone gives, the CRs framed
// as asked: in the text form by every set and none, in the JSON text form
// by every set, and as JSON bytes.
TEST(PktdumpChrs, LinesInOnePassAsEachAlone) {
    const wrapit::LineFrame text_frame = wrapit::line_frame("\n    ", 1, true);
    const wrapit::LineFrame json_frame = wrapit::line_frame("\",\n        \"", 12, false);
    std::vector<wrapit::TextSet> sets(1);
    wrapit::TextSet utf8;
    utf8.identifier = "UTF-8";
    utf8.utf8 = true;
    sets.push_back(utf8);
    for (std::size_t i = 0; i < wrapit::CHARMAP_COUNT; ++i) {
        wrapit::TextSet set;
        set.map = &wrapit::CHARMAPS[i];
        set.identifier = set.map->identifier;
        sets.push_back(set);
    }
    for (const std::string& text : line_texts()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        for (const wrapit::TextSet& set : sets) {
            SCOPED_TRACE(testing::Message() << (set.identifier == nullptr ? "no set" : set.identifier) << ", "
                                            << testing::PrintToString(text));
            wrapit::Sink shown;
            wrapit::put_decoded_lines(&shown, set, bytes, text.size(), text_frame);
            ASSERT_EQ(shown.pending, framed_lines(text, text_frame, [&](const std::string& line) {
                          wrapit::Sink one;
                          wrapit::put_decoded(&one, set, line);
                          return one.pending;
                      }));
            if (!wrapit::set_known(set)) continue;
            wrapit::Sink json;
            wrapit::put_json_text_lines(&json, set, bytes, text.size(), json_frame);
            ASSERT_EQ(json.pending, framed_lines(text, json_frame, [&](const std::string& line) {
                          wrapit::Sink one;
                          wrapit::put_json_text(&one, set, line);
                          return one.pending;
                      }));
        }
        wrapit::Sink json;
        wrapit::put_json_byte_lines(&json, bytes, text.size(), json_frame);
        ASSERT_EQ(json.pending, framed_lines(text, json_frame, [](const std::string& line) {
                      std::string out;
                      for (char c : line) out += json_bytes_form(static_cast<unsigned char>(c));
                      return out;
                  }));
    }
}
