// wrapit: MIT License, see LICENSE.
// Reading WRAPIT.CFG.
#include "config/config_file.h"

#include <algorithm>
#include <new>
#include <vector>

#include "address/address.h"
#include "cli/command_line.h"
#include "config/text.h"
#include "driver/run.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr const char* KEYWORDS[KEY_UNKNOWN] = {"AKA",      "NAME",   "MSGBITS",
                                               "PASSWORD", "OUTPUT", "MULTIPLEMSG"};

constexpr std::size_t FILE_NAME_LIMIT = 12;  // an 8.3 name

// One line being handled: its words are taken one after the other.
struct ConfigLine {
    const char* text;
    std::uint16_t position;
    char* word;  // room for the whole line

    char* next() { return next_token(&position, text, word); }
};

// The two messages of a refused line; both give false, the handlers' answer
// when a message was printed.
bool invalid(const Settings& s, const char* data) {
    say("%s: Invalid data '%s' for keyword %s\r\n", CONFIG_NAME, data, s.keyword_name);
    return false;
}

bool too_many(const Settings& s) {
    say("%s: Maximum number of entries for %s exceeded\r\n", CONFIG_NAME, s.keyword_name);
    return false;
}

bool take_aka(Settings& s, ConfigLine& line) {
    char* word = line.next();
    if (word == nullptr) return invalid(s, "(nothing)");
    if (s.aka_count >= MAX_AKAS) return too_many(s);
    replace_char(word, '@', ' ');
    std::vector<char> domain(std::char_traits<char>::length(word) + 1);
    std::uint16_t position = 0;
    next_token(&position, word, domain.data());
    const char* has_domain = next_token(&position, word, domain.data());
    AkaEntry& entry = s.akas[s.aka_count];
    parse_address(word, &entry.address);
    if (entry.address.zone == 0) return invalid(s, word);
    copy_bounded(entry.domain, has_domain != nullptr ? domain.data() : "", DOMAIN_LIMIT);
    ++s.aka_count;
    return true;
}

bool take_name(Settings& s, ConfigLine& line) {
    const char* word = line.next();
    if (word == nullptr) return invalid(s, "(nothing)");
    if (s.name_count >= MAX_NAMES) return too_many(s);
    char* name = s.names[s.name_count];
    copy_bounded(name, word, NAME_LIMIT);
    replace_char(name, '_', ' ');
    ++s.name_count;
    return true;
}

bool take_msgbits(Settings& s, ConfigLine& line) {
    const char* word = line.next();
    if (word == nullptr) return invalid(s, "(nothing)");
    int bit = lookup_bit_by_name(word);
    if (bit == MESSAGE_BIT_COUNT) return invalid(s, word);
    s.attributes |= MESSAGE_BITS[bit].attribute;
    if ((s.attributes & ATTR_CRASH) != 0) s.attributes = static_cast<std::uint16_t>(s.attributes & ~ATTR_HOLD);
    return true;
}

bool take_password(Settings& s, ConfigLine& line) {
    const char* word = line.next();
    std::string address_word = word != nullptr ? word : "";
    const char* password = word != nullptr ? line.next() : nullptr;
    if (password == nullptr) return invalid(s, "(nothing)");
    FidoAddress address{};
    parse_address(address_word.c_str(), &address);
    // Only the address word is ever shown: the password is a secret.
    if (address.zone == 0 || address.net == 0) return invalid(s, address_word.c_str());
    if (s.password_count >= MAX_PASSWORDS) return too_many(s);
    PasswordEntry* entry = new (std::nothrow) PasswordEntry{};
    if (entry == nullptr) return too_many(s);
    entry->address = address;
    copy_bounded(entry->password, password, PASSWORD_LIMIT);
    s.passwords[s.password_count].reset(entry);
    ++s.password_count;
    return true;
}

bool take_output(Settings& s, ConfigLine& line) {
    const char* word = line.next();
    if (word == nullptr) return invalid(s, "(nothing)");
    copy_bounded(s.output_dir, word, OUTPUT_DIR_LIMIT);
    return true;
}

