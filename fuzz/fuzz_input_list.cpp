// wrapit: MIT License, see LICENSE.
// The input list reader over arbitrary file bytes.
#include <cstdint>
#include <string>

#include "cli/input_list.h"
#include "base/outcome.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wrapit_fuzz::quiet_stdout();
    std::string list = wrapit_fuzz::scratch_dir() + "/list.txt";
    wrapit_fuzz::write_bytes(list, data, size);
    wrapit::Settings settings;
    settings.input_spec = "@" + list;
    wrapit::Outcome status = wrapit::read_input_list(settings);
    wrapit_fuzz::require(status.go_on || status.status == 1, "status");
    wrapit_fuzz::check_settings(settings);
    if (status.go_on) {
        std::size_t n = settings.input_spec.size();
        wrapit_fuzz::require(n <= wrapit::INPUT_SPEC_LIMIT, "finished list within 383");
        wrapit_fuzz::require(n == 0 || (settings.input_spec[0] > 0x20 || settings.input_spec[0] < 0) , "no leading blank");
        wrapit_fuzz::require(n == 0 || static_cast<unsigned char>(settings.input_spec[n - 1]) > 0x20, "no trailing blank");
    }
    return 0;
}
