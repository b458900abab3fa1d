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
    int open_files_limit = -1;      // most descriptors it may have open (POSIX); -1: no limit
    // Standard input, output and error to start it without, as a daemon or
    // cron may (POSIX hosts; output then is empty).
    bool close_stdin = false;
    bool close_stdout = false;
    bool close_stderr = false;
    std::string stdin_path;         // a file to read as standard input; empty: none
    std::string stderr_path;        // a file made to take standard error; empty: the test's own
    int user = -1;                  // POSIX, started by root: the user (and group) it runs as; -1: the test's
    // Windows: the program shares a console with the test, so that kill(SIGINT)
    // can send it a Ctrl+C (the test gets a console of its own first, and
    // lets Ctrl+C pass itself by).
    bool console = false;
};

// Runs program with args (argv[0] is program itself).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The wrapit binary under test, and its build with the fixed test clock.
std::string wrapit_binary();
std::string wrapit_fixed_clock_binary();
std::string wrapit_read_fault_binary();  // reads fail once 64 KiB are read
std::string wrapit_named_temp_binary();  // writes under a temporary name, never an unnamed file
std::string wrapit_sync_fault_binary();  // its directory flushes fail with EIO
std::string pktdump_binary();            // the packet viewer

// The source tree, for fixtures kept there.
std::string source_dir();

// A program started in the background, whose output can be watched while it
// runs, so that a test can act at a chosen moment of the run.
class Spawned {
public:
    Spawned(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    // Reads output until it holds text (true), or the program ended or 20 s
    // went by (false).
    bool wait_for(const std::string& text);

    // Sends the signal to the program. On Windows SIGINT is a Ctrl+C on the
    // console it shares with the test (RunOptions::console), which reaches
    // every program started so; any other signal ends it by TerminateProcess,
    // with 128 plus the signal as its status.
    void kill(int signal);

    // Waits for the end and gives everything it wrote and its status.
    RunResult finish();

private:
    int pid_ = -1;
    int out_ = -1;
    RunResult result_;
};

#if defined(_WIN32)
// A named pipe that a run reads as its input, as a FIFO is on POSIX: the
// run waits in its read until the test writes, and reads the input's end
// only once the test ends the text (or the feed goes).
class PipeFeed {
public:
    // \\.\pipe\wrapit-<tag>-<the test's process id>, made at once.
    explicit PipeFeed(const std::string& tag);
    ~PipeFeed();
    PipeFeed(const PipeFeed&) = delete;
    PipeFeed& operator=(const PipeFeed&) = delete;

    // Whether a run opened the pipe within 20 s; then text is written to it
    // whole (false when it could not be).
    bool opened_and_fed(const std::string& text);

    // Ends the text: waits until the run has read what was written, then
    // closes the pipe, which the run reads as the input's end.
    void end();

    std::string name;  // what the run is given as its input

private:
    void* server_;
    void* connected_;
};
#endif

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_RUN_PROGRAM_H
