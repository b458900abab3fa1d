// wrapit: MIT License, see LICENSE.
// Catches what a piece of code writes to standard output (file descriptor 1),
// so tests can compare the program's messages to the byte.
#ifndef WRAPIT_TESTS_CAPTURE_H
#define WRAPIT_TESTS_CAPTURE_H

#include <string>

namespace wrapit_test {

// The program's text as this host prints it: its CR LF line ends written as
// LF on POSIX hosts, kept on Windows. Expected output goes through this.
std::string host_lines(const std::string& text);

// Compares output with what is expected of it, expected in the CR LF form
// the program's texts are written in.
#define EXPECT_OUTPUT(actual, expected) EXPECT_EQ(actual, wrapit_test::host_lines(expected))

// Runs body with standard output sent to a temporary file and returns every
// byte written meanwhile.
template <typename Body>
std::string capture_stdout(Body body);

// Implementation helpers.
int begin_capture();
std::string end_capture(int saved);

template <typename Body>
std::string capture_stdout(Body body) {
    int saved = begin_capture();
    body();
    return end_capture(saved);
}

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_CAPTURE_H
