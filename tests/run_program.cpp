// wrapit: MIT License, see LICENSE.
// Where the programs under test are; the build tells.
#include "tests/run_program.h"

namespace wrapit_test {

std::string wrapit_binary() { return WRAPIT_BINARY; }
std::string wrapit_fixed_clock_binary() { return WRAPIT_FIXED_CLOCK_BINARY; }
std::string wrapit_read_fault_binary() { return WRAPIT_READ_FAULT_BINARY; }
std::string source_dir() { return WRAPIT_SOURCE_DIR; }

}  // namespace wrapit_test
