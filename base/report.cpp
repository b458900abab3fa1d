// wrapit: MIT License, see LICENSE.
// The table of DOS error texts and the failure report.
#include "base/report.h"

#include "base/say.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

struct ErrorEntry {
    std::uint16_t code;
    const char* text;
};

constexpr ErrorEntry ERROR_TABLE[] = {
    {0, "No error"},
    {1, "Invalid function"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {6, "Invalid file handle"},
    {7, "MCBs destroyed"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid access code"},
    {13, "Invalid data"},
    {15, "Invalid drive specification"},
    {16, "Can't remove root directory"},
    {17, "Not same device"},
    {18, "No more files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "Disk data CRC error"},
    {24, "Bad request structure length"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {28, "Printer out of paper"},
    {29, "Write error"},
    {30, "Read error"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {33, "File locking violation"},
    {34, "Invalid disk change"},
    {35, "FCB Unavailable"},
    {36, "Sharing buffer overflow"},
    {55, "Network device no longer exists"},
    {80, "File exists"},
};

}  // namespace

std::string error_text(std::uint16_t code) {
    for (const ErrorEntry& entry : ERROR_TABLE) {
        if (entry.code == code) return entry.text;
    }
    if (code > HOST_ERROR_BASE) return host_error_message(code);
    return "Unknown error";
}

std::string failure_line(const char* subject) {
    std::string line(subject != nullptr ? subject : "");
    line += ": ";
    line += error_text(last_error);
    return line;
}

void report_failure(const char* subject) {
    // Built whole and written on its own, so that a long subject (a deep
    // packet path) is never cut.
    std::string line = failure_line(subject);
    line += "\r\n";
    say_text(line.data(), line.size());
}

int report_reader_failure(TextReader* reader, const char* subject) {
    last_error = reader->error;
    report_failure(subject);
    if (reader->handle != -1) {
        reader_close(reader);
    } else {
        reader_release(reader);
    }
    return 1;
}

}  // namespace wrapit
