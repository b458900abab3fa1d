// wrapit: MIT License, see LICENSE.
// The run sequence: start-up, the stages in their fixed order, and the end of
// the process. Stages never end the process themselves; each gives back
// RUN_ON to let the next stage run, or the exit status to end the run with.
#ifndef WRAPIT_DRIVER_RUN_H
#define WRAPIT_DRIVER_RUN_H

#include "driver/settings.h"
#include "platform/platform.h"

#if defined(__GNUC__)
#define WRAPIT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define WRAPIT_PRINTF(fmt, args)
#endif

namespace wrapit {

// A stage's answer when the run goes on; any other answer is an exit status.
constexpr int RUN_ON = -1;

// Longest message that say writes, in characters; longer ones are cut.
constexpr int SAY_LIMIT = 1023;

// Program name, version and description, as the banner and the packet's PID
// line show them.
constexpr const char* PROGRAM_NAME = "Wrapit";
constexpr const char* PROGRAM_VERSION = "0.12";
constexpr const char* PROGRAM_DESCRIPTION = "Generic .PKT file generation utility";

// Formats like printf and writes the result, unchanged, to standard output.
// Every message carries its own "\r\n". Never fails visibly.
void say(const char* format, ...) WRAPIT_PRINTF(1, 2);

// Whether a DOS version is recent enough to run on: 3.10 or later.
bool dos_version_ok(DosVersion version);

// Gives settings their defaults, prints the banner and checks the DOS version.
// Returns RUN_ON, or 0 after "DOS 3.10 or above required." was printed.
int start_up(Settings& settings);

// Runs the whole sequence over the arguments of the process and returns the
// exit status; argv[0] is the program's own path.
int run(Settings& settings, int argc, char** argv);

// Releases the password entries and ends the process with status.
[[noreturn]] void finish(Settings& settings, int status);

}  // namespace wrapit

#endif  // WRAPIT_DRIVER_RUN_H
