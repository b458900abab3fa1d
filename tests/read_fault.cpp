// wrapit: MIT License, see LICENSE.
// For wrapit_read_fault, wrapit built with a read that goes bad part way, as
// a failing disk does: once the process has read 64 KiB, every further read
// fails with EIO. Linked in place of the host's read_posix.cpp.
#include <cerrno>
#include <cstddef>
#include <unistd.h>

#include "platform/platform.h"

namespace wrapit {

long long file_read(int handle, void* buffer, std::size_t count) {
    static std::size_t total = 0;
    constexpr std::size_t GOOD_BYTES = 64 * 1024;
    if (total >= GOOD_BYTES) {
        last_error = dos_error_from_host(EIO, nullptr);
        return -1;
    }
    if (count > GOOD_BYTES - total) count = GOOD_BYTES - total;
    for (;;) {
        ssize_t n = ::read(handle, buffer, count);
        if (n >= 0) {
            total += static_cast<std::size_t>(n);
            return n;
        }
        if (errno != EINTR) {
            last_error = dos_error_from_host(errno, nullptr);
            return -1;
        }
    }
}

}  // namespace wrapit
