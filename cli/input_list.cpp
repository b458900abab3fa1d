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
    std::uint16_t saved = last_error;
    FileIdentity list{}, config{};
    bool same = file_identity(handle, &list) == 0 && file_identity(settings.config_handle, &config) == 0 &&
                same_file(list, config);
    last_error = saved;
    return same;
}

// A list as Windows tools write it may begin with a byte-order mark:
// Notepad's UTF-8 one is passed over; PowerShell's UTF-16 ones make the file
// read as UTF-16.
constexpr std::uint8_t UTF8_MARK[3] = {0xEF, 0xBB, 0xBF};

// Longest list read as UTF-16, in bytes: far more than fits the joined list.
constexpr std::size_t UTF16_LIST_LIMIT = 1024 * 1024;

// What the reading of a list has come to.
struct ListRead {
    Settings& settings;
    const std::string& name;  // of the list, in reports
    unsigned line = 0;        // lines read so far
};

// Takes one line of the list: trimmed, comments and empty lines passed over.
// A name not written in UTF-8 is taken in the host's own code page. Returns
// false when the run must end: the line holds a NUL byte (its rest would be
// lost), or the entries outgrow the joined list.
bool take_line(ListRead& r, std::string text) {
    ++r.line;
    if (text.find('\0') != std::string::npos) {
        say("%s: NUL byte in line %u\r\n", r.name.c_str(), r.line);
        return false;
    }
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    if (line[0] == ';') return true;
    std::size_t n = trim_blanks(line.data());
    if (n == 0 || line[0] == ';') return true;  // the comment may start after blanks
    Utf8Reader check;
    std::string entry(line.data(), n);
    if (!check_utf8(&check, reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size(), true)) {
        entry = name_from_local_bytes(entry);
    }
    if (r.settings.input_spec.size() + entry.size() + 1 > static_cast<std::size_t>(INPUT_LIST_JOIN_LIMIT)) {
        say("Maximum length of input specification exceeded\r\n");
        return false;
    }
    r.settings.input_spec.append(entry).push_back(' ');
    return true;
}

// Reads the rest of a UTF-16 list (little-endian, or big-endian) as UTF-8
// lines. Returns false when the run must end, after the report.
bool take_utf16_lines(ListRead& r, TextReader* reader, bool big_endian) {
    std::string bytes;
    for (;;) {
        if (reader_fill(reader) != 0) {
            report_reader_failure(reader, r.name.c_str());
            return false;
        }
        if (reader->filled == 0) break;
        bytes.append(reinterpret_cast<const char*>(reader->next), reader->filled - reader->consumed);
        reader->consumed = reader->filled;
        if (bytes.size() > UTF16_LIST_LIMIT) {
            say("Maximum length of input specification exceeded\r\n");
            return false;
        }
    }
    std::string line;
    bool after_cr = false;
    std::uint8_t utf8[UTF8_LONGEST];
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (i + 1 >= bytes.size()) {
            say("%s: Not whole UTF-16 in line %u\r\n", r.name.c_str(), r.line + 1);
            return false;
        }
        auto unit_at = [&](std::size_t at) {
            unsigned a = static_cast<std::uint8_t>(bytes[at]), b = static_cast<std::uint8_t>(bytes[at + 1]);
            return big_endian ? (a << 8 | b) : (b << 8 | a);
        };
        std::uint32_t c = unit_at(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit_at(i + 2) >= 0xDC00 && unit_at(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            say("%s: Not whole UTF-16 in line %u\r\n", r.name.c_str(), r.line + 1);
            return false;
        }
        // CR LF, or either alone, ends a line.
        bool cr_lf = c == '\n' && after_cr;
        after_cr = c == '\r';
        if (cr_lf) continue;
        if (c == '\r' || c == '\n') {
            if (!take_line(r, line)) return false;
            line.clear();
            continue;
        }
        line.append(reinterpret_cast<char*>(utf8), put_utf8(c, utf8));
    }
    return line.empty() || take_line(r, line);
}

}  // namespace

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

    ListRead r{settings, list_name};
    bool whole = true;
    if (reader_fill(&reader) != 0) return end_run(report_reader_failure(&reader, list_name.c_str()));
    const std::uint8_t* first = reader.next;
    bool utf16_le = reader.filled >= 2 && first[0] == 0xFF && first[1] == 0xFE;
    bool utf16_be = reader.filled >= 2 && first[0] == 0xFE && first[1] == 0xFF;
    if (utf16_le || utf16_be) {
        reader.next += 2;
        reader.consumed = 2;
        whole = take_utf16_lines(r, &reader, utf16_be);
    } else {
        if (reader_skip_prefix(&reader, UTF8_MARK, sizeof UTF8_MARK) != 0) {
            return end_run(report_reader_failure(&reader, list_name.c_str()));
        }
        char line[LINE_LIMIT + 1];
        while (whole && (reader.flags & RDR_EOF) == 0) {
            int n = read_line(&reader, line, LINE_LIMIT);
            if (n < 0) {
                // A list read only in part must not be taken for the whole list.
                return end_run(report_reader_failure(&reader, list_name.c_str()));
            }
            whole = take_line(r, std::string(line, static_cast<std::size_t>(n)));
        }
    }
    reader_close(&reader);
    if (!whole) return end_run(1);
    // The trailing blank of the last entry; entries themselves carry none.
    if (!settings.input_spec.empty()) settings.input_spec.pop_back();
    return GO_ON;
}

}  // namespace wrapit
