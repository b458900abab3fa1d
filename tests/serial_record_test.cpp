// wrapit: MIT License, see LICENSE.
// The serial record on the test clock: runs draw after it and never wait,
// whatever the clock does; a crash that loses the writes since the last
// flush repeats nothing; a record that cannot be written, cannot be read or
// is broken is handled without a repeat and without a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "serials/reserve.h"
#include "serials/serial_record.h"
#include "tests/capture.h"
#include "tests/fake_clock.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::TempDir;

constexpr std::uint32_t TICKS = 0x1234;
constexpr std::uint32_t FIRST = (63u << 23) | (3u << 21) | TICKS;  // 5 March 1991: day 63, 1991 % 4 = 3
constexpr std::uint64_t BOOT = 0x0B00B00B00B00B00u;

// An installation whose runs keep their serials in a record.
struct Node {
    TempDir tmp;
    std::string out;
    std::string cfg;
    std::string record;
    int config = -1;
    std::set<std::uint32_t> serials;  // every serial drawn so far
    std::vector<std::vector<std::uint32_t>> sets;  // each run's: first MSGID, name, further MSGIDs
    std::uint32_t highest = 0;
    std::string said;                  // what the runs printed
    int failures = 0;
    int problems = 0;

    Node() {
        wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, TICKS);
        wrapit_test::set_fake_boot(BOOT);
        out = tmp.path() + "/out/";
        fs::create_directory(out);
        cfg = tmp.path() + "/WRAPIT.CFG";
        wrapit_test::write_file(cfg, "AKA 2:280/5\n");
        config = wrapit::file_open_read(cfg.c_str());
        fs::create_directory(tmp.path() + "/state");
        record = tmp.path() + "/state/WRAPIT.SER";
    }
    ~Node() { wrapit::file_close(config); }

    // One run's reservation of a packet of messages, waited out as a run
    // does before its packet is named; its serials are checked against all
    // drawn before. Returns whether it reserved.
    bool run(int messages = 2) {
        wrapit::InstallationLock lock;
        lock.config_path = cfg;
        lock.config_handle = config;
        lock.keep_record = true;
        lock.statefile = record;
        wrapit::Reservation r;
        bool ok = false;
        said += wrapit_test::capture_stdout([&] { ok = wrapit::reserve_packet(lock, out, messages, &r); });
        if (!ok) {
            ++failures;
            return false;
        }
        wrapit::finish_wait(&r);
        problems += r.problems;
        std::vector<std::uint32_t> drawn = r.msgids;
        drawn.push_back(r.name);
        sets.push_back({r.msgids[0], r.name});
        sets.back().insert(sets.back().end(), r.msgids.begin() + 1, r.msgids.end());
        for (std::uint32_t s : drawn) {
            EXPECT_TRUE(serials.insert(s).second) << "serial " << std::hex << s << " drawn twice";
            if (s > highest) highest = s;
        }
        wrapit::discard_packet(&r.packet);
        return true;
    }

    std::string bytes() const { return wrapit_test::read_file(record); }
    void put_bytes(const std::string& b) const { wrapit_test::write_file(record, b); }

    // A record as a run of this boot would leave it: the mark and the last
    // serial, of 1991.
    void write_record(std::uint32_t mark, std::uint32_t last, std::uint64_t boot = BOOT) const {
        std::string b(wrapit::RECORD_SIZE, '\0');
        auto* p = reinterpret_cast<std::uint8_t*>(&b[0]);
        wrapit::put_record_slot(p + wrapit::RECORD_MARK_AT[0], wrapit::RECORD_KIND_MARK, 7, mark, 1991, 0);
        wrapit::put_record_slot(p + wrapit::RECORD_MARK_AT[1], wrapit::RECORD_KIND_MARK, 6, mark - 100, 1991, 0);
        wrapit::put_record_slot(p + wrapit::RECORD_LAST_AT, wrapit::RECORD_KIND_LAST, 0, last, 1991, boot);
        put_bytes(b);
    }
};

bool immutable(const std::string& path, bool on) {
#if defined(__linux__)
    std::string command = std::string("chattr ") + (on ? "+i '" : "-i '") + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
#else
    (void)path;
    (void)on;
    return false;
#endif
}

// A row that this host or file system cannot set up is left out, and said
// so; the others still run.
void skip_row(const char* why) { std::printf("row left out: %s\n", why); }

