// wrapit: MIT License, see LICENSE.
// The program's entry: the host's start-up checks, then the run sequence.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/long_options.h"
#include "driver/run.h"

namespace {

// Static, as the run's one settings record.
wrapit::Settings settings;

}  // namespace

int main(int argc, char** argv) {
    wrapit::platform_start();
    std::vector<std::string> args = wrapit::program_arguments(argc, argv);
    // Long options are no switches: they count for nothing here either.
    std::size_t counted = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char* next = i + 1 < args.size() ? args[i + 1].c_str() : nullptr;
        int width = i == 0 ? 0 : wrapit::long_option_width(args[i].c_str(), next);
        if (width == 0) ++counted;
        if (width == 2) ++i;
    }
    if (counted > static_cast<std::size_t>(wrapit::MAX_ARGS) + 1) {
        // Refused before the program proper starts, so before the banner.
        char message[40];
        int n = std::snprintf(message, sizeof message, "Max of %d args allowed\r\n", wrapit::MAX_ARGS);
        if (n > 0) wrapit::stdout_text(message, static_cast<std::size_t>(n));
        wrapit::terminate(1);
    }
    std::vector<char*> vector;
    for (std::string& arg : args) vector.push_back(&arg[0]);
    vector.push_back(nullptr);
    wrapit::finish(settings, wrapit::run(settings, static_cast<int>(args.size()), vector.data()));
}
