// wrapit: MIT License, see LICENSE.
// The run log of LOGFILE: one line for each run that read WRAPIT.CFG,
// appended at its end, with its time, status, destination, subject,
// packets (their destinations and MSGIDs) and inputs, for the sysop who
// wants to know afterwards what cron sent.
#ifndef WRAPIT_DRIVER_RUN_LOG_H
#define WRAPIT_DRIVER_RUN_LOG_H

#include <string>

#include "base/receipt.h"
#include "base/settings.h"
#include "platform/platform.h"

namespace wrapit {

// The moment now as the log writes it, in UTC: "2027-01-04T01:45:12Z".
std::string log_time(const SerialClock& now);

// The run's line: one JSON object, ended as the host ends lines (LF on
// POSIX, CR LF on Windows: TEXT_CRLF), with the keys time,
// status, to, subject, packets, inputs, transliterated and already_sent
// (these four as --json gives them). It holds nothing of WRAPIT.CFG's passwords.
std::string log_line(const Settings& settings, const Receipt& receipt, int status, const SerialClock& now);

// Appends the run's line to settings.log_file, when it is set, in one
// write (file_append). Returns the run's status: status as it was, or 2
// where the line could not be written after a 0, after the report
// "<path>: <error>". The log never stops a send: it comes after it.
int write_run_log(const Settings& settings, const Receipt& receipt, int status);

}  // namespace wrapit

#endif  // WRAPIT_DRIVER_RUN_LOG_H
