// wrapit: MIT License, see LICENSE.
// The exit statuses a script relies on, through the real program: 0 sent
// whole, 1 nothing sent, 2 sent but something needs the sysop's eye. And
// the installation's lock as runs meet it: a WRAPIT.CFG that is no file,
// a lock held for long, and packet names of other runs in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>

#include <sddl.h>

#include <cwchar>
#endif

#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::BANNER;
using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";
const std::string NAME = "1FEE1EEA.PKT";  // the fixed clock's first packet
const std::string PROCESSING = "Processing @OUT@" + NAME + " for 2:280/1.0\r\n\n";
const std::string NOTHING_SENT = "No input could be read: nothing sent\r\n";

std::string with_out(std::string text, const Installation& inst) {
    for (std::size_t at; (at = text.find("@OUT@")) != std::string::npos;) text.replace(at, 5, inst.out);
    return text;
}

// Inputs named, read, missing and refused, with and without /m and /r: the
// status, what is said after the banner, and whether a packet went out.
TEST(Statuses, AsTheManualGivesThem) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string output;  // after the banner
        bool packet;
        std::vector<std::string> gone;  // inputs removed
    } rows[] = {
        {"every input read", {"/ia,b"}, 0, PROCESSING, true, {}},
        {"read and removed", {"/ia,b", "/r"}, 0, PROCESSING, true, {"a", "b"}},
        {"the only input missing", {"/imissing"}, 1, PROCESSING + "missing: File not found\r\n" + NOTHING_SENT,
         false, {}},
        {"every input missing, /m, /r", {"/imissing,adir", "/m", "/r"}, 1,
         PROCESSING + "missing: File not found\r\nadir: Access denied\r\n" + NOTHING_SENT, false, {}},
        {"one of two missing", {"/ia,missing", "/r"}, 2, PROCESSING + "missing: File not found\r\n", true, {"a"}},
        {"a directory", {"/iadir,a", "/m"}, 2, PROCESSING + "adir: Access denied\r\n", true, {}},
#if !defined(_WIN32)
        // Kept by rule under /r (a link, a FIFO is no file to remove): no
        // failure.
        {"a link kept by rule", {"/ilink", "/r"}, 0, PROCESSING, true, {}},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG, true);
        inst.input("a", "A");
        inst.input("b", "B");
        fs::create_directory(inst.work + "/adir");
#if !defined(_WIN32)
        ASSERT_EQ(::symlink("a", (inst.work + "/link").c_str()), 0);
#endif
        std::vector<std::string> args{"/t2:280/1"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_OUTPUT(r.output, BANNER + with_out(row.output, inst));
        EXPECT_EQ(inst.output_files().size(), row.packet ? 1u : 0u);
        for (const char* input : {"a", "b"}) {
            bool removed = std::find(row.gone.begin(), row.gone.end(), input) != row.gone.end();
            EXPECT_EQ(wrapit_test::file_exists(inst.work + "/" + input), !removed) << input;
        }
    }
}

// A quiet run (--quiet anywhere, taken out before the switches are read)
// prints no banner and no Processing line, so one that succeeds prints
// nothing at all; every report of a problem still prints, and the status is
// the same as without it.
TEST(Statuses, QuietRuns) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string output;  // all of it, or how it starts when starts_only
        bool starts_only = false;
    } rows[] = {
        {"sent", {"--quiet", "/t2:280/1", "/ia"}, 0, ""},
        {"sent, --quiet last", {"/t2:280/1", "/ia", "--quiet"}, 0, ""},
        {"one input missing", {"/t2:280/1", "--quiet", "/ia,missing"}, 2, "missing: File not found\r\n"},
        {"nothing sent", {"/t2:280/1", "/imissing", "--quiet"}, 1,
         "missing: File not found\r\n" + NOTHING_SENT},
        {"a refused switch", {"--quiet", "/t2:5020/abc", "/ia"}, 1,
         "Invalid data for argument '/t2:5020/abc'\r\n\n" + wrapit_test::HINT},
        {"the usage text of /h, as before", {"--quiet", "/h"}, 0, "usage: wrapit /t<DestAddr>", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG, true);
        inst.input("a", "A");
        wrapit_test::RunResult r = inst.run(row.args);
        EXPECT_EQ(r.status, row.status);
        std::string expected = wrapit_test::host_lines(row.output);
        EXPECT_EQ(row.starts_only ? r.output.substr(0, expected.size()) : r.output, expected);
        bool sent = row.status != 1 && !row.starts_only;
        EXPECT_EQ(inst.output_files().size(), sent ? 1u : 0u);
    }
}

