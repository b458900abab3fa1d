// wrapit: MIT License, see LICENSE.
// A small recursive-descent reader of JSON into JsonValue.
#include "tests/json_value.h"

#include <cstdlib>

namespace wrapit_test {

namespace {

const JsonValue NOTHING{};

struct Parser {
    const std::string& s;
    std::size_t at = 0;
    bool ok = true;

    int peek() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
        return at < s.size() ? static_cast<unsigned char>(s[at]) : -1;
    }
    bool take(char c) {
        if (peek() != static_cast<unsigned char>(c)) return false;
        ++at;
        return true;
    }
    void put_code(std::string& out, unsigned code) {
        if (code < 0x100) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    std::string string() {
        std::string out;
        if (!take('"')) return ok = false, out;
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = at < s.size() ? s[at++] : '\0';
            if (e == 'u' && at + 4 <= s.size()) {
                put_code(out, static_cast<unsigned>(std::strtoul(s.substr(at, 4).c_str(), nullptr, 16)));
                at += 4;
            } else if (e == 'n') out += '\n';
            else if (e == 'r') out += '\r';
            else if (e == 't') out += '\t';
            else if (e == 'b') out += '\b';
            else if (e == 'f') out += '\f';
            else out += e;
        }
        if (at >= s.size()) ok = false;
        ++at;
        return out;
    }
    JsonValue value() {
        JsonValue v;
        int c = peek();
        if (c == '{') {
            ++at;
            v.kind = JsonValue::object;
            while (ok && !take('}')) {
                take(',');
                std::string key = string();
                if (!take(':')) ok = false;
                v.members[key] = value();
            }
        } else if (c == '[') {
            ++at;
            v.kind = JsonValue::array;
            while (ok && !take(']')) {
                take(',');
                v.items.push_back(value());
            }
        } else if (c == '"') {
            v.kind = JsonValue::string;
            v.text = string();
        } else if (s.compare(at, 4, "true") == 0 || s.compare(at, 5, "false") == 0) {
            v.kind = JsonValue::boolean;
            v.truth = s[at] == 't';
            at += v.truth ? 4 : 5;
        } else if (s.compare(at, 4, "null") == 0) {
            at += 4;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            char* end = nullptr;
            v.kind = JsonValue::number;
            v.value = std::strtod(s.c_str() + at, &end);
            at = static_cast<std::size_t>(end - s.c_str());
        } else {
            ok = false;
        }
        return v;
    }
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    auto found = members.find(key);
    return found == members.end() ? NOTHING : found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return index < items.size() ? items[index] : NOTHING;
}

JsonValue parse_json(const std::string& text) {
    Parser p{text};
    JsonValue v = p.value();
    return p.ok ? v : JsonValue{};
}

}  // namespace wrapit_test
