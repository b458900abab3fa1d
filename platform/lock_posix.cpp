// wrapit: MIT License, see LICENSE.
// The installation's lock on POSIX: flock on a read-only descriptor of the
// directory that holds the real WRAPIT.CFG. A bounded wait is a blocking
// flock that an interval timer interrupts, so that the waiting run sleeps in
// the kernel and takes the lock the moment it is let go.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/posix_calls.h"

namespace wrapit {

namespace {

// Symbolic links followed at most, as the kernel follows them.
constexpr int LINK_LIMIT = 40;

// The directory that holds the file path names, once the symbolic links at
// path itself are followed: its directory part, made absolute and real. A
// name that is no link (or names nothing for the moment, as while a file is
// deleted and created anew) is taken as it is, so a save never makes this
// fail. Empty, with errno set, when the directory cannot be resolved.
std::string real_directory(const char* path) {
    std::string at = path;
    for (int links = 0; links < LINK_LIMIT; ++links) {
        struct stat st;
        if (os_lstat(at.c_str(), &st, QUIET) != 0 || !S_ISLNK(st.st_mode)) break;
        char target[PATH_MAX + 1];
        ssize_t n = os_readlink(at.c_str(), target, PATH_MAX, QUIET);
        if (n <= 0) break;
        target[n] = '\0';
        std::size_t slash = at.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : at.substr(0, slash + 1);
        at = target[0] == '/' ? std::string(target) : dir + target;
    }
    std::size_t slash = at.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : at.substr(0, slash == 0 ? 1 : slash);
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string result(real);
    std::free(real);
    return result;
}

// Signals of the timer so far; the first one comes when the wait is over.
volatile std::sig_atomic_t alarms = 0;

void on_alarm(int) { alarms = alarms + 1; }

// A repeating timer whose signal interrupts a blocking flock of this thread:
// first after ms, then every TIMER_REPEAT_MS, in case the first came just
// before the flock began. On Linux the signal goes to the thread that waits,
// whatever other threads the process has; elsewhere to the process. The
// signal is let through for the wait even where the parent blocked it.
// Disarmed, and the old action and mask back, on destruction.
constexpr long TIMER_REPEAT_MS = 50;

struct AlarmTimer {
    struct sigaction old_action{};
    sigset_t old_mask{};
    bool handled = false;
    bool armed = false;
#if defined(__linux__) && defined(SIGEV_THREAD_ID)
    timer_t timer{};
#endif

    explicit AlarmTimer(unsigned ms) {
        alarms = 0;
        struct sigaction action{};
        action.sa_handler = on_alarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the flock is to return EINTR
        if (::sigaction(SIGALRM, &action, &old_action) != 0) return;
        handled = true;
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::pthread_sigmask(SIG_UNBLOCK, &alarm, &old_mask);
#if defined(__linux__) && defined(SIGEV_THREAD_ID)
        struct sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
        struct itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L + (ms == 0 ? 1 : 0);
        when.it_interval.tv_nsec = TIMER_REPEAT_MS * 1000000L;
        armed = ::timer_settime(timer, 0, &when, nullptr) == 0;
        if (!armed) ::timer_delete(timer);
#else
        struct itimerval when{};
        when.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        when.it_value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000 + (ms == 0 ? 1 : 0));
        when.it_interval.tv_usec = TIMER_REPEAT_MS * 1000;
        armed = ::setitimer(ITIMER_REAL, &when, nullptr) == 0;
#endif
    }
    ~AlarmTimer() {
        if (armed) {
#if defined(__linux__) && defined(SIGEV_THREAD_ID)
            ::timer_delete(timer);
#else
            struct itimerval off{};
            ::setitimer(ITIMER_REAL, &off, nullptr);
#endif
        }
        if (handled) {
            ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
            ::sigaction(SIGALRM, &old_action, nullptr);
        }
    }
};

// The monotonic clock read here, not through monotonic_ms: test builds link
// a clock of their own, whose time need not pass while a lock is awaited.
std::uint64_t now_ms() {
    struct timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
}

// Takes an exclusive flock on fd, waiting up to wait_ms while another holds
// it (LOCK_WAIT_FOREVER: as long as it takes). Where no timer can be had
// (too many of them for this user), the wait is spent trying every
// POLL_MS instead. Returns 1, 0 or -1 as install_lock_take.
constexpr unsigned POLL_MS = 10;

int timed_flock(int fd, unsigned wait_ms) {
    if (wait_ms == LOCK_WAIT_FOREVER) return os_flock(fd, LOCK_EX) == 0 ? 1 : -1;
    // Held by another, or a try that a signal cut short: not taken yet.
    const Answers busy = answers(EWOULDBLOCK, EINTR);
    if (os_flock(fd, LOCK_EX | LOCK_NB, busy) == 0) return 1;
    if (!is_answer(busy, errno)) return -1;
    if (wait_ms == 0) return 0;
    AlarmTimer timer(wait_ms);
    if (!timer.armed) {
        const std::uint64_t start = now_ms();
        while (now_ms() - start < wait_ms) {
            os_sleep(timespec{0, static_cast<long>(POLL_MS) * 1000000L});
            if (os_flock(fd, LOCK_EX | LOCK_NB, busy) == 0) return 1;
            if (!is_answer(busy, errno)) return -1;
        }
        return 0;
    }
    // The timer's signal ends the blocking flock with EINTR.
    const Answers timer_signal = answers(EINTR);
    for (;;) {
        if (os_flock(fd, LOCK_EX, timer_signal) == 0) return 1;
        if (errno != EINTR) return -1;
        if (os_flock(fd, LOCK_EX | LOCK_NB, busy) == 0) return 1;
        if (!is_answer(busy, errno)) return -1;
        if (alarms > 0) return 0;
    }
}

}  // namespace

int install_lock_open(const char* config_path, InstallLock* lock) {
    std::string dir = real_directory(config_path);
    if (dir.empty()) return fail(errno, config_path);
    // A failure is told about the directory as reports name directories,
    // with a separator at the end.
    int fd = os_open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, QUIET);
    int err = errno;
    lock->directory = dir == "/" ? dir : dir + "/";
    if (fd < 0) return fail(err, lock->directory.c_str());
    lock->handle = fd;
    return 0;
}

int install_lock_take(InstallLock* lock, unsigned wait_ms) {
    return timed_flock(static_cast<int>(lock->handle), wait_ms);
}

void install_lock_release(InstallLock* lock) {
    if (lock->handle < 0) return;
    os_flock(static_cast<int>(lock->handle), LOCK_UN, QUIET);
}

void install_lock_close(InstallLock* lock) {
    if (lock->handle < 0) return;
    file_discard(static_cast<int>(lock->handle));  // releases the lock with it
    lock->handle = -1;
}

int file_lock(int handle, unsigned wait_ms) { return timed_flock(handle, wait_ms); }

void file_unlock(int handle) { os_flock(handle, LOCK_UN, QUIET); }

}  // namespace wrapit
