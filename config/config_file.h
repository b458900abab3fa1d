// wrapit: MIT License, see LICENSE.
// The configuration file WRAPIT.CFG, beside the program: the node's own
// addresses, sender names, default message bits, packet passwords, the
// default output directory, the one-message-per-file choice, the character
// set and time zone lines of messages, and the node a packet is addressed
// to. Faulty lines are reported and skipped; a file that cannot be opened or
// read ends the run.
#ifndef WRAPIT_CONFIG_CONFIG_FILE_H
#define WRAPIT_CONFIG_CONFIG_FILE_H

#include <string>

#include "base/outcome.h"
#include "base/settings.h"

namespace wrapit {

// dir, a separator when dir is not empty and does not end in one (or in a
// drive's colon), then name cut to 12 characters (an 8.3 name).
std::string join_path(const std::string& dir, const char* name);

// The path of WRAPIT.CFG beside the program at program_path. Where no file of
// exactly that name is there, a file whose name equals it but for ASCII case
// is taken (the first in byte order, so every run takes the same one).
std::string config_path(const std::string& program_path);

// Reads the configuration beside program_path into settings, and leaves the
// file open in settings.config_handle. Goes on, or ends the run with 1 after
// "WRAPIT.CFG: <error>" when the file cannot be opened (then followed by
// "Looked for <path>") or read. Each line it refuses (invalid, unrecognised,
// over its maximum) is reported and counted in settings.config_problems, so
// that a run that sends all the same ends with "sent, but look". A refused
// PASSWORD line never shows its words, and the rest of an over-long one is
// skipped without a message.
Outcome read_config(Settings& settings, const std::string& program_path);

// Goes on when the configuration gave at least one AKA; otherwise ends the
// run with 1 after "WRAPIT.CFG: No AKA defined": a packet from 0:0/0 can be
// neither answered nor read right. Called once the command line is read.
Outcome check_akas(const Settings& settings);

}  // namespace wrapit

#endif  // WRAPIT_CONFIG_CONFIG_FILE_H