// The scenarios. Each gets a fresh installation; checks of its own follow
// in the row's function, and the fixture checks that no serial repeats.
struct Row {
    const char* name;
    std::function<void(Node&)> act;
};

const Row ROWS[] = {
    {"a burst runs ahead of a clock that stands still, never waiting",
     [](Node& s) {
         ASSERT_TRUE(s.run());  // the record's first run waits, as runs without one do
         int sleeps = wrapit_test::fake_sleeps();
         for (int i = 1; i < 300; ++i) ASSERT_TRUE(s.run());
         EXPECT_EQ(s.highest, FIRST + 3 * 300 - 1);
         EXPECT_EQ(wrapit_test::fake_sleeps(), sleeps);
         EXPECT_EQ(s.said, "");
     }},
    {"the clock set back within the day",
     [](Node& s) {
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.run());
         wrapit_test::set_fake_ticks(TICKS - 1000);
         std::uint32_t before = s.highest;
         int sleeps = wrapit_test::fake_sleeps();
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.upper_bound(before), before + 1);
         EXPECT_EQ(wrapit_test::fake_sleeps(), sleeps);
     }},
    {"the clock set back a year",
     [](Node& s) {
         ASSERT_TRUE(s.run());
         wrapit_test::set_fake_serial_clock(1990, 300, 5000);
         std::uint32_t before = s.highest;
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.upper_bound(before), before + 1);
     }},
    {"a new year starts from its clock",
     [](Node& s) {
         ASSERT_TRUE(s.run());
         wrapit_test::set_fake_serial_clock(1992, 0, 1000);  // tick 18
         s.serials.clear();
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.begin(), 18u);
     }},
    {"the clock moving on is followed",
     [](Node& s) {
         ASSERT_TRUE(s.run());
         wrapit_test::set_fake_ticks(TICKS + 500);
         s.serials.clear();
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.begin(), FIRST + 500);
     }},
    {"a crash loses every write since the record was made",
     [](Node& s) {
         ASSERT_TRUE(s.run());
         std::string flushed = s.bytes();
         for (int i = 0; i < 20; ++i) ASSERT_TRUE(s.run());
         s.put_bytes(flushed);
         wrapit_test::set_fake_boot(BOOT + 1);
         std::uint32_t before = s.highest;
         int sleeps = wrapit_test::fake_sleeps();
         ASSERT_TRUE(s.run());
         EXPECT_GT(*s.serials.upper_bound(before), before);
         EXPECT_EQ(wrapit_test::fake_sleeps(), sleeps);
     }},
    {"a crash loses the last serial written after the mark was passed",
     [](Node& s) {
         s.write_record(FIRST + 10, FIRST + 9);
         std::string before_raise = s.bytes();
         ASSERT_TRUE(s.run());  // draws from FIRST + 10: past the mark, which is raised and flushed
         std::string after = s.bytes();
         // Lost: the last slot as written since; kept: the flushed mark.
         after.replace(wrapit::RECORD_LAST_AT, wrapit::RECORD_SLOT_SIZE,
                       before_raise.substr(wrapit::RECORD_LAST_AT, wrapit::RECORD_SLOT_SIZE));
         s.put_bytes(after);
         wrapit_test::set_fake_boot(BOOT + 1);
         std::uint32_t highest = s.highest;
         ASSERT_TRUE(s.run());
         EXPECT_GT(*s.serials.rbegin(), highest);
         EXPECT_EQ(s.serials.size(), 6u);
     }},
    {"a mark torn by the crash leaves the other",
     [](Node& s) {
         s.write_record(FIRST + 1000, FIRST + 900);
         std::string b = s.bytes();
         b[wrapit::RECORD_MARK_AT[0] + 13] ^= 0x40;  // the newer mark, garbled
         s.put_bytes(b);
         wrapit_test::set_fake_boot(BOOT + 1);
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.begin(), FIRST + 1000 - 100 + 1);  // after the older mark
     }},
    {"a record that cannot be written is read, and the run waits",
     [](Node& s) {
         s.write_record(FIRST + 100, FIRST + 5);
         if (!immutable(s.record, true)) return skip_row("chattr +i does not work here");
         std::string before = s.bytes();
         wrapit_test::set_ticks_follow_sleep(true);
         bool ok = s.run();
         immutable(s.record, false);
         ASSERT_TRUE(ok) << s.said;
         EXPECT_EQ(*s.serials.begin(), FIRST + 6);
         EXPECT_GT(wrapit_test::fake_sleeps(), 0);
         EXPECT_GE(wrapit::serial_clock().ticks, TICKS + 9);  // waited until the clock passed
         EXPECT_EQ(s.bytes(), before);
     }},
    {"a record that cannot be written, far ahead of the clock, draws nothing",
     [](Node& s) {
         s.write_record(FIRST + 5000, FIRST + 4000);
         if (!immutable(s.record, true)) return skip_row("chattr +i does not work here");
         bool ok = s.run();
         immutable(s.record, false);
         EXPECT_FALSE(ok);
         EXPECT_EQ(s.said, wrapit_test::host_lines(s.record +
                                                   ": Serials run ahead of the clock, and this run may not write here\r\n"));
         EXPECT_EQ(wrapit_test::fake_sleeps(), 0);
     }},
    {"a link at the record's name is never followed",
     [](Node& s) {
#if defined(_WIN32)
         (void)s;
         return skip_row("links need a privilege there");
#else
         s.write_record(FIRST + 100, FIRST + 5);
         fs::rename(s.record, s.tmp.path() + "/elsewhere");
         fs::create_symlink(s.tmp.path() + "/elsewhere", s.record);
         EXPECT_FALSE(s.run());
         EXPECT_EQ(s.said, wrapit_test::host_lines(s.record + ": Access denied\r\n"));
#endif
     }},
    {"a record of the wrong size draws nothing",
     [](Node& s) {
         s.put_bytes(std::string(100, 'x'));
         EXPECT_FALSE(s.run());
         EXPECT_EQ(s.said, wrapit_test::host_lines(s.record + ": Not a serial record, so no serial is drawn\r\n"));
         EXPECT_EQ(s.bytes(), std::string(100, 'x'));
     }},
    {"a broken newer mark never sends the run below this boot's last serial",
     [](Node& s) {
         s.write_record(FIRST + 1000, FIRST + 950);  // the older mark: FIRST + 900
         std::string b = s.bytes();
         b[wrapit::RECORD_MARK_AT[0] + 13] ^= 0x40;
         s.put_bytes(b);
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.begin(), FIRST + 951);
     }},
    {"a mark that would pass the end of the year's range draws nothing, and repeats nothing",
     [](Node& s) {
         const std::uint32_t end = wrapit::SERIAL_RECORD_LIMIT - wrapit::SERIAL_MARK_AHEAD;
         s.write_record(end - 2, end - 3);
         EXPECT_FALSE(s.run());
         EXPECT_FALSE(s.run());
         EXPECT_EQ(s.failures, 2);
         EXPECT_NE(s.said.find("No serials are left for this year"), std::string::npos) << s.said;
     }},
    {"without a boot identity the last serial is flushed, and the runs keep to the clock",
     [](Node& s) {
         wrapit_test::set_fake_boot(0);
         for (int i = 0; i < 10; ++i) ASSERT_TRUE(s.run());
         EXPECT_EQ(s.highest, FIRST + 3 * 10 - 1);
     }},
    {"a record with both marks broken draws nothing",
     [](Node& s) {
         s.write_record(FIRST + 100, FIRST + 5);
         std::string b = s.bytes();
         b[wrapit::RECORD_MARK_AT[0] + 28] ^= 1;
         b[wrapit::RECORD_MARK_AT[1] + 28] ^= 1;
         s.put_bytes(b);
         EXPECT_FALSE(s.run());
         EXPECT_EQ(s.failures, 1);
     }},
    {"serials near the end of the year's range are no record of wrapit's",
     [](Node& s) {
         s.write_record(0xFFFFFFF0u, 0xFFFFFFE0u);
         EXPECT_FALSE(s.run());
         EXPECT_NE(s.said.find("Not a serial record"), std::string::npos);
     }},
    {"serials days ahead of the clock are reported, and never repeated",
     [](Node& s) {
         s.write_record(FIRST + (3u << 23), FIRST + (2u << 23));
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.begin(), FIRST + (2u << 23) + 1);
         EXPECT_EQ(s.said, wrapit_test::host_lines(s.record + ": Serials run more than a day ahead of the clock\r\n"));
         EXPECT_EQ(s.problems, 1);
     }},
    {"a record kept before serials held the year: drawn above it, on a clock set back a day too",
     [](Node& s) {
         const std::uint32_t old_first = FIRST & ~(3u << 21);  // 5 March 1991, without the year bits
         s.write_record(old_first + 100, old_first + 5);
         wrapit_test::set_fake_serial_clock(1991, 62, 1000);
         int sleeps = wrapit_test::fake_sleeps();
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.run());
         // The least serial of 1991's layout above the old one: day 63's first.
         EXPECT_EQ(*s.serials.begin(), (63u << 23) | (3u << 21));
         EXPECT_EQ(wrapit_test::fake_sleeps(), sleeps);
     }},
    {"no folder for the record it names: reported, and the run waits for the clock",
     [](Node& s) {
         fs::remove_all(s.tmp.path() + "/state");
         wrapit_test::set_ticks_follow_sleep(true);
         ASSERT_TRUE(s.run()) << s.said;
         EXPECT_GT(wrapit_test::fake_sleeps(), 0);
         EXPECT_EQ(s.said, wrapit_test::host_lines(s.record + ": Path not found\r\n"));
         EXPECT_EQ(s.problems, 1);
     }},