// Handles one line; false when it printed a message.
bool take_line(Settings& s, char* text) {
    if (text[0] == ';') return true;
    trim_blanks(text);
    std::vector<char> word(std::char_traits<char>::length(text) + 1);
    ConfigLine line{text, 0, word.data()};
    const char* keyword = line.next();
    if (keyword == nullptr || keyword[0] == ';') return true;
    switch (lookup_keyword(keyword, s)) {
    case KEY_AKA: return take_aka(s, line);
    case KEY_NAME: return take_name(s, line);
    case KEY_MSGBITS: return take_msgbits(s, line);
    case KEY_PASSWORD: return take_password(s, line);
    case KEY_OUTPUT: return take_output(s, line);
    case KEY_MULTIPLEMSG: s.options |= OPT_ONE_MSG_PER_FILE; return true;
    default: break;
    }
    say("%s: Unrecognized keyword '%s'\r\n", CONFIG_NAME, keyword);
    return false;
}

}  // namespace

std::string split_path(const std::string& path) {
    std::size_t at = path.rfind(PATH_SEPARATOR);
#if defined(_WIN32)
    std::size_t colon = path.rfind(':');
    if (colon != std::string::npos && (at == std::string::npos || colon > at)) at = colon;
    // As on DOS: a separator in the first place gives no directory part.
    if (at == 0) at = std::string::npos;
#endif
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string join_path(const std::string& dir, const char* name) {
    std::string path = dir;
    if (!path.empty() && path.back() != PATH_SEPARATOR && path.back() != ':') path += PATH_SEPARATOR;
    path.append(name, std::min(std::char_traits<char>::length(name), FILE_NAME_LIMIT));
    return path;
}

std::string config_path(const std::string& program_path) {
    std::string dir = split_path(program_path);
    std::string exact = join_path(dir, CONFIG_NAME);
    if (path_exists(exact.c_str())) return exact;
    std::uint16_t saved = last_error;
    std::vector<std::string> names;
    if (list_directory(dir.c_str(), &names) != 0) {
        last_error = saved;  // the open that follows reports what is missing
        return exact;
    }
    std::sort(names.begin(), names.end());  // the same choice every run
    for (const std::string& name : names) {
        if (compare_nocase(name.c_str(), CONFIG_NAME) == 0) return join_path(dir, name.c_str());
    }
    return exact;
}

int lookup_keyword(const char* word, Settings& settings) {
    for (int i = 0; i < KEY_UNKNOWN; ++i) {
        if (compare_nocase(word, KEYWORDS[i]) == 0) {
            copy_bounded(settings.keyword_name, KEYWORDS[i], KEYWORD_LIMIT);
            return i;
        }
    }
    return KEY_UNKNOWN;
}

int lookup_bit_by_name(const char* word) {
    for (int i = 0; i < MESSAGE_BIT_COUNT; ++i) {
        if (compare_nocase(word, MESSAGE_BITS[i].name) == 0) return i;
    }
    return MESSAGE_BIT_COUNT;
}

int read_config(Settings& settings, const std::string& program_path) {
    std::string path = config_path(program_path);
    TextReader reader;
    reader_init(&reader);
    if (reader_open(&reader, path.c_str(), OPEN_READ_DENY_NONE, 0) != 0) {
        return reader_report_failure(&reader, CONFIG_NAME);
    }
    bool errors = false;
    char line[LINE_LIMIT + 1];
    while ((reader.flags & RDR_EOF) == 0) {
        if (read_line(&reader, line, LINE_LIMIT) < 0) {
            // A configuration read in part could send a packet without its
            // password or from the wrong address.
            return reader_report_failure(&reader, CONFIG_NAME);
        }
        if (!take_line(settings, line)) errors = true;
    }
    reader_close(&reader);
    if (errors) say("\r\n");
    return RUN_ON;
}

}  // namespace wrapit
