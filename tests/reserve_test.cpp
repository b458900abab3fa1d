// wrapit: MIT License, see LICENSE.
// Serial reservation on the test clock: the lock held while serials are drawn
// and the clock is waited for, the packet's name settled, and a wait that a
// frozen or stopped clock cannot prolong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "packet/reserve.h"
#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/fake_clock.h"
#include "tests/temp_dir.h"

namespace {

using wrapit_test::TempDir;

constexpr std::uint32_t TICKS = 0x1234;
constexpr std::uint32_t FIRST = (63u << 23) | TICKS;  // 5 March: day 63

// Another handle on the installation's WRAPIT.CFG, as another run has it:
// the sleep observer asks it, while the reservation waits, whether the lock
// is free.
int other_run = -1;
int waits_seen = 0;
int waits_with_lock_free = 0;

void look_at_lock(unsigned) {
    ++waits_seen;
    if (wrapit::file_try_lock(other_run) == 1) {
        ++waits_with_lock_free;
        wrapit::file_unlock(other_run);
    }
}

// An installation: its WRAPIT.CFG, open as a run keeps it, and an output
// directory.
struct Installation {
    TempDir tmp;
    std::string out;
    std::string cfg;
    int config = -1;

    Installation() {
        wrapit_test::set_fake_clock(wrapit_test::MARCH_5_1991, TICKS);
        out = tmp.path() + "/out/";
        std::filesystem::create_directory(out);
        cfg = tmp.path() + "/WRAPIT.CFG";
        wrapit_test::write_file(cfg, "AKA 2:280/5\n");
        config = wrapit::file_open_read(cfg.c_str());
        other_run = wrapit::file_open_read(cfg.c_str());
        waits_seen = waits_with_lock_free = 0;
    }
    ~Installation() {
        wrapit::file_close(config);
        wrapit::file_close(other_run);
    }

    wrapit::InstallationLock lock() const { return wrapit::InstallationLock{cfg, config, false}; }

    bool lock_free() {
        if (wrapit::file_try_lock(other_run) != 1) return false;
        wrapit::file_unlock(other_run);
        return true;
    }
};

std::uint32_t ticks_now() { return wrapit::serial_clock().ticks; }

TEST(Reserve, WholeReservation) {
    for (int messages : {1, 3, 40}) {
        SCOPED_TRACE(messages);
        Installation inst;
        wrapit_test::set_ticks_follow_sleep(true);
        wrapit_test::set_sleep_observer(look_at_lock);
        wrapit::Reservation r;
        std::string output = wrapit_test::capture_stdout(
            [&] { EXPECT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, messages, &r)); });
        EXPECT_EQ(output, "");
        // Drawn in order: the first MSGID, the name, the further MSGIDs.
        ASSERT_EQ(r.msgids.size(), static_cast<std::size_t>(messages));
        EXPECT_EQ(r.msgids[0], FIRST);
        EXPECT_EQ(r.name, FIRST + 1);
        for (int i = 1; i < messages; ++i) EXPECT_EQ(r.msgids[i], FIRST + 1 + i);
        EXPECT_EQ(r.drawn, messages + 1);
        // The name settled: the file is open, nothing has the name yet.
        EXPECT_GE(r.packet.handle, 0);
        EXPECT_EQ(r.packet.final_path, inst.out + "1F801235.PKT");
        EXPECT_FALSE(wrapit::name_in_use(r.packet.final_path.c_str()));
        // The clock passed the last serial before the lock was let go, in
        // one sleep: the next run's first serial is above all of these.
        EXPECT_TRUE(r.clock_passed);
        EXPECT_GE(ticks_now(), TICKS + static_cast<std::uint32_t>(messages) + 1);
        EXPECT_EQ(wrapit_test::fake_sleeps(), 1);
        EXPECT_EQ(waits_seen, 1);
        EXPECT_EQ(waits_with_lock_free, 0);
        EXPECT_TRUE(inst.lock_free());
        wrapit::discard_packet(&r.packet);
    }
}

// Runs one after the other, each a fresh process with its own serial state,
// some with many messages: no serial is ever drawn twice.
TEST(Reserve, RunsInARowNeverRepeat) {
    Installation inst;
    wrapit_test::set_ticks_follow_sleep(true);
    std::set<std::uint32_t> seen;
    std::uint32_t last = 0;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        int messages = 1 + (run * 7) % 13;
        wrapit::Reservation r;
        ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, messages, &r));
        std::vector<std::uint32_t> serials = r.msgids;
        serials.push_back(r.name);
        for (std::uint32_t serial : serials) {
            EXPECT_GT(serial, last);  // every serial above the run before's
            EXPECT_TRUE(seen.insert(serial).second) << std::hex << serial;
        }
        last = *std::max_element(serials.begin(), serials.end());
        wrapit::discard_packet(&r.packet);
    }
}

