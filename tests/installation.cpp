// wrapit: MIT License, see LICENSE.
#include "tests/installation.h"

#include <filesystem>
#include <memory>

#include "tests/capture.h"
#include "tests/decoded_packet.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace wrapit_test {

// The version is the build's one version; every other byte is spelled out.
const std::string BANNER = host_lines(
    "Wrapit " WRAPIT_VERSION "; Generic .PKT file generation utility\r\n"
    "Copyright (c) 2026 the wrapit authors\r\n"
    "Free software under the MIT License; see the LICENSE file\r\n"
    "\n");

const std::string HINT = host_lines("Insufficient or invalid arguments, use -h for help\r\n");

Installation::Installation(const std::string& config, bool fixed_clock)
    : Installation(config, fixed_clock ? wrapit_fixed_clock_binary() : wrapit_binary()) {}

Installation::Installation(const std::string& config, const std::string& binary) {
    namespace fs = std::filesystem;
    program_dir = native(tmp.path() + "/prog");
    work = native(tmp.path() + "/work");
    out = native(tmp.path() + "/out/");
    fs::create_directories(program_dir);
    fs::create_directories(work);
    fs::create_directories(out);
    program = native(program_dir + "/wrapit" + fs::path(binary).extension().string());
    fs::copy_file(binary, program);
    std::string text = config;
    for (std::size_t at; (at = text.find("@OUT@")) != std::string::npos;) text.replace(at, 5, out);
    write_file(native(program_dir + "/WRAPIT.CFG"), text);
}

RunResult Installation::run(const std::vector<std::string>& args, RunOptions options) const {
    if (options.cwd.empty()) options.cwd = work;
    return run_program(program, args, options);
}

std::string Installation::input(const std::string& name, const std::string& bytes) const {
    write_file(work + "/" + name, bytes);
    return name;
}

std::string Installation::only_packet() const {
    std::vector<std::string> files = output_files();
    if (files.size() != 1) return "";
    return read_file(out + files[0]);
}

Census census_of(const std::string& dir) {
    Census c;
    for (const std::string& file : list_dir(dir)) {
        if (file.size() != 12 || file.substr(8) != ".PKT") c.problems += file + ": not a packet name; ";
        c.names.insert(file);
        DecodedPacket p;
        std::string error = decode_packet(read_file(dir + file), &p);
        if (!error.empty()) c.problems += file + ": " + error + "; ";
        for (const DecodedMessage& m : p.messages) {
            c.msgids.insert(control_value(m, "MSGID: "));
            ++c.messages;
        }
    }
    return c;
}

#if !defined(_WIN32)
int Installation::run_at_once(const std::vector<std::vector<std::string>>& runs) const {
    int go[2];
    if (::pipe(go) != 0) return static_cast<int>(runs.size());
    std::vector<pid_t> children;
    for (const std::vector<std::string>& args : runs) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c;
            (void)::read(go[0], &c, 1);  // all start when the pipe closes
            ::_exit(run(args).status == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed;
}
#else
int Installation::run_at_once(const std::vector<std::vector<std::string>>& runs) const {
    // All are started before the first is waited for; each run lasts far
    // longer than starting the next takes.
    RunOptions options;
    options.cwd = work;
    std::vector<std::unique_ptr<Spawned>> started;
    for (const std::vector<std::string>& args : runs) started.emplace_back(new Spawned(program, args, options));
    int failed = 0;
    for (auto& run : started) {
        if (run->finish().status != 0) ++failed;
    }
    return failed;
}
#endif

}  // namespace wrapit_test
