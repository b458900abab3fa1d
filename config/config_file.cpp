// wrapit: MIT License, see LICENSE.
// Reading WRAPIT.CFG. Each keyword is one row of the keyword table: its name,
// the reader that takes the rest of its line, and the limits of what its
// data fills, which the reader takes from the row.
#include "config/config_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "address/address.h"
#include "base/identity.h"
#include "base/message_bits.h"
#include "base/split_size.h"
#include "base/report.h"
#include "base/say.h"
#include "text/charmap.h"
#include "text/charsets.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

namespace {

constexpr std::size_t FILE_NAME_LIMIT = 12;  // an 8.3 name

struct ConfigLine;

// A row of the keyword table.
struct Keyword {
    const char* name;  // as messages spell it; matched without regard to ASCII case
    // Takes the data after the keyword; false when it printed a message.
    bool (*take)(Settings&, ConfigLine&);
    // The most lines taken, for a keyword whose every line adds an entry to
    // a table (the next one is refused); 0 for one value, which a later line
    // replaces.
    int entries;
    // The most characters kept of a value (the rest is cut off), or the
    // largest number taken (a larger one is refused); 0: no limit.
    int limit;
};

// One line being handled: its words are taken one after the other.
struct ConfigLine {
    const char* text;
    std::uint16_t position;
    char* word;                        // room for the whole line
    const Keyword* keyword = nullptr;  // the row of the line's keyword
    bool password_missing = false;     // a PASSWORD line without its password

