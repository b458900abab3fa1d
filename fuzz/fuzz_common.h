// wrapit: MIT License, see LICENSE.
// What the fuzz targets share: a scratch directory, files written into it,
// standard output sent to /dev/null, and checks of the settings record that
// must hold whatever the input was.
#ifndef WRAPIT_FUZZ_FUZZ_COMMON_H
#define WRAPIT_FUZZ_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/settings.h"

namespace wrapit_fuzz {

// A directory of this process's own, made on first use.
const std::string& scratch_dir();

// Replaces the file at path with the bytes.
void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size);

// Sends standard output to /dev/null, once: messages are not what is fuzzed.
void quiet_stdout();

// Aborts unless every text field of settings ends within its buffer and every
// count stays within its table.
void check_settings(const wrapit::Settings& settings);

// Aborts with the message when ok is false.
void require(bool ok, const char* what);

}  // namespace wrapit_fuzz

#endif  // WRAPIT_FUZZ_FUZZ_COMMON_H
