// wrapit: MIT License, see LICENSE.
#include "tests/reference_filter.h"

namespace wrapit_test {

namespace {

// The character at s[i] by the plain rule of UTF-8: its length, or 0 where
// the bytes there begin no character (a stray continuation, C0, C1, F5 and
// up, an overlong form, a surrogate, past U+10FFFF, or cut by the end).
std::size_t plain_character(const std::string& s, std::size_t i, std::uint32_t* point) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t size = c < 0x80 ? 1 : c >= 0xC0 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF8 ? 4 : 0;
    if (size == 0 || i + size > s.size()) return 0;
    std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    std::uint32_t v = size == 1 ? c : c & (0x7Fu >> size);
    for (std::size_t k = 1; k < size; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return 0;
        v = v << 6 | (n & 0x3Fu);
    }
    if (v < least[size] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *point = v;
    return size;
}

}  // namespace

bool reference_is_utf8(const std::string& s) {
    std::uint32_t point = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t size = plain_character(s, i, &point);
        if (size == 0) return false;
        i += size;
    }
    return true;
}

std::string reference_to_set(const std::string& s, const wrapit::CharMap& to, std::uint64_t* missing) {
    std::string out;
    std::uint32_t point = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t size = plain_character(s, i, &point);
        if (size == 0) {
            out += s[i++];
            continue;
        }
        i += size;
        char byte = point < 0x80 ? static_cast<char>(point) : '?';
        for (int b = 0; b < 0x80 && point >= 0x80; ++b) {
            if (to.high[b] == point) {
                byte = static_cast<char>(0x80 + b);
                break;
            }
        }
        if (byte == '?' && point != '?') ++*missing;
        out += byte;
    }
    return out;
}

std::string reference_tabs(const std::string& s, unsigned size, bool characters) {
    std::string out;
    unsigned column = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            unsigned blanks = size - column % size;
            out.append(blanks, ' ');
            column += blanks;
            continue;
        }
        out += ch;
        if (c == '\r' || c == '\n') column = 0;
        else if (c >= 0x20 && c != 0x8D && !(characters && (c & 0xC0) == 0x80)) ++column;
    }
    return out;
}


std::string reference_filter(const std::string& in, bool keep_soft_cr) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\n') {
            if (i == 0 || in[i - 1] != '\r') out += '\r';
        } else if (c == '\r' || (c >= 0x20 && (c != 0x8D || keep_soft_cr))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string reference_guard(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        std::size_t cr = text.find('\r', from);
        std::string line = text.substr(from, cr == std::string::npos ? std::string::npos : cr - from);
        if (line.compare(0, 3, "---") == 0 && (line.size() == 3 || line[3] == ' ')) line[1] = '+';
        if (line.compare(0, 10, " * Origin:") == 0) line[1] = '+';
        if (line.compare(0, 8, "SEEN-BY:") == 0) line[4] = '+';
        out += line;
        if (cr == std::string::npos) return out;
        out += '\r';
        from = cr + 1;
    }
}

}  // namespace wrapit_test
