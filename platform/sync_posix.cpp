// wrapit: MIT License, see LICENSE.
// Flushing files and directories to stable storage on POSIX. In a file of
// its own, so that a test build can link flushes that fail in its place.
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wrapit {

namespace {

int fail(int err, const char* path) {
    last_error = dos_error_from_host(err, path);
    return -1;
}

}  // namespace

int file_sync(int handle) {
    while (::fsync(handle) != 0) {
        if (errno != EINTR) return fail(errno, nullptr);
    }
    return 0;
}

void file_start_sync(int handle) {
#if defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
#endif
}

int dir_sync(const char* path) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno, path);
    int result = 0;
    // Some file systems cannot sync a directory; their entries are as safe as
    // they get already.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) result = fail(errno, path);
    ::close(fd);
    return result;
}

}  // namespace wrapit
