// wrapit: MIT License, see LICENSE.
// A recursive-descent reading of the JSON grammar that keeps nothing but
// the keys of the objects open.
#include "tests/json_check.h"

#include <cstddef>
#include <set>

namespace wrapit_test {

namespace {

// A plain value counts as a level too: 64 nested arrays pass when the innermost is empty, but with
// a number inside it that number is level 65 and is refused. The bound also keeps the recursion
// off the end of the stack.
constexpr int DEPTH_LIMIT = 64;

// The methods share the position at and return false only by way of fail(), so a false result
// means error is set. Each starts on the first byte of its construct and, on success, leaves at
// just past the last one. value() calls array() and object(), which call it back for what they
// hold.
struct Reader {
    const std::string& s;
    std::size_t at = 0;
    std::string error;
    int depth = 0;

    bool fail(const char* what) {
        // The first message stays, so error names the innermost place where reading stopped.
        if (error.empty()) error = std::string(what) + " at byte " + std::to_string(at);
        return false;
    }
    // The cast keeps bytes from 0x80 up positive, so that 0xFF can't pass for the -1 that marks
    // the end. A zero byte inside the text is a byte like others, not the end.
    int peek() const { return at < s.size() ? static_cast<unsigned char>(s[at]) : -1; }
    void blanks() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++at;
    }
    bool literal(const char* word) {
        // at moves along with p, so "trux" is reported at the x. What follows the word is left to
        // the caller.
        for (const char* p = word; *p != '\0'; ++p, ++at) {
            if (peek() != static_cast<unsigned char>(*p)) return fail("a bad literal");
        }
        return true;
    }
    bool hex4(unsigned* value) {
        *value = 0;
        for (int i = 0; i < 4; ++i, ++at) {
            int c = peek();
            unsigned digit;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else return fail("a bad \\u escape");
            *value = *value * 16 + digit;
        }
        return true;
    }
    // One UTF-8 sequence that starts at a byte from 0x80 up.
    bool utf8() {
        int c = peek();
        int more;
        unsigned code, least;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) more = 1, code = static_cast<unsigned>(c & 0x1F), least = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, code = static_cast<unsigned>(c & 0x0F), least = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, code = static_cast<unsigned>(c & 0x07), least = 0x10000;
        else return fail("a byte that starts no UTF-8 sequence");
        ++at;
        for (int i = 0; i < more; ++i, ++at) {
            int n = peek();
            if (n < 0x80 || n > 0xBF) return fail("a cut UTF-8 sequence");
            code = (code << 6) | static_cast<unsigned>(n & 0x3F);
        }
        // The lead byte alone doesn't rule these out: E0 80 80 gives 0, below 0x800; ED A0 80
        // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return fail("a bad UTF-8 code");
        return true;
    }
    // raw, unless null, receives the bytes between the quotes as written, escapes undecoded.
    bool string(std::string* raw) {
        ++at;  // the opening quote
        std::size_t start = at;
        for (;;) {
            int c = peek();
            // Tested before the control characters, since -1 is below 0x20 as well.
            if (c < 0) return fail("a string without its end");
            if (c == '"') break;
            if (c < 0x20) return fail("a raw control character in a string");
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            ++at;
            if (c != '\\') continue;
            // At the end of the text c is -1, which matches no escape and fails below.
            c = peek();
            ++at;
            if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') continue;
            if (c != 'u') return fail("a bad escape");
            unsigned code;
            if (!hex4(&code)) return false;
            if (code >= 0xDC00 && code <= 0xDFFF) return fail("a lone low surrogate");
            if (code >= 0xD800 && code <= 0xDBFF) {
                unsigned low;
                if (peek() != '\\' || (++at, peek() != 'u')) return fail("a lone high surrogate");
                ++at;
                if (!hex4(&low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return fail("a lone high surrogate");
            }
        }
        if (raw != nullptr) *raw = s.substr(start, at - start);
        ++at;
        return true;
    }
    bool digits() {
        if (peek() < '0' || peek() > '9') return fail("a number without digits");
        while (peek() >= '0' && peek() <= '9') ++at;
        return true;
    }
    bool number() {
        if (peek() == '-') ++at;
        // A leading zero stands alone: of "01" only the 0 is read, and the caller then fails on
        // the 1.
        if (peek() == '0') {
            ++at;
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++at;
            if (!digits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            if (peek() == '+' || peek() == '-') ++at;
            if (!digits()) return false;
        }
        return true;
    }
    bool array() {
        ++at;
        blanks();
        if (peek() == ']') return ++at, true;
        for (;;) {
            // After a comma a value must follow, so "[1,]" fails here with "no value".
            if (!value()) return false;
            blanks();
            if (peek() == ']') return ++at, true;
            if (peek() != ',') return fail("neither ',' nor ']' in an array");
            ++at;
        }
    }
    bool object() {
        ++at;
        // Local to this call, so a nested object may reuse a key of the one around it.
        std::set<std::string> keys;
        blanks();
        if (peek() == '}') return ++at, true;
        for (;;) {
            blanks();
            std::string key;
            if (peek() != '"') return fail("an object key that is no string");
            if (!string(&key)) return false;
            if (!keys.insert(key).second) return fail(("the key \"" + key + "\" twice").c_str());
            blanks();
            if (peek() != ':') return fail("no ':' after a key");
            ++at;
            if (!value()) return false;
            blanks();
            if (peek() == '}') return ++at, true;
            if (peek() != ',') return fail("neither ',' nor '}' in an object");
            ++at;
        }
    }
    bool value() {
        blanks();
        // A failure returns without lowering depth again, which does no harm because the whole
        // reading ends with it.
        if (++depth > DEPTH_LIMIT) return fail("nesting too deep");
        bool ok;
        switch (peek()) {
        case '{': ok = object(); break;
        case '[': ok = array(); break;
        case '"': ok = string(nullptr); break;
        case 't': ok = literal("true"); break;
        case 'f': ok = literal("false"); break;
        case 'n': ok = literal("null"); break;
        default: ok = (peek() == '-' || (peek() >= '0' && peek() <= '9')) ? number() : fail("no value"); break;
        }
        --depth;
        return ok;
    }
};

}  // namespace

std::string json_problem(const std::string& text) {
    Reader r{text, 0, {}, 0};
    if (r.value()) {
        r.blanks();
        // Without this check "1 2" would pass, as value() stops after the first value.
        if (r.at != text.size()) r.fail("more after the value");
    }
    return r.error;
}

}  // namespace wrapit_test
