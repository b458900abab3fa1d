// wrapit: MIT License, see LICENSE.
#include "tests/run_program.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wrapit_test {

std::string wrapit_binary() { return WRAPIT_BINARY; }
std::string wrapit_fixed_clock_binary() { return WRAPIT_FIXED_CLOCK_BINARY; }
std::string source_dir() { return WRAPIT_SOURCE_DIR; }

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    RunResult result;
    int out[2];
    if (::pipe(out) != 0) return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (options.close_stdout_pipe) {
            // A pipe with no reader: every write fails with EPIPE.
            int dead[2];
            if (::pipe(dead) != 0) ::_exit(126);
            ::close(dead[0]);
            ::dup2(dead[1], 1);
            ::close(dead[1]);
        } else {
            ::dup2(out[1], 1);
        }
        ::close(out[1]);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        if (options.file_size_limit >= 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const std::string& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}

}  // namespace wrapit_test
