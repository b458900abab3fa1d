// wrapit: MIT License, see LICENSE.
// The long options ("--quiet", "--area=TAG", ...): choices of a run that are
// no switches. They are taken out of the arguments wherever they stand,
// before the configuration is read, and applied to the settings after it.
#ifndef WRAPIT_CLI_LONG_OPTIONS_H
#define WRAPIT_CLI_LONG_OPTIONS_H

#include <vector>

#include "base/settings.h"

namespace wrapit {

// One long option. A flag is the name alone; one with a value is written
// "NAME=VALUE" or "NAME VALUE" (the second form only where VALUE is good, so
// that "--area --quiet" is no area called "--quiet").
struct LongOption {
    const char* name;                     // "--area"
    const char* value_name;               // "TAG" in the usage text; null: a flag
    bool (*value_ok)(const char* value);  // null: any value but an empty one
    // Applies the option to settings read from WRAPIT.CFG and before the
    // switches; value is null for a flag. An option given twice is applied
    // twice, in the order typed: the last value wins unless take collects.
    void (*take)(Settings& settings, const char* value);
    const char* help;                     // its line in the usage text
};

// Every long option, in the order of the usage text; ends with a row whose
// name is null.
extern const LongOption LONG_OPTIONS[];

// A long option found in the arguments: value points into the argument it
// came from, which must outlive it.
struct TakenOption {
    const LongOption* option;
    const char* value;
};

// How many arguments from arg on (next follows it, or is null) are a long
// option with a good value: 1 for a flag or "NAME=VALUE", 2 for "NAME VALUE";
// 0 for anything else, a long option with a missing or refused value among
// them.
int long_option_width(const char* arg, const char* next);

// Whether arg names a long option with a value (is NAME or starts with it)
// without being one that long_option_width takes: it is refused as a switch
// with bad data ("Invalid data for argument"), not as an unknown one.
bool refused_long_option(const char* arg);

// Takes every long option with a good value out of argv (the other arguments
// keep their order, and argv[*argc] stays the null end) and returns them in
// the order typed. A refused one stays, to be refused with the switches.
std::vector<TakenOption> take_long_options(int* argc, char** argv);

// Whether the option called name is among those taken.
bool has_option(const std::vector<TakenOption>& taken, const char* name);

// Prints the long options for --help, after the usage text: a line for
// each row of LONG_OPTIONS ("--area=TAG" and its help line), then --help
// and --version, then an empty line.
void say_long_options();

// Applies each option taken to settings, in the order typed.
void apply_long_options(Settings& settings, const std::vector<TakenOption>& taken);

}  // namespace wrapit

#endif  // WRAPIT_CLI_LONG_OPTIONS_H
