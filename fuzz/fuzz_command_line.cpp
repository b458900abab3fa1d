// wrapit: MIT License, see LICENSE.
// The command line over arbitrary argument vectors: the input is split at
// zero bytes into at most 32 arguments, read after a configuration with two
// AKAs and two names.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "base/outcome.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wrapit_fuzz::quiet_stdout();
    std::vector<std::string> args{"wrapit"};
    std::string current;
    for (std::size_t i = 0; i < size && args.size() <= 32; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && args.size() <= 32) args.push_back(current);
    // A list file may be any file the user names; endless ones such as
    // /dev/zero are the user's to avoid, not a fault to find here.
    for (const std::string& a : args) {
        if (a.find("/dev") != std::string::npos || a.find("/proc") != std::string::npos ||
            a.find("/sys") != std::string::npos) {
            return 0;
        }
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    wrapit::Settings s;
    s.akas[0].address = {2, 280, 5, 0};
    s.akas[1].address = {1, 10, 20, 3};
    s.aka_count = 2;
    std::strcpy(s.names[0], "First");
    std::strcpy(s.names[1], "Second");
    s.name_count = 2;
    wrapit::Outcome status = wrapit::parse_command_line(s, static_cast<int>(args.size()), argv.data());
    wrapit_fuzz::require(status.go_on || status.status == 0 || status.status == 1, "status");
    wrapit_fuzz::check_settings(s);
    if (status.go_on) {
        wrapit_fuzz::require(s.dest.zone != 0 && s.dest.net != 0, "destination");
        wrapit_fuzz::require(!s.output_dir.empty(), "output directory");
        wrapit_fuzz::require(s.aka_index < s.aka_count && s.name_index < s.name_count, "selections");
        wrapit_fuzz::require(std::strlen(s.subject) <= wrapit::TYPED_SUBJECT_LIMIT, "subject");
        wrapit_fuzz::require(std::strlen(s.to_name) <= wrapit::TYPED_NAME_LIMIT, "to name");
    }
    return 0;
}
