// wrapit: MIT License, see LICENSE.
// Cutting a text into parts, and the lines and subjects of the parts.
#include "packet/parts.h"

#include <cstdio>
#include <cstring>

#include "packet/lines.h"
#include "text/text.h"

namespace wrapit {

std::size_t part_length(const std::uint8_t* text, std::size_t count, std::size_t size, bool utf8) {
    if (count <= size) return count;
    // A line end at text[size - 1] makes a part of size bytes, one at
    // text[size - size / 4 - 1] one of three quarters.
    for (std::size_t end = size; end >= size - size / 4 && end > 0; --end) {
        if (text[end - 1] == '\r') return end;
    }
    if (!utf8) return size;
    std::size_t whole = utf8_whole_length(reinterpret_cast<const char*>(text), size);
    return whole > 0 ? whole : size;
}

std::string two_digits(int n) {
    char digits[3] = {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10), '\0'};
    return digits;
}

std::string split_line(const char* date_field, const FidoAddress& origin, std::uint32_t number, int part) {
    // "01 Jan 27  02:34:56" as "01 Jan 27 02:34:56".
    std::string date(date_field, 9);
    date.append(date_field + 10, 9);
    char node[16];
    std::snprintf(node, sizeof node, "%u/%u", unsigned{origin.net}, unsigned{origin.node});
    char line[80];
    std::snprintf(line, sizeof line, "%c%.*s%-18s @%-11.11s %-5u %s/00 +++++++++++\r", CONTROL_BYTE,
                  static_cast<int>(SPLIT_LINE.size()), SPLIT_LINE.data(), date.c_str(), node,
                  static_cast<unsigned>(number % 100000u), two_digits(part).c_str());
    return line;
}

std::string part_subject(const std::string& subject, int part, std::size_t limit, bool utf8) {
    if (part <= 1) return subject;
    std::string text = two_digits(part) + ": " + subject;
    if (text.size() <= limit) return text;
    std::size_t keep = utf8 ? utf8_whole_length(text.data(), limit) : limit;
    text.resize(keep);
    return text;
}

}  // namespace wrapit
