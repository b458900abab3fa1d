// wrapit: MIT License, see LICENSE.
// For wrapit_record_fault, wrapit built with the C library's stat, lstat and
// flock replaced by ones that fail where a test asks, as a failing disk or a
// file system without locks fails them: WRAPIT_FAULT_EIO names a path whose
// stat and lstat fail with EIO (a closing "/" aside), WRAPIT_FAULT_ENOLCK a
// file name whose exclusive flocks fail with ENOLCK. Linked beside the host.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string without_closing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool stat_fails(const char* path) {
    const char* faulty = std::getenv("WRAPIT_FAULT_EIO");
    return faulty != nullptr && path != nullptr && without_closing_slash(path) == without_closing_slash(faulty);
}

bool flock_fails(int fd, int operation) {
    const char* name = std::getenv("WRAPIT_FAULT_ENOLCK");
    if (name == nullptr || (operation & LOCK_EX) == 0) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    std::string file(target, static_cast<std::size_t>(n));
    std::string ending = std::string("/") + name;
    return file.size() >= ending.size() && file.compare(file.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

extern "C" {

int stat(const char* path, struct stat* st) noexcept {
    if (stat_fails(path)) {
        errno = EIO;
        return -1;
    }
    return ::fstatat(AT_FDCWD, path, st, 0);
}

int lstat(const char* path, struct stat* st) noexcept {
    if (stat_fails(path)) {
        errno = EIO;
        return -1;
    }
    return ::fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

int flock(int fd, int operation) noexcept {
    if (flock_fails(fd, operation)) {
        errno = ENOLCK;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

}  // extern "C"
