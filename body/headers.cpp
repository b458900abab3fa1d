// wrapit: MIT License, see LICENSE.
// Reading the header lines that open an input, and keeping the bytes read
// past them for the copy of its text.
#include "body/headers.h"

#include <cstring>

#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

namespace {

// Bytes read from the input at a time while its header lines are judged.
constexpr std::size_t HEADER_READ = 4096;

constexpr std::uint8_t BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};

// A line in the bytes read: its text ends at text_end, the next line starts
// at next.
struct Line {
    std::size_t text_end = 0;
    std::size_t next = 0;
};

enum class Found { line, more, text };

// Finds the line that starts at at. more: its end is not read yet; text: it
// is too long for a header line, or nothing is left.
Found find_line(const std::vector<std::uint8_t>& bytes, std::size_t at, bool eof, Line* line) {
    std::size_t size = bytes.size();
    std::size_t last = at + HEADER_LINE_LIMIT < size ? at + HEADER_LINE_LIMIT + 1 : size;
    for (std::size_t i = at; i < last; ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        line->text_end = i;
        line->next = i + 1;
        if (bytes[i] == '\n') return Found::line;
        // CR, LF or CR LF: the byte after a CR tells.
        if (i + 1 == size && !eof) return Found::more;
        if (i + 1 < size && bytes[i + 1] == '\n') ++line->next;
        return Found::line;
    }
    if (last - at > HEADER_LINE_LIMIT) return Found::text;
    if (!eof) return Found::more;
    if (size == at) return Found::text;
    line->text_end = line->next = size;
    return Found::line;
}

// The value of the line when it opens with key (any letter case) and a
// colon, each control byte a blank, blanks around it gone; false when it
// does not. A name or subject field ends at a NUL, and a reader takes a
// ^A for a kludge's mark and a tab or DEL as it likes.
bool value_after(const char* key, const std::uint8_t* line, std::size_t length, std::string* value) {
    std::size_t n = std::strlen(key);
    if (length <= n || line[n] != ':') return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (ascii_lower(static_cast<char>(line[i])) != key[i]) return false;
    }
    value->assign(reinterpret_cast<const char*>(line) + n + 1, length - n - 1);
    for (char& c : *value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    std::size_t first = value->find_first_not_of(' ');
    value->erase(0, first == std::string::npos ? value->size() : first);
    value->erase(value->find_last_not_of(' ') + 1);
    return true;
}

// Takes the line into headers when it is a header line.
bool take_line(InputHeaders* h, const std::uint8_t* line, std::size_t length) {
    std::string value;
    if (value_after("from", line, length, &value)) {
        h->from = value;
        h->has_from = true;
    } else if (value_after("to", line, length, &value)) {
        h->to = value;
        h->has_to = true;
    } else if (value_after("subject", line, length, &value)) {
        h->subject = value;
        h->has_subject = true;
    } else {
        return false;
    }
    return true;
}

// Reads the input's next bytes onto the end of bytes. Returns how many, or
// -1.
long long read_more(int input, std::vector<std::uint8_t>& bytes) {
    std::size_t had = bytes.size();
    bytes.resize(had + HEADER_READ);
    long long n = file_read(input, bytes.data() + had, HEADER_READ);
    bytes.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
    return n;
}

// Where the header lines begin: after a byte-order mark. Returns -1 when a
// read fails.
long long skip_mark(int input, std::vector<std::uint8_t>& bytes, bool* eof) {
    const std::size_t mark = sizeof BYTE_ORDER_MARK;
    // Nothing read yet is a mark's beginning too (and no bytes for memcmp).
    while (!*eof && bytes.size() < mark &&
           (bytes.empty() || std::memcmp(bytes.data(), BYTE_ORDER_MARK, bytes.size()) == 0)) {
        long long n = read_more(input, bytes);
        if (n < 0) return -1;
        *eof = n == 0;
    }
    return bytes.size() >= mark && std::memcmp(bytes.data(), BYTE_ORDER_MARK, mark) == 0 ? mark : 0;
}

}  // namespace

int read_input_headers(int input, InputHeaders* h) {
    *h = InputHeaders{};
    std::vector<std::uint8_t>& bytes = h->lead;
    bool eof = false;
    long long start = skip_mark(input, bytes, &eof);
    if (start < 0) return -1;
    std::size_t at = static_cast<std::size_t>(start);
    for (;;) {
        Line line;
        Found found = find_line(bytes, at, eof, &line);
        if (found == Found::more) {
            long long n = read_more(input, bytes);
            if (n < 0) return -1;
            eof = n == 0;
            continue;
        }
        if (found == Found::text) break;
        if (line.text_end == at) {
            if (has_headers(*h)) at = line.next;  // the empty line that ends them
            break;
        }
        if (!take_line(h, bytes.data() + at, line.text_end - at)) break;
        at = line.next;
    }
    if (has_headers(*h)) bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return 0;
}

}  // namespace wrapit
