// wrapit: MIT License, see LICENSE.
// pktdump over arbitrary bytes: the JSON form is valid JSON and the text form
// holds no raw control byte for every input, the output is the same however
// the bytes are handed in, the status says whether a problem was found, and
// what the decoder and the printer keep stays within its bounds. The bytes
// go in twice: as a packet, and as the names, subject and text of a message
// whose CHRS line one of them picks, so that every set's decoding is fuzzed,
// a posting's too.
// Read by its set, the text form is valid UTF-8 without a raw control
// character (C0 but LF, DEL, C1), and shows the lines of the raw form.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_common.h"
#include "packet/format.h"
#include "pktdump/dump.h"
#include "tests/decoded_packet.h"
#include "tests/json_check.h"

namespace {

using wrapit_fuzz::require;

struct Output {
    std::string text;
    int status;
};

// Most the decoder and the printer ever keep of one packet: a few events
// queued, one message's problems (each kind once: 5 of its fixed part, 5 of
// its control lines, 2 of its AREA line, 6 of its end and the SEEN-BY and
// PATH lines, 2 of its text), the fixed part's fields, a line's head, a
// posting's entries, the text form's held events and the JSON form's kept
// text.
void check_bounds(const wrapit::Decoder& d, const wrapit::Printer& p) {
    require(d.queue.size() <= 24, "events queued");
    require(d.held.size() <= 8, "problems held");
    require(d.line_head.size() <= wrapit::CONTROL_KEEP + 1, "line head kept");
    require(d.message.area.size() <= wrapit::CONTROL_KEEP, "area kept");
    require(d.message.seen_by.size() <= wrapit::ECHO_LIST_LIMIT && d.message.path.size() <= wrapit::ECHO_LIST_LIMIT,
            "entries kept");
    require(d.message.to_name.size() <= wrapit::FIELD_HORIZON && d.message.from_name.size() <= wrapit::FIELD_HORIZON &&
                d.message.subject.size() <= wrapit::FIELD_HORIZON && d.message.date.size() <= wrapit::DATE_FIELD_SIZE,
            "fields kept");
    require(p.message_problems.size() <= 20 && p.packet_problems.size() <= 8, "problems kept");
    require(p.held_cost <= wrapit::TEXT_HOLD_LIMIT && p.held_bytes.size() <= wrapit::TEXT_HOLD_LIMIT, "output held");
    require(p.text_kept.size() <= wrapit::JSON_TEXT_LIMIT, "JSON text kept");
    require(p.chrs_line.size() <= wrapit::CHRS_KEEP && p.shown.held_count < wrapit::UTF8_LONGEST, "CHRS and UTF-8 kept");
}

// One packet printed with those options, the bytes handed in pieces of
// piece bytes (0: whole).
Output dump(const std::string& bytes, const wrapit::PrintOptions& options, std::size_t piece) {
    wrapit::Sink sink;
    wrapit::Printer printer;
    printer.options = options;
    printer.sink = &sink;
    wrapit::print_start(&printer, 1);
    wrapit::Dump run;
    wrapit::dump_begin(&run, &printer, "fuzz.PKT");
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t step = piece == 0 ? bytes.size() : piece;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        std::size_t n = bytes.size() - at < step ? bytes.size() - at : step;
        wrapit::decoder_feed(&run.decoder, p + at, n);
        wrapit::Event event;
        while (wrapit::decoder_next(&run.decoder, &event) != wrapit::EV_NEED_BYTES) {
            check_bounds(run.decoder, printer);
            wrapit::print_event(&printer, run.decoder, event);
        }
    }
    Output out;
    out.status = wrapit::dump_end(&run, "");
    check_bounds(run.decoder, printer);
    wrapit::print_finish(&printer);
    require(out.status == (run.decoder.problems > 0 ? wrapit::STATUS_PROBLEM : wrapit::STATUS_GOOD), "status");
    out.text = sink.pending;
    return out;
}

void only_printable(const std::string& text, const char* what) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        require(u == '\n' || (u >= 0x20 && u < 0x7F), what);
    }
}

// Valid UTF-8 whose only control character is LF.
void shown_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            require(c == '\n' || (c >= 0x20 && c < 0x7F), "raw control byte in the text form");
            ++i;
            continue;
        }
        std::size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        require(size != 0 && c <= 0xF4 && i + size <= text.size(), "no UTF-8 in the text form");
        std::uint32_t v = c & (0x7Fu >> size);
        for (std::size_t k = 1; k < size; ++k) {
            unsigned char n = static_cast<unsigned char>(text[i + k]);
            require((n & 0xC0) == 0x80, "no UTF-8 in the text form");
            v = (v << 6) | (n & 0x3Fu);
        }
        static const std::uint32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
        require(v >= LEAST[size] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF), "bad UTF-8 in the text form");
        require(v > 0x9F, "raw C1 control in the text form");
        i += size;
    }
}

