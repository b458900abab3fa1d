// wrapit: MIT License, see LICENSE.
// Failure reports: every failed file or directory operation is reported as its
// subject, a colon, a blank and the text of the DOS error code in last_error.
#ifndef WRAPIT_BASE_REPORT_H
#define WRAPIT_BASE_REPORT_H

#include <cstdint>
#include <string>

namespace wrapit {

// Error codes that wrapit stores in last_error itself, or looks for by name.
constexpr std::uint16_t ERR_FILE_NOT_FOUND = 2;  // nothing of that name
constexpr std::uint16_t ERR_PATH_NOT_FOUND = 3;  // output directory empty or not a directory
constexpr std::uint16_t ERR_WRITE = 29;          // short write to the packet file
constexpr std::uint16_t ERR_READ = 30;           // failed read of an input file
constexpr std::uint16_t ERR_SHARING = 32;        // the packet, or WRAPIT.CFG, given as an input
constexpr std::uint16_t ERR_FILE_EXISTS = 80;    // every packet name tried was taken

// The text for a DOS error code, "Unknown error" for codes not in the table.
// A code of the host-error range gives the host's own message.
std::string error_text(std::uint16_t code);

// Writes "<subject>: <text of last_error>\r\n" to standard output. Never
// fails visibly and never ends the process: the caller decides what follows.
void report_failure(const char* subject);

}  // namespace wrapit

#endif  // WRAPIT_BASE_REPORT_H
