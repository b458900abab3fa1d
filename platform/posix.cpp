// wrapit: MIT License, see LICENSE.
// The host layer on POSIX systems: files, locks, standard output, the process
// and the program's own path. Host error numbers are turned into DOS numbering
// here and nowhere else. The clocks live in clock_posix.cpp, file_read in
// read_posix.cpp and unnamed files in unnamed_posix.cpp, so that a test build
// can link its own in their place. Every system call goes through its wrapper
// in posix_calls.h.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_calls.h"

namespace wrapit {

std::uint16_t last_error = 0;

namespace {

// True when the directory that would hold path is missing, so that a missing
// file can be told apart from a missing directory on the way (DOS says "Path
// not found" for the latter).
bool parent_missing(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr || slash == path) return false;  // current or root directory
    std::string parent(path, static_cast<std::size_t>(slash - path));
    struct stat st;
    return os_stat(parent.c_str(), &st, QUIET) != 0 || !S_ISDIR(st.st_mode);
}

}  // namespace

std::uint16_t dos_error_from_host(int err, const char* path) {
    switch (err) {
    case ENOENT: return (path != nullptr && parent_missing(path)) ? ERR_PATH_NOT_FOUND : ERR_FILE_NOT_FOUND;
    case ENOTDIR: return ERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERR_ACCESS_DENIED;
    case EBADF: return ERR_INVALID_HANDLE;
    case ENOMEM: return ERR_INSUFFICIENT_MEMORY;
    case EXDEV: return ERR_NOT_SAME_DEVICE;
    case EROFS: return ERR_WRITE_PROTECTED;
    case EBUSY:
    case ETXTBSY: return ERR_SHARING;
    case EEXIST: return ERR_FILE_EXISTS;
    default: break;
    }
    if (err <= 0 || err >= HOST_ERROR_BASE) return HOST_ERROR_BASE;
    return static_cast<std::uint16_t>(HOST_ERROR_BASE + err);
}

namespace {
// Set by platform_start: the null device in descriptor 0 only holds its place.
bool standard_input_missing = false;
}  // namespace

void platform_start() {
    // Each closed standard descriptor in turn is the lowest free one, so the
    // open fills exactly it. Without a null device (a bare chroot) the root
    // directory, open read-only, holds the place: writes to it fail.
    for (int fd = 0; fd <= 2; ++fd) {
        if (os_fcntl(fd, F_GETFD, 0, QUIET) != -1 || errno != EBADF) continue;
        if (fd == 0) standard_input_missing = true;
        int filler = os_open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0, QUIET);
        if (filler < 0) filler = os_open("/", O_RDONLY | O_DIRECTORY, 0, QUIET);
        if (filler >= 0 && filler != fd) {
            os_dup2(filler, fd, QUIET);
            file_discard(filler);
        }
    }
    // A reader that went away, or a file-size limit, must give a failed write
    // that the caller can report, not a signal that kills the run half-way.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

DosVersion dos_version() { return DosVersion{5, 0}; }

