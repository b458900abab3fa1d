// wrapit: MIT License, see LICENSE.
// The output directory check with host paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "driver/run.h"
#include "packet/output_dir.h"
#include "tests/capture.h"
#include "tests/temp_dir.h"

namespace {

TEST(EnsureTrailingSeparator, Table) {
    struct Row {
        const char* path;
        const char* result;
    } rows[] = {{"out", "out/"}, {"out/", "out/"}, {"", ""}, {"/", "/"}, {"a/b", "a/b/"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        char buf[16];
        std::strcpy(buf, row.path);
        wrapit::ensure_trailing_backslash(buf, sizeof buf);
        EXPECT_STREQ(buf, row.result);
    }
    char full[4] = "abc";  // no room left: unchanged rather than overrun
    wrapit::ensure_trailing_backslash(full, sizeof full);
    EXPECT_STREQ(full, "abc");
}

struct CheckResult {
    int status;
    std::string output;
    std::string dir;
};

CheckResult check(const std::string& dir) {
    wrapit::Settings s;
    std::strcpy(s.output_dir, dir.c_str());
    CheckResult r{};
    r.output = wrapit_test::capture_stdout([&] { r.status = wrapit::check_output_dir(s); });
    r.dir = s.output_dir;
    return r;
}

TEST(CheckOutputDir, UsableDirectories) {
    wrapit_test::TempDir tmp;
    ASSERT_EQ(::mkdir((tmp.path() + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tmp.path() + "/a/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tmp.path() + "/Out").c_str(), 0755), 0);
    std::string base = tmp.path();
    struct Row {
        std::string given;
        std::string normalised;
    } rows[] = {
        {base + "/Out", base + "/Out/"},      // case kept
        {base + "/Out/", base + "/Out/"},     // no second separator
        {base + "\\a\\b", base + "/a/b/"},    // backslashes become the host's separator
        {"/", "/"},                           // the root, tested as itself
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        CheckResult r = check(row.given);
        EXPECT_EQ(r.status, wrapit::RUN_ON);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.dir, row.normalised);
    }
}

TEST(CheckOutputDir, RelativeBackslashPath) {
    wrapit_test::TempDir tmp;
    ASSERT_EQ(::mkdir((tmp.path() + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tmp.path() + "/a/b").c_str(), 0755), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
    CheckResult r = check("a\\b");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(r.status, wrapit::RUN_ON);
    EXPECT_EQ(r.dir, "a/b/");
}

TEST(CheckOutputDir, UnusableDirectories) {
    wrapit_test::TempDir tmp;
    wrapit_test::write_file(tmp.path() + "/file", "x");
    std::string base = tmp.path();
    struct Row {
        std::string given;
        std::string report;
    } rows[] = {
        {base + "/missing", base + "/missing/: File not found\r\n"},
        {base + "/no/such", base + "/no/such/: Path not found\r\n"},
        {base + "/file", base + "/file/: Path not found\r\n"},
        {base + "\\file", base + "/file/: Path not found\r\n"},
        {"", ": Path not found\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        CheckResult r = check(row.given);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, row.report);
    }
}

}  // namespace
