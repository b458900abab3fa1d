// wrapit: MIT License, see LICENSE.
// The table of long options, and taking them out of the arguments.
#include "cli/long_options.h"

#include <cstring>
#include <string>

#include "base/split_size.h"
#include "base/say.h"
#include "cli/command_line.h"
#include "text/text.h"

namespace wrapit {

namespace {

void take_quiet(Settings& s, const char*) { s.options |= OPT_QUIET; }

void take_dry_run(Settings& s, const char*) { s.dry_run = true; }

// The messages are gathered for the receipt: no banner, no Processing line.
void take_json(Settings& s, const char*) {
    s.json = true;
    s.options |= OPT_QUIET;
}

void take_headers(Settings& s, const char*) { s.headers = true; }

// A posting is for everyone in the area, unless /e names someone.
void take_area(Settings& s, const char* tag) {
    s.area = tag;
    copy_bounded(s.to_name, ECHOMAIL_TO_NAME, TYPED_NAME_LIMIT);
}

bool split_size_ok(const char* value) {
    std::uint32_t size = 0;
    return parse_split_size(value, &size);
}

// Taken after WRAPIT.CFG: it wins over MAXMSGSIZE, and 0 turns that off.
void take_split(Settings& s, const char* value) { parse_split_size(value, &s.split_size); }
void take_once(Settings& s, const char* key) { s.once_key = key; }

// Given several times, each file goes with the netmail.
void take_attach(Settings& s, const char* file) { s.attach.push_back(file); }

// Given several times, each address gets the same text.
void take_cc(Settings& s, const char* address) { s.cc.push_back(address); }

// A node's address as /t takes one: zone and net not 0, a domain allowed.
bool cc_ok(const char* value) {
    FidoAddress address{};
    return parse_address(value, &address) && address.zone != 0 && address.net != 0;
}

// The value of arg when it is option's "NAME=VALUE"; else null.
const char* joined_value(const LongOption& option, const char* arg) {
    std::size_t n = std::strlen(option.name);
    return std::strncmp(arg, option.name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

bool value_ok(const LongOption& option, const char* value) {
    if (value == nullptr || value[0] == '\0') return false;
    return option.value_ok == nullptr || option.value_ok(value);
}

// The option arg is, and its width (long_option_width), or null.
const LongOption* find_option(const char* arg, const char* next, int* width, const char** value) {
    for (const LongOption* option = LONG_OPTIONS; option->name != nullptr; ++option) {
        *value = nullptr;
        if (option->value_name == nullptr) {
            if (std::strcmp(arg, option->name) != 0) continue;
            *width = 1;
            return option;
        }
        if (const char* joined = joined_value(*option, arg)) {
            if (!value_ok(*option, joined)) return nullptr;
            *value = joined;
            *width = 1;
            return option;
        }
        if (std::strcmp(arg, option->name) == 0) {
            // "--attach --quiet" is an option left without its value, not a file
            // named "--quiet": the option stays behind to be refused.
            if (!value_ok(*option, next) || std::strncmp(next, "--", 2) == 0) return nullptr;
            *value = next;
            *width = 2;
            return option;
        }
    }
    return nullptr;
}

}  // namespace

const LongOption LONG_OPTIONS[] = {
    {QUIET_ARGUMENT, nullptr, nullptr, take_quiet, "No banner and no Processing line"},
    {AREA_ARGUMENT, "TAG", area_tag_ok, take_area, "Post every message to echo area TAG"},
    {DRY_RUN_ARGUMENT, nullptr, nullptr, take_dry_run, "Read and check everything, write nothing: what would be sent"},
    {JSON_ARGUMENT, nullptr, nullptr, take_json, "One JSON object at the end: status, packets, inputs, reports"},
    {"--headers", nullptr, nullptr, take_headers, "From:, To:, Subject: lines opening an input"},
    {"--split", "BYTES", split_size_ok, take_split, "Split texts over BYTES (1024-1048576; 0: never)"},
    {ONCE_ARGUMENT, "KEY", once_key_ok, take_once, "Send nothing if a run sent under KEY in the last 400 days"},
    {"--attach", "FILE", nullptr, take_attach, "Send FILE with the netmail (through OUTBOUND)"},
    {"--cc", "ADDRESS", cc_ok, take_cc, "Send the same text to ADDRESS too (30 times at most)"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

int long_option_width(const char* arg, const char* next) {
    int width = 0;
    const char* value = nullptr;
    return find_option(arg, next, &width, &value) != nullptr ? width : 0;
}

bool refused_long_option(const char* arg) {
    for (const LongOption* option = LONG_OPTIONS; option->name != nullptr; ++option) {
        if (option->value_name == nullptr) continue;
        if (std::strncmp(arg, option->name, std::strlen(option->name)) == 0) return true;
    }
    return false;
}

std::vector<TakenOption> take_long_options(int* argc, char** argv) {
    std::vector<TakenOption> taken;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* next = i + 1 < *argc ? argv[i + 1] : nullptr;
        int width = 0;
        const char* value = nullptr;
        const LongOption* option = find_option(argv[i], next, &width, &value);
        if (option == nullptr) {
            argv[kept++] = argv[i];
            continue;
        }
        taken.push_back({option, value});
        i += width - 1;
    }
    argv[kept] = argv[*argc];
    *argc = kept;
    return taken;
}

void say_long_options() {
    say("Long options, anywhere among the switches:\r\n");
    for (const LongOption* option = LONG_OPTIONS; option->name != nullptr; ++option) {
        std::string form = option->name;
        if (option->value_name != nullptr) form = form + "=" + option->value_name;
        say("  %-16s  %s\r\n", form.c_str(), option->help);
    }
    say("  %-16s  %s\r\n", "--help", "This text, and where WRAPIT.CFG is looked for");
    say("  %-16s  %s\r\n\n", "--version", "The program's name and version");
}

bool has_option(const std::vector<TakenOption>& taken, const char* name) {
    for (const TakenOption& t : taken) {
        if (std::strcmp(t.option->name, name) == 0) return true;
    }
    return false;
}

void apply_long_options(Settings& settings, const std::vector<TakenOption>& taken) {
    for (const TakenOption& t : taken) t.option->take(settings, t.value);
}

}  // namespace wrapit
