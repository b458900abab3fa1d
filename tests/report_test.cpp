// wrapit: MIT License, see LICENSE.
// The error text table and the one form of a failure report.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/report.h"
#include "platform/platform.h"
#include "tests/capture.h"

namespace {

// Checks the texts given for error codes and the line a failure report prints. The ErrorText tests
// pass a code straight to error_text. The ReportFailure tests put the code in the shared
// last_error first, then catch what report_failure writes to standard output, so last_error must
// be set before each capture.
TEST(ErrorText, WholeTable) {
    struct Row {
        unsigned code;
        const char* text;
    } rows[] = {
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
        {14, "Unknown error"},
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
        {37, "Unknown error"},
        {54, "Unknown error"},
        {55, "Network device no longer exists"},
        {56, "Unknown error"},
        {79, "Unknown error"},
        {80, "File exists"},
        {81, "Unknown error"},
        {0x7FFF, "Unknown error"},
        {0x8000, "Unknown error"},
    };
    // The rows without a text of their own sit at the edges of the gaps: 37 and 54, 56 and 79,
    // then 81 after the last named code. A range check that is off by one fails there. 0x7FFF and
    // 0x8000 lie on either side of the 16-bit sign bit.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(wrapit::error_text(static_cast<std::uint16_t>(row.code)), row.text);
    }
}

TEST(ErrorText, HostErrorsShowTheHostMessage) {
#if defined(_WIN32)
    // No exact wording is compared here, only that the text is neither empty nor the table's
    // fallback.
    std::string text = wrapit::error_text(static_cast<std::uint16_t>(wrapit::HOST_ERROR_BASE + 112));
    EXPECT_NE(text, "Unknown error");
    EXPECT_FALSE(text.empty());
#else
    // The host's own number is added to the base. The expected text comes from strerror in the
    // same process, so no wording is fixed here.
    std::uint16_t code = static_cast<std::uint16_t>(wrapit::HOST_ERROR_BASE + ENOSPC);
    EXPECT_EQ(wrapit::error_text(code), std::strerror(ENOSPC));
#endif
}

// An empty subject still gets its colon and space, and each line ends in CR LF on every host.
TEST(ReportFailure, SubjectColonText) {
    struct Row {
        const char* subject;
        unsigned code;
        const char* line;
    } rows[] = {
        {"C:\\OUT\\", 3, "C:\\OUT\\: Path not found\r\n"},
        {"WRAPIT.CFG", 2, "WRAPIT.CFG: File not found\r\n"},
        {"out/0123ABCD.PKT", 29, "out/0123ABCD.PKT: Write error\r\n"},
        {"x", 81, "x: Unknown error\r\n"},
        {"", 30, ": Read error\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        wrapit::last_error = static_cast<std::uint16_t>(row.code);
        EXPECT_OUTPUT(wrapit_test::capture_stdout([&] { wrapit::report_failure(row.subject); }), row.line);
    }
}

// A subject far beyond any message buffer is written whole.
TEST(ReportFailure, LongSubjectIsNotCut) {
    // The expected line is 3018 bytes: the subject's 3000, then 18 for the colon, space, text and
    // CR LF.
    std::string subject(3000, 'd');
    wrapit::last_error = 2;
    EXPECT_OUTPUT(wrapit_test::capture_stdout([&] { wrapit::report_failure(subject.c_str()); }),
                  subject + ": File not found\r\n");
}

}  // namespace