// What the program prints ends its lines as the host does: LF alone on POSIX
// hosts, never a CR for logs and cron mail to show as ^M; CR LF on Windows.
// Success and failure, quiet or not, the usage text and a refusal alike.
TEST(Statuses, LinesEndAsTheHostEndsThem) {
    const std::vector<std::string> runs[] = {
        {"/t2:280/1", "/ia"},
        {"/t2:280/1", "/ia,missing"},
        {"/t2:280/1", "/imissing", "--quiet"},
        {"--quiet", "/t2:280/1", "/ia,missing"},
        {"/h"},
        {"--help"},
        {"/t2:5020/abc", "/ia"},
        std::vector<std::string>(33, "/h"),
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Installation inst(CONFIG, true);
        inst.input("a", "A");
        wrapit_test::RunResult r = inst.run(args);
        ASSERT_FALSE(r.output.empty());
        ASSERT_EQ(r.output.back(), '\n');
#if defined(_WIN32)
        EXPECT_NE(r.output.find("\r\n"), std::string::npos) << r.output;
#else
        EXPECT_EQ(r.output.find('\r'), std::string::npos) << r.output;
#endif
    }
}

// An input /r cannot remove would be sent again by the next run: it is
// reported, and the run ends with 2 (immutable on Linux, which even root
// cannot remove; read-only on Windows).
TEST(Statuses, InputThatCannotBeRemoved) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    inst.input("b", "B");
    std::string a = inst.work + "/a";
#if defined(_WIN32)
    fs::permissions(a, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#else
    if (std::system(("chattr +i " + a + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +i does not work here (not root, or not on this file system)";
    }
#endif
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia,b", "/r"});
#if defined(_WIN32)
    fs::permissions(a, fs::perms::owner_write, fs::perm_options::add);
#else
    EXPECT_EQ(std::system(("chattr -i " + a).c_str()), 0);
#endif
    EXPECT_EQ(r.status, 2);
    EXPECT_OUTPUT(r.output, BANNER + with_out(PROCESSING, inst) + "a: Access denied\r\n");
    EXPECT_TRUE(wrapit_test::file_exists(a));
    EXPECT_FALSE(wrapit_test::file_exists(inst.work + "/b"));
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    EXPECT_EQ(p.messages[0].body, "AB");
}

#if !defined(_WIN32)
// The directory flush after the packet got its name fails (a failing disk):
// the packet is out, so the run must not say "nothing sent" (1), where a
// script would send it again. It ends with 2, and the inputs stay.
TEST(Statuses, FailureAfterPublication) {
    Installation inst(CONFIG, wrapit_test::wrapit_sync_fault_binary());
    inst.input("a", "A");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia", "/r"});
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> files = inst.output_files();
    ASSERT_EQ(files.size(), 1u);
    std::string tail = wrapit_test::host_lines(inst.out + files[0] + ": Input/output error\r\n");
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_OUTPUT(r.output.substr(r.output.size() - tail.size()), tail) << r.output;
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    EXPECT_EQ(p.messages[0].body, "A");
    EXPECT_TRUE(wrapit_test::file_exists(inst.work + "/a"));
}

// However few descriptors the run may have (ulimit -n), it sends all or
// nothing: status 0 with the whole text, or 1 with the report and no packet,
// never an empty netmail. (The input's own open failing so is a unit test:
// here the lock needs one descriptor more than any input.)
TEST(Statuses, TooFewDescriptorsSendAllOrNothing) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    inst.input("b", "B");
    bool refused = false, sent = false;
    for (int limit = 3; limit <= 12 && !sent; ++limit) {
        SCOPED_TRACE(limit);
        wrapit_test::RunOptions options;
        options.open_files_limit = limit;
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia,b", "/r"}, options);
        if (r.output.empty()) continue;  // too few to start the program at all
        if (r.status == 0) {
            sent = true;
            wrapit_test::DecodedPacket p;
            ASSERT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
            EXPECT_EQ(p.messages[0].body, "AB");
            continue;
        }
        refused = true;
        EXPECT_EQ(r.status, 1) << r.output;
        bool reported = r.output.find(wrapit_test::host_lines("WRAPIT.CFG: No locks available\r\n")) != std::string::npos ||
                        r.output.find(wrapit_test::host_lines(": Too many open files\r\n")) != std::string::npos;
        EXPECT_TRUE(reported) << r.output;
        EXPECT_TRUE(inst.output_files().empty()) << r.output;
        EXPECT_TRUE(wrapit_test::file_exists(inst.work + "/a"));
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(sent);
}

// A FIFO in WRAPIT.CFG's place held a run for ever; now it is refused at
// once, as a device or a directory would be. Nothing ever opens the FIFO to
// write, so a run that waited on it would neither say so nor end by itself,
// however long it was given: no clock is needed to tell.
TEST(InstallationLock, FifoAsConfigurationIsRefusedAtOnce) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    std::string cfg = inst.program_dir + "/WRAPIT.CFG";
    fs::remove(cfg);
    ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0);
    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    wrapit_test::Spawned run(inst.program, {"/t2:280/1", "/ia"}, options);
    bool said = run.wait_for(wrapit_test::host_lines("WRAPIT.CFG: Access denied\r\n"));
    if (!said) run.kill(9);
    wrapit_test::RunResult r = run.finish();
    EXPECT_TRUE(said) << r.output;
    EXPECT_EQ(r.signal, 0);  // ended by itself
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(inst.output_files().empty());
}
#endif

