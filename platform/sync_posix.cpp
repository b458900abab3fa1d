// wrapit: MIT License, see LICENSE.
// Flushing files and directories to stable storage on POSIX. In a file of
// its own, so that a test build can link flushes that fail in its place.
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix_calls.h"

namespace wrapit {

int file_sync(int handle) { return os_fsync(handle) == 0 ? 0 : -1; }

void file_start_sync(int handle) {
#if defined(SYNC_FILE_RANGE_WRITE)
    os_sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE, QUIET);
#else
    (void)handle;
#endif
}

int dir_sync(const char* path) {
    int fd = os_open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Some file systems cannot sync a directory; their entries are as safe as
    // they get already.
    const Answers cannot = answers(EINVAL, ENOTSUP);
    int result = os_fsync(fd, cannot) == 0 || is_answer(cannot, errno) ? 0 : -1;
    file_discard(fd);
    return result;
}

}  // namespace wrapit
