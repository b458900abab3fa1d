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
    // Saved as UTF-16, the only file refused whole.
    bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    if (utf16) {
        wrapit_fuzz::require(status == wrapit::end_run(1) && settings.config_handle < 0, "UTF-16 is refused");
        return 0;
    }
    wrapit_fuzz::require(status.go_on, "a readable file is always taken");
    wrapit_fuzz::check_settings(settings);
    wrapit_fuzz::require(settings.config_handle >= 0, "the file is kept open, to be recognised as an input");
    wrapit::file_close(settings.config_handle);  // one run reads it once; the fuzzer reads it many times
    return 0;
}
