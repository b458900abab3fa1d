// wrapit: MIT License, see LICENSE.
// Reading the switches.
#include "cli/command_line.h"

#include <algorithm>
#include <cstring>

#include "address/address.h"
#include "base/identity.h"
#include "base/message_bits.h"
#include "base/say.h"
#include "cli/input_list.h"
#include "cli/long_options.h"
#include "text/text.h"

namespace wrapit {

namespace {

// Outcome of one switch.
enum class Switch { taken, unknown, invalid, usage };

// The AKA and NAME numbers of /a and /n, counted from 1 as the user types them.
struct Selections {
    std::uint16_t aka = 1;
    std::uint16_t name = 1;
};

Switch take_switch(Settings& s, Selections& chosen, const char* arg) {
    if (arg[1] == '\0') return Switch::unknown;  // a lone "/" or "-"
    const char* value = arg + 2;
    char third = ascii_lower(arg[2]);
    switch (ascii_lower(arg[1])) {
    case 'a': {
        std::uint16_t n = 0;
        if (!parse_number(value, &n) || n == 0 || n > s.aka_count) return Switch::invalid;
        chosen.aka = n;
        return Switch::taken;
    }
    case 'b': {
        int bit = lookup_bit_by_letter(third);
        if (bit == MESSAGE_BIT_COUNT) return Switch::invalid;
        set_message_bit(&s.attributes, bit, !(third != '\0' && arg[3] == '-'));
        return Switch::taken;
    }
    case 'd':
        s.output_dir = value;
        s.dir_switch = true;
        return Switch::taken;
    case 'e':
        copy_bounded(s.to_name, value, TYPED_NAME_LIMIT);
        replace_char(s.to_name, '_', ' ');
        return Switch::taken;
    case 'h':
        return Switch::usage;
    case 'i':
        s.input_spec = value;
        return Switch::taken;
    case 'm':
        if (third == '-') {
            s.options = static_cast<std::uint16_t>(s.options & ~OPT_ONE_MSG_PER_FILE);
        } else {
            s.options |= OPT_ONE_MSG_PER_FILE;
        }
        return Switch::taken;
    case 'n': {
        if (third == 'p') {
            s.options |= OPT_NO_FMPT_TOPT;
        } else if (third == 'i') {
            s.options |= OPT_NO_INTL;
        } else if (third == 's') {
            s.options |= OPT_KEEP_SOFT_CR;
        } else {
            std::uint16_t n = 0;
            if (!parse_number(value, &n) || n == 0 || n > s.name_count) return Switch::invalid;
            chosen.name = n;
        }
        return Switch::taken;
    }
    case 'r':
        s.options |= OPT_REMOVE_INPUT;
        return Switch::taken;
    case 's':
        copy_bounded(s.subject, value, TYPED_SUBJECT_LIMIT);
        replace_char(s.subject, '_', ' ');
        return Switch::taken;
    case 't': {
        // Taken whole: a domain after the address is kept for the outbound
        // (destination_domain); the packet does not carry it.
        FidoAddress dest{};
        const char* domain = nullptr;
        if (!parse_address(value, &dest, &domain) || dest.zone == 0 || dest.net == 0) return Switch::invalid;
        s.dest = dest;
        copy_bounded(s.dest_domain, domain, DOMAIN_LIMIT);
        return Switch::taken;
    }
    default:
        return Switch::unknown;
    }
}

Outcome missing(const char* what) {
    say("No %s specified\r\n\n", what);
    return show_usage(false);
}

}  // namespace

Outcome show_usage(bool full) {
    if (!full) {
        say("Insufficient or invalid arguments, use -h for help\r\n");
        return end_run(1);
    }
    say("usage: wrapit /t<DestAddr> /i<Input> [switches]\r\n\n"
        "  /d<Path>          Override default destination directory\r\n"
        "  /s<Subj>          Subject of packed message(s)\r\n"
        "  /e<User>          Name to use in place of 'SysOp' in 'To:' field\r\n"
        "  /r                Remove input file(s) after processing\r\n"
        "  /a#               Use AKA 1-10 as specified in %s\r\n"
        "  /n#               Use NAME 1-10 as specified in %s\r\n"
        "  /m[-]             Generate one message per input file\r\n"
        "  /ni               Don't insert ^aINTL information\r\n"
        "  /np               Don't insert ^aFMPT and/or ^aTOPT information\r\n"
        "  /ns               Don't strip <SoftCR> (ASCII 141) characters\r\n"
        "  /b<p|c|f|k|h>[-]  Re-/Set message bit\r\n"
        "\n",
        CONFIG_NAME, CONFIG_NAME);
    return end_run(0);
}

bool area_tag_ok(const char* tag) {
    std::size_t n = 0;
    for (; tag[n] != '\0'; ++n) {
        char c = tag[n];
        bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && c != '.' && c != '_' && c != '-' && c != '!') return false;
    }
    // Not from '-': another option, and no tag, as tossers see it.
    return n >= 1 && n <= AREA_TAG_LIMIT && tag[0] != '-';
}

bool once_key_ok(const char* key) {
    std::size_t n = 0;
    for (; key[n] != '\0'; ++n) {
        char c = key[n];
        bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && std::strchr("._-:@+", c) == nullptr) return false;
    }
    return n >= 1 && n <= static_cast<std::size_t>(ONCE_KEY_LIMIT) && key[0] != '-';
}

InfoRequest find_info_request(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return InfoRequest::help;
        if (std::strcmp(argv[i], "--version") == 0) return InfoRequest::version;
    }
    return InfoRequest::none;
}

namespace {

// Whether the input list names standard input at most once: its bytes can be
// read only once, and a second reading would find nothing. Says so when not.
bool standard_input_once(const std::string& input_spec) {
    std::vector<std::string> words = blank_separated_words(input_spec);
    if (std::count(words.begin(), words.end(), STANDARD_INPUT_WORD) <= 1) return true;
    say("Standard input (%s) is named more than once among the inputs\r\n", STANDARD_INPUT_WORD);
    return false;
}

}  // namespace

Outcome parse_command_line(Settings& s, int argc, char** argv) {
    if (argc < 2) return show_usage(false);
    Selections chosen;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        Switch result = (arg[0] == '/' || arg[0] == '-') ? take_switch(s, chosen, arg) : Switch::unknown;
        // A long option left here had no good value.
        if (refused_long_option(arg)) result = Switch::invalid;
        if (result == Switch::usage) return show_usage(true);
        if (result == Switch::unknown) {
            say("Don't recognize '%s'\r\n\n", arg);
            return show_usage(false);
        }
        if (result == Switch::invalid) {
            say("Invalid data for argument '%s'\r\n\n", arg);
            return show_usage(false);
        }
    }
    if (s.dest.zone == 0) return missing("destination address");
    // OUTBOUND stands for a target directory: the outbound's for the node.
    if (s.output_dir.empty() && !uses_outbound(s)) return missing("target directory");
    if (s.input_spec.empty()) return missing("input data");
    if (s.input_spec[0] == '@') {
        Outcome listed = read_input_list(s);
        if (!listed.go_on) return listed;
    } else {
        std::replace(s.input_spec.begin(), s.input_spec.end(), ',', ' ');
    }
    if (!standard_input_once(s.input_spec)) return end_run(STATUS_NOT_SENT);
    s.aka_index = static_cast<std::uint16_t>(chosen.aka - 1);
    s.name_index = static_cast<std::uint16_t>(chosen.name - 1);
    return GO_ON;
}

}  // namespace wrapit
