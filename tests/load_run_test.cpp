// wrapit: MIT License, see LICENSE.
// Load: many runs of the real program in a row and at once, storms followed
// by long runs in a row while a tosser takes the packets away, two output
// directories at once, and runs killed at random moments. Every run succeeds
// or leaves nothing; no packet name and no MSGID ever comes twice. The time
// per run is printed.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include "platform/platform.h"
#include "tests/installation.h"
#include "tests/decoded_packet.h"
#include "tests/run_series.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::Installation;
using wrapit_test::RunSeries;
using wrapit_test::Series;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

// The large scale of the run series (the program tests have the small one).
INSTANTIATE_TEST_SUITE_P(Load, RunSeries,
                         testing::Values(Series{"TwoHundredInARow", 200, false, 2, 4},
                                         Series{"SixteenAtOnce", 16, true, 3, 2},
                                         Series{"ThousandInARow", 1000, false, 2, 4},
                                         Series{"SixtyFourAtOnce", 64, true, 3, 2}),
                         wrapit_test::series_name);

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A tosser's inbound: takes every packet out of a directory the moment it
// appears, each under a running number, so a name that comes twice is seen
// twice and the writer's directory stays empty, as after a toss.
class Tosser {
public:
    Tosser(const std::string& from, const std::string& to) : from_(from), to_(to) {
        fs::create_directories(to);
        thread_ = std::thread([this] {
            while (!stop_) {
                sweep();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            sweep();
        });
    }
    ~Tosser() { stop(); }

    void stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
    }

    // Every packet taken, decoded: names and MSGIDs as often as they came.
    std::vector<std::string> names, msgids;
    std::string problems;

    void census() {
        for (const auto& [number, name] : taken_) {
            names.push_back(name);
            wrapit_test::DecodedPacket p;
            std::string error = wrapit_test::decode_packet(wrapit_test::read_file(path_of(number)), &p);
            if (!error.empty()) problems += name + ": " + error + "; ";
            for (const auto& m : p.messages) msgids.push_back(wrapit_test::control_value(m, "MSGID: "));
        }
    }

private:
    std::string path_of(int number) const { return to_ + "/" + std::to_string(number); }

    void sweep() {
        for (const std::string& name : wrapit_test::list_dir(from_)) {
            if (name.size() != 12 || name.substr(8) != ".PKT") continue;
            int number = static_cast<int>(taken_.size());
            if (std::rename((from_ + name).c_str(), path_of(number).c_str()) == 0) taken_[number] = name;
        }
    }