// A clock that never moves: the wait ends at its bound, the serials drawn
// plus two ticks of the monotonic clock. One whose monotonic clock stops too:
// the count of readings ends it, and it never sleeps past the bound either.
TEST(Reserve, FrozenAndStoppedClocksAreBounded) {
    struct Row {
        const char* name;
        bool monotonic_moves;
    } rows[] = {{"frozen serial clock", true}, {"every clock stopped", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst;
        wrapit_test::set_monotonic_follows_sleep(row.monotonic_moves);
        wrapit::Reservation r;
        ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, 40, &r));
        EXPECT_FALSE(r.clock_passed);
        std::uint32_t bound = wrapit::tick_start_ms(41 + 2);
        EXPECT_LE(wrapit_test::fake_slept_ms(), bound);
        EXPECT_GE(wrapit_test::fake_slept_ms(), bound - 60);  // it did wait, about to the bound
        EXPECT_LE(wrapit_test::fake_sleeps(), wrapit::SERIAL_WAIT_POLLS);
        EXPECT_LE(wrapit_test::fake_clock_reads(), 41 + 1 + wrapit::SERIAL_WAIT_POLLS + 1);
        EXPECT_TRUE(inst.lock_free());
        wrapit::discard_packet(&r.packet);
    }
}

// Set back an hour while the run waits: the run does not wait an hour.
TEST(Reserve, ClockSetBackIsBounded) {
    Installation inst;
    wrapit_test::set_fake_ticks(900000);
    wrapit_test::set_sleep_observer([](unsigned) { wrapit_test::set_fake_ticks(900000 - 65536); });
    wrapit::Reservation r;
    ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, 3, &r));
    EXPECT_FALSE(r.clock_passed);
    EXPECT_LE(wrapit_test::fake_slept_ms(), wrapit::tick_start_ms(4 + 2));
    wrapit::discard_packet(&r.packet);
}

// Midnight UTC passes during the wait: a new day's serials are all greater.
TEST(Reserve, MidnightEndsTheWait) {
    Installation inst;
    wrapit_test::set_fake_ticks(wrapit::TICKS_PER_DAY - 2);
    wrapit_test::set_ticks_follow_sleep(true);
    wrapit::Reservation r;
    ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, 3, &r));
    EXPECT_TRUE(r.clock_passed);
    EXPECT_EQ(wrapit::serial_clock().day_of_year, 64);
    EXPECT_LT(wrapit_test::fake_slept_ms(), wrapit::tick_start_ms(6));
    wrapit::discard_packet(&r.packet);
}

// Names in use draw on: a packet of another run and a dangling link (or, on
// Windows, a directory) at the next serial.
TEST(Reserve, TakenNamesDrawOn) {
    Installation inst;
    wrapit_test::write_file(inst.out + "1F801235.PKT", "older");
#if defined(_WIN32)
    std::filesystem::create_directory(inst.out + "1F801236.PKT");
#else
    std::filesystem::create_symlink(inst.tmp.path() + "/nowhere", inst.out + "1F801236.PKT");
#endif
    wrapit::Reservation r;
    ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, 1, &r));
    EXPECT_EQ(r.msgids, std::vector<std::uint32_t>{FIRST});
    EXPECT_EQ(r.name, FIRST + 3);
    EXPECT_EQ(r.drawn, 4);
    EXPECT_EQ(r.packet.final_path, inst.out + "1F801237.PKT");
    wrapit::discard_packet(&r.packet);
}