int file_create(const char* path) { return os_open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

namespace {

// The open fd when it is a regular file; otherwise closed, and -1 with
// last_error set (5, "Access denied", for a FIFO, a device, a directory).
// An fd below 0 is passed on.
int only_regular(int fd) {
    if (fd < 0) return fd;
    struct stat st;
    if (os_fstat(fd, &st) != 0) {
        file_discard(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        file_discard(fd);
        last_error = ERR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

}  // namespace

int file_open_write(const char* path, bool* made) {
    *made = false;
    // Twice at most: a file made by another between the two opens is opened
    // the first way the second time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NONBLOCK: a FIFO opens at once, to be refused; a regular file
        // ignores it.
        int fd = os_open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, answers(ENOENT));
        if (fd >= 0) return only_regular(fd);
        if (errno != ENOENT) return -1;
        // O_EXCL never follows a link: a dangling one answers EEXIST.
        fd = os_open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666, answers(EEXIST));
        if (fd >= 0) {
            *made = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
        struct stat st;
        if (os_lstat(path, &st, QUIET) == 0 && S_ISLNK(st.st_mode)) break;
    }
    last_error = ERR_ACCESS_DENIED;
    return -1;
}

long long file_size(int handle) {
    struct stat st;
    if (os_fstat(handle, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

int file_truncate(int handle, std::uint64_t size) {
    return os_ftruncate(handle, static_cast<off_t>(size)) != 0 ? -1 : 0;
}

std::string name_from_local_bytes(const std::string& bytes) { return bytes; }

std::vector<std::string> names_from_local_bytes(const std::string& bytes) { return {bytes}; }

std::vector<std::string> expand_wildcards(const std::string& arg) { return {arg}; }

bool standard_is_console(int) { return false; }

int dir_create(const char* path) {
    if (os_mkdir(path, 0777, answers(EEXIST)) == 0) return 0;
    if (errno != EEXIST) return -1;
    struct stat st;
    if (os_stat(path, &st, QUIET) == 0 && S_ISDIR(st.st_mode)) return 0;
    return fail(EEXIST, path);
}

namespace {

FileIdentity identity_of(const struct stat& st) {
    std::uint64_t written = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                            static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                        static_cast<std::uint64_t>(st.st_nlink), written};
}

}  // namespace

int file_open_read(const char* path, FileIdentity* identity) {
    int fd = os_open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // DOS cannot open a directory as a file; neither does wrapit.
    struct stat st;
    if (os_fstat(fd, &st) != 0) {
        file_discard(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        file_discard(fd);
        return fail(EISDIR, path);
    }
    if (identity != nullptr) *identity = identity_of(st);
    return fd;
}

namespace {

// Without O_NONBLOCK a FIFO would hold the run until somebody writes to it;
// a terminal must not become the run's controlling terminal.
constexpr int REGULAR_OPEN_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens path with access (O_RDONLY or O_RDWR) when it is a regular file,
// as file_open_regular says.
int open_regular(const char* path, int access, bool follow_links) {
    int flags = access | REGULAR_OPEN_FLAGS;
    if (!follow_links) {
        // Not even opened when the entry is no regular file: opening a device
        // (a watchdog, a tape) or a FIFO has effects of its own.
        struct stat entry;
        if (os_lstat(path, &entry) != 0) return -1;
        if (!S_ISREG(entry.st_mode)) return fail(EACCES, path);
        flags |= O_NOFOLLOW;
    }
    int fd = os_open(path, flags, 0, answers(ELOOP));
    if (fd < 0) return errno == ELOOP ? fail(EACCES, path) : -1;
    struct stat st;
    if (os_fstat(fd, &st, QUIET) != 0 || !S_ISREG(st.st_mode)) {
        file_discard(fd);
        return fail(EACCES, path);
    }
    int status = os_fcntl(fd, F_GETFL, 0, QUIET);
    if (status != -1) os_fcntl(fd, F_SETFL, status & ~O_NONBLOCK, QUIET);
    return fd;
}

}  // namespace

int file_open_regular(const char* path, bool follow_links) { return open_regular(path, O_RDONLY, follow_links); }

int file_append(const char* path, const void* bytes, std::size_t count) {
    // O_NONBLOCK: a FIFO opens at once, to be refused.
    int fd = only_regular(os_open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd < 0) return -1;
    ssize_t wrote = os_write(fd, bytes, count);
    if (wrote >= 0 && static_cast<std::size_t>(wrote) != count) last_error = ERR_WRITE;
    if (wrote < 0 || static_cast<std::size_t>(wrote) != count) {
        file_discard(fd);
        return -1;
    }
    return os_close(fd);
}

int file_open_update(const char* path) { return open_regular(path, O_RDWR, false); }

bool regular_identity_probe(const char* path, FileIdentity* identity) {
    // Opened as open_regular opens it; closed at once, so its blocking mode
    // stays as it is.
    int fd = os_open(path, O_RDONLY | REGULAR_OPEN_FLAGS, 0, QUIET);
    if (fd < 0) return false;
    struct stat st;
    bool regular = os_fstat(fd, &st, QUIET) == 0 && S_ISREG(st.st_mode);
    file_discard(fd);
    if (regular) *identity = identity_of(st);
    return regular;
}

int dir_writers(const char* path) {
    struct stat st;
    if (os_stat(path, &st, QUIET) != 0) return -1;
    return ((st.st_mode & S_IWGRP) != 0 ? DIR_GROUP_WRITES : 0) | ((st.st_mode & S_IWOTH) != 0 ? DIR_OTHERS_WRITE : 0);
}

int file_keep_private(int handle, bool group_writes) {
    mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | (group_writes ? S_IWGRP : 0);
    return os_fchmod(handle, mode) != 0 ? -1 : 0;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives the file a second name, never replacing one: a hard link, or, on file
// systems without hard links, a rename that refuses to replace (the name
// from is then gone already).
int link_or_move(const char* from, const char* to, bool* moved) {
    *moved = false;
    const Answers no_hard_links = answers(EPERM, ENOTSUP, EOPNOTSUPP, EMLINK);
    if (os_link(from, to, no_hard_links) == 0) return 0;
    if (!is_answer(no_hard_links, errno)) return -1;
#if defined(RENAME_NOREPLACE)
    if (os_renameat2(from, to, RENAME_NOREPLACE) != 0) return -1;
    *moved = true;
    return 0;
#else
    return fail(errno, to);
#endif
}

// Whether the file last changed HELD_FILE_GRACE_SECONDS or more away from
// now, in either direction.
bool changed_long_ago(const struct stat& st) {
    std::time_t now = std::time(nullptr);
    std::time_t changed = st.st_mtime;
    std::time_t age = now >= changed ? now - changed : changed - now;
    return age >= HELD_FILE_GRACE_SECONDS;
}

}  // namespace

int file_identity(int handle, FileIdentity* identity) {
    struct stat st;
    if (os_fstat(handle, &st) != 0) return -1;
    *identity = identity_of(st);
    return 0;
}

bool file_identity_probe(int handle, FileIdentity* identity) {
    struct stat st;
    if (os_fstat(handle, &st, QUIET) != 0) return false;
    *identity = identity_of(st);
    return true;
}

bool file_read_state(int handle, FileIdentity* identity, std::uint64_t* offset) {
    struct stat st;
    if (os_fstat(handle, &st, QUIET) != 0) return false;
    off_t at = os_lseek(handle, 0, SEEK_CUR, QUIET);
    if (at < 0) return false;
    *identity = identity_of(st);
    *offset = static_cast<std::uint64_t>(at);
    return true;
}

int name_identity(const char* path, FileIdentity* identity) {
    struct stat st;
    if (os_lstat(path, &st) != 0) return -1;
    *identity = identity_of(st);
    return 0;
}

bool name_identity_probe(const char* path, FileIdentity* identity) {
    struct stat st;
    if (os_lstat(path, &st, QUIET) != 0) return false;
    *identity = identity_of(st);
    return true;
}

bool name_in_use(const char* path) {
    struct stat st;
    if (os_lstat(path, &st, QUIET) == 0) return true;
    return errno != ENOENT;
}

int file_link_unnamed(int handle, const char* to) {
    // linkat with AT_EMPTY_PATH needs a privilege; the descriptor's entry in
    // /proc does not. file_create_unnamed made sure that entry is there.
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", handle);
    return os_linkat(AT_FDCWD, proc_path, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0 ? 0 : -1;
}

int file_create_held(const char* path) {
    int fd = file_create(path);
    if (fd < 0) return -1;
    // Waits for the lock: another run's sweep may hold this new file for the
    // moment it takes to see that the file is too new to remove, and lets go.
    if (os_flock(fd, LOCK_EX) != 0) {
        file_discard(fd);
        file_discard_name(path);
        return -1;
    }
    return fd;
}

namespace {

// file_remove_abandoned; with quiet, file_discard_abandoned.
int remove_abandoned(const char* path, bool quiet) {
    const Answers gone = quiet ? QUIET : answers(ENOENT, ELOOP);
    int fd = os_open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, gone);
    if (fd < 0) return is_answer(gone, errno) ? 0 : -1;
    int result = 0;
    struct stat open_st, name_st;
    if (os_fstat(fd, &open_st, QUIET) == 0 && S_ISREG(open_st.st_mode) &&
        os_flock(fd, LOCK_EX | LOCK_NB, QUIET) == 0) {
        // Nobody holds it: its creator is gone, or has just made it and not
        // yet locked it, which a file of some age rules out. The name must
        // still be this file, not one a live run made since.
        if (os_fstat(fd, &open_st, QUIET) == 0 && changed_long_ago(open_st) && os_lstat(path, &name_st, QUIET) == 0 &&
            same_file(open_st, name_st)) {
            if (os_unlink(path, quiet ? QUIET : NO_ANSWERS) == 0) result = 1;
            else if (!quiet) result = -1;
        }
    }
    file_discard(fd);
    return result;
}

}  // namespace

int file_remove_abandoned(const char* path) { return remove_abandoned(path, false); }

void file_discard_abandoned(const char* path) { remove_abandoned(path, true); }

int file_publish_held(int handle, const char* from, const char* to) {
    struct stat open_st, name_st;
    if (os_fstat(handle, &open_st) != 0) return -1;
    if (os_lstat(from, &name_st) != 0) return -1;
    if (!same_file(open_st, name_st)) {
        last_error = ERR_SHARING;
        return -1;
    }
    bool moved = false;
    if (link_or_move(from, to, &moved) != 0) return -1;
    // Another process may have swapped from between the look and the link:
    // then the name to is taken back.
    if (os_lstat(to, &name_st, QUIET) != 0 || !same_file(open_st, name_st)) {
        file_discard_name(to);
        last_error = ERR_SHARING;
        return -1;
    }
    if (!moved) file_discard_name(from);
    return 0;
}

namespace {

// A path to remove when a signal ends the process; armed last, disarmed
// first, so that the handler never reads a buffer being written.
struct SignalRemoval {
    char path[SIGNAL_REMOVAL_PATH];
    volatile std::sig_atomic_t armed;
    bool used;  // the slot is given out (read outside the handler only)
};

SignalRemoval signal_removals[SIGNAL_REMOVALS];
volatile std::sig_atomic_t signal_status = 1;
int signals_deferred = 0;  // depth of signals_defer
sigset_t mask_before_defer;

const int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls: unlink and _exit.
extern "C" void end_on_signal(int) {
    for (SignalRemoval& r : signal_removals) {
        if (r.armed != 0) ::unlink(r.path);
    }
    ::_exit(signal_status);
}

}  // namespace

void end_on_signals(int status) {
    signal_status = status;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = end_on_signal;
    sigfillset(&action.sa_mask);  // one handler at a time
    for (int s : ENDING_SIGNALS) {
        struct sigaction before;
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

int signal_removal_add(const char* path) {
    std::size_t length = std::strlen(path);
    if (length >= SIGNAL_REMOVAL_PATH) return -1;
    for (int slot = 0; slot < SIGNAL_REMOVALS; ++slot) {
        SignalRemoval& r = signal_removals[slot];
        if (r.used) continue;
        r.used = true;
        std::memcpy(r.path, path, length + 1);
        r.armed = 1;
        return slot;
    }
    return -1;
}

void signal_removal_drop(int slot) {
    if (slot < 0 || slot >= SIGNAL_REMOVALS) return;
    signal_removals[slot].armed = 0;
    signal_removals[slot].used = false;
}

void signals_defer() {
    if (signals_deferred++ > 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (int s : ENDING_SIGNALS) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &mask_before_defer);
}

void signals_allow() {
    if (signals_deferred == 0 || --signals_deferred > 0) return;
    ::sigprocmask(SIG_SETMASK, &mask_before_defer, nullptr);
}

int file_close(int handle) { return os_close(handle); }

void file_discard(int handle) { os_close(handle, QUIET); }

int file_delete(const char* path) { return os_unlink(path) != 0 ? -1 : 0; }

void file_discard_name(const char* path) { os_unlink(path, QUIET); }

void file_discard_held(int handle, const char* path) {
    file_discard_name(path);
    file_discard(handle);
}

std::uint16_t find_first(const char* path, std::uint8_t* attributes) {
    struct stat st;
    // DOS finds nothing for an empty name; stat agrees with ENOENT.
    if (os_stat(path, &st) != 0) return last_error;
    *attributes = S_ISDIR(st.st_mode) ? FIND_ATTR_DIRECTORY : 0;
    last_error = ERR_NONE;
    return 0;
}

bool path_exists(const char* path) {
    struct stat st;
    return os_stat(path, &st, QUIET) == 0;
}

std::string full_path(const char* path) {
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) {
        last_error = dos_error_from_host(errno, path);
        return std::string();
    }
    std::string whole(real);
    std::free(real);
    return whole;
}

int list_directory_each(const char* path, ListingVisit visit, void* context) {
    DIR* dir = os_opendir(path[0] != '\0' ? path : ".", QUIET);
    if (dir == nullptr) return -1;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) visit(name, std::strlen(name), context);
    }
    ::closedir(dir);
    return 0;
}

void terminate(int status) { std::exit(status); }

namespace {

// Writes all count bytes to the standard descriptor fd, retrying after
// interruptions. Returns 0, or -1: with last_error set unless taken has
// every failure as an answer.
int write_standard(int fd, const char* bytes, std::size_t count, const Answers& taken) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = os_write(fd, bytes + done, count - done, taken);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0 && !is_answer(taken, ENOSPC)) fail(ENOSPC, nullptr);
        return -1;
    }
    return 0;
}

}  // namespace

int stdout_write_all(const char* bytes, std::size_t count) {
    return write_standard(STDOUT_FILENO, bytes, count, NO_ANSWERS);
}

void stdout_write(const char* bytes, std::size_t count) { write_standard(STDOUT_FILENO, bytes, count, QUIET); }

void stderr_write(const char* bytes, std::size_t count) { write_standard(STDERR_FILENO, bytes, count, QUIET); }

namespace {

void* run_thread(void* thread) {
    HostThread* t = static_cast<HostThread*>(thread);
    t->run(t->argument);
    return nullptr;
}

}  // namespace

int thread_start(HostThread* thread) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return -1;
    ::pthread_attr_setstacksize(&attributes, THREAD_STACK);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The thread begins with the signal mask of the one that makes it.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t made;
    int failed = ::pthread_create(&made, &attributes, run_thread, thread);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (failed != 0) return -1;
    thread->process = ::getpid();
    return 0;
}

