// wrapit: MIT License, see LICENSE.
// A series of runs of the real program into one output directory, in a row
// or all at once: every run succeeds, and names and MSGIDs never repeat. One
// parameterised test, instantiated at a small scale with the program tests
// and at a large one with the stress tests.
#ifndef WRAPIT_TESTS_RUN_SERIES_H
#define WRAPIT_TESTS_RUN_SERIES_H

#include <gtest/gtest.h>

#include <ostream>

namespace wrapit_test {

struct Series {
    const char* name;  // for the test's name: letters, digits and _ only
    int runs;
    bool at_once;     // all started at the same moment, else one after the other
    int inputs;       // input files of every run
    int every_multi;  // each n-th run has one message per file (/m); 1: all, 0: none
};

inline std::ostream& operator<<(std::ostream& out, const Series& s) { return out << s.name; }

class RunSeries : public testing::TestWithParam<Series> {};

// The name of a series in the test's name.
inline std::string series_name(const testing::TestParamInfo<Series>& info) { return info.param.name; }

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_RUN_SERIES_H
