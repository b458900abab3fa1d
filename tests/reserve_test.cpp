// wrapit: MIT License, see LICENSE.
// Serial reservation on the test clock: the lock held while serials are drawn
// and the clock is waited for, the packet's name settled, and a wait that a
// frozen or stopped clock cannot prolong.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "serials/reserve.h"
#include "serials/taken.h"
#include "tests/capture.h"
#include "tests/fake_clock.h"
#include "tests/temp_dir.h"

namespace {

using wrapit_test::TempDir;

constexpr std::uint32_t TICKS = 0x1234;
constexpr std::uint32_t FIRST = (63u << 23) | (3u << 21) | TICKS;  // 5 March 1991: day 63, 1991 % 4 = 3

// The installation's lock as another run opens it: the sleep observer asks
// it, while the reservation waits, whether the lock is free. Asked from
// another thread, since on Windows a mutex is its own thread's again.
wrapit::InstallLock other_run;
int waits_seen = 0;
int waits_with_lock_free = 0;

bool free_for_another_run() {
    int got = -2;
    std::thread other([&] {
        got = wrapit::install_lock_take(&other_run, 0);
        if (got == 1) wrapit::install_lock_release(&other_run);
    });
    other.join();
    return got == 1;
}

void look_at_lock(unsigned) {
    ++waits_seen;
    if (free_for_another_run()) ++waits_with_lock_free;
}

// A reservation as a run has it once its packet is written: what was left
// of the wait for the serial clock waited out, and the lock let go.
bool reserve_and_wait(const wrapit::InstallationLock& lock, const std::string& dir, int messages,
                      wrapit::Reservation* r) {
    bool ok = wrapit::reserve_packet(lock, dir, messages, r);
    if (ok) wrapit::finish_wait(r);
    return ok;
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
        wrapit::install_lock_open(cfg.c_str(), &other_run);
        waits_seen = waits_with_lock_free = 0;
    }
    ~Installation() {
        wrapit::install_lock_close(&other_run);
        wrapit::file_close(config);
    }

    wrapit::InstallationLock lock() const {
        wrapit::InstallationLock l;
        l.config_path = cfg;
        l.config_handle = config;
        return l;
    }

    bool lock_free() { return free_for_another_run(); }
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
            [&] { EXPECT_TRUE(reserve_and_wait(inst.lock(), inst.out, messages, &r)); });
        EXPECT_OUTPUT(output, "");
        // Drawn in order: the first MSGID, the name, the further MSGIDs.
        ASSERT_EQ(r.msgids.size(), static_cast<std::size_t>(messages));
        EXPECT_EQ(r.msgids[0], FIRST);
        EXPECT_EQ(r.name, FIRST + 1);
        for (int i = 1; i < messages; ++i) EXPECT_EQ(r.msgids[i], FIRST + 1 + i);
        EXPECT_EQ(r.drawn, messages + 1);
        // The name settled: the file is open, nothing has the name yet.
        EXPECT_GE(r.packet.handle, 0);
        EXPECT_EQ(r.packet.final_path, inst.out + "1FE01235.PKT");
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
        ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, messages, &r));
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
        ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 40, &r));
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
    ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 3, &r));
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
    ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 3, &r));
    EXPECT_TRUE(r.clock_passed);
    EXPECT_EQ(wrapit::serial_clock().day_of_year, 64);
    EXPECT_LT(wrapit_test::fake_slept_ms(), wrapit::tick_start_ms(6));
    wrapit::discard_packet(&r.packet);
}

