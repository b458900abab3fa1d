// wrapit: MIT License, see LICENSE.
// file_write on POSIX systems, in a file of its own so that a test build can
// link a write it holds back or fails in its place.
#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace wrapit {

long long file_write(int handle, const void* buffer, std::size_t count) {
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = os_write(handle, p + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        int err = n < 0 ? errno : ENOSPC;
        if (n == 0) fail(ENOSPC, nullptr);
        // A full device gives a short count, as DOS does; any other failure
        // before the first byte is a failed call.
        if (done > 0 || err == ENOSPC || err == EFBIG || err == EDQUOT) {
            return static_cast<long long>(done);
        }
        return -1;
    }
    return static_cast<long long>(done);
}

}  // namespace wrapit
