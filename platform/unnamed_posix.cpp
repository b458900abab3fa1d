// wrapit: MIT License, see LICENSE.
// Unnamed files on POSIX hosts: Linux makes a file in a directory without a
// name (O_TMPFILE), which nobody else can open and which goes with the process
// if it dies. In a file of its own so that a test build can link a host
// without unnamed files in its place.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace wrapit {

int file_create_unnamed(const char* dir) {
#if defined(O_TMPFILE)
    std::string path = dir[0] != '\0' ? dir : ".";
    // Kernels and file systems without unnamed files answer with one of
    // these; the caller then writes under a temporary name.
    const Answers none_here = answers(EOPNOTSUPP, EISDIR, EINVAL, ENOSYS);
    int fd = os_open(path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666, none_here);
    if (fd < 0) return is_answer(none_here, errno) ? NO_UNNAMED_FILES : -1;
    // The name is given through /proc (see file_link_unnamed): without it the
    // finished file could not be published, so it is not begun.
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    struct stat st;
    if (os_lstat(proc_path, &st, QUIET) != 0) {
        file_discard(fd);
        return NO_UNNAMED_FILES;
    }
    return fd;
#else
    (void)dir;
    return NO_UNNAMED_FILES;
#endif
}

}  // namespace wrapit