// Names in use (a packet of another run, a dangling link or, on Windows, a
// directory, a temporary name) give up the set they are in: the fresh set
// starts after them, and neither its first MSGID nor its name is a taken
// serial, so no MSGID of the run lies among the other runs' packets.
TEST(Reserve, TakenNamesDrawAFreshSet) {
    struct Row {
        const char* name;
        std::vector<std::uint32_t> taken;  // serials whose packet name is in use
        std::vector<std::uint32_t> msgids;
        std::uint32_t name_serial;
        int drawn;
        std::vector<std::uint32_t> their_msgids = {};  // in the first taken packet
    } rows[] = {
        {"name taken", {FIRST + 1}, {FIRST + 2, FIRST + 4}, FIRST + 3, 5},
        {"two taken", {FIRST + 1, FIRST + 2}, {FIRST + 3, FIRST + 5}, FIRST + 4, 6},
        {"three taken", {FIRST + 1, FIRST + 2, FIRST + 3}, {FIRST + 4, FIRST + 6}, FIRST + 5, 7},
        {"first MSGID's name taken", {FIRST}, {FIRST + 1, FIRST + 3}, FIRST + 2, 4},
        {"a range", {FIRST, FIRST + 1, FIRST + 2, FIRST + 3, FIRST + 4, FIRST + 5, FIRST + 6},
         {FIRST + 7, FIRST + 9}, FIRST + 8, 10},
        // A further MSGID that is a taken name: the set is given up there.
        {"further MSGID's name taken", {FIRST + 2}, {FIRST + 3, FIRST + 5}, FIRST + 4, 6},
        // Another run's packet at the name, its further MSGIDs after it (and
        // one far off, of no set near it): the fresh set starts after them.
        {"their MSGIDs after the name", {FIRST + 1}, {FIRST + 5, FIRST + 7}, FIRST + 6, 8,
         {FIRST, FIRST + 2, FIRST + 3, FIRST + 4, FIRST + 5000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst;
        for (std::size_t i = 0; i < row.taken.size(); ++i) {
            std::string name = wrapit::serial_path(inst.out, row.taken[i], i % 3 == 2 ? wrapit::TEMP_SUFFIX : ".PKT");
#if defined(_WIN32)
            if (i % 3 == 1) std::filesystem::create_directory(name);
#else
            if (i % 3 == 1) std::filesystem::create_symlink(inst.tmp.path() + "/nowhere", name);
#endif
            std::string bytes = "older";
            for (std::uint32_t m : row.their_msgids) {
                char line[40];
                std::snprintf(line, sizeof line, "\x01MSGID: 2:280/9 %08x\r", static_cast<unsigned>(m));
                bytes += std::string(i == 0 ? line : "") + std::string(3000, 't');  // over several blocks
            }
            if (i % 3 != 1) wrapit_test::write_file(name, bytes);
        }
        wrapit::Reservation r;
        ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 2, &r));
        EXPECT_EQ(r.msgids, row.msgids);
        EXPECT_EQ(r.name, row.name_serial);
        EXPECT_EQ(r.drawn, row.drawn);
        EXPECT_EQ(r.packet.final_path, wrapit::serial_path(inst.out, row.name_serial, ".PKT"));
        wrapit::discard_packet(&r.packet);
    }
}

// A run of many messages draws its further MSGIDs from one listing of the
// directory, and stops at a taken name among them as it does for a few:
// the set is given up there, the fresh one starts after the taken packet's
// MSGIDs, and names written in another case are judged as the disk does.
TEST(Reserve, ManyMessagesStopAtATakenName) {
    const int messages = wrapit::TAKEN_LISTING_LEAST + 4;
    struct Row {
        const char* name;
        const char* suffix;  // of the taken name, as its digits' case
        bool upper;
    } rows[] = {
        {"a packet", ".PKT", true},
        {"a temporary name", wrapit::TEMP_SUFFIX, true},
        {"a packet named in lower case", ".pkt", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst;
        char name[40];
        std::snprintf(name, sizeof name, row.upper ? "%08X%s" : "%08x%s", static_cast<unsigned>(FIRST + 6), row.suffix);
        char line[40];
        std::snprintf(line, sizeof line, "\x01MSGID: 2:280/9 %08x\r", static_cast<unsigned>(FIRST + 8));
        wrapit_test::write_file(inst.out + name, std::string("older") + line);
        wrapit::Reservation r;
        ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, messages, &r));
        bool taken = !wrapit::packet_name_free(inst.out, FIRST + 6);
        // First, name, then further MSGIDs from FIRST + 2 on; the taken one
        // at FIRST + 6 gives the set up, and the next starts past FIRST + 8.
        std::uint32_t first = taken ? FIRST + 9 : FIRST;
        std::vector<std::uint32_t> want{first};
        for (int i = 1; i < messages; ++i) want.push_back(first + 1 + static_cast<std::uint32_t>(i));
        EXPECT_EQ(r.msgids, want);
        EXPECT_EQ(r.name, first + 1);
        EXPECT_EQ(r.drawn, static_cast<int>(first - FIRST) + messages + 1);
        wrapit::discard_packet(&r.packet);
    }
}

