// wrapit: MIT License, see LICENSE.
// For wrapit_read_fault, wrapit built with a read that goes bad part way, as
// a failing disk does: once the process has read 64 KiB, every further read
// fails with EIO. The real read is reached through the linker's --wrap.
#include <cerrno>
#include <cstddef>

#include "platform/platform.h"

extern "C" long long __real__ZN6wrapit9file_readEiPvm(int handle, void* buffer, std::size_t count);

extern "C" long long __wrap__ZN6wrapit9file_readEiPvm(int handle, void* buffer, std::size_t count) {
    static std::size_t total = 0;
    constexpr std::size_t GOOD_BYTES = 64 * 1024;
    if (total >= GOOD_BYTES) {
        wrapit::last_error = wrapit::dos_error_from_host(EIO, nullptr);
        return -1;
    }
    if (count > GOOD_BYTES - total) count = GOOD_BYTES - total;
    long long n = __real__ZN6wrapit9file_readEiPvm(handle, buffer, count);
    if (n > 0) total += static_cast<std::size_t>(n);
    return n;
}
