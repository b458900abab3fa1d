// wrapit: MIT License, see LICENSE.
// wrapit installed the way a sysop installs it, for runs of the real program:
// a copy of the binary with a WRAPIT.CFG beside it in a program directory, a
// working directory for the inputs, and an output directory.
#ifndef WRAPIT_TESTS_INSTALLATION_H
#define WRAPIT_TESTS_INSTALLATION_H

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/temp_dir.h"

namespace wrapit_test {

// What every run prints first.
extern const std::string BANNER;
// The hint line that ends a refused command line.
extern const std::string HINT;

// What an output directory holds: packet names, the MSGIDs of all their
// messages, and anything that is not a well-formed packet.
struct Census {
    std::set<std::string> names;
    std::set<std::string> msgids;
    std::size_t messages = 0;
    std::string problems;  // empty when every file is a good packet
};

// What a directory of packets holds.
Census census_of(const std::string& dir);

class Installation {
public:
    // config is WRAPIT.CFG's text; "@OUT@" in it stands for the output
    // directory. binary is the build to install: fixed_clock selects the one
    // with the fixed test clock, otherwise wrapit itself.
    explicit Installation(const std::string& config, bool fixed_clock = false);
    Installation(const std::string& config, const std::string& binary);

    // Runs the program from the working directory.
    RunResult run(const std::vector<std::string>& args, RunOptions options = {}) const;

    // Writes an input file into the working directory; returns its name.
    std::string input(const std::string& name, const std::string& bytes) const;

    std::vector<std::string> output_files() const { return list_dir(out); }

    // The bytes of the only file in the output directory ("" when not one).
    std::string only_packet() const;

    // Every file of the output directory, decoded.
    Census census() const { return census_of(out); }

    // Starts one run for each argument list, all at the same moment, and
    // waits for them; returns how many did not end with status 0.
    int run_at_once(const std::vector<std::vector<std::string>>& runs) const;

    TempDir tmp;
    std::string program_dir;  // holds wrapit and WRAPIT.CFG
    std::string program;
    std::string work;         // the working directory of runs
    std::string out;          // the output directory, with its closing "/"
};

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_INSTALLATION_H