bool thread_running(const HostThread& thread) { return thread.process != 0 && thread.process == ::getpid(); }

std::size_t page_size() {
    long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

namespace {

// Whether text holds word, each letter matched in either case (word is
// upper case); the host layer includes nothing that folds case for it.
bool holds_either_case(const char* text, const char* word) {
    for (; *text != '\0'; ++text) {
        std::size_t i = 0;
        for (; word[i] != '\0'; ++i) {
            char c = text[i];
            char lower = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
            if (c != word[i] && c != lower) break;
        }
        if (word[i] == '\0') return true;
    }
    return false;
}

}  // namespace

bool stdout_shows_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        return holds_either_case(value, "UTF-8") || holds_either_case(value, "UTF8");
    }
    return true;
}

int standard_input() {
    if (!standard_input_missing) return STDIN_FILENO;
    last_error = ERR_ACCESS_DENIED;
    return -1;
}

std::string program_path(const char* argv0) {
    char buf[PATH_MAX + 1];
    ssize_t n = os_readlink("/proc/self/exe", buf, PATH_MAX, QUIET);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    if (argv0 == nullptr) return std::string();
    // A bare name was found on the search path, not in the current directory:
    // looked up there as the shell did. Without PATH, shells search the
    // system's default one.
    if (std::strchr(argv0, '/') == nullptr) {
        const char* search = std::getenv("PATH");
        std::string fallback;
        if (search == nullptr) {
            std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
            fallback.assign(n > 0 ? n : 1, '\0');
            if (n > 0) ::confstr(_CS_PATH, &fallback[0], n);
            fallback.resize(std::strlen(fallback.c_str()));
            search = fallback.c_str();
        }
        std::string found = find_on_search_path(argv0, search);
        return found.empty() ? std::string(argv0) : found;
    }
    char* real = ::realpath(argv0, nullptr);
    if (real != nullptr) {
        std::string path(real);
        std::free(real);
        return path;
    }
    return std::string(argv0);
}

