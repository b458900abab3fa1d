// wrapit: MIT License, see LICENSE.
// LOGFILE through the real program: a line for each run, whatever its end,
// that says what it sent; never a password; a log that cannot be written
// is reported and stops nothing; runs at the same moment never mix their
// lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "driver/run_log.h"
#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/json_check.h"
#include "tests/json_value.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::Installation;
using wrapit_test::JsonValue;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\nPASSWORD 2:280/1 Secret9\n";

// The log's lines, without their line ends.
std::vector<std::string> log_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = wrapit_test::read_file(path);
    std::size_t start = 0;
    const std::string line_end = wrapit_test::host_lines("\r\n");
    for (std::size_t end; (end = text.find(line_end, start)) != std::string::npos; start = end + line_end.size()) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "a line without its end";
    return lines;
}

TEST(LogRuns, OneLineForEachRun) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::size_t packets;
        std::vector<std::string> fates;
        const char* subject;
    } rows[] = {
        {"sent", {"/t2:280/1", "/ia", "/sWeekly_report"}, 0, 1, {"a=read"}, "Weekly report"},
        {"one missing, /m", {"/t2:280/1", "/ia,missing,b", "/m"}, 2, 1, {"a=read", "missing=skipped", "b=read"}, "."},
        {"removed", {"/t2:280/1", "/ib", "/r"}, 0, 1, {"b=removed"}, "."},
        {"nothing readable", {"/t2:280/1", "/imissing"}, 1, 0, {"missing=skipped"}, "."},
        {"a switch not known", {"/t2:280/1", "/ia", "/q"}, 1, 0, {}, "."},
        // The subject the message went with: a Subject: line wins over /s.
        {"--headers", {"/t2:280/1", "/ih", "/sSwitch", "--headers"}, 0, 1, {"h=read"}, "From the header"},
    };
    Installation inst(CONFIG + "LOGFILE @OUT@../wrapit.log\n", true);
    const std::string log = inst.out + "../wrapit.log";
    std::size_t lines = 0;
    std::size_t packets = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inst.input("a", "first\r\n");
        inst.input("b", "second\r\n");
        inst.input("h", "Subject: From the header\n\nthird\n");
        // Each run's packet is taken away first: the fixed clock names
        // them alike.
        for (const std::string& name : inst.output_files()) fs::remove(inst.out + name);
        wrapit_test::RunResult r = inst.run(row.args);
        EXPECT_EQ(r.status, row.status) << r.output;
        std::vector<std::string> all = log_lines(log);
        ASSERT_EQ(all.size(), ++lines);
        ASSERT_EQ(wrapit_test::json_problem(all.back()), "") << all.back();
        JsonValue entry = wrapit_test::parse_json(all.back());
        EXPECT_EQ(entry["time"].text, "1991-03-05T14:07:09Z");
        EXPECT_EQ(entry["status"].value, row.status);
        EXPECT_EQ(entry["to"].text, "2:280/1");
        EXPECT_EQ(entry["subject"].text, row.subject);
        ASSERT_EQ(entry["packets"].items.size(), row.packets);
        packets += row.packets;
        for (const JsonValue& p : entry["packets"].items) {
            EXPECT_EQ(fs::path(p["path"].text).filename(), fs::path(inst.output_files().at(0)));
            EXPECT_EQ(p["destination"].text, "2:280/1");
            EXPECT_EQ(p["msgids"].items.size(), row.fates.size() == 3 ? 2u : 1u);
        }
        std::vector<std::string> fates;
        for (const JsonValue& i : entry["inputs"].items) fates.push_back(i["name"].text + "=" + i["fate"].text);
        EXPECT_EQ(fates, row.fates);
    }
    EXPECT_EQ(packets, 4u);
    EXPECT_EQ(wrapit_test::read_file(log).find("Secret9"), std::string::npos);
}

