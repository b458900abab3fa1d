// wrapit: MIT License, see LICENSE.
// The input list file: an /i value of "@name" names a file whose lines list
// the input files. Each line that is neither empty nor a comment (first
// non-blank ";") is trimmed and taken whole, in file order, joined by blanks.
// A line that is not UTF-8 is read in the host's code pages (Windows: ANSI,
// then the console's OEM one), whichever names a file.
#ifndef WRAPIT_CLI_INPUT_LIST_H
#define WRAPIT_CLI_INPUT_LIST_H

#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/settings.h"

namespace wrapit {

// Longest the joined list may grow while it is read, trailing blank included.
constexpr int INPUT_LIST_JOIN_LIMIT = INPUT_SPEC_LIMIT + 1;

// Replaces settings.input_spec ("@" and the list file's name) by the entries
// of that file. Goes on; or ends the run with 1 when the file cannot be opened or read
// (reported as the name and the error's text), when it is the WRAPIT.CFG the
// run read (settings.config_handle; "<name>: File sharing violation", none of
// its words shown), or when the entries do not fit ("Maximum length of input
// specification exceeded").
Outcome read_input_list(Settings& settings);

// The name a list's line that is not UTF-8 stands for, from its readings in
// the host's code pages (names_from_local_bytes, most likely first): the
// first that names a file or folder now, or the first of all when none
// does, so that the report names what the sysop most likely wrote.
std::string name_from_readings(const std::vector<std::string>& readings);

}  // namespace wrapit

#endif  // WRAPIT_CLI_INPUT_LIST_H
