// wrapit: MIT License, see LICENSE.
// Running programs on POSIX hosts: fork, exec and a pipe.
#include "tests/run_program.h"

#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program in a forked child, gathers its standard output through a pipe and turns its
// wait status into a RunResult. start() sets up descriptors, directory, limits and user in the
// child before execve, and hands the pid and the pipe's reading end to Spawned. wait_for() and
// finish() append to the same result_.output, so text read while watching is still in the final
// result. finish() reaps the child and sets pid_ to -1, which turns later calls of kill(),
// finish() and the destructor into no-ops.
extern char** environ;

namespace wrapit_test {


namespace {

// Forks and runs program with its standard output on a pipe; returns the
// child's pid and stores the pipe's reading end in *out.
int start(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
          int* out) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (options.close_stdout) {
            ::close(1);
        } else if (options.close_stdout_pipe) {
            // A pipe with no reader: every write fails with EPIPE.
            int dead[2];
            // _exit skips the exit handlers and stdio buffers copied from the test, which would
            // otherwise run or be flushed twice.
            if (::pipe(dead) != 0) ::_exit(126);
            ::close(dead[0]);
            ::dup2(dead[1], 1);
            ::close(dead[1]);
        } else {
            ::dup2(pipe_fds[1], 1);
        }
        ::close(pipe_fds[1]);
        const char* input = options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str();
        int in = ::open(input, O_RDONLY);
        if (in < 0 && !options.stdin_path.empty()) ::_exit(126);
        // With descriptor 0 closed in the test, open may return 0 itself; closing it then would
        // undo the redirection.
        if (in > 0) {
            ::dup2(in, 0);
            ::close(in);
        }
        if (options.close_stdin) ::close(0);
        if (!options.stderr_path.empty()) {
            int err = ::open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0) ::_exit(126);
            ::dup2(err, 2);
            ::close(err);
        }
        if (options.close_stderr) ::close(2);
        // Comes after the opens above, so relative stdin_path and stderr_path start from the
        // test's directory, but a relative program path from cwd.
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        if (options.file_size_limit >= 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.open_files_limit >= 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.open_files_limit);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // The user changes last: once root is given up, setgroups and setgid would be refused.
        if (options.user >= 0) {
            gid_t group = static_cast<gid_t>(options.user);
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(options.user)) != 0) {
                ::_exit(126);
            }
        }
        for (const std::string& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
        // Only the standard descriptors go to the program, as from a shell:
        // whatever the test runner left open is not the program's.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    *out = pipe_fds[0];
    return pid;
}

// A program ended by a signal keeps status -1; a failed setup step shows as 126, a failed execve
// as 127.
void collect_status(int pid, RunResult* result) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result->status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result->signal = WTERMSIG(wstatus);
}

}  // namespace

Spawned::Spawned(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    pid_ = start(program, args, options, &out_);
}

Spawned::~Spawned() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish();
    }
}

bool Spawned::wait_for(const std::string& text) {
    // Searches all output so far, so text split between two reads is found. Only empty polls
    // count: the 201st of 100 ms gives up.
    for (int waited = 0; result_.output.find(text) == std::string::npos; ) {
        struct pollfd p{out_, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        if (ready == 0) {
            if (++waited > 200) return false;
            continue;
        }
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        result_.output.append(buf, static_cast<size_t>(n));
    }
    return true;
}

void Spawned::kill(int signal) {
    // The guard matters: ::kill with pid -1 would signal every process the test may signal.
    if (pid_ > 0) ::kill(pid_, signal);
}

// Reads to the end before waiting, since a child blocked on a full pipe would never exit.
RunResult Spawned::finish() {
    if (pid_ <= 0) return result_;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) result_.output.append(buf, static_cast<size_t>(n));
    ::close(out_);
    collect_status(pid_, &result_);
    pid_ = -1;
    return result_;
}

}  // namespace wrapit_test
