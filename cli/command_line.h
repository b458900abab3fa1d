// wrapit: MIT License, see LICENSE.
// The command line: switches that name the destination, the inputs and the
// choices of one run. Read after the configuration file, so switches override
// or extend what it set.
#ifndef WRAPIT_CLI_COMMAND_LINE_H
#define WRAPIT_CLI_COMMAND_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>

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

// The argument that posts every message of the run to an echo area:
// "--area TAG" or "--area=TAG", wherever it stands; it is no switch.
constexpr const char* AREA_ARGUMENT = "--area";

// Longest area tag.
constexpr std::size_t AREA_TAG_LIMIT = 60;

// Whether tag is an area tag: 1 to AREA_TAG_LIMIT letters, digits and
// '.', '_', '-', '!', not beginning with '-'.
bool area_tag_ok(const char* tag);

// How many arguments from arg on (next follows it, or is null) are a long
// option that is taken out before the switches are read: 1 for --quiet and
// for --area=TAG, 2 for --area and its TAG, with TAG a good tag; 0 for
// anything else, a refused --area included.
int long_option_width(const char* arg, const char* next);

// Takes every --area with a good tag out of argv, as take_quiet does, the
// last one's tag into *tag. One with a bad or missing tag stays, to be
// refused with the switches ("Invalid data for argument").
void take_area(int* argc, char** argv, std::string* tag);

// Reads the switches into settings. Goes on when every argument was taken and
// destination, output directory and input are present, with the input list
// resolved and aka_index and name_index set to the table positions that /a
// and /n chose (their numbers count from 1); otherwise ends the run after the
// message (0 after /h, 1 after an error).
Outcome parse_command_line(Settings& settings, int argc, char** argv);

}  // namespace wrapit

#endif  // WRAPIT_CLI_COMMAND_LINE_H
