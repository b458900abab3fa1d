// wrapit: MIT License, see LICENSE.
// Where the programs under test are (the build tells), and a run from start
// to end; the host files start and watch the programs.
#include "tests/run_program.h"

namespace wrapit_test {

std::string wrapit_binary() { return WRAPIT_BINARY; }
std::string wrapit_fixed_clock_binary() { return WRAPIT_FIXED_CLOCK_BINARY; }
std::string wrapit_read_fault_binary() { return WRAPIT_READ_FAULT_BINARY; }
std::string wrapit_named_temp_binary() { return WRAPIT_NAMED_TEMP_BINARY; }
std::string wrapit_sync_fault_binary() { return WRAPIT_SYNC_FAULT_BINARY; }
std::string pktdump_binary() { return WRAPIT_PKTDUMP_BINARY; }
std::string source_dir() { return WRAPIT_SOURCE_DIR; }

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    Spawned run(program, args, options);
    return run.finish();
}

}  // namespace wrapit_test