    std::string from_, to_;
    std::map<int, std::string> taken_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::size_t repeats(const std::vector<std::string>& values) {
    return values.size() - std::set<std::string>(values.begin(), values.end()).size();
}

std::string list_of(int inputs) {
    std::string list;
    for (int i = 0; i < inputs; ++i) list += (i > 0 ? "," : "") + ("in" + std::to_string(i));
    return list;
}

// Once, 276 of 1,107 MSGIDs repeated in the runs that followed a storm: its
// serials were still ahead of the clock when the runs after it began.
TEST(Storm, SixtyFourAtOnceThenFiftyInARow) {
    Installation inst(CONFIG);
    for (int i = 0; i < 12; ++i) inst.input("in" + std::to_string(i), "text " + std::to_string(i));
    Tosser tosser(inst.out, inst.tmp.path() + "/inbound");

    std::vector<std::vector<std::string>> storm(64, {"/t2:280/1", "/i" + list_of(3), "/m"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(inst.run_at_once(storm), 0);
    double at_once = seconds_since(start);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i" + list_of(12), "/m"});
        ASSERT_EQ(r.status, 0) << "run " << i << ": " << r.output;
    }
    double in_a_row = seconds_since(start);
    tosser.stop();
    tosser.census();

    std::printf("storm: 64 runs at once (/m, 3 inputs) in %.2f s, %.1f ms a run; "
                "50 in a row (/m, 12 inputs) in %.2f s, %.1f ms a run\n",
                at_once, at_once * 1000 / 64, in_a_row, in_a_row * 1000 / 50);
    std::printf("storm: %zu packets, %zu repeated names; %zu MSGIDs, %zu repeated\n", tosser.names.size(),
                repeats(tosser.names), tosser.msgids.size(), repeats(tosser.msgids));
    EXPECT_EQ(tosser.problems, "");
    EXPECT_EQ(tosser.names.size(), 114u);
    EXPECT_EQ(tosser.msgids.size(), 64u * 3 + 50u * 12);
    EXPECT_EQ(repeats(tosser.names), 0u);
    EXPECT_EQ(repeats(tosser.msgids), 0u);
    EXPECT_TRUE(inst.output_files().empty());  // nothing but packets was ever there
}

#if !defined(_WIN32)
// Runs of users who may only read the serial record, among runs that write
// it, at once and one after the other: the readers draw after the record and
// wait for the clock, or, with serials far ahead of it, draw none and say
// so; no name or MSGID ever comes twice.
TEST(Storm, RunsThatMayOnlyReadTheRecord) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run some runs as another user";
    constexpr int NOBODY = 65534;
    Installation inst(CONFIG);
    for (int i = 0; i < 3; ++i) inst.input("in" + std::to_string(i), "text " + std::to_string(i));
    // The reader must get to the program, its inputs and the output; the
    // record's folder stays the owner's alone.
    for (const std::string& dir : {inst.tmp.path(), inst.program_dir, inst.work}) {
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(inst.out, fs::perms::all);
    // The copy of the program keeps the build's mode, which a build under a
    // umask of 077 leaves to its owner.
    fs::permissions(inst.program, fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                                      fs::perms::group_exec, fs::perm_options::add);
    ASSERT_EQ(inst.run({"/t2:280/1", "/iin0"}).status, 0);  // the record is made, the owner's
    // The reader is of the record's group, which may read it only.
    const std::string record = inst.program_dir + "/WRAPIT.SER";
    ASSERT_EQ(::chown(record.c_str(), 0, NOBODY), 0);
    ASSERT_EQ(fs::status(record).permissions() & (fs::perms::group_read | fs::perms::group_write | fs::perms::others_all),
              fs::perms::group_read);
    Tosser tosser(inst.out, inst.tmp.path() + "/inbound");

    wrapit_test::RunOptions writer, reader;
    writer.cwd = reader.cwd = inst.work;
    reader.user = NOBODY;
    int sent = 1, refused = 0;
    auto account = [&](const wrapit_test::RunResult& r, bool read_only) {
        if (r.status == 0) {
            ++sent;
        } else {
            // Only a reader may be turned away, and only for serials ahead.
            EXPECT_TRUE(read_only) << r.output;
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find("Serials run ahead of the clock, and this run may not write here"),
                      std::string::npos)
                << r.output;
            ++refused;
        }
    };
    std::vector<std::unique_ptr<wrapit_test::Spawned>> at_once;
    for (int i = 0; i < 32; ++i) {
        at_once.emplace_back(new wrapit_test::Spawned(inst.program, {"/t2:280/1", "/i" + list_of(3), "/m"},
                                                      i % 2 == 0 ? writer : reader));
    }
    for (int i = 0; i < 32; ++i) account(at_once[static_cast<std::size_t>(i)]->finish(), i % 2 == 1);
    for (int i = 0; i < 40; ++i) {
        bool read_only = i % 4 == 3;
        account(wrapit_test::run_program(inst.program, {"/t2:280/1", "/i" + list_of(2)}, read_only ? reader : writer),
                read_only);
    }
    tosser.stop();
    tosser.census();
    std::printf("readers among writers: %d packets sent, %d readers turned away\n", sent, refused);
    EXPECT_EQ(tosser.problems, "");
    EXPECT_EQ(static_cast<int>(tosser.names.size()), sent);
    EXPECT_GT(sent, 32 / 2 + 30);  // every writer, and the readers after the clock
    EXPECT_EQ(repeats(tosser.names), 0u);
    EXPECT_EQ(repeats(tosser.msgids), 0u);
}
#endif

// Runs of one installation into two output directories at once: they share
// the lock, so their MSGIDs are distinct too.
TEST(Storm, TwoOutputDirectoriesAtOnce) {
    Installation inst(CONFIG);
    for (int i = 0; i < 3; ++i) inst.input("in" + std::to_string(i), "text");
    std::string other = inst.tmp.path() + "/other/";
    fs::create_directory(other);
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 16; ++i) {
        runs.push_back({"/t2:280/1", "/i" + list_of(3), "/m"});
        if (i % 2 == 1) runs.back().push_back("/d" + other);
    }
    EXPECT_EQ(inst.run_at_once(runs), 0);
    wrapit_test::Census here = inst.census(), there = wrapit_test::census_of(other);
    EXPECT_EQ(here.problems + there.problems, "");
    EXPECT_EQ(here.messages, 8u * 3);
    EXPECT_EQ(there.messages, 8u * 3);
    std::set<std::string> all = here.msgids;
    all.insert(there.msgids.begin(), there.msgids.end());
    EXPECT_EQ(all.size(), 16u * 3);
}