// One listing says of each serial what two looks at the disk say: packet
// and temporary names in either case, a directory and a dangling link among
// them, and names that only look like them.
TEST(Taken, ListingAgreesWithTheDisk) {
    TempDir tmp;
    std::string dir = tmp.path() + "/";
    const std::uint32_t base = 0x01E1E800;
    for (const char* name : {"01E1E801.PKT", "01e1e802.pkt", "01E1E803.wrapit-tmp", "01E1E804.WRAPIT-TMP",
                             "01E1E805.PKT.old", "1E1E806.PKT", "01E1E8G7.PKT", "01E1E808", "x1E1E809.PKT"}) {
        wrapit_test::write_file(dir + name, "x");
    }
    std::filesystem::create_directory(dir + "01E1E80A.PKT");
#if !defined(_WIN32)
    std::filesystem::create_symlink(dir + "nowhere", dir + "01E1E80B.PKT");
#endif
    wrapit::TakenNames names;
    wrapit::taken_names_read(dir, &names);
    ASSERT_TRUE(names.listed);
    std::vector<std::uint32_t> want{base + 1, base + 2, base + 3, base + 4, base + 0xA};
#if !defined(_WIN32)
    want.push_back(base + 0xB);
#endif
    EXPECT_EQ(names.serials, want);
    wrapit::TakenNames none;
    for (std::uint32_t serial = base; serial < base + 16; ++serial) {
        SCOPED_TRACE(serial - base);
        bool on_disk = !wrapit::packet_name_free(dir, serial);
        EXPECT_EQ(wrapit::taken_name(names, dir, serial), on_disk);
        EXPECT_EQ(wrapit::taken_name(none, dir, serial), on_disk);
    }
    // The fully named ones are in use on any disk.
    for (std::uint32_t serial : {base + 1, base + 3, base + 0xA}) EXPECT_TRUE(wrapit::taken_name(names, dir, serial));
    wrapit::TakenNames missing;
    wrapit::taken_names_read(dir + "gone/", &missing);
    EXPECT_FALSE(missing.listed);
}

