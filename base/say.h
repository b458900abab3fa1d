// wrapit: MIT License, see LICENSE.
// say: every message of the program goes to standard output through here,
// formatted like printf and written unchanged, with its own "\r\n".
#ifndef WRAPIT_BASE_SAY_H
#define WRAPIT_BASE_SAY_H

#include <cstddef>

#include "base/receipt.h"

#if defined(__GNUC__)
#define WRAPIT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define WRAPIT_PRINTF(fmt, args)
#endif

namespace wrapit {

// Formats like printf and writes the whole result, however long, unchanged,
// to standard output.
// Never fails visibly: a lost message never stops the run.
void say(const char* format, ...) WRAPIT_PRINTF(1, 2);

// Writes count bytes as say writes its messages.
void say_text(const char* bytes, std::size_t count);

// While receipt is not null, every message goes into receipt->reports
// instead of standard output: one entry for each line, without its line
// end, empty lines left out. Null: standard output again.
void say_into(Receipt* receipt);

}  // namespace wrapit

#endif  // WRAPIT_BASE_SAY_H
