// wrapit: MIT License, see LICENSE.
// Reading a split size.
#include "base/split_size.h"

namespace wrapit {

bool parse_split_size(const char* text, std::uint32_t* size) {
    if (text == nullptr || *text == '\0') return false;
    std::uint32_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + static_cast<std::uint32_t>(*p - '0');
        if (n > SPLIT_SIZE_MAX) return false;  // before it could overflow
    }
    if (n != 0 && n < SPLIT_SIZE_MIN) return false;
    *size = n;
    return true;
}

}  // namespace wrapit