// A log that cannot be written: reported, and a run that sent ends with 2
// (a run that sent nothing keeps its 1); the packet goes out all the same.
TEST(LogRuns, ALogThatCannotBeWritten) {
    struct Row {
        const char* name;
        std::string log;  // under the installation's folder
        std::vector<std::string> args;
        int status;
        std::string error;
        bool sent;
    } rows[] = {
        {"no such folder", "/none/wrapit.log", {"/ia"}, 2, "Path not found", true},
#if !defined(_WIN32)
        // Nobody reads it: refused at the open, never waited on.
        {"a FIFO, never waited on", "/fifo", {"/ia"}, 2, "No such device or address", true},
#endif
        {"nothing sent either", "/none/wrapit.log", {"/imissing"}, 1, "Path not found", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG + "LOGFILE @OUT@.." + row.log + "\n");
        const std::string log = inst.out + ".." + row.log;
#if !defined(_WIN32)
        ASSERT_EQ(::mkfifo((inst.out + "../fifo").c_str(), 0600), 0);
#endif
        inst.input("a", "text\r\n");
        std::vector<std::string> args{"/t2:280/1", "--quiet"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args);
        EXPECT_EQ(r.status, row.status) << r.output;
        EXPECT_NE(r.output.find(wrapit_test::host_lines(wrapit_test::native(log) + ": " + row.error + "\r\n")),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(inst.output_files().size(), row.sent ? 1u : 0u);
    }
}

// 64 runs at the same moment, each with inputs of long names: 64 whole
// lines, each its own run's, every packet named once.
TEST(LogRuns, SixtyFourAtOnceGiveSixtyFourWholeLines) {
    Installation inst(CONFIG + "LOGFILE @OUT@../wrapit.log\n");
    std::string list;
    for (int i = 0; i < 6; ++i) {
        std::string name = "input-with-a-long-name-" + std::string(40, static_cast<char>('a' + i));
        inst.input(name, "text\r\n");
        list += (i > 0 ? "," : "") + name;
    }
    std::vector<std::vector<std::string>> runs(64, {"/t2:280/1", "/i" + list, "/m", "--quiet"});
    EXPECT_EQ(inst.run_at_once(runs), 0);
    std::vector<std::string> lines = log_lines(inst.out + "../wrapit.log");
    ASSERT_EQ(lines.size(), 64u);
    std::set<std::string> paths;
    for (const std::string& line : lines) {
        ASSERT_EQ(wrapit_test::json_problem(line), "") << line;
        JsonValue entry = wrapit_test::parse_json(line);
        EXPECT_EQ(entry["status"].value, 0);
        ASSERT_EQ(entry["packets"].items.size(), 1u);
        EXPECT_EQ(entry["packets"][0]["msgids"].items.size(), 6u);
        EXPECT_EQ(entry["inputs"].items.size(), 6u);
        paths.insert(fs::path(entry["packets"][0]["path"].text).filename().string());
    }
    std::vector<std::string> files = inst.output_files();
    EXPECT_EQ(paths, std::set<std::string>(files.begin(), files.end()));
}

// A dry run writes nothing, and no log line either; the real run after it
// does.
TEST(LogRuns, ADryRunLogsNothing) {
    Installation inst(CONFIG + "LOGFILE @OUT@../wrapit.log\n");
    inst.input("a", "text\r\n");
    const std::string log = inst.out + "../wrapit.log";
    EXPECT_EQ(inst.run({"/t2:280/1", "/ia", "--dry-run", "--quiet"}).status, 0);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(inst.run({"/t2:280/1", "/ia", "--quiet"}).status, 0);
    EXPECT_EQ(log_lines(log).size(), 1u);
}

// The log's time in UTC, leap days included.
TEST(LogTime, CalendarDays) {
    struct Row {
        int year;
        int day_of_year;
        std::uint32_t ms;
        const char* text;
    } rows[] = {
        {2024, 59, 0, "2024-02-29T00:00:00Z"},     {2023, 59, 0, "2023-03-01T00:00:00Z"},
        {2000, 365, 86399999, "2000-12-31T23:59:59Z"}, {1900, 59, 3723000, "1900-03-01T01:02:03Z"},
        {2027, 3, 6312000, "2027-01-04T01:45:12Z"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        wrapit::SerialClock now{row.day_of_year, 0, row.ms, row.year};
        EXPECT_EQ(wrapit::log_time(now), row.text);
    }
}

}  // namespace