// The names a listing keeps: only what may be a serial's packet or temporary
// name, in any case, since a file system may fold it. The length is the
// name's: bytes after it are not part of it, and one more is another name.
TEST(Taken, NamesTheListingKeeps) {
    struct Row {
        std::string name;
        bool kept;
        std::uint32_t serial;
    };
    const Row rows[] = {
        {"01E1E801.PKT", true, 0x01E1E801},
        {"01e1e8ab.pkt", true, 0x01E1E8AB},
        {"01E1e8Ab.pKt", true, 0x01E1E8AB},
        {"FFFFFFFF.PKT", true, 0xFFFFFFFF},
        {"00000000.PKT", true, 0},
        {"01E1E803.wrapit-tmp", true, 0x01E1E803},
        {"01E1E804.WRAPIT-TMP", true, 0x01E1E804},
        {"1E1E806.PKT", false, 0},
        {"001E1E806.PKT", false, 0},
        {"01E1E8G7.PKT", false, 0},
        {"01E1E8 7.PKT", false, 0},
        {"x1E1E809.PKT", false, 0},
        {"01E1E805.PKT.old", false, 0},
        {"01E1E805.PK", false, 0},
        {"01E1E805.PKTX", false, 0},
        {"01E1E805_PKT", false, 0},
        {"01E1E805.wrapit-tm", false, 0},
        {"01E1E805.MSG", false, 0},
        {"01E1E805.SU0", false, 0},
        {"01E1E808", false, 0},
        {"01E1E808.", false, 0},
        {"", false, 0},
        {".PKT", false, 0},
        {std::string("01E1E801.PKT\0", 13), false, 0},
        {std::string("01E1\0E801.PKT", 13), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint32_t serial = 0x5A5A5A5A;
        EXPECT_EQ(wrapit::taken_serial_of_name(row.name.data(), row.name.size(), &serial), row.kept);
        if (row.kept) {
            EXPECT_EQ(serial, row.serial);
        }
    }
    // Bytes past the length are not looked at.
    std::uint32_t serial = 0;
    EXPECT_TRUE(wrapit::taken_serial_of_name("01E1E801.PKT.old", 12, &serial));
    EXPECT_EQ(serial, 0x01E1E801u);
    EXPECT_FALSE(wrapit::taken_serial_of_name("01E1E801.PKT", 11, &serial));
}

// A packet that cannot be made: the report names it, the lock is let go,
// nothing is left, and no time goes to a wait for serials nobody sees.
TEST(Reserve, FailureReleasesTheLock) {
    Installation inst;
    std::string gone = inst.tmp.path() + "/gone/";
    wrapit::Reservation r;
    bool ok = true;
    std::string output =
        wrapit_test::capture_stdout([&] { ok = reserve_and_wait(inst.lock(), gone, 1, &r); });
    EXPECT_FALSE(ok);
    EXPECT_OUTPUT(output, gone + "1FE01235.PKT: Path not found\r\n");
    EXPECT_EQ(r.packet.handle, -1);
    EXPECT_TRUE(inst.lock_free());
    EXPECT_EQ(wrapit_test::fake_slept_ms(), 0u);
}

// WRAPIT.CFG saved anew while this run draws (a new file renamed into its
// place, as editors save; or removed for a moment): a run that starts then
// opens the lock of the same directory and waits for it.
TEST(Reserve, LockHoldsWhileTheConfigurationIsSavedAnew) {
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
        // The lock a run started after the save opens.
        wrapit::install_lock_close(&other_run);
        ASSERT_EQ(wrapit::install_lock_open(inst.cfg.c_str(), &other_run), 0);
        wrapit_test::set_sleep_observer(look_at_lock);
        wrapit::Reservation r;
        ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 1, &r));
        EXPECT_EQ(waits_seen, 1);
        EXPECT_EQ(waits_with_lock_free, 0);  // held where the later runs wait for it
        EXPECT_EQ(r.lock.host.handle, -1);   // let go and closed
        EXPECT_TRUE(inst.lock_free());
        wrapit::discard_packet(&r.packet);
    }
}

// The packet's name taken after it was settled, as a run of another
// installation (another lock) that drew the same serials takes it: a fresh
// set is drawn under the lock after every serial of the run, the clock
// waited past it, and the packet publishes under the new name.
TEST(Reserve, NameTakenAtPublicationDrawsAFreshSet) {
    Installation inst;
    wrapit_test::set_ticks_follow_sleep(true);
    wrapit::Reservation r;
    ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 2, &r));
    ASSERT_EQ(r.msgids, (std::vector<std::uint32_t>{FIRST, FIRST + 2}));
    ASSERT_EQ(wrapit::file_write(r.packet.handle, "packet", 6), 6);
    wrapit_test::write_file(inst.out + "1FE01235.PKT", "theirs");
    ASSERT_EQ(wrapit::publish_packet(inst.out, &r.packet), -1);
    EXPECT_EQ(wrapit::last_error, 80);
    EXPECT_FALSE(r.packet.published);
    waits_seen = 0;
    wrapit_test::set_sleep_observer(look_at_lock);
    bool ok = false;
    std::string output = wrapit_test::capture_stdout([&] { ok = wrapit::redraw_reservation(inst.out, &r); });
    EXPECT_TRUE(ok);
    EXPECT_OUTPUT(output, "");
    EXPECT_EQ(r.msgids, (std::vector<std::uint32_t>{FIRST + 3, FIRST + 5}));
    EXPECT_EQ(r.name, FIRST + 4);
    EXPECT_EQ(r.packet.final_path, inst.out + "1FE01238.PKT");
    EXPECT_TRUE(r.clock_passed);
    EXPECT_EQ(waits_seen, 1);
    EXPECT_EQ(waits_with_lock_free, 0);  // the fresh set was waited past under the lock
    EXPECT_TRUE(inst.lock_free());
    ASSERT_EQ(wrapit::publish_packet(inst.out, &r.packet), 0);
    EXPECT_EQ(wrapit_test::read_file(inst.out + "1FE01238.PKT"), "packet");
    EXPECT_EQ(wrapit_test::read_file(inst.out + "1FE01235.PKT"), "theirs");
}