#if !defined(_WIN32)
// WRAPIT.CFG saved anew while a run holds the lock (vim, sed -i, dpkg and
// ansible save by rename; others delete and write anew): runs that open the
// new file take the same lock, so they wait for the run that read the old
// one. Once, 10 of 40 MSGIDs repeated so.
TEST(Storm, SavingTheConfigurationNeverSplitsTheLock) {
    // Without a serial record, so that the runs hold the lock while the
    // serial clock passes their serials: its folder, a link to one that is
    // not there.
    Installation inst(CONFIG);
    fs::create_directory_symlink(inst.tmp.path() + "/missing", inst.program_dir + "/state");
    for (int i = 0; i < 40; ++i) inst.input("in" + std::to_string(i), "text " + std::to_string(i));
    std::string cfg = inst.program_dir + "/WRAPIT.CFG";
    std::string text = wrapit_test::read_file(cfg);
    wrapit::InstallLock probe;
    ASSERT_EQ(wrapit::install_lock_open(cfg.c_str(), &probe), 0);
    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    // 41 serials: the lock is held for over two seconds while the clock
    // passes them, from before the processing line on. Stopped there, the
    // run holds it for as long as the test takes, however slow the machine.
    // A stop that came too late (the test held up longer than the run's
    // wait) finds the lock let go: that run is let finish, and one more
    // started.
    std::unique_ptr<wrapit_test::Spawned> holder;
    bool held = false;
    for (int attempt = 0; attempt < 3 && !held; ++attempt) {
        if (holder) {
            holder->kill(SIGCONT);
            wrapit_test::RunResult early = holder->finish();
            ASSERT_EQ(early.status, 0) << early.output;
            for (const std::string& name : inst.output_files()) fs::remove(inst.out + name);
        }
        holder.reset(new wrapit_test::Spawned(inst.program, {"/t2:280/1", "/i" + list_of(40), "/m"}, options));
        ASSERT_TRUE(holder->wait_for("Processing "));
        holder->kill(SIGSTOP);
        held = wrapit::install_lock_take(&probe, 0) == 0;
        if (!held) wrapit::install_lock_release(&probe);
    }
    wrapit::install_lock_close(&probe);
    ASSERT_TRUE(held) << "the 40-message run let the lock go before it was stopped, three times";

    std::vector<std::unique_ptr<wrapit_test::Spawned>> others;
    auto start_runs = [&] {
        for (int i = 0; i < 3; ++i) {
            others.emplace_back(new wrapit_test::Spawned(inst.program, {"/t2:280/1", "/i" + list_of(3), "/m"}, options));
        }
    };
    wrapit_test::write_file(cfg + ".new", text);  // saved by rename
    ASSERT_EQ(std::rename((cfg + ".new").c_str(), cfg.c_str()), 0);
    start_runs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(std::remove(cfg.c_str()), 0);  // deleted and written anew
    wrapit_test::write_file(cfg, text);
    start_runs();

    holder->kill(SIGCONT);
    wrapit_test::RunResult r = holder->finish();
    EXPECT_EQ(r.status, 0) << r.output;
    for (auto& run : others) {
        wrapit_test::RunResult o = run->finish();
        EXPECT_EQ(o.status, 0) << o.output;
    }
    wrapit_test::Census c = inst.census();
    std::printf("save race: 7 runs, %zu MSGIDs, %zu repeated\n", c.messages, c.messages - c.msgids.size());
    EXPECT_EQ(c.problems, "");
    EXPECT_EQ(c.names.size(), 7u);
    EXPECT_EQ(c.messages, 40u + 6 * 3);
    EXPECT_EQ(c.msgids.size(), c.messages);  // none repeated
}
#endif

// Every name in the directory is a complete packet; anything else is listed.
std::string leftovers(const std::string& dir, std::size_t* packets) {
    std::string problems;
    *packets = 0;
    for (const std::string& name : wrapit_test::list_dir(dir)) {
        wrapit_test::DecodedPacket p;
        if (name.size() == 12 && name.substr(8) == ".PKT") {
            std::string error = wrapit_test::decode_packet(wrapit_test::read_file(dir + name), &p);
            if (!error.empty()) problems += name + ": " + error + "; ";
            ++*packets;
        } else {
            problems += name + " left; ";
        }
    }
    return problems;
}

