// wrapit: MIT License, see LICENSE.
// Failure reports: every failed file or directory operation is reported as its
// subject, a colon, a blank and the text of the DOS error code in last_error.
#ifndef WRAPIT_BASE_REPORT_H
#define WRAPIT_BASE_REPORT_H

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

// The text for a DOS error code, "Unknown error" for codes not in the table.
// A code of the host-error range gives the host's own message.
std::string error_text(std::uint16_t code);

// "<subject>: <text of last_error>", the line report_failure writes.
std::string failure_line(const char* subject);

// Writes "<subject>: <text of last_error>\r\n" as say does. Never
// fails visibly and never ends the process: the caller decides what follows.
void report_failure(const char* subject);

// Reports the reader's last failure (its error) as report_failure does, then
// closes its file, or after a failed open releases its buffer. Returns 1, the
// exit status of a run that ends on it.
int report_reader_failure(TextReader* reader, const char* subject);

}  // namespace wrapit

#endif  // WRAPIT_BASE_REPORT_H