// A lock that cannot be had (here: the directory of WRAPIT.CFG is gone) is
// reported, and nothing is made.
TEST(Reserve, LockThatCannotBeTakenIsReported) {
    Installation inst;
    wrapit::Reservation r;
    bool ok = true;
    wrapit::InstallationLock gone;
    gone.config_path = inst.tmp.path() + "/gone/WRAPIT.CFG";
    std::string output = wrapit_test::capture_stdout([&] { ok = reserve_and_wait(gone, inst.out, 1, &r); });
    EXPECT_FALSE(ok);
#if defined(_WIN32)
    EXPECT_OUTPUT(output, wrapit_test::native(inst.tmp.path() + "/gone/") + ": File not found\r\n");  // the lock's directory
#else
    EXPECT_OUTPUT(output, "WRAPIT.CFG: Path not found\r\n");  // its real path cannot be had
#endif
    EXPECT_EQ(r.packet.handle, -1);
    EXPECT_TRUE(wrapit_test::list_dir(inst.out).empty());
}

// Program copies in two directories whose WRAPIT.CFG are hard links of one
// file: their directories' locks differ, so the file's own lock holds the
// other copy's runs while this one draws.
TEST(Reserve, HardLinkedConfigurationsTakeTurns) {
    Installation inst;
    wrapit_test::set_ticks_follow_sleep(true);
    std::string other_dir = inst.tmp.path() + "/other";
    std::filesystem::create_directory(other_dir);
    std::string linked = other_dir + "/WRAPIT.CFG";
    std::filesystem::create_hard_link(inst.cfg, linked);
    int linked_handle = wrapit::file_open_read(linked.c_str());
    ASSERT_GE(linked_handle, 0);
    wrapit::install_lock_close(&other_run);
    ASSERT_EQ(wrapit::install_lock_open(linked.c_str(), &other_run), 0);
    static int other_file;
    static int other_file_free;
    other_file = linked_handle;
    other_file_free = 0;
    wrapit_test::set_sleep_observer([](unsigned) {
        std::thread([] {
            if (wrapit::file_lock(other_file, 0) == 1) {
                ++other_file_free;
                wrapit::file_unlock(other_file);
            }
        }).join();
    });
    wrapit::Reservation r;
    ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 1, &r));
    EXPECT_TRUE(free_for_another_run());  // the other directory's lock is its own
    EXPECT_EQ(other_file_free, 0);        // but the file's was held while this run drew
    EXPECT_EQ(wrapit::file_lock(linked_handle, 0), 1);  // and is let go after
    wrapit::file_unlock(linked_handle);
    wrapit::file_close(linked_handle);
    wrapit::discard_packet(&r.packet);
}