#if !defined(_WIN32)
// The writing end of a run's FIFO input. It opens once the run has opened the
// FIFO to read: the run is then past the inputs before it and past any wait
// for the serial clock, and it cannot end before the FIFO is closed here.
class FifoFeed {
public:
    explicit FifoFeed(const std::string& path) : path_(path) {}
    ~FifoFeed() { close(); }
    FifoFeed(const FifoFeed&) = delete;
    FifoFeed& operator=(const FifoFeed&) = delete;

    // Whether the run has the FIFO open to read (or is opening it) now;
    // opens the writing end when it has.
    bool try_open() {
        if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0;
    }

    // Waits up to 20 s for the run to open the FIFO; false when it did not.
    bool open() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!try_open()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Writes all of bytes, waiting while the FIFO is full, up to 20 s
    // without progress. False when the run went away (its end of the FIFO
    // closed) or stopped reading.
    bool send(const std::string& bytes) {
        // A reader that died makes the write fail (EPIPE); its SIGPIPE must
        // not end the test.
        sigset_t pipe_signal, old;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            struct pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 20000) <= 0 || (p.revents & POLLERR) != 0) break;
        }
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            int taken = 0;
            sigwait(&pipe_signal, &taken);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return done == bytes.size();
    }

    // Closes the writing end: the run reads the FIFO's end.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// Killed while a large packet is written (after the processing line, which
