// wrapit: MIT License, see LICENSE.
// The text forms of FidoNet addresses.
#include "address/address.h"


namespace wrapit {

namespace {

constexpr std::uint32_t NUMBER_MAX = 65535;

// Reads the digits at *text, up to the first byte that is not one, moving
// *text past them: at least one, at most max_digits (0: any number), of a
// value up to NUMBER_MAX.
bool take_number(const char** text, int max_digits, std::uint16_t* value) {
    std::uint32_t v = 0;
    int digits = 0;
    for (const char* p = *text; *p >= '0' && *p <= '9'; ++p, *text = p) {
        ++digits;
        if (max_digits > 0 && digits > max_digits) return false;
        v = v * 10u + static_cast<std::uint32_t>(*p - '0');
        if (v > NUMBER_MAX) return false;
    }
    if (digits == 0) return false;
    *value = static_cast<std::uint16_t>(v);
    return true;
}

bool is_domain_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Reads one number of an address and the separator after it.
bool take_part(const char** text, std::uint16_t* value, char separator) {
    if (!take_number(text, ADDRESS_NUMBER_DIGITS, value) || **text != separator) return false;
    ++*text;
    return true;
}

}  // namespace

bool parse_number(const char* text, std::uint16_t* value) {
    if (text == nullptr) return false;
    std::uint16_t v = 0;
    if (!take_number(&text, 0, &v) || *text != '\0') return false;
    *value = v;
    return true;
}

bool parse_address(const char* text, FidoAddress* address, const char** domain) {
    if (text == nullptr) return false;
    FidoAddress a{0, 0, 0, 0};
    const char* p = text;
    if (!take_part(&p, &a.zone, ':') || !take_part(&p, &a.net, '/')) return false;
    if (!take_number(&p, ADDRESS_NUMBER_DIGITS, &a.node)) return false;
    if (*p == '.') {
        ++p;
        if (!take_number(&p, ADDRESS_NUMBER_DIGITS, &a.point)) return false;
    }
    const char* domain_text = p;
    if (*p == '@') {
        domain_text = ++p;
        if (!is_domain_char(*p)) return false;
        while (is_domain_char(*p)) ++p;
    }
    if (*p != '\0') return false;
    *address = a;
    if (domain != nullptr) *domain = domain_text;
    return true;
}

namespace {

// Writes v in decimal at out, with no zero byte; returns the end.
char* put_decimal(char* out, unsigned v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

}  // namespace

// Digit by digit, not through the C library's formatting: every message of
// a run formats its MSGID's address.
char* format_address(char* out, const FidoAddress& address) {
    char* p = out;
    if (address.zone != 0) {
        p = put_decimal(p, address.zone);
        *p++ = ':';
    }
    p = put_decimal(p, address.net);
    *p++ = '/';
    p = put_decimal(p, address.node);
    if (address.point != 0) {
        *p++ = '.';
        p = put_decimal(p, address.point);
    }
    *p = '\0';
    return out;
}

}  // namespace wrapit
