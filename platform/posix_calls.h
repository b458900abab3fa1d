// wrapit: MIT License, see LICENSE.
// The POSIX host's system calls, one wrapper each: a call that a signal
// interrupts (EINTR) is made again, and a failure stores its DOS code in
// last_error, so that no other code of the host loops on EINTR or turns errno
// into a code. For the host's own source files only. Made directly: the
// calls that no signal interrupts and whose failure has no code to report
// (the clocks, the signals' and the timer's set-up), and the C library's
// walks over names (realpath, readdir, closedir), which a signal never
// interrupts either.
#ifndef WRAPIT_PLATFORM_POSIX_CALLS_H
#define WRAPIT_PLATFORM_POSIX_CALLS_H

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/platform.h"

namespace wrapit {

// Stores the DOS code of the host error err in last_error and returns -1,
// errno err. path is the name the failing call was about (a missing file in
// a missing directory is "Path not found"), or null.
inline int fail(int err, const char* path) {
    last_error = dos_error_from_host(err, path);
    errno = err;  // looking at the path's directory may have changed it
    return -1;
}

// The errno values with which a call answers rather than fails: the call
// returns at once, -1 with errno set, and last_error is left as it was.
// EINTR is one only when listed, for a wait that a signal is to end.
struct Answers {
    int errors[4];  // 0 in the places not used
    bool every;     // every errno but EINTR
};

// No answers: every failure is one.
constexpr Answers NO_ANSWERS = {{0, 0, 0, 0}, false};

// Every errno but EINTR: for a call whose failure changes nothing (a
// clean-up, a probe, a hint), which never touches last_error.
constexpr Answers QUIET = {{0, 0, 0, 0}, true};

constexpr Answers answers(int a, int b = 0, int c = 0, int d = 0) { return Answers{{a, b, c, d}, false}; }

inline bool is_answer(const Answers& taken, int err) {
    if (taken.every && err != EINTR) return true;
    for (int e : taken.errors) {
        if (e != 0 && e == err) return true;
    }
    return false;
}

inline bool call_failed(long long result) { return result == -1; }
inline bool call_failed(const void* result) { return result == nullptr; }

// Makes the call until no signal interrupts it; a failure that is no answer
// stores its code (path as for fail). Returns what the call returned.
template <typename Call>
auto robust(Call call, const char* path, const Answers& taken) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (!call_failed(result)) return result;
        int err = errno;
        if (is_answer(taken, err)) return result;
        if (err != EINTR) {
            fail(err, path);
            return result;
        }
    }
}

// Makes the call one time only, for a call that may have done its work when
// a signal interrupts it: an entry made anew (a link, a rename that never
// replaces) would be found there by a second call, which would then fail
// with "File exists" for a name that is the run's own. An interruption is a
// failure like any other. Returns what the call returned.
template <typename Call>
auto once(Call call, const char* path, const Answers& taken) -> decltype(call()) {
    auto result = call();
    if (call_failed(result) && !is_answer(taken, errno)) fail(errno, path);
    return result;
}

// The wrappers. Each returns what its system call does; on a failure that
// is no answer, last_error holds its code (for a path's call, as that path's).

inline int os_open(const char* path, int flags, mode_t mode = 0, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::open(path, flags, mode); }, path, a);
}

inline ssize_t os_read(int fd, void* buffer, std::size_t count, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::read(fd, buffer, count); }, nullptr, a);
}

// One write(2): it may take fewer bytes than count, and 0 is no failure.
inline ssize_t os_write(int fd, const void* buffer, std::size_t count, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::write(fd, buffer, count); }, nullptr, a);
}

inline ssize_t os_pwrite(int fd, const void* buffer, std::size_t count, off_t offset,
                         const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::pwrite(fd, buffer, count, offset); }, nullptr, a);
}

// close(2), never made again: the descriptor is gone even when the call
// reports an interruption, which is no failure then.
inline int os_close(int fd, const Answers& a = NO_ANSWERS) {
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return is_answer(a, errno) ? -1 : fail(errno, nullptr);
}

inline off_t os_lseek(int fd, off_t offset, int whence, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::lseek(fd, offset, whence); }, nullptr, a);
}

inline int os_fstat(int fd, struct stat* st, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::fstat(fd, st); }, nullptr, a);
}

inline int os_stat(const char* path, struct stat* st, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::stat(path, st); }, path, a);
}

inline int os_lstat(const char* path, struct stat* st, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::lstat(path, st); }, path, a);
}

inline int os_fcntl(int fd, int command, int argument, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::fcntl(fd, command, argument); }, nullptr, a);
}

inline int os_ftruncate(int fd, off_t size, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::ftruncate(fd, size); }, nullptr, a);
}

inline int os_fsync(int fd, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::fsync(fd); }, nullptr, a);
}

inline int os_fchmod(int fd, mode_t mode, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::fchmod(fd, mode); }, nullptr, a);
}

inline int os_flock(int fd, int operation, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::flock(fd, operation); }, nullptr, a);
}

inline int os_dup2(int fd, int to, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::dup2(fd, to); }, nullptr, a);
}

inline int os_mkdir(const char* path, mode_t mode, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::mkdir(path, mode); }, path, a);
}

inline int os_unlink(const char* path, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::unlink(path); }, path, a);
}

// The calls that give a packet its name: made once (see once). A failure
// is about the new name, to.
inline int os_link(const char* from, const char* to, const Answers& a = NO_ANSWERS) {
    return once([&] { return ::link(from, to); }, to, a);
}

inline int os_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags,
                     const Answers& a = NO_ANSWERS) {
    return once([&] { return ::linkat(from_dir, from, to_dir, to, flags); }, to, a);
}

#if defined(RENAME_NOREPLACE)
inline int os_renameat2(const char* from, const char* to, unsigned flags, const Answers& a = NO_ANSWERS) {
    return once([&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags); }, to, a);
}
#endif

inline ssize_t os_readlink(const char* path, char* buffer, std::size_t size, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::readlink(path, buffer, size); }, path, a);
}

inline int os_faccessat(const char* path, int mode, int flags, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::faccessat(AT_FDCWD, path, mode, flags); }, path, a);
}

inline DIR* os_opendir(const char* path, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::opendir(path); }, path, a);
}

#if defined(SYNC_FILE_RANGE_WRITE)
inline int os_sync_file_range(int fd, off_t offset, off_t count, unsigned flags, const Answers& a = NO_ANSWERS) {
    return robust([&] { return ::sync_file_range(fd, offset, count, flags); }, nullptr, a);
}
#endif

// Sleeps for the whole span: an interruption sleeps on for what is left.
inline void os_sleep(struct timespec span) {
    robust([&] { return ::nanosleep(&span, &span); }, nullptr, QUIET);
}

}  // namespace wrapit

#endif  // WRAPIT_PLATFORM_POSIX_CALLS_H