// A packet that cannot be made: the report names it, the lock is let go,
// nothing is left, and no time goes to a wait for serials nobody sees.
TEST(Reserve, FailureReleasesTheLock) {
    Installation inst;
    std::string gone = inst.tmp.path() + "/gone/";
    wrapit::Reservation r;
    bool ok = true;
    std::string output =
        wrapit_test::capture_stdout([&] { ok = wrapit::reserve_packet(inst.lock(), gone, 1, &r); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(output, gone + "1F801235.PKT: Path not found\r\n");
    EXPECT_EQ(r.packet.handle, -1);
    EXPECT_TRUE(inst.lock_free());
    EXPECT_EQ(wrapit_test::fake_slept_ms(), 0u);
}

// WRAPIT.CFG saved anew after this run opened it (a new file renamed into its
// place, as editors save): runs started since lock the new file, so this run
// locks that one too, not the file it read. Removed altogether (a save
// between its steps): the lock stays on the file read.
TEST(Reserve, LockFollowsTheConfigurationsName) {
    struct Row {
        const char* name;
        bool saved_anew;
    } rows[] = {{"saved anew", true}, {"removed", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst;
        wrapit_test::set_ticks_follow_sleep(true);
        ASSERT_EQ(std::rename(inst.cfg.c_str(), (inst.cfg + ".BAK").c_str()), 0);
        if (row.saved_anew) wrapit_test::write_file(inst.cfg, "AKA 2:280/5\n");
        // The handle a run started after the save has.
        wrapit::file_close(other_run);
        other_run = wrapit::file_open_read((row.saved_anew ? inst.cfg : inst.cfg + ".BAK").c_str());
        ASSERT_GE(other_run, 0);
        wrapit_test::set_sleep_observer(look_at_lock);
        wrapit::Reservation r;
        ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, 1, &r));
        EXPECT_EQ(waits_seen, 1);
        EXPECT_EQ(waits_with_lock_free, 0);  // held where the later runs wait for it
        EXPECT_EQ(r.lock.opened, row.saved_anew);
        EXPECT_EQ(r.lock.handle != inst.config, row.saved_anew);
        EXPECT_TRUE(inst.lock_free());
        wrapit::discard_packet(&r.packet);
        if (r.lock.opened) wrapit::file_close(r.lock.handle);
    }
}

// The packet's name taken after it was settled, as a run of another
// installation (another lock) that drew the same serial takes it: the name
// is drawn anew under the lock, the clock waited past it, and the packet
// published under it with its MSGIDs as they were.
TEST(Reserve, NameTakenAtPublicationIsDrawnAnew) {
    Installation inst;
    wrapit_test::set_ticks_follow_sleep(true);
    wrapit::Reservation r;
    ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, 2, &r));
    const std::vector<std::uint32_t> msgids = r.msgids;
    ASSERT_EQ(wrapit::file_write(r.packet.handle, "packet", 6), 6);
    wrapit_test::write_file(inst.out + "1F801235.PKT", "theirs");
    waits_seen = 0;
    wrapit_test::set_sleep_observer(look_at_lock);
    bool ok = false;
    std::string output = wrapit_test::capture_stdout([&] { ok = wrapit::publish_reserved(inst.out, &r); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(r.packet.published);
    EXPECT_EQ(r.msgids, msgids);
    EXPECT_EQ(r.name, FIRST + 3);  // next above the run's three serials
    EXPECT_EQ(r.packet.final_path, inst.out + "1F801237.PKT");
    EXPECT_EQ(wrapit_test::read_file(inst.out + "1F801237.PKT"), "packet");
    EXPECT_EQ(wrapit_test::read_file(inst.out + "1F801235.PKT"), "theirs");
    EXPECT_TRUE(r.clock_passed);
    EXPECT_EQ(waits_seen, 1);
    EXPECT_EQ(waits_with_lock_free, 0);  // the further serial was waited past under the lock
    EXPECT_TRUE(inst.lock_free());
}

// Every further name is taken too, each while the run waits for the clock:
// after PUBLISH_ATTEMPTS of them the run gives up with "File exists" for the
// last, and nothing of it is left.
Installation* taking_in = nullptr;
wrapit::Reservation* taking_from = nullptr;

void take_the_name(unsigned) {
    wrapit_test::write_file(wrapit::serial_path(taking_in->out, taking_from->name, ".PKT"), "theirs");
}

TEST(Reserve, NamesTakenAgainAndAgainGiveUp) {
    Installation inst;
    wrapit_test::set_ticks_follow_sleep(true);
    wrapit::Reservation r;
    ASSERT_TRUE(wrapit::reserve_packet(inst.lock(), inst.out, 1, &r));
    wrapit_test::write_file(r.packet.final_path, "theirs");
    taking_in = &inst;
    taking_from = &r;
    wrapit_test::set_sleep_observer(take_the_name);
    bool ok = true;
    std::string output = wrapit_test::capture_stdout([&] { ok = wrapit::publish_reserved(inst.out, &r); });
    wrapit_test::set_sleep_observer(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(r.packet.published);
    EXPECT_EQ(output, r.packet.final_path + ": File exists\r\n");
    wrapit::discard_packet(&r.packet);
    std::vector<std::string> files = wrapit_test::list_dir(inst.out);
    EXPECT_EQ(files.size(), static_cast<std::size_t>(wrapit::PUBLISH_ATTEMPTS + 1));
    for (const std::string& name : files) EXPECT_EQ(wrapit_test::read_file(inst.out + name), "theirs") << name;
    EXPECT_TRUE(inst.lock_free());
}

}  // namespace