// follows the header block): never a ".PKT" that is not complete, and (an
// unnamed file) nothing else left behind. The runs' last input is a FIFO
// that is never closed while they run, so that no run can end before its
// kill, however fast or slow the machine: every kill lands while the packet
// is being written. Some runs are killed after a chosen number of bytes have
// gone through the FIFO; others at random moments while they copy a large
// file ahead of it, or wait for the FIFO after it.
TEST(Kills, AtRandomMomentsLeaveNothingIncomplete) {
    Installation inst(CONFIG);
    const std::string big(32 << 20, 'x');
    inst.input("big", big);
    const std::string fifo = inst.work + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    std::mt19937 random(20240601);
    std::size_t killed = 0, packets = 0;

    // Kills the run, which cannot have ended (its FIFO is still open for
    // writing), and looks at what it left.
    auto kill_and_look = [&](wrapit_test::Spawned& run, FifoFeed& feed, const std::string& when) {
        run.kill(SIGKILL);
        wrapit_test::RunResult r = run.finish();
        feed.close();
        EXPECT_EQ(r.signal, SIGKILL) << when << ": " << r.output;
        if (r.signal == SIGKILL) ++killed;
        EXPECT_EQ(leftovers(inst.out, &packets), "") << when;
        EXPECT_EQ(packets, 0u) << when;
    };

    // The FIFO alone: killed on its way to the FIFO (perhaps in its wait for
    // the serial clock, the first run of the installation's record among
    // them), then after so many bytes of text went in (more than the FIFO
    // holds: the run has copied them into the packet).
    std::uniform_int_distribution<std::size_t> amount(1, 8 << 20);
    std::vector<long long> sent_before_kill{-1, -1, 0, 80, 1 << 20};
    for (int i = 0; i < 8; ++i) sent_before_kill.push_back(static_cast<long long>(amount(random)));
    for (long long count : sent_before_kill) {
        std::string when = count < 0 ? "before the FIFO opened" : "after " + std::to_string(count) + " bytes";
        SCOPED_TRACE(when);
        wrapit_test::Spawned run(inst.program, {"/t2:280/1", "/ififo"}, options);
        ASSERT_TRUE(run.wait_for("Processing "));
        FifoFeed feed(fifo);
        if (count >= 0) {
            ASSERT_TRUE(feed.open());
            EXPECT_TRUE(feed.send(std::string(static_cast<std::size_t>(count), 't')));
        }
        kill_and_look(run, feed, when);
    }

    // The large file, then the FIFO: the moments are drawn over twice the
    // time a run (not the installation's first) takes from its processing
    // line to its FIFO, so that some land in the copy and some at the FIFO,
    // whichever way the machine's speed moves them. That run is fed to the
    // end: its packet is complete.
    const std::vector<std::string> args{"/t2:280/1", "/ibig,fifo"};
    int reach_ms = 0;
    {
        wrapit_test::Spawned run(inst.program, args, options);
        ASSERT_TRUE(run.wait_for("Processing "));
        auto start = std::chrono::steady_clock::now();
        FifoFeed feed(fifo);
        ASSERT_TRUE(feed.open());
        reach_ms = static_cast<int>(seconds_since(start) * 1000);
        EXPECT_TRUE(feed.send("end"));
        feed.close();
        wrapit_test::RunResult r = run.finish();
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(leftovers(inst.out, &packets), "");
        ASSERT_EQ(packets, 1u);
        wrapit_test::DecodedPacket p;
        const std::string name = inst.output_files()[0];
        ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + name), &p), "");
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_TRUE(p.messages[0].body == big + "end") << p.messages[0].body.size() << " bytes";
        fs::remove(inst.out + name);
    }
    std::uniform_int_distribution<int> moment(0, 2 * reach_ms);
    int before_fifo = 0;
    for (int i = 0; i < 10; ++i) {
        std::string when = "random kill " + std::to_string(i);
        SCOPED_TRACE(when);
        wrapit_test::Spawned run(inst.program, args, options);
        ASSERT_TRUE(run.wait_for("Processing "));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        FifoFeed feed(fifo);
        if (!feed.try_open()) ++before_fifo;  // still copying the file, or waiting for the clock
        kill_and_look(run, feed, when);
    }
    std::printf("kills: %zu runs killed while writing; 10 at random moments up to twice the %d ms from the "
                "processing line to the FIFO, %d of them before it\n",
                killed, reach_ms, before_fifo);

    // The FIFO's end, then the packet's: its last bytes, its flush and its
    // name. The moments are drawn over twice the time a run takes from the
    // FIFO's end to its exit, so that some land in the publication and some
    // after the run has ended. Whichever it is, the directory holds a
    // complete packet or nothing, and never anything else.
    auto end_of_text = [&]() {
        FifoFeed feed(fifo);
        ASSERT_TRUE(feed.open());
        EXPECT_TRUE(feed.send("end"));
        feed.close();
    };
    int publish_us = 0;
    {
        wrapit_test::Spawned run(inst.program, args, options);
        ASSERT_TRUE(run.wait_for("Processing "));
        end_of_text();
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(run.finish().status, 0);
        publish_us = static_cast<int>(seconds_since(start) * 1e6);
        for (const std::string& name : inst.output_files()) fs::remove(inst.out + name);
    }
    std::uniform_int_distribution<int> publishing(0, 2 * publish_us);
    std::size_t published = 0;
    for (int i = 0; i < 10; ++i) {
        std::string when = "kill in publication " + std::to_string(i);
        SCOPED_TRACE(when);
        wrapit_test::Spawned run(inst.program, args, options);
        ASSERT_TRUE(run.wait_for("Processing "));
        end_of_text();
        std::this_thread::sleep_for(std::chrono::microseconds(publishing(random)));
        run.kill(SIGKILL);
        wrapit_test::RunResult r = run.finish();
        EXPECT_TRUE(r.signal == SIGKILL || r.status == 0) << when << ": " << r.output;
        EXPECT_EQ(leftovers(inst.out, &packets), "") << when;
        published += packets;
        for (const std::string& name : inst.output_files()) fs::remove(inst.out + name);
    }
    std::printf("kills: 10 at random moments up to twice the %d us from the text's end to the exit; %zu "
                "complete packets published\n",
                publish_us, published);
}
#endif

#if !defined(_WIN32)
// A kill outright: SIGKILL, whose end the run's status shows.
bool killed_outright(wrapit_test::Spawned& run) {
    run.kill(SIGKILL);
    return run.finish().signal == SIGKILL;
}
#else
// A kill outright: TerminateProcess, with 128 + 9 (SIGKILL's number) as
// the run's status.
bool killed_outright(wrapit_test::Spawned& run) {
    run.kill(9);
    return run.finish().status == 128 + 9;
}
#endif

// A run of the temporary-name way, stopped on a FIFO input (on Windows a
// named pipe) so that its temporary file is there.
struct HeldRun {
#if !defined(_WIN32)
    std::string fifo;
#else
    std::unique_ptr<wrapit_test::PipeFeed> feed;
#endif
    std::unique_ptr<wrapit_test::Spawned> run;

    HeldRun(const Installation& inst, const std::string& binary, const std::string& name) {
        wrapit_test::RunOptions options;
        options.cwd = inst.work;
#if !defined(_WIN32)
        fifo = inst.work + "/" + name;
        ::mkfifo(fifo.c_str(), 0600);
        run.reset(new wrapit_test::Spawned(binary, {"/t2:280/1", "/i" + name}, options));
#else
        feed.reset(new wrapit_test::PipeFeed(name));
        run.reset(new wrapit_test::Spawned(binary, {"/t2:280/1", "/i" + feed->name}, options));
#endif
        EXPECT_TRUE(run->wait_for("Processing "));
    }

