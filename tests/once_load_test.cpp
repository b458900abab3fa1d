// wrapit: MIT License, see LICENSE.
// --once under load: a storm of runs with one key sends one packet, and a
// run killed while it holds the key file leaves the keys as they were and
// lets the next run with its key send.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "serials/once.h"
#include "tests/installation.h"

namespace {

using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

TEST(OnceStorm, ThirtyTwoRunsOfOneKeyAtOnceSendOnePacket) {
    Installation inst(CONFIG);
    inst.input("a", "text\r\n");
    std::vector<std::vector<std::string>> storm(32, {"/t2:280/1", "/ia", "--once=storm", "--quiet"});
    EXPECT_EQ(inst.run_at_once(storm), 0);
    wrapit_test::Census census = inst.census();
    EXPECT_EQ(census.problems, "");
    EXPECT_EQ(census.names.size(), 1u);

    // Two keys at once: one packet each, beside the first.
    std::vector<std::vector<std::string>> two;
    for (int i = 0; i < 32; ++i) two.push_back({"/t2:280/1", "/ia", i % 2 ? "--once=odd" : "--once=even", "--quiet"});
    EXPECT_EQ(inst.run_at_once(two), 0);
    EXPECT_EQ(inst.census().names.size(), 3u);
}

TEST(OnceKills, AKilledRunRecordsNothingAndTheNextSends) {
    Installation inst(CONFIG);
    inst.input("a", "text\r\n");
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((inst.work + "/fifo").c_str(), 0600), 0);
    const std::string held_input = "fifo";
#else
    wrapit_test::PipeFeed feed("once-kill");  // a named pipe nobody writes
    const std::string held_input = feed.name;
#endif
    ASSERT_EQ(inst.run({"/t2:280/1", "/ia", "--once=first"}).status, 0);
    const std::string keys = inst.program_dir + "/" + wrapit::ONCE_FILE_NAME;
    const std::string before = wrapit_test::read_file(keys);
    ASSERT_EQ(before.size(), wrapit::ONCE_SLOT_SIZE);

    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    // Held in the open of a FIFO nobody writes (the read of a pipe): the
    // key file is locked.
    wrapit_test::Spawned held(inst.program, {"/t2:280/1", "/i" + held_input, "--once=k"}, options);
    ASSERT_TRUE(held.wait_for("Processing "));
    wrapit_test::Spawned next(inst.program, {"/t2:280/1", "/ia", "--once=k", "--quiet"}, options);
#if !defined(_WIN32)
    held.kill(SIGKILL);
    wrapit_test::RunResult killed = held.finish();
    EXPECT_EQ(killed.signal, SIGKILL) << killed.output;
#else
    held.kill(9);  // TerminateProcess, with 128 + 9 (SIGKILL's number)
    wrapit_test::RunResult killed = held.finish();
    EXPECT_EQ(killed.status, 128 + 9) << killed.output;
#endif
    wrapit_test::RunResult sent = next.finish();
    EXPECT_EQ(sent.status, 0) << sent.output;
#if defined(_WIN32)
    // Windows has no unnamed files: the killed run's temporary packet stays
    // until a run finds it old enough to sweep (the next one may, on a slow
    // machine), and goes here; no other file may be there.
    std::size_t temporaries = 0;
    for (const std::string& name : wrapit_test::list_dir(inst.out)) {
        if (name.find(".wrapit-tmp") == std::string::npos) continue;
        ++temporaries;
        std::filesystem::remove(std::filesystem::u8path(inst.out + name));
    }
    EXPECT_LE(temporaries, 1u);
#endif
    EXPECT_EQ(inst.census().names.size(), 2u);

    std::string after = wrapit_test::read_file(keys);
    EXPECT_EQ(after.size(), 2 * wrapit::ONCE_SLOT_SIZE);
    EXPECT_EQ(after.substr(0, before.size()), before);
    for (const char* key : {"--once=first", "--once=k"}) {
        SCOPED_TRACE(key);
        wrapit_test::RunResult again = inst.run({"/t2:280/1", "/ia", key, "--quiet"});
        EXPECT_EQ(again.status, 0);
        EXPECT_NE(again.output.find(": already sent as "), std::string::npos) << again.output;
    }
    EXPECT_EQ(inst.census().names.size(), 2u);
}

}  // namespace
