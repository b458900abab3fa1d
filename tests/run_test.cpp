// wrapit: MIT License, see LICENSE.
// Start-up: defaults, the banner to the byte, the DOS version rule, and say.
#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "base/say.h"
#include "driver/run.h"
#include "tests/capture.h"
#include "tests/installation.h"

namespace {

using wrapit_test::BANNER;

TEST(StartUp, BannerAndDefaults) {
    wrapit::Settings s;
    s.aka_index = 7;
    s.name_index = 7;
    s.attributes = wrapit::ATTR_CRASH;
    s.options = wrapit::OPT_REMOVE_INPUT;
    s.name_count = 3;
    s.output_dir = "x";
    s.input_spec = "y";
    // The fields the first start-up left to static initialisation are reset
    // too: the whole record is its defaults.
    s.aka_count = 2;
    s.dest = {2, 280, 1, 0};
    s.packet_to = {2, 280, 5, 0};
    std::strcpy(s.to_name, "Jane");
    std::strcpy(s.subject, "Old");
    s.passwords[0].reset(new wrapit::PasswordEntry{{2, 280, 1, 0}, "pw"});
    s.password_count = 1;
    wrapit::Outcome status{};
    std::string out = wrapit_test::capture_stdout([&] { status = wrapit::start_up(s); });
    EXPECT_OUTPUT(out, BANNER);
    EXPECT_EQ(status, wrapit::GO_ON);
    EXPECT_EQ(s.aka_index, 0);
    EXPECT_EQ(s.name_index, 0);
    EXPECT_EQ(s.attributes, 0);
    EXPECT_EQ(s.options, 0);
    EXPECT_EQ(s.name_count, 0);
    EXPECT_EQ(s.password_count, 0);
    EXPECT_EQ(s.output_dir, "");
    EXPECT_EQ(s.input_spec, "");
    EXPECT_EQ(s.aka_count, 0);
    EXPECT_EQ(s.dest.zone, 0);
    EXPECT_EQ(s.packet_to.zone, 0);
    EXPECT_STREQ(s.to_name, "SysOp");
    EXPECT_STREQ(s.subject, ".");
    EXPECT_EQ(s.passwords[0].get(), nullptr);
}

TEST(StartUp, StaticDefaults) {
    wrapit::Settings s;
    EXPECT_STREQ(s.to_name, "SysOp");
    EXPECT_STREQ(s.subject, ".");
    EXPECT_EQ(s.aka_count, 0);
    EXPECT_EQ(s.akas[0].address.zone, 0);
    EXPECT_STREQ(s.names[0], "");
}

TEST(StartUp, DosVersionRule) {
    struct Row {
        int major, minor;
        bool ok;
    } rows[] = {
        {2, 11, false}, {3, 0, false}, {3, 9, false}, {3, 10, true},
        {3, 30, true},  {4, 0, true},  {5, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor));
        EXPECT_EQ(wrapit::dos_version_ok({row.major, row.minor}), row.ok);
    }
    // The host has no DOS; what it reports must pass.
    EXPECT_TRUE(wrapit::dos_version_ok(wrapit::dos_version()));
}

// The text as formatted, its CR LF line ends as the host ends lines: LF
// alone on POSIX, where "\r\n\n" gives "\n\n"; kept on Windows.
TEST(Say, FormatsAndWritesInTheHostsLineEnds) {
    std::string out = wrapit_test::capture_stdout([] { wrapit::say("No %s specified\r\n\n", "input data"); });
#if defined(_WIN32)
    EXPECT_EQ(out, "No input data specified\r\n\n");
#else
    EXPECT_EQ(out, "No input data specified\n\n");
#endif
    // A CR that ends no line stays.
    out = wrapit_test::capture_stdout([] { wrapit::say("a\rb\r\r\nc\r"); });
    EXPECT_EQ(out, wrapit::TEXT_CRLF ? "a\rb\r\r\nc\r" : "a\rb\r\nc\r");
}

TEST(Say, WritesTheWholeMessageHoweverLong) {
    // Around the in-place buffer and far past the old 1023-character cut: the
    // message ends with its own CR LF, so a cut anywhere would show.
    for (std::size_t length : {0u, 509u, 510u, 511u, 512u, 1022u, 1023u, 1024u, 5000u, 100000u}) {
        SCOPED_TRACE(length);
        std::string text(length, 'm');
        std::string out = wrapit_test::capture_stdout([&] { wrapit::say("<%s>\r\n", text.c_str()); });
        EXPECT_OUTPUT(out, "<" + text + ">\r\n");
    }
}

}  // namespace
