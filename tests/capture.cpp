// wrapit: MIT License, see LICENSE.
#include "tests/capture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace wrapit_test {

namespace {
int capture_fd = -1;
}

int begin_capture() {
    std::fflush(stdout);
    char name[] = "/tmp/wrapit-capture-XXXXXX";
    capture_fd = ::mkstemp(name);
    if (capture_fd < 0) std::abort();
    ::unlink(name);
    int saved = ::dup(1);
    ::dup2(capture_fd, 1);
    return saved;
}

std::string end_capture(int saved) {
    ::dup2(saved, 1);
    ::close(saved);
    std::string out;
    char buf[4096];
    ::lseek(capture_fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(capture_fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(capture_fd);
    capture_fd = -1;
    return out;
}

}  // namespace wrapit_test
