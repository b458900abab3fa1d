// wrapit: MIT License, see LICENSE.
// The configuration file WRAPIT.CFG, beside the program: the node's own
// addresses, sender names, default message bits, packet passwords, the
// default output directory and the one-message-per-file choice. Faulty lines
// are reported and skipped; a file that cannot be opened or read ends the run.
#ifndef WRAPIT_CONFIG_CONFIG_FILE_H
#define WRAPIT_CONFIG_CONFIG_FILE_H

#include <string>

#include "driver/settings.h"

namespace wrapit {

// Keyword numbers, in the order of the keyword table.
constexpr int KEY_AKA = 0;
constexpr int KEY_NAME = 1;
constexpr int KEY_MSGBITS = 2;
constexpr int KEY_PASSWORD = 3;
constexpr int KEY_OUTPUT = 4;
constexpr int KEY_MULTIPLEMSG = 5;
constexpr int KEY_UNKNOWN = 6;

// The directory part of path: up to and including its last separator, or
// empty when it has none.
std::string split_path(const std::string& path);

// dir, a separator when dir is not empty and does not end in one, then name
// cut to 12 characters (an 8.3 name).
std::string join_path(const std::string& dir, const char* name);

// The path of WRAPIT.CFG beside the program at program_path. Where no file of
// exactly that name is there, a file whose name equals it but for ASCII case
// is taken.
std::string config_path(const std::string& program_path);

// The keyword's number (KEY_UNKNOWN when the word is none), found without
// regard to ASCII case; on a match its table spelling goes into
// settings.keyword_name.
int lookup_keyword(const char* word, Settings& settings);

// The position in the message-bit table of the bit of that name (ASCII case
// ignored), or 5 when none has it.
int lookup_bit_by_name(const char* word);

// Reads the configuration beside program_path into settings. Returns RUN_ON,
// or 1 after "WRAPIT.CFG: <error>" when the file cannot be opened or read.
int read_config(Settings& settings, const std::string& program_path);

}  // namespace wrapit

#endif  // WRAPIT_CONFIG_CONFIG_FILE_H
