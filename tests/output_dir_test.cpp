// wrapit: MIT License, see LICENSE.
// The output directory check with the host's paths.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/outcome.h"
#include "delivery/output_dir.h"
#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::native;

// The other hosts' separator, which the check turns into the host's.
const std::string FOREIGN(1, wrapit::FOREIGN_SEPARATOR);

TEST(EnsureTrailingSeparator, Table) {
    struct Row {
        std::string path;
        std::string result;
    } rows[] = {{"out", native("out/")}, {native("out/"), native("out/")}, {"", ""},
                {native("/"), native("/")}, {native("a/b"), native("a/b/")},
#if defined(_WIN32)
                {"C:", "C:"}, {"C:\\", "C:\\"}, {"C:x", "C:x\\"},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::string path = row.path;
        wrapit::ensure_trailing_backslash(path);
        EXPECT_EQ(path, row.result);
    }
}

struct CheckResult {
    wrapit::Outcome status;
    std::string output;
    std::string dir;
};

CheckResult check(const std::string& dir) {
    wrapit::Settings s;
    s.output_dir = dir;
    CheckResult r{};
    r.output = wrapit_test::capture_stdout([&] { r.status = wrapit::check_output_dir(s); });
    r.dir = s.output_dir;
    return r;
}

TEST(CheckOutputDir, UsableDirectories) {
    wrapit_test::TempDir tmp;
    fs::create_directories(tmp.path() + "/a/b");
    fs::create_directories(tmp.path() + "/Out");
    std::string base = tmp.path();
    struct Row {
        std::string given;
        std::string normalised;
    } rows[] = {
        {base + "/Out", native(base + "/Out/")},   // case kept
        {native(base + "/Out/"), native(base + "/Out/")},  // no second separator
        {base + FOREIGN + "a" + FOREIGN + "b", native(base + "/a/b/")},  // the other hosts' separators
#if defined(_WIN32)
        {"C:", "C:"},      // the drive's current directory, tested and written as such
        {"C:/", "C:\\"},   // its root, tested as "C:\\"
#else
        {"/", "/"},        // the root, tested as itself
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        CheckResult r = check(row.given);
        EXPECT_EQ(r.status, wrapit::GO_ON);
        EXPECT_OUTPUT(r.output, "");
        EXPECT_EQ(r.dir, row.normalised);
    }
}

TEST(CheckOutputDir, RelativePathWithForeignSeparators) {
    wrapit_test::TempDir tmp;
    fs::create_directories(tmp.path() + "/a/b");
    fs::path cwd = fs::current_path();
    fs::current_path(tmp.path());
    CheckResult r = check("a" + FOREIGN + "b");
    fs::current_path(cwd);
    EXPECT_EQ(r.status, wrapit::GO_ON);
    EXPECT_EQ(r.dir, native("a/b/"));
}

TEST(CheckOutputDir, UnusableDirectories) {
    wrapit_test::TempDir tmp;
    wrapit_test::write_file(tmp.path() + "/file", "x");
    std::string base = tmp.path();
    struct Row {
        std::string given;
        std::string report;
    } rows[] = {
        {base + "/missing", native(base + "/missing/") + ": File not found\r\n"},
        {base + "/no/such", native(base + "/no/such/") + ": Path not found\r\n"},
        {base + "/file", native(base + "/file/") + ": Path not found\r\n"},
        {base + FOREIGN + "file", native(base + "/file/") + ": Path not found\r\n"},
        {"", ": Path not found\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        CheckResult r = check(row.given);
        EXPECT_EQ(r.status, wrapit::end_run(1));
        EXPECT_OUTPUT(r.output, row.report);
    }
}

}  // namespace
