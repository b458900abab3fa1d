// wrapit: MIT License, see LICENSE.
#include "tests/installation.h"

#include <filesystem>

namespace wrapit_test {

const std::string BANNER =
    "Wrapit 0.12; Generic .PKT file generation utility\r\n"
    "Copyright (c) 2026 the wrapit authors\r\n"
    "Free software under the MIT License; see the LICENSE file\r\n"
    "\n";

const std::string HINT = "Insufficient or invalid arguments, use -h for help";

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

}  // namespace wrapit_test
