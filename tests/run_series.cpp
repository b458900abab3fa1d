// wrapit: MIT License, see LICENSE.
// The run series: each run draws its serials one after the other under the
// installation's lock, so every packet name and every MSGID of every message
// is distinct. The time per run, with the wait for the serial clock, is
// printed.
#include "tests/run_series.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/installation.h"

namespace wrapit_test {

TEST_P(RunSeries, NamesAndMsgidsNeverRepeat) {
    const Series& s = GetParam();
    Installation inst("AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n");
    std::string inputs;
    for (int i = 0; i < s.inputs; ++i) inputs += (i > 0 ? "," : "") + inst.input("in" + std::to_string(i), "text");
    std::vector<std::vector<std::string>> runs;
    std::size_t messages = 0;
    for (int i = 0; i < s.runs; ++i) {
        runs.push_back({"/t2:280/1", "/i" + inputs});
        bool multi = s.every_multi > 0 && i % s.every_multi == s.every_multi - 1;
        if (multi) runs.back().push_back("/m");
        messages += multi ? s.inputs : 1;
    }
    auto start = std::chrono::steady_clock::now();
    if (s.at_once) {
        EXPECT_EQ(inst.run_at_once(runs), 0);
    } else {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            RunResult r = inst.run(runs[i]);
            ASSERT_EQ(r.status, 0) << "run " << i << ": " << r.output;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d runs %s: %.2f s, %.1f ms a run\n", s.runs, s.at_once ? "at once" : "in a row", seconds,
                seconds * 1000 / s.runs);
    Census c = inst.census();
    EXPECT_EQ(c.problems, "");
    EXPECT_EQ(c.names.size(), static_cast<std::size_t>(s.runs));
    EXPECT_EQ(c.messages, messages);
    EXPECT_EQ(c.msgids.size(), c.messages);
    EXPECT_EQ(inst.output_files().size(), static_cast<std::size_t>(s.runs));  // nothing else left
}

}  // namespace wrapit_test
