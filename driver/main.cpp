// wrapit: MIT License, see LICENSE.
// The program's entry: the host's start-up checks, then the run sequence.
#include "driver/run.h"

namespace {

// Static, as the run's one settings record.
wrapit::Settings settings;

}  // namespace

int main(int argc, char** argv) {
    wrapit::platform_start();
    if (argc - 1 > wrapit::MAX_ARGS) {
        // Refused before the program proper starts, so before the banner.
        static const char message[] = "Max of 32 args allowed\r\n";
        wrapit::stdout_write(message, sizeof message - 1);
        wrapit::terminate(1);
    }
    wrapit::finish(settings, wrapit::run(settings, argc, argv));
}
