// wrapit: MIT License, see LICENSE.
// say, over the host's raw standard output: the whole formatted message,
// however long (a long output directory makes a long Processing line).
#include "base/say.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace wrapit {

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
        stdout_text(small, length);
        return;
    }
    std::vector<char> large(length + 1);
    n = std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    if (n < 0) return;
    stdout_text(large.data(), static_cast<std::size_t>(n));
}

}  // namespace wrapit
