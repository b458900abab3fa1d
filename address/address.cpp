// wrapit: MIT License, see LICENSE.
// The text forms of FidoNet addresses.
#include "address/address.h"

#include <cstdio>

namespace wrapit {

std::uint16_t read_number(const char* text) {
    std::uint16_t value = 0;
    bool digit_seen = false;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
            digit_seen = true;
        } else if (*p != '-' || digit_seen) {
            break;
        }
    }
    return value;
}

void parse_address(const char* text, FidoAddress* address) {
    *address = FidoAddress{0, 0, 0, 0};
    if (text == nullptr) return;
    // A segment needs no end mark of its own: read_number stops at the
    // separator that ends it, since no separator is a digit or a minus sign.
    const char* segment = text;
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case ':':
            address->zone = read_number(segment);
            segment = p + 1;
            break;
        case '/':
            address->net = read_number(segment);
            segment = p + 1;
            break;
        case '.':
            address->node = read_number(segment);
            address->point = read_number(p + 1);
            return;
        default: break;
        }
    }
    address->node = read_number(segment);
}

char* format_address(char* out, const FidoAddress& address) {
    int n;
    if (address.zone != 0) {
        n = std::snprintf(out, ADDRESS_TEXT_SIZE, "%u:%u/%u", unsigned{address.zone},
                          unsigned{address.net}, unsigned{address.node});
    } else {
        n = std::snprintf(out, ADDRESS_TEXT_SIZE, "%u/%u", unsigned{address.net},
                          unsigned{address.node});
    }
    if (address.point != 0 && n > 0) {
        std::snprintf(out + n, ADDRESS_TEXT_SIZE - static_cast<std::size_t>(n), ".%u",
                      unsigned{address.point});
    }
    return out;
}

}  // namespace wrapit
