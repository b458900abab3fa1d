// wrapit: MIT License, see LICENSE.
// The part of the host layer that is the same on every host: written over the
// host's own services, so it holds no system call of its own.
#include "platform/platform.h"

namespace wrapit {

bool path_exists(const char* path) {
    std::uint16_t saved = last_error;
    std::uint8_t attributes = 0;
    bool found = find_first(path, &attributes) == 0;
    last_error = saved;
    return found;
}

std::string directory_part(const std::string& path) {
    std::size_t at = path.rfind(PATH_SEPARATOR);
    if (DRIVE_PATHS) {
        std::size_t colon = path.rfind(':');
        if (colon != std::string::npos && (at == std::string::npos || colon > at)) at = colon;
        if (at == 0) at = std::string::npos;
    }
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

}  // namespace wrapit
