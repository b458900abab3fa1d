// wrapit: MIT License, see LICENSE.
// Feeding the decoder from memory or from a file, and the file's status.
#include "pktdump/dump.h"

#include <vector>

#include "base/report.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

void drain(Dump* dump) {
    Event event;
    for (;;) {
        EventKind kind = decoder_next(&dump->decoder, &event);
        if (kind == EV_NEED_BYTES) return;
        print_event(dump->printer, dump->decoder, event);
        if (kind == EV_DONE) return;
    }
}

}  // namespace

void dump_begin(Dump* dump, Printer* printer, const std::string& name) {
    decoder_init(&dump->decoder);
    dump->decoder.runs = true;  // both printers take whole lines at once
    dump->printer = printer;
    print_file_begin(printer, name);
}

void dump_feed(Dump* dump, const std::uint8_t* bytes, std::size_t count) {
    decoder_feed(&dump->decoder, bytes, count);
    drain(dump);
}

int dump_end(Dump* dump, const std::string& read_error) {
    decoder_finish(&dump->decoder);
    drain(dump);
    int status = !read_error.empty() ? STATUS_UNREADABLE : dump->decoder.problems > 0 ? STATUS_PROBLEM : STATUS_GOOD;
    print_file_end(dump->printer, dump->decoder, read_error, status);
    return status;
}

int dump_bytes(Printer* printer, const std::string& name, const std::string& bytes) {
    Dump dump;
    dump_begin(&dump, printer, name);
    dump_feed(&dump, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return dump_end(&dump, "");
}

int dump_file(Printer* printer, const std::string& path) {
    bool is_stdin = path == "-";
    int handle = is_stdin ? standard_input() : file_open_read(path.c_str());
    if (handle < 0) {
        print_unreadable(printer, path, error_text(last_error));
        return STATUS_UNREADABLE;
    }
    // The same file again, for the JSON form to read texts from once more
    // rather than keep them: only a regular file, and only the one open.
    FileIdentity first{}, second{};
    if (!is_stdin && printer->options.json && reads_chrs(*printer) && file_identity_probe(handle, &first)) {
        printer->reread = file_open_regular(path.c_str());
        if (printer->reread >= 0 && (!file_identity_probe(printer->reread, &second) || !same_file(first, second))) {
            file_close(printer->reread);
            printer->reread = -1;
        }
        printer->reread_at = 0;
    }
    Dump dump;
    dump_begin(&dump, printer, path);
    std::vector<std::uint8_t> block(DUMP_BLOCK);
    std::string read_error;
    for (;;) {
        long long n = file_read(handle, block.data(), block.size());
        if (n < 0) {
            read_error = error_text(last_error);
            break;
        }
        if (n == 0) break;
        dump_feed(&dump, block.data(), static_cast<std::size_t>(n));
        // Nobody reads what is left to show (a closed pipe): stop reading.
        // The sink writes whole blocks as they fill, so the failure shows
        // a block of output late at most, and the writes stay large.
        if (printer->sink->failed) break;
    }
    if (!is_stdin) file_close(handle);
    int status = dump_end(&dump, read_error);
    if (printer->reread >= 0) file_close(printer->reread);
    printer->reread = -1;
    return status;
}

}  // namespace wrapit
