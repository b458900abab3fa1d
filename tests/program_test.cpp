// wrapit: MIT License, see LICENSE.
// The real wrapit binary, run as a user would run it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/run_program.h"

namespace {

using wrapit_test::run_program;
using wrapit_test::wrapit_binary;

using wrapit_test::BANNER;

TEST(Program, MoreThan32ArgumentsAreRefusedBeforeTheBanner) {
    std::vector<std::string> args(33, "/h");
    wrapit_test::RunResult r = run_program(wrapit_binary(), args);
    EXPECT_OUTPUT(r.output, "Max of 32 args allowed\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Program, ThirtyTwoArgumentsPassTheStartUp) {
    std::vector<std::string> args(32, "/h");
    wrapit_test::RunResult r = run_program(wrapit_binary(), args);
    EXPECT_EQ(r.output.compare(0, BANNER.size(), BANNER), 0) << r.output;
    EXPECT_EQ(r.signal, 0);
}

// --quiet and --area with its tag are no switches: they are not counted.
TEST(Program, LongOptionsAreNotCounted) {
    std::vector<std::string> args(32, "/h");
    args.insert(args.begin(), {"--quiet", "--area", "NEWS", "--area=STATS"});
    wrapit_test::RunResult r = run_program(wrapit_binary(), args);
    EXPECT_EQ(r.output.compare(0, 6, "usage:"), 0) << r.output;
    args.push_back("/h");
    EXPECT_OUTPUT(run_program(wrapit_binary(), args).output, "Max of 32 args allowed\r\n");
}

// A reader that went away must not kill the run: the messages are lost, the
// exit status is the one the run earned.
TEST(Program, ClosedStandardOutputDoesNotKill) {
    wrapit_test::RunOptions options;
    options.close_stdout_pipe = true;
    wrapit_test::RunResult closed = run_program(wrapit_binary(), {"/h"}, options);
    wrapit_test::RunResult open = run_program(wrapit_binary(), {"/h"});
    EXPECT_EQ(closed.signal, 0);
    EXPECT_EQ(closed.status, open.status);
    EXPECT_GE(open.status, 0);
}

}  // namespace