// A run that waits long for the lock (its holder stopped, a stalled disk)
// says so once and goes on waiting; let go, it sends as usual.
TEST(InstallationLock, LongWaitIsSaid) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    wrapit::InstallLock held;
    ASSERT_EQ(wrapit::install_lock_open((inst.program_dir + "/WRAPIT.CFG").c_str(), &held), 0);
    ASSERT_EQ(wrapit::install_lock_take(&held, 0), 1);
    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    wrapit_test::Spawned run(inst.program, {"/t2:280/1", "/ia"}, options);
    EXPECT_TRUE(run.wait_for(wrapit_test::host_lines("WRAPIT.CFG: Waiting for another run\r\n")));
    EXPECT_TRUE(inst.output_files().empty());
    wrapit::install_lock_close(&held);
    wrapit_test::RunResult r = run.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_OUTPUT(r.output, BANNER + "WRAPIT.CFG: Waiting for another run\r\n" + with_out(PROCESSING, inst));
    EXPECT_EQ(inst.output_files().size(), 1u);
}

#if defined(_WIN32)
// A named object that any user may make first can shut every run out: made
// with an access list that lets nobody in, under the name the lock's mutex
// had, it holds up no run, which sends at once and says nothing of waiting.
TEST(InstallationLock, AnObjectMadeFirstByAnotherUserStopsNoRun) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    std::wstring dir = fs::path(inst.program_dir).wstring();
    HANDLE h = ::CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(::GetFileInformationByHandle(h, &info));
    ::CloseHandle(h);
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\wrapit-%08lX-%08lX%08lX",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    PSECURITY_DESCRIPTOR nobody = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, &nobody, nullptr));
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nobody, FALSE};
    HANDLE squatter = ::CreateMutexW(&security, FALSE, name);
    DWORD made = ::GetLastError();
    ::LocalFree(nobody);
    ASSERT_NE(squatter, nullptr);
    ASSERT_NE(made, static_cast<DWORD>(ERROR_ALREADY_EXISTS));  // this test's own, made first

    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ::CloseHandle(squatter);
    EXPECT_EQ(r.status, 0);
    EXPECT_OUTPUT(r.output, BANNER + with_out(PROCESSING, inst));
    EXPECT_EQ(inst.output_files().size(), 1u);
}
#endif

// Packet names of other runs in the way (another installation, a clock set
// back): the set of serials is drawn after them, so that no MSGID of the
// run, in any of its messages, is the serial of one of them.
TEST(InstallationLock, TakenRangeHoldsNoMsgidOfTheRun) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    inst.input("b", "B");
    inst.input("c", "C");
    const unsigned long first = 0x1FEE1EE9ul;  // the fixed clock's first serial
    std::vector<std::string> taken;
    for (unsigned long serial = first; serial < first + 16; ++serial) {
        char name[16];
        std::snprintf(name, sizeof name, "%08lX.PKT", serial);
        wrapit_test::write_file(inst.out + name, "another run's packet");
        taken.push_back(name);
    }
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia,b,c", "/m"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> files = inst.output_files();
    ASSERT_EQ(files.size(), taken.size() + 1);
    std::string ours;
    for (const std::string& f : files) {
        if (std::find(taken.begin(), taken.end(), f) == taken.end()) ours = f;
    }
    ASSERT_FALSE(ours.empty());
    EXPECT_GE(std::stoul(ours.substr(0, 8), nullptr, 16), first + 16);
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + ours), &p), "");
    ASSERT_EQ(p.messages.size(), 3u);
    for (const wrapit_test::DecodedMessage& m : p.messages) {
        std::string msgid = wrapit_test::control_value(m, "MSGID: ");
        unsigned long serial = std::stoul(msgid.substr(msgid.size() - 8), nullptr, 16);
        EXPECT_GE(serial, first + 16) << msgid;
    }
    for (const std::string& f : taken) EXPECT_EQ(wrapit_test::read_file(inst.out + f), "another run's packet");
}

}  // namespace
