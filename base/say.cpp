// wrapit: MIT License, see LICENSE.
// say, over the host's raw standard output.
#include "base/say.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace wrapit {

void say(const char* format, ...) {
    char buffer[SAY_LIMIT + 1];
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > SAY_LIMIT) n = SAY_LIMIT;  // vsnprintf cut it there already
    stdout_write(buffer, static_cast<std::size_t>(n));
}

}  // namespace wrapit
