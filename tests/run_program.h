// wrapit: MIT License, see LICENSE.
// Runs a program as a user would from a shell, catching its standard output
// and its exit status.
#ifndef WRAPIT_TESTS_RUN_PROGRAM_H
#define WRAPIT_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace wrapit_test {

struct RunResult {
    int status = -1;     // exit status; -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string output;  // every byte written to standard output
};

struct RunOptions {
    std::string cwd;                // working directory; empty: the test's own
    bool close_stdout_pipe = false; // stdout is a pipe whose reader has gone
    std::vector<std::string> env;   // extra NAME=value entries
    long long file_size_limit = -1; // largest file it may write, in bytes; -1: no limit
};

// Runs program with args (argv[0] is program itself).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The wrapit binary under test, and its build with the fixed test clock.
std::string wrapit_binary();
std::string wrapit_fixed_clock_binary();

// The source tree, for fixtures kept there.
std::string source_dir();

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_RUN_PROGRAM_H