std::size_t count_lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

using wrapit_test::escape_high;

// The CHRS lines a message is made with; "" for none.
const char* const CHRS_LINES[] = {
    "",      "CHRS: UTF-8 4",  "CHRS: CP866 2",   "CHRS: IBMPC 2", "CHRS: LATIN-1 2",
    "CHRS: CP1252 2", "CHRS: KOI8-R 2", "CHRS: ASCII 1", "CHRS: MAC 2",   "CHRS: KLINGON 2",
};
constexpr std::size_t CHRS_LINE_COUNT = sizeof CHRS_LINES / sizeof CHRS_LINES[0];

// A packet of one message made of the input: its first byte picks the CHRS
// line and whether an AREA line comes before it, the rest up to its first
// three zero bytes are the to and from names and the subject, and what
// follows, up to a further zero byte, the text.
std::string message_packet(const std::uint8_t* data, std::size_t size, const char** chrs) {
    *chrs = CHRS_LINES[size == 0 ? 0 : data[0] % CHRS_LINE_COUNT];
    bool posting = size > 0 && (data[0] / CHRS_LINE_COUNT) % 2 == 1;
    std::string rest = size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string fields[4];
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t zero = rest.find('\0', at);
        std::size_t end = zero == std::string::npos ? rest.size() : zero;
        fields[i] = rest.substr(at, end - at);
        at = end == rest.size() ? end : end + 1;
    }
    wrapit::PacketHeader header;
    wrapit::init_packet_header(&header, wrapit::LocalTime{1991, 2, 5, 14, 7, 9, 63});
    std::uint8_t head[wrapit::PACKET_HEADER_SIZE];
    wrapit::store_packet_header(header, head);
    std::uint8_t message[wrapit::MESSAGE_HEADER_SIZE] = {};
    wrapit::put_u16le(message + wrapit::MSG_TYPE, wrapit::PACKET_TYPE);
    std::string packet(reinterpret_cast<const char*>(head), sizeof head);
    packet.append(reinterpret_cast<const char*>(message), sizeof message);
    packet += std::string("05 Mar 91  14:07:09") + '\0';
    packet += fields[0] + '\0' + fields[1] + '\0' + fields[2] + '\0';
    if (posting) packet += "AREA:FUZZ.TEST\r";
    if ((*chrs)[0] != '\0') packet += "\x01" + std::string(*chrs) + "\r";
    packet += fields[3] + '\0' + std::string(2, '\0');
    return packet;
}

// Every form of one packet. utf8: its one message is in UTF-8 or in no set
// known, so that its text form is its raw form but for the characters shown.
void check_packet(const std::string& bytes, std::size_t piece, bool utf8) {
    wrapit::PrintOptions text, raw, escaped, json, raw_json;
    raw.raw = raw_json.raw = true;
    escaped.utf8_output = false;
    json.json = raw_json.json = true;
    Output shown = dump(bytes, text, 0);
    Output as_raw = dump(bytes, raw, 0);
    shown_utf8(shown.text);
    only_printable(as_raw.text, "raw byte in the --raw text form");
    require(count_lines(shown.text) == count_lines(as_raw.text), "the lines of the raw form");
    if (utf8) require(escape_high(shown.text) == as_raw.text, "UTF-8 shown as the raw form's bytes");
    for (const wrapit::PrintOptions* options : {&text, &raw, &escaped, &json, &raw_json}) {
        Output whole = dump(bytes, *options, 0);
        if (options != &text) only_printable(whole.text, options->json ? "raw byte in the JSON form" : "raw byte in the text form");
        if (options->json) {
            std::string problem = wrapit_test::json_problem(whole.text);
            if (!problem.empty()) std::fprintf(stderr, "JSON: %s\n%s\n", problem.c_str(), whole.text.c_str());
            require(problem.empty(), "valid JSON");
        }
        Output pieces = dump(bytes, *options, piece);
        require(pieces.text == whole.text && pieces.status == whole.status, "the same output in pieces");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // A piece size from the input itself, so that every split is tried.
    std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 61;
    check_packet(bytes, piece, false);
    const char* chrs;
    std::string made = message_packet(data, size, &chrs);
    wrapit::TextSet set;
    // The first CHRS line counts, and the made one comes first; without it,
    // the text's own may name any set.
    bool utf8 = wrapit::read_chrs_line(chrs, &set) && (!wrapit::set_known(set) || set.utf8);
    check_packet(made, piece, utf8);
    return 0;
}
