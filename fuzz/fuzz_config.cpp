// wrapit: MIT License, see LICENSE.
// The configuration reader over arbitrary file bytes.
#include <cstdint>

#include "config/config_file.h"
#include "base/outcome.h"
#include "platform/platform.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wrapit_fuzz::quiet_stdout();
    const std::string& dir = wrapit_fuzz::scratch_dir();
    wrapit_fuzz::write_bytes(dir + "/WRAPIT.CFG", data, size);
    wrapit::Settings settings;
    wrapit::Outcome status = wrapit::read_config(settings, dir + "/wrapit");
    wrapit_fuzz::require(status.go_on, "a readable file is always taken");
    wrapit_fuzz::check_settings(settings);
    wrapit_fuzz::require(settings.config_handle >= 0, "the file is kept open, to be recognised as an input");
    wrapit::file_close(settings.config_handle);  // one run reads it once; the fuzzer reads it many times
    return 0;
}
