// wrapit: MIT License, see LICENSE.
// Load: many runs of the real program one after another and at once into one
// output directory. All must succeed with complete, distinct packets and
// MSGIDs distinct across every message. The time per run, with the wait for
// the serial clock, is printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/installation.h"

namespace {

using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Load, TwoHundredInARow) {
    Installation inst(CONFIG);
    inst.input("a", "A");
    inst.input("b", "B");
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        // Every fourth run one message per file, so some runs draw more serials.
        std::vector<std::string> args{"/t2:280/1", "/ia,b"};
        if (i % 4 == 3) args.push_back("/m");
        wrapit_test::RunResult r = inst.run(args);
        ASSERT_EQ(r.status, 0) << "run " << i << ": " << r.output;
    }
    double elapsed = seconds_since(start);
    std::printf("200 runs in a row: %.2f s, %.1f ms a run\n", elapsed, elapsed * 1000 / 200);
    wrapit_test::Census c = inst.census();
    EXPECT_EQ(c.problems, "");
    EXPECT_EQ(c.names.size(), 200u);
    EXPECT_EQ(c.messages, 150u + 50u * 2);
    EXPECT_EQ(c.msgids.size(), c.messages);
}

TEST(Load, SixteenAtOnce) {
    Installation inst(CONFIG);
    inst.input("a", "A");
    inst.input("b", "B");
    inst.input("c", "C");
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 16; ++i) {
        runs.push_back({"/t2:280/1", "/ia,b,c"});
        if (i % 2 == 1) runs.back().push_back("/m");
    }
    auto start = std::chrono::steady_clock::now();
    int failed = inst.run_at_once(runs);
    std::printf("16 runs at once: all done in %.2f s\n", seconds_since(start));
    EXPECT_EQ(failed, 0);
    wrapit_test::Census c = inst.census();
    EXPECT_EQ(c.problems, "");
    EXPECT_EQ(c.names.size(), 16u);
    EXPECT_EQ(c.messages, 8u * 1 + 8u * 3);
    EXPECT_EQ(c.msgids.size(), c.messages);
    EXPECT_EQ(inst.output_files().size(), 16u);  // no marker or temporary file left
}

}  // namespace
