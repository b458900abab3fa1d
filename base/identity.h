// wrapit: MIT License, see LICENSE.
// Who the program is, as its banner, its packets and its messages name it.
// The version comes from the build (the one version in CMakeLists.txt), so
// the banner, the packet header's revision bytes and the PID line never
// disagree.
#ifndef WRAPIT_BASE_IDENTITY_H
#define WRAPIT_BASE_IDENTITY_H

#include <cstdint>

#if !defined(WRAPIT_VERSION) || !defined(WRAPIT_VERSION_MAJOR) || !defined(WRAPIT_VERSION_MINOR) || \
    !defined(WRAPIT_PID_REVISION)
#error "the build defines WRAPIT_VERSION, WRAPIT_VERSION_MAJOR, WRAPIT_VERSION_MINOR and WRAPIT_PID_REVISION"
#endif

namespace wrapit {

constexpr const char* PROGRAM_NAME = "Wrapit";
constexpr const char* PROGRAM_VERSION = WRAPIT_VERSION;  // "0.12"
constexpr const char* PROGRAM_DESCRIPTION = "Generic .PKT file generation utility";

// The maker's notice, the banner's second and third lines.
constexpr const char* PROGRAM_COPYRIGHT = "Copyright (c) 2026 the wrapit authors";
constexpr const char* PROGRAM_LICENSE = "Free software under the MIT License; see the LICENSE file";

// The revision in the PID line: the version without a leading zero major
// number, as ".12" for 0.12.
constexpr const char* PID_REVISION = WRAPIT_PID_REVISION;

// The revision bytes of the packet header.
constexpr std::uint8_t MAJOR_REVISION = WRAPIT_VERSION_MAJOR;
constexpr std::uint8_t MINOR_REVISION = WRAPIT_VERSION_MINOR;

// The configuration file's name: where the program looks for it, and how its
// messages and the usage text name it.
constexpr const char* CONFIG_NAME = "WRAPIT.CFG";

}  // namespace wrapit

#endif  // WRAPIT_BASE_IDENTITY_H