std::string find_on_search_path(const char* name, const char* search_path) {
    if (name[0] == '\0') return std::string();
    const char* entry = search_path;
    for (;;) {
        const char* end = std::strchr(entry, ':');
        std::size_t length = end != nullptr ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        std::string candidate = length == 0 ? std::string(".") : std::string(entry, length);
        candidate += '/';
        candidate += name;
        struct stat st;
        if (os_stat(candidate.c_str(), &st, QUIET) == 0 && S_ISREG(st.st_mode) &&
            os_faccessat(candidate.c_str(), X_OK, AT_EACCESS, QUIET) == 0) {
            char* real = ::realpath(candidate.c_str(), nullptr);
            if (real != nullptr) {
                std::string path(real);
                std::free(real);
                return path;
            }
        }
        if (end == nullptr) return std::string();
        entry = end + 1;
    }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

int file_write_at(int handle, std::uint64_t offset, const void* buffer, std::size_t count) {
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = os_pwrite(handle, p + done, count - done, static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        return n == 0 ? fail(ENOSPC, nullptr) : -1;
    }
    return 0;
}

bool failure_of_name(std::uint16_t code) {
    switch (code) {
    case ERR_FILE_NOT_FOUND:
    case ERR_PATH_NOT_FOUND:  // or a missing directory on the way
    case ERR_ACCESS_DENIED:   // a directory among them
    case ERR_SHARING:         // refused by wrapit: the packet itself, or WRAPIT.CFG
        return true;
    default: break;
    }
    if (code <= HOST_ERROR_BASE) return false;
    switch (code - HOST_ERROR_BASE) {
    case ENAMETOOLONG:
    case ELOOP:
    case ENXIO:   // a socket, or a device without its driver
    case ENODEV:
        return true;
    default: return false;
    }
}

std::string host_error_message(std::uint16_t code) {
    if (code <= HOST_ERROR_BASE) return "Unknown error";
    return std::strerror(code - HOST_ERROR_BASE);
}

}  // namespace wrapit
