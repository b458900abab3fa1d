// wrapit: MIT License, see LICENSE.
// The command line: switches that name the destination, the inputs and the
// choices of one run. Read after the configuration file, so switches override
// or extend what it set.
#ifndef WRAPIT_CLI_COMMAND_LINE_H
#define WRAPIT_CLI_COMMAND_LINE_H

#include <cstdint>

#include "base/outcome.h"
#include "base/settings.h"

namespace wrapit {

// Prints the usage text (full) and ends the run with 0, or prints the short
// hint line and ends it with 1: a run that ends on the hint was refused.
Outcome show_usage(bool full);

// What the long options that every program on Linux answers ask for.
enum class InfoRequest { none, help, version };

// Whether an argument after the program's path is exactly "--help" or
// "--version": the first of them, or none. Nothing else is looked at, so the
// answer comes before the configuration is read.
InfoRequest find_info_request(int argc, char** argv);

// The argument that asks for a quiet run (no banner, no Processing line),
// taken wherever it stands; it is no switch.
constexpr const char* QUIET_ARGUMENT = "--quiet";

// Takes every argument that is exactly QUIET_ARGUMENT out of argv (the others
// keep their order, and argv[*argc] stays the null end). Returns whether
// there was one.
bool take_quiet(int* argc, char** argv);

// Reads the switches into settings. Goes on when every argument was taken and
// destination, output directory and input are present, with the input list
// resolved and aka_index and name_index set to the table positions that /a
// and /n chose (their numbers count from 1); otherwise ends the run after the
// message (0 after /h, 1 after an error).
Outcome parse_command_line(Settings& settings, int argc, char** argv);

}  // namespace wrapit

#endif  // WRAPIT_CLI_COMMAND_LINE_H