#if !defined(_WIN32)
    {"a folder that others may write to keeps no record",
     [](Node& s) {
         fs::permissions(s.tmp.path() + "/state", fs::perms::all);
         wrapit_test::set_ticks_follow_sleep(true);
         ASSERT_TRUE(s.run());
         EXPECT_FALSE(fs::exists(s.record));
         EXPECT_GT(wrapit_test::fake_sleeps(), 0);
         EXPECT_EQ(s.said, wrapit_test::host_lines(s.record + ": Not kept in a folder that others may write to\r\n"));
         EXPECT_EQ(s.problems, 1);
     }},
    {"a record in a folder that others may write to is only read",
     [](Node& s) {
         s.write_record(FIRST + 100, FIRST + 5);
         std::string before = s.bytes();
         fs::permissions(s.tmp.path() + "/state", fs::perms::all);
         wrapit_test::set_ticks_follow_sleep(true);
         ASSERT_TRUE(s.run());
         EXPECT_EQ(*s.serials.begin(), FIRST + 6);
         EXPECT_EQ(s.bytes(), before);
         EXPECT_EQ(s.problems, 1);
     }},
    {"a record made in a folder its group may write, the group may write",
     [](Node& s) {
         fs::permissions(s.tmp.path() + "/state", fs::perms::owner_all | fs::perms::group_all);
         ASSERT_TRUE(s.run());
         EXPECT_NE(fs::status(s.record).permissions() & fs::perms::group_write, fs::perms::none);
         EXPECT_EQ(fs::status(s.record).permissions() & fs::perms::others_all, fs::perms::none);
     }},