    void release() {
#if !defined(_WIN32)
        int fd = ::open(fifo.c_str(), O_WRONLY);
        EXPECT_EQ(::write(fd, "fifo", 4), 4);
        ::close(fd);
#else
        EXPECT_TRUE(feed->opened_and_fed("fifo"));
        feed->end();
#endif
    }
};

std::vector<std::string> temp_files(const std::string& dir) {
    std::vector<std::string> temps;
    for (const std::string& name : wrapit_test::list_dir(dir)) {
        if (name.size() > 4 && name.substr(name.size() - 4) != ".PKT") temps.push_back(name);
    }
    return temps;
}

// Puts the temporary files' modification time ago back, as if that long had
// gone by since they last changed: by default a minute, past the grace in
// which a new file is never swept.
void age_temp_files(const std::string& dir, std::chrono::seconds ago = std::chrono::minutes(1)) {
    for (const std::string& name : temp_files(dir)) {
#if !defined(_WIN32)
        fs::last_write_time(dir + name, fs::file_time_type::clock::now() - ago);
#else
        // A live run's file is open to nobody else's writes: its times
        // are set through an open for its attributes alone.
        HANDLE h = ::CreateFileW(fs::u8path(dir + name).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t{};
        t.LowPart = now.dwLowDateTime;
        t.HighPart = now.dwHighDateTime;
        t.QuadPart -= static_cast<ULONGLONG>(ago.count()) * 10000000ull;
        FILETIME old{t.LowPart, t.HighPart};
        EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &old)) << name;
        ::CloseHandle(h);
#endif
    }
}

// The temporary-name way: a killed run leaves its temporary file, and the next
// run removes it once it is past the grace, but never the file of a run still
// writing, however old (the files are aged before each run).
TEST(Kills, TemporaryFilesOfDeadRunsAreSweptNotLiveOnes) {
#if !defined(_WIN32)
    Installation inst(CONFIG, wrapit_test::wrapit_named_temp_binary());
#else
    Installation inst(CONFIG);  // Windows has no unnamed files: always this way
#endif
    inst.input("big", std::string(16 << 20, 'x'));
    HeldRun live(inst, inst.program, "live");
    std::vector<std::string> live_temp = temp_files(inst.out);
    ASSERT_EQ(live_temp.size(), 1u);

    std::mt19937 random(20240602);
    std::uniform_int_distribution<int> moment(0, 150);
    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    for (int i = 0; i < 5; ++i) {
        age_temp_files(inst.out);
        wrapit_test::Spawned run(inst.program, {"/t2:280/1", "/ibig"}, options);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        killed_outright(run);  // or ended already
        // Each run sweeps what the runs killed before it left.
        EXPECT_LE(temp_files(inst.out).size(), 2u) << "after kill " << i;
    }
    age_temp_files(inst.out);
    {
        HeldRun dead(inst, inst.program, "dead");
        EXPECT_TRUE(killed_outright(*dead.run));
    }
    ASSERT_EQ(temp_files(inst.out).size(), 2u);  // the live run's and the one killed on its FIFO

    // Within the grace, the dead run's file stays; past it, it goes. The
    // file is made new just before the run: a run that took the grace (less
    // a second, for the whole seconds files and the clock are compared in)
    // from there to its end tells nothing, and is made again.
    bool within_grace = false;
    for (int attempt = 0; attempt < 3 && !within_grace; ++attempt) {
        age_temp_files(inst.out, std::chrono::seconds(0));
        inst.input("a", "A");
        auto start = std::chrono::steady_clock::now();
        wrapit_test::RunResult fresh = inst.run({"/t2:280/1", "/ia"});
        within_grace = seconds_since(start) < wrapit::HELD_FILE_GRACE_SECONDS - 1;
        ASSERT_EQ(fresh.status, 0) << fresh.output;
        if (within_grace) {
            EXPECT_EQ(temp_files(inst.out).size(), 2u);
        }
    }
    if (!within_grace) std::printf("sweep: no run ended within the grace; its file was not looked at\n");
    age_temp_files(inst.out);
    inst.input("a", "A");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(temp_files(inst.out), live_temp);

    live.release();
    EXPECT_EQ(live.run->finish().status, 0);
    std::size_t packets = 0;
    EXPECT_EQ(leftovers(inst.out, &packets), "");
}

}  // namespace
