// wrapit: MIT License, see LICENSE.
// The output directory: normalised to the host's path syntax, closed with a
// separator so that a file name can be appended, and tested before anything
// is written.
#ifndef WRAPIT_DELIVERY_OUTPUT_DIR_H
#define WRAPIT_DELIVERY_OUTPUT_DIR_H

#include <string>

#include "base/outcome.h"
#include "base/settings.h"

namespace wrapit {

// Appends the host's separator ("/" here, a backslash on DOS and Windows) to
// a path that is not empty and does not end in one.
void ensure_trailing_backslash(std::string& path);

// Turns the other hosts' separators in settings.output_dir into the host's,
// closes it with a separator, and tests that it names a directory. Goes on,
// or ends the run with 1 after reporting the directory and the error's text
// ("Path not found" for an empty text or a file).
Outcome check_output_dir(Settings& settings);

}  // namespace wrapit

#endif  // WRAPIT_DELIVERY_OUTPUT_DIR_H