#endif
};

TEST(SerialRecord, Scenarios) {
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.name);
        Node s;
        row.act(s);
    }
}

// Runs over the years with the record kept: the clock set by hand, in
// steps of so many runs each. No serial comes again in any of them: a MSGID
// is its origin and its serial, and must not repeat in four years.
struct YearStep {
    int year;
    int day;          // UTC day of the year, 0 for 1 January
    std::uint32_t ms;  // since UTC midnight
    int runs;
};

struct YearRow {
    const char* name;
    std::vector<YearStep> steps;
};

constexpr std::uint32_t NIGHT_MS = 3 * 3600 * 1000;     // a nightly cron job at 03:00
constexpr std::uint32_t LAST_MS = 24 * 3600 * 1000 - 1;  // the last millisecond of a day

const YearRow YEAR_ROWS[] = {
    {"a nightly run on the same day of four years in a row",
     {{2027, 3, NIGHT_MS, 1}, {2028, 3, NIGHT_MS, 1}, {2029, 3, NIGHT_MS, 1}, {2030, 3, NIGHT_MS, 1}}},
    {"new year's night, in each of four years",
     {{2026, 364, LAST_MS, 3}, {2027, 0, 50, 3}, {2027, 364, LAST_MS, 3}, {2028, 0, 50, 3},
      {2028, 365, LAST_MS, 3}, {2029, 0, 50, 3}, {2029, 364, LAST_MS, 3}, {2030, 0, 50, 3}}},
    {"the clock set forward a year, then back, then the year comes",
     {{2027, 100, NIGHT_MS, 5}, {2028, 100, NIGHT_MS, 5}, {2027, 100, NIGHT_MS, 5},
      {2027, 101, NIGHT_MS, 5}, {2028, 100, NIGHT_MS, 5}, {2028, 100, NIGHT_MS + 60000, 5}}},
    {"the clock set back a year, then forward again",
     {{2027, 100, NIGHT_MS, 5}, {2026, 100, NIGHT_MS, 5}, {2026, 100, NIGHT_MS, 5}, {2027, 100, NIGHT_MS, 5},
      {2027, 100, NIGHT_MS + 60000, 5}}},
    {"the leap day and the days around it, over four years",
     {{2028, 58, NIGHT_MS, 3}, {2028, 59, NIGHT_MS, 3}, {2028, 60, NIGHT_MS, 3}, {2029, 59, NIGHT_MS, 3},
      {2030, 59, NIGHT_MS, 3}, {2031, 59, NIGHT_MS, 3}, {2031, 58, NIGHT_MS, 3}}},
    {"a burst across midnight, ahead of a clock that stands still",
     {{2027, 200, LAST_MS, 600}, {2027, 201, 0, 600}, {2027, 201, 50, 600}}},
    {"a burst across new year's midnight",
     {{2027, 364, LAST_MS, 600}, {2028, 0, 0, 600}, {2028, 0, 50, 600}}},
};

