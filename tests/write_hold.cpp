// wrapit: MIT License, see LICENSE.
// For beside_tests, a packet write whose writes from a thread other than the
// copying one (the thread beside the copy) wait until the copying thread
// waits itself (asleep in the kernel on a futex, which is where it waits
// for this write) or the copy is over, and then check that their bytes are
// as they came: the copy must not fill what is still being written. One
// chosen write fails as a failing disk does. Linked in place of the host's
// write_posix.cpp; Linux only (/proc shows where a thread waits).
#include "tests/write_hold.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/platform.h"

namespace wrapit_test {

WriteHold write_hold;

long this_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

namespace {

// Whether thread is asleep in a futex: its system call, as /proc shows it,
// is the futex call ("running" while it runs). Made with no allocation, so
// that it never waits on the copying thread's heap.
bool waits_in_futex(long thread) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", thread);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[32] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 && text[0] >= '0' && text[0] <= '9' && std::strtol(text, nullptr, 10) == SYS_futex;
}

// The bytes of the write held, as they came. Large enough for any write of
// the copy (a block and its held page).
unsigned char saved[1 << 20];

void hold(const void* buffer, std::size_t count) {
    std::size_t kept = count < sizeof saved ? count : sizeof saved;
    std::memcpy(saved, buffer, kept);
    long copier = write_hold.copier.load();
    while (!write_hold.copy_over.load() && !waits_in_futex(copier)) ::sched_yield();
    if (std::memcmp(saved, buffer, kept) != 0) ++write_hold.changed;
    ++write_hold.held;
}

}  // namespace

}  // namespace wrapit_test

namespace wrapit {

long long file_write(int handle, const void* buffer, std::size_t count) {
    wrapit_test::WriteHold& h = wrapit_test::write_hold;
    long copier = h.copier.load();
    if (copier != 0 && wrapit_test::this_thread_id() != copier) {
        int n = h.given++;
        if (n == h.fail_at.load()) {
            ++h.failed;
            last_error = dos_error_from_host(EIO, nullptr);
            return -1;
        }
        wrapit_test::hold(buffer, count);
    }
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, p + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            last_error = dos_error_from_host(n == 0 ? ENOSPC : errno, nullptr);
            return done > 0 ? static_cast<long long>(done) : -1;
        }
    }
    return static_cast<long long>(done);
}

}  // namespace wrapit
