// wrapit: MIT License, see LICENSE.
// pktdump over arbitrary bytes: the JSON form is valid JSON and the text form
// holds no raw control byte for every input, the output is the same however
// the bytes are handed in, the status says whether a problem was found, and
// what the decoder and the printer keep stays within its bounds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_common.h"
#include "pktdump/dump.h"
#include "tests/json_check.h"

namespace {

using wrapit_fuzz::require;

struct Output {
    std::string text;
    int status;
};

// Most the decoder and the printer ever keep of one packet: a few events
// queued, one message's problems, the fixed part's fields.
void check_bounds(const wrapit::Decoder& d, const wrapit::Printer& p) {
    require(d.queue.size() <= 24, "events queued");
    require(d.held.size() <= 8, "problems held");
    require(d.control_line.size() <= wrapit::CONTROL_KEEP + 1, "control line kept");
    require(d.message.to_name.size() <= wrapit::FIELD_HORIZON && d.message.from_name.size() <= wrapit::FIELD_HORIZON &&
                d.message.subject.size() <= wrapit::FIELD_HORIZON && d.message.date.size() <= wrapit::DATE_FIELD_SIZE,
            "fields kept");
    require(p.message_problems.size() <= 16 && p.packet_problems.size() <= 8, "problems kept");
}

// One packet printed, the bytes handed in pieces of piece bytes (0: whole).
Output dump(const std::string& bytes, bool json, std::size_t piece) {
    wrapit::Sink sink;
    wrapit::Printer printer;
    printer.options.json = json;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // A piece size from the input itself, so that every split is tried.
    std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 61;
    for (bool json : {false, true}) {
        Output whole = dump(bytes, json, 0);
        only_printable(whole.text, json ? "raw byte in the JSON form" : "raw byte in the text form");
        if (json) {
            std::string problem = wrapit_test::json_problem(whole.text);
            if (!problem.empty()) std::fprintf(stderr, "JSON: %s\n%s\n", problem.c_str(), whole.text.c_str());
            require(problem.empty(), "valid JSON");
        }
        Output pieces = dump(bytes, json, piece);
        require(pieces.text == whole.text && pieces.status == whole.status, "the same output in pieces");
    }
    return 0;
}