TEST(SerialRecord, OverTheYears) {
    for (const YearRow& row : YEAR_ROWS) {
        SCOPED_TRACE(row.name);
        Node s;
        for (const YearStep& step : row.steps) {
            SCOPED_TRACE(std::to_string(step.year) + " day " + std::to_string(step.day));
            wrapit_test::set_fake_serial_clock(step.year, step.day, step.ms);
            for (int i = 0; i < step.runs; ++i) ASSERT_TRUE(s.run()) << s.said;
            // The year modulo 4 in bits 21 and 22 of the serials drawn from the clock.
            std::uint32_t bits = (static_cast<std::uint32_t>(step.year) & 3u) << 21;
            if (step.runs > 0 && s.said.empty()) {
                EXPECT_EQ(s.sets.back()[0] & (3u << 21), bits);
            }
        }
        std::size_t drawn = 0;
        for (const auto& set : s.sets) {
            drawn += set.size();
            // The packet's name right after its first MSGID, the MSGIDs rising.
            EXPECT_EQ(set[1], set[0] + 1);
            for (std::size_t i = 2; i < set.size(); ++i) EXPECT_GT(set[i], set[i - 1]);
        }
        // Fixture: each serial checked against every one before it, across all the years.
        EXPECT_EQ(s.serials.size(), drawn);
    }
}

// The record as the first run makes it: the mark SERIAL_MARK_AHEAD past the
// last serial, both in 1991, the boot's identity beside the last one; that
// run waits for the clock.
TEST(SerialRecord, MadeWhole) {
    Node s;
    wrapit_test::set_ticks_follow_sleep(true);
    ASSERT_TRUE(s.run(1));
    // Its serials drawn from the clock, as another installation's may just
    // have been: the first run waits until the clock has passed them.
    EXPECT_GE(wrapit::serial_clock().ticks, TICKS + 2);
    std::string b = s.bytes();
    ASSERT_EQ(b.size(), wrapit::RECORD_SIZE);
    std::uint8_t expected[wrapit::RECORD_SLOT_SIZE];
    wrapit::put_record_slot(expected, wrapit::RECORD_KIND_LAST, 0, FIRST + 1, 1991, BOOT);
    EXPECT_EQ(b.substr(wrapit::RECORD_LAST_AT), std::string(reinterpret_cast<char*>(expected), sizeof expected));
    // Made before the draw, one below the clock's serial.
    wrapit::put_record_slot(expected, wrapit::RECORD_KIND_MARK, 1, FIRST - 1 + wrapit::SERIAL_MARK_AHEAD, 1991, 0);
    EXPECT_EQ(b.substr(wrapit::RECORD_MARK_AT[0], sizeof expected),
              std::string(reinterpret_cast<char*>(expected), sizeof expected));
    EXPECT_EQ(b.substr(0, 4), "WSER");
    EXPECT_EQ(static_cast<unsigned char>(b[12]), (FIRST - 1 + wrapit::SERIAL_MARK_AHEAD) & 0xFF);  // little-endian
#if !defined(_WIN32)
    EXPECT_EQ(fs::status(s.record).permissions() & fs::perms::others_all, fs::perms::none);
#endif
}

}  // namespace
