// wrapit: MIT License, see LICENSE.
// say, over the host's raw standard output: the whole formatted message,
// however long (a long output directory makes a long Processing line).
#include "base/say.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace wrapit {

namespace {

Receipt* capture = nullptr;

}  // namespace

void say_into(Receipt* receipt) { capture = receipt; }

void say_text(const char* bytes, std::size_t count) {
    if (capture == nullptr) {
        stdout_text(bytes, count);
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        if (i < count && bytes[i] != '\r' && bytes[i] != '\n') continue;
        if (i > start) capture->reports.emplace_back(bytes + start, i - start);
        start = i + 1;
    }
}

void say(const char* format, ...) {
    // Most messages fit here; a longer one is formatted again into a
    // buffer of its exact size, so nothing is ever cut.
    char small[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    const std::size_t length = static_cast<std::size_t>(n);
    if (length < sizeof small) {
        va_end(again);
        say_text(small, length);
        return;
    }
    std::vector<char> large(length + 1);
    n = std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    if (n < 0) return;
    say_text(large.data(), static_cast<std::size_t>(n));
}

}  // namespace wrapit
