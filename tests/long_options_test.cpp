// wrapit: MIT License, see LICENSE.
// Taking the long options out of the arguments: both spellings of a value,
// the order typed, and what stays behind to be refused with the switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/long_options.h"

namespace {

struct Taken {
    std::vector<std::string> left;     // the arguments that stay, after the program's path
    std::vector<std::string> options;  // "NAME" or "NAME=VALUE", in the order taken
};

Taken take(std::vector<std::string> args) {
    args.insert(args.begin(), "wrapit");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    std::vector<wrapit::TakenOption> taken = wrapit::take_long_options(&argc, argv.data());
    Taken t;
    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    for (int i = 1; i < argc; ++i) t.left.push_back(argv[static_cast<std::size_t>(i)]);
    for (const wrapit::TakenOption& o : taken) {
        t.options.push_back(std::string(o.option->name) + (o.value ? std::string("=") + o.value : ""));
    }
    return t;
}

TEST(LongOptions, TakenWhereverTheyStandRefusedOnesStay) {
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> left;
        std::vector<std::string> options;
    } rows[] = {
        {{"/t2:280/1", "--quiet", "/ia"}, {"/t2:280/1", "/ia"}, {"--quiet"}},
        {{"--area", "NEWS", "/ia", "--area=LAST"}, {"/ia"}, {"--area=NEWS", "--area=LAST"}},
        // A value that is no good tag is not taken as the value: both stay.
        {{"--area", "--quiet"}, {"--area"}, {"--quiet"}},
        // Nor is a value that starts with "--", whatever the option checks.
        {{"--attach", "--quiet", "/ia"}, {"--attach", "/ia"}, {"--quiet"}},
        {{"--once", "--json"}, {"--once"}, {"--json"}},
        {{"--attach=--quiet"}, {}, {"--attach=--quiet"}},
        {{"--area=", "/ia"}, {"--area=", "/ia"}, {}},
        {{"--area"}, {"--area"}, {}},
        {{"--quiet=yes", "--areas=NEWS"}, {"--quiet=yes", "--areas=NEWS"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.empty() ? "" : row.args[0]);
        Taken t = take(row.args);
        EXPECT_EQ(t.left, row.left);
        EXPECT_EQ(t.options, row.options);
    }
}

TEST(LongOptions, WidthsAndRefusals) {
    EXPECT_EQ(wrapit::long_option_width("--quiet", "NEWS"), 1);
    EXPECT_EQ(wrapit::long_option_width("--area", "NEWS"), 2);
    EXPECT_EQ(wrapit::long_option_width("--area=NEWS", nullptr), 1);
    EXPECT_EQ(wrapit::long_option_width("--area", nullptr), 0);
    EXPECT_EQ(wrapit::long_option_width("/t2:280/1", nullptr), 0);
    // Refused with bad data, not as unknown: a value option's name leads.
    EXPECT_TRUE(wrapit::refused_long_option("--area"));
    EXPECT_TRUE(wrapit::refused_long_option("--areas=NEWS"));
    EXPECT_FALSE(wrapit::refused_long_option("--quiet=yes"));
    EXPECT_FALSE(wrapit::refused_long_option("--bogus"));
}

TEST(LongOptions, EveryRowIsComplete) {
    for (const wrapit::LongOption* o = wrapit::LONG_OPTIONS; o->name != nullptr; ++o) {
        SCOPED_TRACE(o->name);
        EXPECT_EQ(std::string(o->name).rfind("--", 0), 0u);
        EXPECT_NE(o->take, nullptr);
        EXPECT_NE(o->help, nullptr);
    }
}

}  // namespace
