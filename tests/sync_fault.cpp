// wrapit: MIT License, see LICENSE.
// For wrapit_sync_fault, wrapit built with a directory flush that fails with
// EIO, as a failing disk may fail it after the packet has its name. Files
// flush as usual. Linked in place of the host's sync_posix.cpp.
#include <cerrno>
#include <unistd.h>

#include "platform/platform.h"

namespace wrapit {

int file_sync(int handle) {
    while (::fsync(handle) != 0) {
        if (errno != EINTR) {
            last_error = dos_error_from_host(errno, nullptr);
            return -1;
        }
    }
    return 0;
}

void file_start_sync(int handle) { (void)handle; }

int dir_sync(const char* path) {
    last_error = dos_error_from_host(EIO, path);
    return -1;
}

}  // namespace wrapit
