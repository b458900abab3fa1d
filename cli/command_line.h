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

// The long option that asks for a quiet run (no banner, no Processing line).
constexpr const char* QUIET_ARGUMENT = "--quiet";

// The long option that gives, in place of the run's messages, one JSON
// object on standard output at its end: the run's receipt (base/receipt.h).
constexpr const char* JSON_ARGUMENT = "--json";

// The long option for a run that reads and checks everything and writes
// nothing: it tells what would be sent.
constexpr const char* DRY_RUN_ARGUMENT = "--dry-run";

// The long option that posts every message of the run to an echo area:
// "--area TAG" or "--area=TAG".
constexpr const char* AREA_ARGUMENT = "--area";

// The long option that sends only once under a key: "--once=KEY".
constexpr const char* ONCE_ARGUMENT = "--once";

// Longest area tag.
constexpr std::size_t AREA_TAG_LIMIT = 60;

// Whether tag is an area tag: 1 to AREA_TAG_LIMIT letters, digits and
// '.', '_', '-', '!', not beginning with '-'.
bool area_tag_ok(const char* tag);

// Whether key is a good --once key: 1 to ONCE_KEY_LIMIT ASCII letters,
// digits and the characters . _ - : @ +, not beginning with '-' (another
// option), so that it reads alike in every shell, file and report.
bool once_key_ok(const char* key);

// Reads the switches into settings. Goes on when every argument was taken and
// destination, output directory and input are present, with the input list
// resolved and aka_index and name_index set to the table positions that /a
// and /n chose (their numbers count from 1); otherwise ends the run after the
// message (0 after /h, 1 after an error).
Outcome parse_command_line(Settings& settings, int argc, char** argv);

}  // namespace wrapit

#endif  // WRAPIT_CLI_COMMAND_LINE_H
