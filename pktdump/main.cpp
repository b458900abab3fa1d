// wrapit: MIT License, see LICENSE.
// pktdump, the packet viewer: shows what FidoNet packets hold, as text or as
// JSON, and checks them. The exit status is the worst of its files: 0 for
// packets without problems, 1 for a problem, 2 for a file it could not read.
#include <string>
#include <vector>

#include "base/identity.h"
#include "pktdump/dump.h"
#include "platform/platform.h"

namespace {

constexpr const char* USAGE =
    "Usage: pktdump [--json] [--password] [--raw] [--] FILE...\n"
    "Shows what FidoNet packets (Type 2, 2+ and 2.2) hold, and checks them.\n"
    "  FILE        a packet; - reads one from standard input\n"
    "  --json      JSON: an object for each packet, an array of them for several files\n"
    "  --password  show the packet password, not only whether there is one\n"
    "  --raw       show every byte from 0x80 up escaped, not read by the message's CHRS\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "Exit status: 0 no problem found, 1 a packet has a problem, 2 a file could not be read,\n"
    "the output could not be written, or the command line was refused.\n";

void write(const std::string& text) { wrapit::stdout_write(text.data(), text.size()); }

// Usage errors go to standard error: a script that reads the dump from
// standard output never takes them for it.
void complain(const std::string& text) { wrapit::stderr_write(text.data(), text.size()); }

}  // namespace

int main(int argc, char** argv) {
    wrapit::platform_start();
    std::vector<std::string> args = wrapit::program_arguments(argc, argv);
    wrapit::PrintOptions options;
    std::vector<std::string> files;
    bool options_over = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_over || arg.size() < 2 || arg[0] != '-') {
            std::vector<std::string> named = wrapit::expand_wildcards(arg);  // Windows: inbound\*.PKT
            files.insert(files.end(), named.begin(), named.end());
        } else if (arg == "--") {
            options_over = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--password") {
            options.show_password = true;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--help" || arg == "-h") {
            write(USAGE);
            return wrapit::STATUS_GOOD;
        } else if (arg == "--version") {
            write(std::string("pktdump ") + wrapit::PROGRAM_VERSION + " (" + wrapit::PROGRAM_NAME + ")\n");
            return wrapit::STATUS_GOOD;
        } else {
            complain("pktdump: unknown option " + arg + "\n" + USAGE);
            return wrapit::STATUS_UNREADABLE;
        }
    }
    if (files.empty()) {
        complain(USAGE);
        return wrapit::STATUS_UNREADABLE;
    }

    // Characters beyond ASCII only where they are shown as such: elsewhere
    // a terminal may take the bytes of one for controls.
    options.utf8_output = wrapit::stdout_shows_utf8();
    wrapit::Sink sink;
    wrapit::sink_to_stdout(&sink);
    wrapit::Printer printer;
    printer.options = options;
    printer.sink = &sink;
    wrapit::print_start(&printer, static_cast<int>(files.size()));
    int worst = wrapit::STATUS_GOOD;
    for (const std::string& file : files) {
        int status = wrapit::dump_file(&printer, file);
        if (status > worst) worst = status;
        if (sink.failed) break;
    }
    wrapit::print_finish(&printer);
    if (!wrapit::sink_flush(&sink)) worst = wrapit::STATUS_UNREADABLE;
    return worst;
}