    char* next() { return next_token(&position, text, word); }
};

// What a refused PASSWORD line shows in place of its data.
constexpr const char* NOT_SHOWN = "(not shown)";

// The keyword whose lines hold a secret.
constexpr const char* SECRET_KEYWORD = "PASSWORD";

// The two messages of a refused line; both give false, the handlers' answer
// when a message was printed.
bool invalid(const ConfigLine& line, const char* data) {
    say("%s: Invalid data '%s' for keyword %s\r\n", CONFIG_NAME, data, line.keyword->name);
    return false;
}

bool too_many(const ConfigLine& line) {
    say("%s: Maximum number of entries for %s exceeded\r\n", CONFIG_NAME, line.keyword->name);
    return false;
}

// The next word of the line; null after the report when there is none.
char* take_word(ConfigLine& line) {
    char* word = line.next();
    if (word == nullptr) invalid(line, "(nothing)");
    return word;
}

// Whether a table holding count entries takes one more, as the keyword's
// row allows; false after the report.
bool room_for(const ConfigLine& line, std::uint16_t count) {
    return count < line.keyword->entries || too_many(line);
}

// The row's limit of characters, for a copy_bounded.
std::uint16_t kept(const ConfigLine& line) { return static_cast<std::uint16_t>(line.keyword->limit); }

bool take_aka(Settings& s, ConfigLine& line) {
    char* word = take_word(line);
    if (word == nullptr || !room_for(line, s.aka_count)) return false;
    // Built apart: a refused line leaves nothing in the table.
    AkaEntry entry{};
    const char* domain = "";
    if (!parse_address(word, &entry.address, &domain) || entry.address.zone == 0) return invalid(line, word);
    copy_bounded(entry.domain, domain, kept(line));
    s.akas[s.aka_count] = entry;
    ++s.aka_count;
    return true;
}

bool take_name(Settings& s, ConfigLine& line) {
    const char* word = take_word(line);
    if (word == nullptr || !room_for(line, s.name_count)) return false;
    char* name = s.names[s.name_count];
    copy_bounded(name, word, kept(line));
    replace_char(name, '_', ' ');
    ++s.name_count;
    return true;
}

bool take_msgbits(Settings& s, ConfigLine& line) {
    const char* word = take_word(line);
    if (word == nullptr) return false;
    int bit = lookup_bit_by_name(word);
    if (bit == MESSAGE_BIT_COUNT) return invalid(line, word);
    set_message_bit(&s.attributes, bit, true);
    return true;
}

bool take_password(Settings& s, ConfigLine& line) {
    const char* word = line.next();
    std::string address_word = word != nullptr ? word : "";
    const char* password = word != nullptr ? line.next() : nullptr;
    // No word of the line is ever shown: with the two words swapped, the
    // address word is the password.
    if (password == nullptr) {
        line.password_missing = true;
        return invalid(line, NOT_SHOWN);
    }
    FidoAddress address{};
    if (!parse_address(address_word.c_str(), &address) || address.zone == 0 || address.net == 0) {
        return invalid(line, NOT_SHOWN);
    }
    if (!room_for(line, s.password_count)) return false;
    PasswordEntry* entry = new (std::nothrow) PasswordEntry{};
    if (entry == nullptr) return too_many(line);
    entry->address = address;
    copy_bounded(entry->password, password, kept(line));
    s.passwords[s.password_count].reset(entry);
    ++s.password_count;
    return true;
}

// A directory: the next word, or the text between two double quotes, blanks
// and all ("C:\Fido\my inbound"). Null after the report.
char* take_directory(ConfigLine& line) {
    const char* rest = line.text + line.position;
    while (is_blank(static_cast<unsigned char>(*rest))) ++rest;
    if (*rest != '"') return take_word(line);
    const char* end = std::strchr(rest + 1, '"');
    if (end == nullptr || end == rest + 1) {
        invalid(line, rest);
        return nullptr;
    }
    std::size_t n = static_cast<std::size_t>(end - rest - 1);
    std::memcpy(line.word, rest + 1, n);
    line.word[n] = '\0';
    line.position = static_cast<std::uint16_t>(end + 1 - line.text);
    return line.word;
}

bool take_output(Settings& s, ConfigLine& line) {
    const char* dir = take_directory(line);
    if (dir == nullptr) return false;
    // One not written in UTF-8 is in the host's own code page (Notepad's ANSI).
    s.output_dir = host_name(dir);
    return true;
}

// Whether the line holds nothing but blanks after the path taken: a path
// with a blank in it unquoted would otherwise be cut short unseen, and the
// file written or read somewhere else. False after the report.
bool path_ends_line(const ConfigLine& line) {
    std::string rest(line.text + line.position);
    std::size_t first = 0;
    while (first < rest.size() && is_blank(static_cast<unsigned char>(rest[first]))) ++first;
    std::size_t end = rest.size();
    while (end > first && is_blank(static_cast<unsigned char>(rest[end - 1]))) --end;
    return first == end || invalid(line, rest.substr(first, end - first).c_str());
}

// A path written from the root (on a drive, where paths have drives), as
// take_directory takes it, a backslash separating directories as in
// OUTPUT. False after the report.
bool take_rooted_path(ConfigLine& line, std::string* path) {
    char* word = take_directory(line);
    if (word == nullptr) return false;
    replace_char(word, FOREIGN_SEPARATOR, PATH_SEPARATOR);
    bool rooted = word[0] == '/' || word[0] == PATH_SEPARATOR ||
                  (DRIVE_PATHS && word[0] != '\0' && word[1] == ':' && (word[2] == '\\' || word[2] == '/'));
    if (!rooted) return invalid(line, word);
    *path = host_name(word);
    return true;
}

// A path from the root that is the line's last word. False after the report.
bool take_path_line(ConfigLine& line, std::string* path) {
    std::string taken;
    if (!take_rooted_path(line, &taken) || !path_ends_line(line)) return false;
    *path = taken;
    return true;
}

// A mailer's outbound: the path its flow files name packets by, so a whole
// one from the root.
bool take_outbound(Settings& s, ConfigLine& line) { return take_path_line(line, &s.outbound); }

// Whether the word is a domain's name as an address's @domain writes it:
// letters, digits, '.', '_' and '-'.
bool domain_name(const char* word) {
    if (*word == '\0') return false;
    for (; *word != '\0'; ++word) {
        char c = *word;
        bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
        if (!fits) return false;
    }
    return true;
}

// Another domain's outbound, as binkd's domain line writes it: DOMAIN name
// path zone. A later line for the same domain replaces the earlier one.
bool take_domain(Settings& s, ConfigLine& line) {
    DomainOutbound entry{};
    const char* name = take_word(line);
    if (name == nullptr) return false;
    if (!domain_name(name) || std::strlen(name) > kept(line)) return invalid(line, name);
    copy_bounded(entry.name, name, kept(line));
    if (!take_rooted_path(line, &entry.path)) return false;
    while (entry.path.size() > 1 && (entry.path.back() == PATH_SEPARATOR || entry.path.back() == '/')) {
        entry.path.pop_back();
    }
    const char* zone = take_word(line);
    if (zone == nullptr) return false;
    if (!parse_number(zone, &entry.zone) || entry.zone == 0) return invalid(line, zone);
    std::uint16_t at = 0;
    while (at < s.domain_count && compare_nocase(s.domains[at].name, entry.name) != 0) ++at;
    if (at == s.domain_count && !room_for(line, s.domain_count)) return false;
    s.domains[at] = entry;
    if (at == s.domain_count) ++s.domain_count;
    return true;
}

// The serial record's file, from the root: every run must find the same.
bool take_statefile(Settings& s, ConfigLine& line) { return take_path_line(line, &s.state_file); }

// The run log, from the root: cron runs from any directory.
bool take_logfile(Settings& s, ConfigLine& line) { return take_path_line(line, &s.log_file); }

bool take_multiplemsg(Settings& s, ConfigLine&) {
    s.options |= OPT_ONE_MSG_PER_FILE;
    return true;
}

// A set by any name it is known by; false after the report.
bool take_charset(ConfigLine& line, const Charset** set) {
    const char* word = take_word(line);
    if (word == nullptr) return false;
    const Charset* found = lookup_charset(word);
    if (found == nullptr) return invalid(line, word);
    *set = found;
    return true;
}

bool take_chrs(Settings& s, ConfigLine& line) { return take_charset(line, &s.charset); }

// The set the texts are written in: converted into the CHRS set.
bool take_textchrs(Settings& s, ConfigLine& line) { return take_charset(line, &s.text_charset); }

// Tab stops every n columns, 1 to the row's limit: a report's columns stay
// columns.
bool take_tabsize(Settings& s, ConfigLine& line) {
    const char* word = take_word(line);
    if (word == nullptr) return false;
    std::uint16_t n = 0;
    if (!parse_number(word, &n) || n == 0 || n > line.keyword->limit) return invalid(line, word);
    s.tab_size = static_cast<std::uint8_t>(n);
    return true;
}

// The most bytes of text in one message; a longer text goes in parts.
bool take_maxmsgsize(Settings& s, ConfigLine& line) {
    const char* word = take_word(line);
    if (word == nullptr) return false;
    if (!parse_split_size(word, &s.split_size)) return invalid(line, word);
    return true;
}

// The origin line's text of postings: the rest of the line, its blanks
// kept as they stand between the words.
bool take_origin(Settings& s, ConfigLine& line) {
    const char* rest = line.text + line.position;
    while (is_blank(static_cast<unsigned char>(*rest))) ++rest;
    if (*rest == '\0') return invalid(line, "(nothing)");
    s.origin = rest;
    // A tab or another control byte would go into the text unfiltered.
    for (char& c : s.origin) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return true;
}

bool take_tzutc(Settings& s, ConfigLine&) {
    s.options |= OPT_TZUTC;
    return true;
}

bool take_translit(Settings& s, ConfigLine&) {
    s.translit = true;
    return true;
}

bool take_packetto(Settings& s, ConfigLine& line) {
    const char* word = take_word(line);
    if (word == nullptr) return false;
    FidoAddress address{};
    if (!parse_address(word, &address) || address.zone == 0 || address.net == 0) return invalid(line, word);
    s.packet_to = address;
    return true;
}

// Searched in this order. A name is kept as typed, up to four bytes for each
// byte of its field: it is cut to the field once converted into the packet's
// set. Paths are never cut.
constexpr Keyword KEYWORDS[] = {
    {"AKA", take_aka, MAX_AKAS, DOMAIN_LIMIT},
    {"NAME", take_name, MAX_NAMES, TYPED_NAME_LIMIT},
    {"MSGBITS", take_msgbits, 0, 0},
    {"PASSWORD", take_password, MAX_PASSWORDS, PASSWORD_LIMIT},
    {"OUTPUT", take_output, 0, 0},
    {"OUTBOUND", take_outbound, 0, 0},
    {"DOMAIN", take_domain, MAX_DOMAINS, DOMAIN_LIMIT},
    {"MULTIPLEMSG", take_multiplemsg, 0, 0},
    {"CHRS", take_chrs, 0, 0},
    {"TEXTCHRS", take_textchrs, 0, 0},
    {"TRANSLIT", take_translit, 0, 0},
    {"TZUTC", take_tzutc, 0, 0},
    {"TABSIZE", take_tabsize, 0, TAB_SIZE_LIMIT},
    {"PACKETTO", take_packetto, 0, 0},
    {"ORIGIN", take_origin, 0, 0},
    {"STATEFILE", take_statefile, 0, 0},
    {"LOGFILE", take_logfile, 0, 0},
    {"MAXMSGSIZE", take_maxmsgsize, 0, 0},
};

constexpr bool same_name(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// Whether the row of the keyword asks no more of a table and its entries than
// Settings holds: a row with larger limits would write past them.
constexpr bool row_fits(const char* name, int entries, int limit) {
    for (const Keyword& k : KEYWORDS) {
        if (same_name(k.name, name)) return k.entries <= entries && k.limit <= limit;
    }
    return false;
}

static_assert(row_fits("AKA", MAX_AKAS, DOMAIN_LIMIT), "AKA: akas and their domains");
static_assert(row_fits("NAME", MAX_NAMES, TYPED_NAME_LIMIT), "NAME: names");
static_assert(row_fits("PASSWORD", MAX_PASSWORDS, PASSWORD_LIMIT), "PASSWORD: passwords");
static_assert(row_fits("TABSIZE", 0, 255), "TABSIZE: an 8-bit tab_size");
static_assert(row_fits("DOMAIN", MAX_DOMAINS, DOMAIN_LIMIT), "DOMAIN: domains and their names");

// What a line leaves for the lines after it.
struct LineState {
    bool secret = false;  // the line was one of the secret keyword
    // A PASSWORD line without its password came last: the next line with a
    // word may be that password, written on a line of its own.
    bool password_missing = false;
};

// Handles one line; false when it printed a message. A line whose first word
// is no keyword is shown by that word, unless it comes just after a PASSWORD
// line that lacked its password.
bool take_line(Settings& s, char* text, LineState* state) {
    state->secret = false;
    if (text[0] == ';') return true;
    trim_blanks(text);
    std::vector<char> word(std::char_traits<char>::length(text) + 1);
    ConfigLine line{text, 0, word.data()};
    const char* keyword = line.next();
    if (keyword == nullptr || keyword[0] == ';') return true;
    bool hide = state->password_missing;
    state->password_missing = false;
    state->secret = compare_nocase(keyword, SECRET_KEYWORD) == 0;
    for (const Keyword& k : KEYWORDS) {
        if (compare_nocase(keyword, k.name) == 0) {
            line.keyword = &k;
            bool taken = k.take(s, line);
            state->password_missing = line.password_missing;
            return taken;
        }
    }
    say("%s: Unrecognized keyword '%s'\r\n", CONFIG_NAME, hide ? NOT_SHOWN : keyword);
    return false;
}

}  // namespace

std::string join_path(const std::string& dir, const char* name) {
    std::string path = dir;
    if (!path.empty() && path.back() != PATH_SEPARATOR && !(DRIVE_PATHS && path.back() == ':')) {
        path += PATH_SEPARATOR;
    }
    path.append(name, std::min(std::char_traits<char>::length(name), FILE_NAME_LIMIT));
    return path;
}

std::string config_path(const std::string& program_path) {
    std::string dir = directory_part(program_path);
    std::string exact = join_path(dir, CONFIG_NAME);
    if (path_exists(exact.c_str())) return exact;
    std::vector<std::string> names;
    // A probe: the open that follows reports what is missing.
    if (list_directory(dir.c_str(), &names) != 0) return exact;
    std::sort(names.begin(), names.end());  // the same choice every run
    for (const std::string& name : names) {
        if (compare_nocase(name.c_str(), CONFIG_NAME) == 0) return join_path(dir, name.c_str());
    }
    return exact;
}

Outcome read_config(Settings& settings, const std::string& program_path) {
    std::string path = config_path(program_path);
    TextReader reader;
    reader_init(&reader);
    // A FIFO or a device under the name would hold the run, or feed it
    // settings nobody wrote down.
    if (reader_open(&reader, path.c_str(), true) != 0) {
        report_reader_failure(&reader, CONFIG_NAME);
        // Where, so that the sysop knows which file to make or let read.
        say("Looked for %s\r\n", path.c_str());
        return end_run(STATUS_NOT_SENT);
    }
    // A UTF-8 byte-order mark at the very start is skipped, so that the first
    // line is read as written; anywhere else it is data as before.
    if (reader_skip_prefix(&reader, UTF8_BYTE_ORDER_MARK, sizeof UTF8_BYTE_ORDER_MARK) != 0) {
        return end_run(report_reader_failure(&reader, CONFIG_NAME));
    }
    // Saved as UTF-16 (Notepad's "Unicode"), every other byte is a zero:
    // not one line would read as written.
    if (reader.consumed == 0 && utf16_mark(reader.next, reader.filled) != Utf16Mark::none) {
        say("%s: Saved as UTF-16; save it as UTF-8 or ANSI\r\n", CONFIG_NAME);
        reader_close(&reader);
        return end_run(STATUS_NOT_SENT);
    }
    bool errors = false;
    bool skipping = false;  // in the rest of an over-long secret line
    LineState state;
    char line[LINE_LIMIT + 1];
    while ((reader.flags & RDR_EOF) == 0) {
        int length = read_line(&reader, line, LINE_LIMIT);
        if (length < 0) {
            // A configuration read in part could send a packet without its
            // password or from the wrong address.
            return end_run(report_reader_failure(&reader, CONFIG_NAME));
        }
        // A line of the full length may go on in the next piece.
        bool cut = length == LINE_LIMIT;
        if (skipping) {
            skipping = cut;
            continue;
        }
        if (!take_line(settings, line, &state)) {
            errors = true;
            ++settings.config_problems;
        }
        skipping = cut && state.secret;
    }
    // Kept open: its lock holds the serials of this installation's runs.
    settings.config_handle = reader_detach(&reader);
    settings.config_path = path;
    if (errors) say("\r\n");
    return GO_ON;
}

Outcome check_akas(const Settings& settings) {
    if (settings.aka_count > 0) return GO_ON;
    say("%s: No AKA defined\r\n", CONFIG_NAME);
    return end_run(1);
}

}  // namespace wrapit