// A taken packet's MSGIDs are read only from a regular file at the name: its
// finished name or its temporary one, never through a link; and no further
// than the run's allowance of serials passed over, each of which it must wait
// for.
TEST(Reserve, TakenPacketsAreReadWithCare) {
    struct Row {
        const char* name;
        const char* suffix;  // where the other run's packet lies
        bool through_link;
        std::uint32_t their_last;  // its highest MSGID
        std::uint32_t first;       // our first MSGID
    } rows[] = {
        {"finished", ".PKT", false, FIRST + 4, FIRST + 5},
        {"under its temporary name", wrapit::TEMP_SUFFIX, false, FIRST + 4, FIRST + 5},
        {"a link to a packet", ".PKT", true, FIRST + 4, FIRST + 2},
        {"within the allowance", ".PKT", false, FIRST + 1 + wrapit::TAKEN_SPAN, FIRST + 2 + wrapit::TAKEN_SPAN},
        {"past the allowance", ".PKT", false, FIRST + 2 + wrapit::TAKEN_SPAN, FIRST + 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst;
        char line[40];
        std::snprintf(line, sizeof line, "\x01MSGID: 2:280/9 %08x\r", static_cast<unsigned>(row.their_last));
        std::string name = wrapit::serial_path(inst.out, FIRST + 1, row.suffix);
        std::string packet = row.through_link ? inst.tmp.path() + "/elsewhere" : name;
        wrapit_test::write_file(packet, std::string("theirs") + line);
#if !defined(_WIN32)
        if (row.through_link) std::filesystem::create_symlink(packet, name);
#else
        if (row.through_link) continue;  // links need a privilege there
#endif
        wrapit::Reservation r;
        ASSERT_TRUE(reserve_and_wait(inst.lock(), inst.out, 1, &r));
        EXPECT_EQ(r.msgids, std::vector<std::uint32_t>{row.first});
        EXPECT_EQ(r.name, row.first + 1);
        wrapit::discard_packet(&r.packet);
    }
}

// How many bytes standard output holds now (a capture's file); -1 when it
// cannot be told.
long long stdout_size() {
#if defined(_WIN32)
    struct _stat64 st;
    return ::_fstat64(1, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
#else
    struct stat st;
    return ::fstat(1, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
#endif
}

// A run that waits for the lock says so once, after a while, and goes on
// waiting until it is let go; also where the process was started with the
// timer's signal blocked. The holder lets go only some time after the run
// has said so, and the run starts only once the lock is held, so neither
// depends on how soon the other thread gets to run.
TEST(Reserve, WaitingForTheLockIsSaid) {
    struct Row {
        const char* name;
        bool block_alarm;
    } rows[] = {
        {"signals as usual", false},
#if !defined(_WIN32)
        {"SIGALRM blocked", true},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst;
        wrapit_test::set_ticks_follow_sleep(true);
        wrapit::InstallLock holder;
        ASSERT_EQ(wrapit::install_lock_open(inst.cfg.c_str(), &holder), 0);
        // 1: the holder has the lock (-1: it could not take it); 2: the
        // reservation begins, its output caught.
        std::atomic<int> stage{0};
        std::thread hold([&] {
            stage = wrapit::install_lock_take(&holder, 0) == 1 ? 1 : -1;
            if (stage != 1) return;
            while (stage == 1) std::this_thread::yield();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (stdout_size() <= 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            wrapit::install_lock_release(&holder);
        });
        while (stage == 0) std::this_thread::yield();
        if (stage != 1) {
            hold.join();
            wrapit::install_lock_close(&holder);
            FAIL() << "the holder could not take the lock";
        }
#if !defined(_WIN32)
        sigset_t alarm, old;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(row.block_alarm ? SIG_BLOCK : SIG_UNBLOCK, &alarm, &old);
#endif
        wrapit::Reservation r;
        bool ok = false;
        std::chrono::steady_clock::time_point start;
        std::string output = wrapit_test::capture_stdout([&] {
            start = std::chrono::steady_clock::now();
            stage = 2;
            ok = reserve_and_wait(inst.lock(), inst.out, 1, &r);
        });
        auto waited = std::chrono::steady_clock::now() - start;
#if !defined(_WIN32)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
        hold.join();
        wrapit::install_lock_close(&holder);
        EXPECT_TRUE(ok);
        EXPECT_OUTPUT(output, "WRAPIT.CFG: Waiting for another run\r\n");
        // Said after its patience, then waited on until the lock was let go.
        EXPECT_GE(waited, std::chrono::milliseconds(wrapit::LOCK_PATIENCE_MS + 300));
        wrapit::discard_packet(&r.packet);
    }
}

}  // namespace
