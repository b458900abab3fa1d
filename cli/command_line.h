// wrapit: MIT License, see LICENSE.
// The command line: switches that name the destination, the inputs and the
// choices of one run. Read after the configuration file, so switches override
// or extend what it set.
#ifndef WRAPIT_CLI_COMMAND_LINE_H
#define WRAPIT_CLI_COMMAND_LINE_H

#include <cstdint>

#include "driver/settings.h"

namespace wrapit {

// A message attribute bit with its configuration name and its switch letter.
struct MessageBit {
    std::uint16_t attribute;  // ATTR_ bit
    const char* name;         // MSGBITS name in the configuration file
    char letter;              // letter after /b
};

constexpr int MESSAGE_BIT_COUNT = 5;
extern const MessageBit MESSAGE_BITS[MESSAGE_BIT_COUNT];

// The name of the configuration file, as messages show it.
constexpr const char* CONFIG_NAME = "WRAPIT.CFG";

// The position of the first message bit with that letter, or
// MESSAGE_BIT_COUNT when none has it.
int lookup_bit_by_letter(char letter);

// Prints the usage text (full) and returns 0, or prints the short hint and
// returns 1: a run that ends on the hint was refused.
int show_usage(bool full);

// Reads the switches into settings. Returns RUN_ON when every argument was
// taken and destination, output directory and input are present, with the
// input list resolved and the AKA and NAME selections 0-based; otherwise the
// exit status, after the message (0 after /h, 1 after an error).
int parse_command_line(Settings& settings, int argc, char** argv);

}  // namespace wrapit

#endif  // WRAPIT_CLI_COMMAND_LINE_H
