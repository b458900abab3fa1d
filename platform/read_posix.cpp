// wrapit: MIT License, see LICENSE.
// file_read on POSIX systems, in a file of its own so that a test build can
// link a failing read in its place.
#include <cerrno>
#include <unistd.h>

#include "platform/platform.h"

namespace wrapit {

long long file_read(int handle, void* buffer, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(handle, buffer, count);
        if (n >= 0) return n;
        if (errno != EINTR) {
            last_error = dos_error_from_host(errno, nullptr);
            return -1;
        }
    }
}

}  // namespace wrapit
