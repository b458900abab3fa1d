// wrapit: MIT License, see LICENSE.
// The run sequence: start-up, the stages in their fixed order, and the end of
// the process. Each stage answers whether the run goes on (base/outcome.h);
// only finish ends the process.
#ifndef WRAPIT_DRIVER_RUN_H
#define WRAPIT_DRIVER_RUN_H

#include "base/outcome.h"
#include "base/settings.h"
#include "platform/platform.h"

namespace wrapit {

// Prints the banner's first line: the program's name, version and purpose.
// It is also the whole answer to --version.
void say_version();

// Whether a DOS version is recent enough to run on: 3.10 or later.
bool dos_version_ok(DosVersion version);

// Gives every field of settings its default (with OPT_QUIET when quiet),
// prints the banner unless quiet, and checks the DOS version. Goes on, or
// ends the run with 0 after "DOS 3.10 or above required.".
Outcome start_up(Settings& settings, bool quiet = false);

// Runs the whole sequence over the arguments of the process and returns the
// exit status; argv[0] is the program's own path. The long options,
// wherever they stand, are taken out first; more than MAX_ARGS arguments
// left are refused ("Max of 32 args allowed", status 1). An argument
// --version or --help is answered
// before anything else is read (status 0): the banner's first line, or the
// banner and the usage text as /h shows them, and where the configuration
// file is looked for. With --json (and neither of those) every message
// goes into the run's receipt, printed as one JSON object at the end
// (receipt_json.h).
int run(Settings& settings, int argc, char** argv);

// Releases the password entries and ends the process with status.
[[noreturn]] void finish(Settings& settings, int status);

}  // namespace wrapit

#endif  // WRAPIT_DRIVER_RUN_H
