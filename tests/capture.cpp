// wrapit: MIT License, see LICENSE.
#include "tests/capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace wrapit_test {

namespace {
std::FILE* capture_file = nullptr;
std::string capture_path;

// A file of this process's own: tmpfile() on Windows can hand two processes
// the same name.
std::FILE* open_capture_file() {
    static int count = 0;
#if defined(_WIN32)
    long pid = static_cast<long>(::GetCurrentProcessId());
#else
    long pid = static_cast<long>(::getpid());
#endif
    capture_path = (std::filesystem::temp_directory_path() /
                    ("wrapit-capture-" + std::to_string(pid) + "-" + std::to_string(++count)))
                       .string();
    return std::fopen(capture_path.c_str(), "w+b");
}

#if defined(_WIN32)
int dup_fd(int fd) { return ::_dup(fd); }
void dup2_fd(int from, int to) {
    ::_dup2(from, to);
    // wrapit writes through the process's standard output handle.
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
}
void close_fd(int fd) { ::_close(fd); }
#else
int dup_fd(int fd) { return ::dup(fd); }
void dup2_fd(int from, int to) { ::dup2(from, to); }
void close_fd(int fd) { ::close(fd); }
#endif
}  // namespace

int begin_capture() {
    std::fflush(stdout);
    capture_file = open_capture_file();
    if (capture_file == nullptr) std::abort();
    int saved = dup_fd(1);
    dup2_fd(fileno(capture_file), 1);
    return saved;
}

std::string end_capture(int saved) {
    dup2_fd(saved, 1);
    close_fd(saved);
    std::string out;
    char buf[4096];
    std::rewind(capture_file);
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, capture_file)) > 0) out.append(buf, n);
    std::fclose(capture_file);
    capture_file = nullptr;
    std::remove(capture_path.c_str());
    return out;
}

std::string host_lines(const std::string& text) {
#if defined(_WIN32)
    return text;
#else
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
#endif
}

}  // namespace wrapit_test
