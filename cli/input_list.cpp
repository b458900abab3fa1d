// wrapit: MIT License, see LICENSE.
// Reading the input list file.
#include "cli/input_list.h"

#include <string>
#include <vector>

#include "base/report.h"
#include "base/say.h"
#include "platform/platform.h"
#include "text/charmap.h"
#include "text/text.h"

namespace wrapit {

namespace {

// Whether the open list file is the WRAPIT.CFG the run read, by whatever
// name it was given (its own, a link, /proc/self/fd/N): it holds the
// passwords. Told by the identity of the two open files.
bool is_config_file(const Settings& settings, int handle) {
    if (settings.config_handle < 0) return false;
    FileIdentity list{}, config{};
    return file_identity_probe(handle, &list) && file_identity_probe(settings.config_handle, &config) &&
           same_file(list, config);
}

// Longest list read, in bytes: far more than fits the joined list, comments
// and all.
constexpr std::size_t LIST_FILE_LIMIT = 1024 * 1024;

// What the reading of a list has come to.
struct ListRead {
    Settings& settings;
    const std::string& name;  // of the list, in reports
    unsigned line = 0;        // lines read so far
};

// The name that the entry's bytes stand for: UTF-8 as it is; other bytes
// in the host's code page that names a file (name_from_readings).
std::string entry_name(const std::string& bytes) {
    Utf8Reader check;
    if (check_utf8(&check, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true)) return bytes;
    return name_from_readings(names_from_local_bytes(bytes));
}

// Takes one whole line of the list, however long: trimmed, comments and
// empty lines passed over. A name not written in UTF-8 is taken in the
// host's code page that names a file. Returns false when the run must end:
// the line holds a NUL byte (its rest would be lost), or the entries
// outgrow the joined list.
bool take_line(ListRead& r, const std::string& text) {
    ++r.line;
    if (text.find('\0') != std::string::npos) {
        say("%s: NUL byte in line %u\r\n", r.name.c_str(), r.line);
        return false;
    }
    std::size_t start = 0, end = text.size();
    while (start < end && is_blank(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
    if (start == end || text[start] == ';') return true;  // the comment may start after blanks
    std::string entry = entry_name(text.substr(start, end - start));
    if (r.settings.input_spec.size() + entry.size() + 1 > static_cast<std::size_t>(INPUT_LIST_JOIN_LIMIT)) {
        say("Maximum length of input specification exceeded\r\n");
        return false;
    }
    r.settings.input_spec.append(entry).push_back(' ');
    return true;
}

// The text of UTF-16 bytes (little-endian, or big-endian) as UTF-8, or false
// after the report when it is not whole UTF-16.
bool utf16_text(ListRead& r, const std::string& bytes, bool big_endian, std::string* text) {
    auto unit_at = [&](std::size_t at) {
        unsigned a = static_cast<std::uint8_t>(bytes[at]), b = static_cast<std::uint8_t>(bytes[at + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    unsigned line = 1;
    std::uint8_t utf8[UTF8_LONGEST];
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t c = i + 1 < bytes.size() ? unit_at(i) : 0xD800;  // a byte alone: no unit
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit_at(i + 2) >= 0xDC00 && unit_at(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            say("%s: Not whole UTF-16 in line %u\r\n", r.name.c_str(), line);
            return false;
        }
        if (c == '\n') ++line;
        text->append(reinterpret_cast<char*>(utf8), put_utf8(c, utf8));
    }
    return true;
}

// Takes every line of the text: CR LF, or either alone, ends a line.
bool take_lines(ListRead& r, const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (!take_line(r, text.substr(start, end - start))) return false;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string name_from_readings(const std::vector<std::string>& readings) {
    for (const std::string& name : readings) {
        if (path_exists(name.c_str())) return name;
    }
    return readings.empty() ? std::string() : readings.front();
}

Outcome read_input_list(Settings& settings) {
    std::string list_name = settings.input_spec.substr(settings.input_spec[0] == '@' ? 1 : 0);
    settings.input_spec.clear();

    TextReader reader;
    reader_init(&reader);
    if (reader_open(&reader, list_name.c_str()) != 0) {
        return end_run(report_reader_failure(&reader, list_name.c_str()));
    }
    if (is_config_file(settings, reader.handle)) {
        // Its words would be taken for file names and shown as such.
        reader.error = ERR_SHARING;
        return end_run(report_reader_failure(&reader, list_name.c_str()));
    }
    // Read whole: a list read only in part must not be taken for the whole list.
    std::string bytes;
    for (;;) {
        if (reader_fill(&reader) != 0) return end_run(report_reader_failure(&reader, list_name.c_str()));
        if (reader.filled == 0) break;
        bytes.append(reinterpret_cast<const char*>(reader.next), reader.filled - reader.consumed);
        reader.consumed = reader.filled;
        if (bytes.size() > LIST_FILE_LIMIT) {
            reader_close(&reader);
            say("Maximum length of input specification exceeded\r\n");
            return end_run(1);
        }
    }
    reader_close(&reader);

    ListRead r{settings, list_name};
    std::string text;
    bool whole = true;
    // A list as Windows tools write it may begin with a byte-order mark:
    // Notepad's UTF-8 one is passed over; PowerShell's UTF-16 ones make the
    // file read as UTF-16.
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    Utf16Mark mark = utf16_mark(first, bytes.size());
    if (mark != Utf16Mark::none) {
        whole = utf16_text(r, bytes.substr(2), mark == Utf16Mark::big_endian, &text);
    } else {
        bool utf8_mark = bytes.compare(0, sizeof UTF8_BYTE_ORDER_MARK, reinterpret_cast<const char*>(UTF8_BYTE_ORDER_MARK),
                                       sizeof UTF8_BYTE_ORDER_MARK) == 0;
        text = utf8_mark ? bytes.substr(sizeof UTF8_BYTE_ORDER_MARK) : bytes;
    }
    if (!whole || !take_lines(r, text)) return end_run(1);
    // The trailing blank of the last entry; entries themselves carry none.
    if (!settings.input_spec.empty()) settings.input_spec.pop_back();
    return GO_ON;
}

}  // namespace wrapit
