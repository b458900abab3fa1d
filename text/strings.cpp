// wrapit: MIT License, see LICENSE.
// Word splitting, trimming, copies and comparison over zero-ended byte texts.
#include <cstring>
#include <string>
#include <vector>

#include "text/text.h"

namespace wrapit {

std::vector<std::string> blank_separated_words(const std::string& list) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && is_blank(static_cast<unsigned char>(list[at]))) ++at;
        std::size_t start = at;
        while (at < list.size() && !is_blank(static_cast<unsigned char>(list[at]))) ++at;
        if (at > start) words.push_back(list.substr(start, at - start));
    }
    return words;
}

char* next_token(std::uint16_t* position, const char* text, char* word) {
    std::size_t length = std::strlen(text);
    std::size_t pos = *position;
    word[0] = '\0';
    if (pos >= length) return nullptr;
    while (pos < length && is_blank(static_cast<unsigned char>(text[pos]))) ++pos;
    std::size_t start = pos;
    while (pos < length && !is_blank(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos > start) {
        std::memcpy(word, text + start, pos - start);
        word[pos - start] = '\0';
    }
    *position = static_cast<std::uint16_t>(pos);
    return word[0] != '\0' ? word : nullptr;
}

std::uint16_t trim_blanks(char* text) {
    std::size_t start = 0;
    while (is_blank(static_cast<unsigned char>(text[start]))) ++start;
    std::size_t end = start + std::strlen(text + start);
    while (end > start && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
    std::size_t length = end - start;
    std::memmove(text, text + start, length);
    text[length] = '\0';
    return static_cast<std::uint16_t>(length);
}

void copy_bounded(char* dest, const char* source, std::uint16_t n) {
    std::size_t i = 0;
    for (; i < n && source[i] != '\0'; ++i) dest[i] = source[i];
    dest[i] = '\0';
}

void replace_char(char* text, char find, char replacement) {
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == find) *p = replacement;
    }
}

std::int16_t compare_nocase(const char* a, const char* b) {
    for (std::size_t i = 0;; ++i) {
        unsigned char x = static_cast<unsigned char>(ascii_upper(a[i]));
        unsigned char y = static_cast<unsigned char>(ascii_upper(b[i]));
        if (x < y) return -1;
        if (x > y) return 1;
        if (x == '\0') return 0;
    }
}

std::size_t utf8_whole_length(const char* text, std::size_t length) {
    // A cut leaves at most three bytes of a four-byte character: look back
    // over up to three continuation bytes (10xxxxxx) for the lead byte.
    std::size_t lead = length;
    for (std::size_t back = 1; back <= 3 && back <= length; ++back) {
        unsigned char c = static_cast<unsigned char>(text[length - back]);
        if ((c & 0xC0) == 0x80) continue;
        lead = length - back;
        break;
    }
    if (lead == length) return length;  // no lead byte near the end
    unsigned char c = static_cast<unsigned char>(text[lead]);
    std::size_t announced = 1;  // ASCII, or no UTF-8 lead byte: left as it is
    if (c >= 0xC0 && c <= 0xDF) announced = 2;
    else if (c >= 0xE0 && c <= 0xEF) announced = 3;
    else if (c >= 0xF0 && c <= 0xF7) announced = 4;
    return length - lead < announced ? lead : length;
}

}  // namespace wrapit
