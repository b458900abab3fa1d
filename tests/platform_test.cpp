// wrapit: MIT License, see LICENSE.
// The host layer: files never overwritten, DOS error numbering, short writes,
// the installation's lock, the directory test and the program's own path.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <filesystem>
#if !defined(_WIN32)
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "tests/temp_dir.h"

#if defined(_WIN32)
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#endif

namespace {

using wrapit::last_error;

#if !defined(_WIN32)
TEST(HostErrors, MapOntoDosNumbering) {
    struct Row {
        int host;
        unsigned dos;
    } rows[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
        {EPERM, 5},  {EISDIR, 5},  {EBADF, 6},  {ENOMEM, 8}, {EXDEV, 17},
        {EROFS, 19}, {EBUSY, 32},  {ETXTBSY, 32}, {EEXIST, 80},
        {ENOSPC, wrapit::HOST_ERROR_BASE + ENOSPC}, {ELOOP, wrapit::HOST_ERROR_BASE + ELOOP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(wrapit::dos_error_from_host(row.host, nullptr), row.dos);
    }
}
#else
// Windows numbers its errors as DOS did; the rest keep the host's message.
TEST(HostErrors, MapOntoDosNumbering) {
    struct Row {
        int host;
        unsigned dos;
    } rows[] = {{2, 2}, {3, 3}, {5, 5}, {32, 32}, {80, 80}, {183, 80},
                {112, wrapit::HOST_ERROR_BASE + 112}, {267, wrapit::HOST_ERROR_BASE + 267}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(wrapit::dos_error_from_host(row.host, nullptr), row.dos);
    }
}
#endif

TEST(Files, CreateNeverTruncates) {
    wrapit_test::TempDir dir;
    std::string path = dir.path() + "/A.PKT";
    int h = wrapit::file_create(path.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(wrapit::file_write(h, "abc", 3), 3);
    EXPECT_EQ(wrapit::file_close(h), 0);

    last_error = 0;
    EXPECT_EQ(wrapit::file_create(path.c_str()), -1);
    EXPECT_EQ(last_error, 80);
    EXPECT_EQ(wrapit_test::read_file(path), "abc");
}

TEST(Files, OpenReadDelete) {
    wrapit_test::TempDir dir;
    std::string path = dir.path() + "/in.txt";
    wrapit_test::write_file(path, std::string("0123456789"));
    int h = wrapit::file_open_read(path.c_str());
    ASSERT_GE(h, 0);
    char buf[8];
    EXPECT_EQ(wrapit::file_read(h, buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    EXPECT_EQ(wrapit::file_read(h, buf, sizeof buf), 2);
    EXPECT_EQ(wrapit::file_read(h, buf, sizeof buf), 0);
    EXPECT_EQ(wrapit::file_close(h), 0);
    EXPECT_EQ(wrapit::file_delete(path.c_str()), 0);
    EXPECT_EQ(wrapit::file_delete(path.c_str()), -1);
    EXPECT_EQ(last_error, 2);
}

TEST(Files, FailuresCarryDosCodes) {
    wrapit_test::TempDir dir;
    wrapit_test::write_file(dir.path() + "/file", "x");
    struct Row {
        std::string path;
        unsigned code;
    } rows[] = {
        {dir.path() + "/missing.txt", 2},
        {dir.path() + "/nodir/missing.txt", 3},
        {dir.path() + "/file/x", 3},
        {"missing-in-current-dir.txt", 2},
#if defined(_WIN32)
        {"", 3},  // Windows' own answer for an empty name
#else
        {"", 2},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        last_error = 0;
        EXPECT_EQ(wrapit::file_open_read(row.path.c_str()), -1);
        EXPECT_EQ(last_error, row.code);
        last_error = 0;
        EXPECT_EQ(wrapit::file_delete(row.path.c_str()), -1);
        EXPECT_EQ(last_error, row.code);
    }
    last_error = 0;
    EXPECT_EQ(wrapit::file_create((dir.path() + "/nodir/new.pkt").c_str()), -1);
    EXPECT_EQ(last_error, 3);
}

// A directory does not open as a file, as on DOS: access denied.
TEST(Files, OpeningADirectoryFails) {
    wrapit_test::TempDir dir;
    last_error = 0;
    EXPECT_EQ(wrapit::file_open_read(dir.path().c_str()), -1);
    EXPECT_EQ(last_error, 5);
}

// Whether another thread can take the lock within wait_ms: on Windows a
// mutex is its own thread's again, so the question is asked from another.
int take_elsewhere(wrapit::InstallLock* lock, unsigned wait_ms) {
    int got = -2;
    std::thread other([&] {
        got = wrapit::install_lock_take(lock, wait_ms);
        if (got == 1) wrapit::install_lock_release(lock);
    });
    other.join();
    return got;
}

// The installation's lock lies on the directory of WRAPIT.CFG: a run that
// opens the file saved anew (renamed over the old one, or deleted and made
// again) takes the same lock as the run that read the old one.
TEST(Locks, InstallationLockOutlivesSavesOfTheFile) {
    wrapit_test::TempDir dir;
    std::string cfg = dir.path() + "/WRAPIT.CFG";
    wrapit_test::write_file(cfg, "AKA 2:280/5\n");
    wrapit::InstallLock held, other;
    ASSERT_EQ(wrapit::install_lock_open(cfg.c_str(), &held), 0);
    ASSERT_EQ(wrapit::install_lock_open(cfg.c_str(), &other), 0);
    ASSERT_EQ(wrapit::install_lock_take(&held, 0), 1);
    EXPECT_EQ(take_elsewhere(&other, 0), 0);

    // Saved by rename, as editors and package managers save.
    wrapit_test::write_file(cfg + ".new", "AKA 2:280/6\n");
    std::filesystem::rename(cfg + ".new", cfg);  // replaces, on Windows too
    wrapit::InstallLock after_rename;
    ASSERT_EQ(wrapit::install_lock_open(cfg.c_str(), &after_rename), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(take_elsewhere(&after_rename, 300), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // In the moment between a delete and the new file, and after it.
    ASSERT_EQ(std::remove(cfg.c_str()), 0);
    wrapit::InstallLock while_deleted;
    ASSERT_EQ(wrapit::install_lock_open(cfg.c_str(), &while_deleted), 0);
    EXPECT_EQ(take_elsewhere(&while_deleted, 0), 0);
    wrapit_test::write_file(cfg, "AKA 2:280/7\n");

    // A waiter takes it the moment it is let go.
    int got = -2;
    std::thread waiter([&] {
        got = wrapit::install_lock_take(&other, wrapit::LOCK_WAIT_FOREVER);
        if (got == 1) wrapit::install_lock_release(&other);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wrapit::install_lock_release(&held);
    waiter.join();
    EXPECT_EQ(got, 1);
    // Closed, a lock held is let go too.
    ASSERT_EQ(wrapit::install_lock_take(&held, 0), 1);
    wrapit::install_lock_close(&held);
    EXPECT_EQ(held.handle, -1);
    EXPECT_EQ(take_elsewhere(&after_rename, 0), 1);
    for (wrapit::InstallLock* lock : {&other, &after_rename, &while_deleted}) wrapit::install_lock_close(lock);
}

#if !defined(_WIN32)
// Two program directories whose WRAPIT.CFG links to one file are one
// installation: the lock lies on the directory of the file linked to.
TEST(Locks, InstallationLockFollowsLinks) {
    wrapit_test::TempDir dir;
    std::string etc = dir.path() + "/etc", lib = dir.path() + "/lib", bin = dir.path() + "/bin";
    for (const std::string& d : {etc, lib, bin}) std::filesystem::create_directory(d);
    wrapit_test::write_file(etc + "/WRAPIT.CFG", "AKA 2:280/5\n");
    ASSERT_EQ(::symlink((etc + "/WRAPIT.CFG").c_str(), (lib + "/WRAPIT.CFG").c_str()), 0);
    ASSERT_EQ(::symlink("../lib/WRAPIT.CFG", (bin + "/WRAPIT.CFG").c_str()), 0);  // a link to a link
    wrapit::InstallLock by_etc, by_bin, elsewhere;
    ASSERT_EQ(wrapit::install_lock_open((etc + "/WRAPIT.CFG").c_str(), &by_etc), 0);
    ASSERT_EQ(wrapit::install_lock_open((bin + "/WRAPIT.CFG").c_str(), &by_bin), 0);
    ASSERT_EQ(wrapit::install_lock_open((lib + "/OTHER.CFG").c_str(), &elsewhere), 0);
    ASSERT_EQ(wrapit::install_lock_take(&by_etc, 0), 1);
    EXPECT_EQ(take_elsewhere(&by_bin, 0), 0);
    EXPECT_EQ(take_elsewhere(&elsewhere, 0), 1);  // lib's own directory: another lock
    for (wrapit::InstallLock* lock : {&by_etc, &by_bin, &elsewhere}) wrapit::install_lock_close(lock);
}

// WRAPIT.CFG must be a file: a FIFO, a device or a directory under the name
// is refused at once, never waited on.
TEST(Files, OpenRegularRefusesAnythingElse) {
    wrapit_test::TempDir dir;
    std::string fifo = dir.path() + "/fifo", file = dir.path() + "/file";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    wrapit_test::write_file(file, "AKA 2:280/5\n");
    for (const std::string& path : {fifo, std::string("/dev/null"), dir.path()}) {
        SCOPED_TRACE(path);
        last_error = 0;
        EXPECT_EQ(wrapit::file_open_regular(path.c_str()), -1);
        EXPECT_EQ(last_error, 5);
    }
    int h = wrapit::file_open_regular(file.c_str());
    ASSERT_GE(h, 0);
    char buf[16];
    EXPECT_EQ(wrapit::file_read(h, buf, sizeof buf), 12);  // reads as a blocking file does
    wrapit::file_close(h);
    EXPECT_EQ(wrapit::file_open_regular((dir.path() + "/none").c_str()), -1);
    EXPECT_EQ(last_error, 2);

    // Without following links, a link is refused whatever it leads to, and
    // the entry is looked at before anything is opened.
    std::string to_file = dir.path() + "/to_file", to_device = dir.path() + "/to_device";
    ASSERT_EQ(::symlink(file.c_str(), to_file.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", to_device.c_str()), 0);
    struct Row {
        std::string path;
        bool opens;
    } rows[] = {{file, true}, {to_file, false}, {to_device, false}, {fifo, false}, {dir.path(), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        last_error = 0;
        int handle = wrapit::file_open_regular(row.path.c_str(), false);
        EXPECT_EQ(handle >= 0, row.opens);
        if (handle >= 0) wrapit::file_close(handle);
        if (!row.opens) {
            EXPECT_EQ(last_error, 5);
        }
    }
    int followed = wrapit::file_open_regular(to_file.c_str());  // followed when asked to
    EXPECT_GE(followed, 0);
    if (followed >= 0) wrapit::file_close(followed);
}

// Failures about a name last until somebody changes the file; the others
// are the system's and may pass.
TEST(HostErrors, FailuresOfNames) {
    struct Row {
        int host;
        bool of_name;
    } rows[] = {
        {ENOENT, true},  {ENOTDIR, true}, {EACCES, true},       {EPERM, true},  {EISDIR, true},
        {ELOOP, true},   {ENXIO, true},   {ENAMETOOLONG, true}, {EMFILE, false}, {ENFILE, false},
        {ENOMEM, false}, {EIO, false},    {ENOSPC, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(wrapit::failure_of_name(wrapit::dos_error_from_host(row.host, nullptr)), row.of_name);
    }
    EXPECT_TRUE(wrapit::failure_of_name(32));  // refused by wrapit itself
    EXPECT_FALSE(wrapit::failure_of_name(30));
}
#else
TEST(HostErrors, FailuresOfNames) {
    struct Row {
        int host;
        bool of_name;
    } rows[] = {{2, true},   {3, true},    {5, true},    {32, true},    {123, true}, {206, true},
                {4, false},  {8, false},   {21, false},  {1117, false}, {1450, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(wrapit::failure_of_name(wrapit::dos_error_from_host(row.host, nullptr)), row.of_name);
    }
}
#endif

TEST(Files, WriteAtChangesBytesInPlace) {
    wrapit_test::TempDir dir;
    std::string path = dir.path() + "/A.PKT";
    int h = wrapit::file_create(path.c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(wrapit::file_write(h, "abcdefgh", 8), 8);
    EXPECT_EQ(wrapit::file_write_at(h, 2, "XYZ", 3), 0);
    EXPECT_EQ(wrapit::file_write_at(h, 7, "!", 1), 0);
    wrapit::file_close(h);
    EXPECT_EQ(wrapit_test::read_file(path), "abXYZfg!");
}

TEST(Names, InUseAndIdentity) {
    wrapit_test::TempDir dir;
    std::string file = dir.path() + "/file";
    wrapit_test::write_file(file, "x");
    EXPECT_TRUE(wrapit::name_in_use(file.c_str()));
    EXPECT_TRUE(wrapit::name_in_use(dir.path().c_str()));
    EXPECT_FALSE(wrapit::name_in_use((dir.path() + "/missing").c_str()));

    wrapit::FileIdentity by_name{}, by_handle{};
    ASSERT_EQ(wrapit::name_identity(file.c_str(), &by_name), 0);
    int h = wrapit::file_open_read(file.c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(wrapit::file_identity(h, &by_handle), 0);
    wrapit::file_close(h);
    EXPECT_TRUE(by_name.regular);
    EXPECT_EQ(by_name.device, by_handle.device);
    EXPECT_EQ(by_name.file, by_handle.file);

    std::string other = dir.path() + "/other";
    wrapit_test::write_file(other, "x");
    wrapit::FileIdentity other_id{};
    ASSERT_EQ(wrapit::name_identity(other.c_str(), &other_id), 0);
    EXPECT_NE(other_id.file, by_name.file);
    wrapit::FileIdentity dir_id{};
    ASSERT_EQ(wrapit::name_identity(dir.path().c_str(), &dir_id), 0);
    EXPECT_FALSE(dir_id.regular);
    last_error = 0;
    EXPECT_EQ(wrapit::name_identity((dir.path() + "/missing").c_str(), &dir_id), -1);
    EXPECT_EQ(last_error, 2);
}

#if !defined(_WIN32)
// A link is an entry of its own: in use even when it leads nowhere, never
// regular, never the file it leads to.
TEST(Names, SymbolicLinks) {
    wrapit_test::TempDir dir;
    std::string file = dir.path() + "/file", link = dir.path() + "/link", dangling = dir.path() + "/dangling";
    wrapit_test::write_file(file, "x");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink((dir.path() + "/nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_TRUE(wrapit::name_in_use(dangling.c_str()));
    wrapit::FileIdentity of_file{}, of_link{};
    ASSERT_EQ(wrapit::name_identity(file.c_str(), &of_file), 0);
    ASSERT_EQ(wrapit::name_identity(link.c_str(), &of_link), 0);
    EXPECT_FALSE(of_link.regular);
    EXPECT_NE(of_link.file, of_file.file);
}

// Standard descriptors a process was started without are filled with the
// null device, so the next file opened never becomes standard output.
TEST(StartUp, ClosedStandardDescriptorsAreFilled) {
    for (int fd = 0; fd <= 2; ++fd) {
        SCOPED_TRACE(fd);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fd);
            wrapit::platform_start();
            int next = ::open("/dev/null", O_RDONLY);
            ::_exit(::fcntl(fd, F_GETFD) != -1 && next > 2 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}
#endif

#if !defined(_WIN32)
TEST(Files, FullDeviceGivesAShortCount) {
    int h = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(h, 0);
    last_error = 0;
    EXPECT_EQ(wrapit::file_write(h, "abc", 3), 0);
    EXPECT_EQ(last_error, wrapit::HOST_ERROR_BASE + ENOSPC);
    ::close(h);
}
#endif

TEST(Files, BadHandle) {
    last_error = 0;
    char c;
    EXPECT_EQ(wrapit::file_read(-1, &c, 1), -1);
    EXPECT_EQ(last_error, 6);
    EXPECT_EQ(wrapit::file_close(-1), -1);
    EXPECT_EQ(last_error, 6);
}

TEST(FindFirst, DirectoryBit) {
    wrapit_test::TempDir dir;
    wrapit_test::write_file(dir.path() + "/file", "x");
    struct Row {
        std::string path;
        unsigned result;
        int attributes;  // -1: not looked at
    } rows[] = {
        {dir.path(), 0, wrapit::FIND_ATTR_DIRECTORY},
        {"/", 0, wrapit::FIND_ATTR_DIRECTORY},
        {dir.path() + "/file", 0, 0},
        {dir.path() + "/missing", 2, -1},
        {dir.path() + "/missing/deeper", 3, -1},
        {"", 2, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::uint8_t attributes = 0xFF;
        last_error = 77;
        EXPECT_EQ(wrapit::find_first(row.path.c_str(), &attributes), row.result);
        EXPECT_EQ(last_error, row.result);
        if (row.attributes >= 0) {
            EXPECT_EQ(attributes, row.attributes);
        }
    }
}

TEST(ProgramPath, IsTheRealExecutable) {
    std::string path = wrapit::program_path("whatever");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

#if !defined(_WIN32)
// Without /proc, a bare program name is looked up along PATH as a shell does:
// the first entry that holds an executable regular file of that name, and
// its real path (a link followed). Files that are not executable, and
// directories, are passed over; an empty entry is the working directory.
TEST(ProgramPath, SearchPathAsAShellSearchesIt) {
    namespace fs = std::filesystem;
    wrapit_test::TempDir tmp;
    const std::string t = tmp.path();
    for (const char* dir : {"/plain", "/dir/wrapit", "/linked", "/real", "/cwd"}) fs::create_directories(t + dir);
    wrapit_test::write_file(t + "/plain/wrapit", "not executable");
    fs::permissions(t + "/plain/wrapit", fs::perms::owner_read | fs::perms::owner_write);
    wrapit_test::write_file(t + "/real/wrapit-1.0", "#!/bin/sh\n");
    fs::permissions(t + "/real/wrapit-1.0", fs::perms::owner_all);
    fs::create_symlink("../real/wrapit-1.0", t + "/linked/wrapit");
    wrapit_test::write_file(t + "/cwd/wrapit", "#!/bin/sh\n");
    fs::permissions(t + "/cwd/wrapit", fs::perms::owner_all);
    const std::string real = fs::canonical(t + "/real/wrapit-1.0").string();

    fs::path was = fs::current_path();
    fs::current_path(t + "/cwd");
    struct Row {
        std::string path;
        std::string found;
    } rows[] = {
        {t + "/plain:" + t + "/dir:" + t + "/linked:" + t + "/cwd", real},
        {t + "/plain::" + t + "/linked", fs::canonical(t + "/cwd/wrapit").string()},
        {t + "/plain:" + t + "/dir", ""},
        {"", fs::canonical(t + "/cwd/wrapit").string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(wrapit::find_on_search_path("wrapit", row.path.c_str()), row.found);
    }
    EXPECT_EQ(wrapit::find_on_search_path("", (t + "/cwd").c_str()), "");
    fs::current_path(was);
}
#endif

}  // namespace

namespace {

// A file whose whole path passes 260 characters is made, read, listed and
// removed like any other (on Windows through the long form of the path).
TEST(Files, PathsPastTheOldLimit) {
    wrapit_test::TempDir tmp;
    std::string dir = wrapit_test::native(tmp.path());
    for (int i = 0; i < 6; ++i) {
        dir += wrapit::PATH_SEPARATOR + std::string(50, static_cast<char>('a' + i));
        ASSERT_EQ(wrapit::dir_create(dir.c_str()), 0) << dir.size();
    }
    std::string path = dir + wrapit::PATH_SEPARATOR + "REPORT.TXT";
    ASSERT_GT(path.size(), 300u);
    int h = wrapit::file_create(path.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(wrapit::file_write(h, "long", 4), 4);
    EXPECT_EQ(wrapit::file_close(h), 0);
    h = wrapit::file_open_read(path.c_str());
    ASSERT_GE(h, 0);
    char text[8] = {};
    EXPECT_EQ(wrapit::file_read(h, text, sizeof text), 4);
    wrapit::file_close(h);
    EXPECT_EQ(std::string(text), "long");
    std::vector<std::string> names;
    EXPECT_EQ(wrapit::list_directory(dir.c_str(), &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(wrapit::dir_create(dir.c_str()), 0);  // there already
    EXPECT_EQ(wrapit::file_delete(path.c_str()), 0);
    EXPECT_FALSE(wrapit::path_exists(path.c_str()));
}

// Only a console is written as text: a test's standard output and error are
// pipes or files, written as the bytes they are.
TEST(StandardOutput, ConsoleWriterOnlyForAConsole) {
    EXPECT_FALSE(wrapit::standard_is_console(1));
    EXPECT_FALSE(wrapit::standard_is_console(2));
}

}  // namespace

namespace {

// A code no host call gives, to tell "left as it was" from "set anew".
constexpr std::uint16_t EARLIER_FAILURE = 0x7123;

// Clean-ups after a failure, failing or not themselves, leave its code for
// the report: each row's clean-up runs with last_error set, and its effect
// is looked at afterwards.
TEST(Errors, CleanUpsLeaveLastError) {
    wrapit_test::TempDir dir;
    const std::string file = dir.path() + "/file", missing = dir.path() + "/missing";
    const std::string under_file = file + "/x";  // a path through a file, which no call can take
    const std::string held = dir.path() + "/held.bsy";
    wrapit_test::write_file(file, "x");
    int handle = -1;
    wrapit::InstallLock lock;
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> clean_up;
        std::function<bool()> done;  // the clean-up's effect, where it has one
    } rows[] = {
        {"discard an open handle", [&] { handle = wrapit::file_create((dir.path() + "/new").c_str()); },
         [&] { wrapit::file_discard(handle); },
         [&] {
             wrapit::FileIdentity id{};
             return handle >= 0 && !wrapit::file_identity_probe(handle, &id);
         }},
        {"discard a handle that is not open", [] {}, [] { wrapit::file_discard(-1); }, [] { return true; }},
        // As a flag whose mark could not be written: on Windows the open file
        // refuses a delete by name, so the handle must take it along.
        {"discard a held file",
         [&] {
             handle = wrapit::file_create_held(held.c_str());
             ASSERT_GE(handle, 0);
             ASSERT_EQ(wrapit::file_write(handle, "4242", 4), 4);
         },
         [&] { wrapit::file_discard_held(handle, held.c_str()); },
         [&] {
             wrapit::FileIdentity id{};
             return !wrapit::path_exists(held.c_str()) && !wrapit::file_identity_probe(handle, &id);
         }},
        {"discard a name", [] {}, [&] { wrapit::file_discard_name(file.c_str()); },
         [&] { return !wrapit::path_exists(file.c_str()); }},
        {"discard a missing name", [] {}, [&] { wrapit::file_discard_name(missing.c_str()); }, [] { return true; }},
        {"discard a name through a file", [] {}, [&] { wrapit::file_discard_name(under_file.c_str()); },
         [] { return true; }},
        {"sweep a missing file", [] {}, [&] { wrapit::file_discard_abandoned(missing.c_str()); },
         [] { return true; }},
        {"sweep a path through a file", [] {}, [&] { wrapit::file_discard_abandoned(under_file.c_str()); },
         [] { return true; }},
        {"unlock a handle that is not open", [] {}, [] { wrapit::file_unlock(-1); }, [] { return true; }},
        {"let go of a lock and close it",
         [&] {
             ASSERT_EQ(wrapit::install_lock_open((dir.path() + "/WRAPIT.CFG").c_str(), &lock), 0);
             ASSERT_EQ(wrapit::install_lock_take(&lock, 0), 1);
         },
         [&] {
             wrapit::install_lock_release(&lock);
             wrapit::install_lock_close(&lock);
         },
         [&] { return lock.handle == -1; }},
        {"write to standard error", [] {}, [] { wrapit::stderr_write("\n", 1); }, [] { return true; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.prepare();
        last_error = EARLIER_FAILURE;
        row.clean_up();
        EXPECT_EQ(last_error, EARLIER_FAILURE);
        EXPECT_TRUE(row.done());
    }
}

// Probes leave last_error as it was, whatever they find; each row also has
// the answer it must give.
TEST(Errors, ProbesLeaveLastError) {
    wrapit_test::TempDir dir;
    const std::string file = dir.path() + "/file", missing = dir.path() + "/missing";
    const std::string under_file = file + "/x";
    wrapit_test::write_file(file, "x");
    wrapit::FileIdentity of_name{};
    ASSERT_EQ(wrapit::name_identity(file.c_str(), &of_name), 0);
    int open = wrapit::file_open_read(file.c_str());
    ASSERT_GE(open, 0);
    auto same_as_file = [&](const wrapit::FileIdentity& id) { return wrapit::same_file(id, of_name) && id.regular; };
    struct Row {
        const char* what;
        std::function<bool()> probe;  // its answer
        bool expected;
    } rows[] = {
        {"identity of an open file",
         [&] {
             wrapit::FileIdentity id{};
             return wrapit::file_identity_probe(open, &id) && same_as_file(id);
         },
         true},
        {"identity of a handle that is not open",
         [] {
             wrapit::FileIdentity id{};
             return wrapit::file_identity_probe(-1, &id);
         },
         false},
        {"identity of a name",
         [&] {
             wrapit::FileIdentity id{};
             return wrapit::name_identity_probe(file.c_str(), &id) && same_as_file(id);
         },
         true},
        {"identity of a missing name",
         [&] {
             wrapit::FileIdentity id{};
             return wrapit::name_identity_probe(missing.c_str(), &id);
         },
         false},
        {"identity of the regular file at a name",
         [&] {
             wrapit::FileIdentity id{};
             return wrapit::regular_identity_probe(file.c_str(), &id) && same_as_file(id);
         },
         true},
        {"identity of the regular file at a directory's name",
         [&] {
             wrapit::FileIdentity id{};
             return wrapit::regular_identity_probe(dir.path().c_str(), &id);
         },
         false},
        {"identity of the regular file at a missing name",
         [&] {
             wrapit::FileIdentity id{};
             return wrapit::regular_identity_probe(under_file.c_str(), &id);
         },
         false},
        {"writers of a missing directory", [&] { return wrapit::dir_writers(missing.c_str()) >= 0; }, false},
        {"writers of a directory", [&] { return wrapit::dir_writers(dir.path().c_str()) >= 0; }, true},
        {"entries of a missing directory",
         [&] {
             std::vector<std::string> names;
             return wrapit::list_directory(missing.c_str(), &names) == 0;
         },
         false},
        {"entries of a directory",
         [&] {
             std::vector<std::string> names;
             return wrapit::list_directory(dir.path().c_str(), &names) == 0 && names.size() == 1;
         },
         true},
        {"each entry of a missing directory",
         [&] { return wrapit::list_directory_each(missing.c_str(), [](const char*, std::size_t, void*) {}, nullptr) == 0; },
         false},
        {"each entry of a directory",
         [&] {
             int seen = 0;
             auto count = [](const char*, std::size_t, void* context) { ++*static_cast<int*>(context); };
             return wrapit::list_directory_each(dir.path().c_str(), count, &seen) == 0 && seen == 1;
         },
         true},
        {"a missing path", [&] { return wrapit::path_exists(missing.c_str()); }, false},
        {"a path through a file", [&] { return wrapit::path_exists(under_file.c_str()); }, false},
        {"a directory's path", [&] { return wrapit::path_exists(dir.path().c_str()); }, true},
        {"a missing name in use", [&] { return wrapit::name_in_use(missing.c_str()); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        last_error = EARLIER_FAILURE;
        EXPECT_EQ(row.probe(), row.expected);
        EXPECT_EQ(last_error, EARLIER_FAILURE);
    }
    wrapit::file_close(open);
}

// The checked forms beside them keep storing the code of their failure.
TEST(Errors, CheckedFormsSetLastError) {
    wrapit_test::TempDir dir;
    const std::string missing = dir.path() + "/missing";
    struct Row {
        const char* what;
        std::function<int()> call;
        unsigned code;
    } rows[] = {
        {"close a handle that is not open", [] { return wrapit::file_close(-1); }, 6},
        {"identity of a handle that is not open",
         [] {
             wrapit::FileIdentity id{};
             return wrapit::file_identity(-1, &id);
         },
         6},
        {"identity of a missing name",
         [&] {
             wrapit::FileIdentity id{};
             return wrapit::name_identity(missing.c_str(), &id);
         },
         2},
        {"delete a missing name", [&] { return wrapit::file_delete(missing.c_str()); }, 2},
        {"open a missing regular file", [&] { return wrapit::file_open_regular(missing.c_str()); }, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        last_error = EARLIER_FAILURE;
        EXPECT_EQ(row.call(), -1);
        EXPECT_EQ(last_error, row.code);
    }
}

#if !defined(_WIN32)
// A FIFO at the name is no regular file, and the probe never waits for a
// writer to open it.
TEST(Errors, RegularProbeNeverWaitsOnAFifo) {
    wrapit_test::TempDir dir;
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    wrapit::FileIdentity id{};
    last_error = EARLIER_FAILURE;
    EXPECT_FALSE(wrapit::regular_identity_probe(fifo.c_str(), &id));
    EXPECT_EQ(last_error, EARLIER_FAILURE);
}

volatile std::sig_atomic_t test_alarms = 0;

void count_alarm(int) { test_alarms = test_alarms + 1; }

// A read that a signal interrupts is made again by the host layer. The bytes
// come only once signals have come (while the read waits, unless this
// thread was kept from running that long): without the retry the read fails.
TEST(Files, InterruptedReadIsMadeAgain) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct sigaction action{}, old_action{};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the read returns EINTR
    ASSERT_EQ(::sigaction(SIGALRM, &action, &old_action), 0);
    sigset_t alarm, old_mask;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    // The writer never takes the signal: the reading thread does.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, &old_mask), 0);
    test_alarms = 0;
    std::atomic<bool> read_over{false};
    std::thread writer([&] {
        while (test_alarms < 3 && !read_over) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!read_over) {
            EXPECT_EQ(::write(fds[1], "x", 1), 1);
        }
    });
    ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);
    struct itimerval every{{0, 10000}, {0, 10000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
    char c = 0;
    last_error = 0;
    long long n = wrapit::file_read(fds[0], &c, 1);
    read_over = true;
    struct itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    writer.join();
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGALRM, &old_action, nullptr);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(last_error, 0);
    ::close(fds[0]);
    ::close(fds[1]);
}
#endif

#if !defined(_WIN32)
// In a child: the ending signals remove the paths armed, and only those, and
// end the process with the status given; one that comes while they are
// deferred does so at signals_allow; one the process was started ignoring
// stays ignored. Returns the child's wait status.
int signal_child(const std::function<void()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(99);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(Signals, RemoveWhatIsArmedAndEnd) {
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : signals) {
        SCOPED_TRACE(sig);
        wrapit_test::TempDir dir;
        const std::string armed = dir.path() + "/armed", dropped = dir.path() + "/dropped",
                          late = dir.path() + "/late";
        wrapit_test::write_file(armed, "a");
        wrapit_test::write_file(dropped, "d");
        int status = signal_child([&] {
            wrapit::end_on_signals(1);
            wrapit::signal_removal_add(armed.c_str());
            wrapit::signal_removal_drop(wrapit::signal_removal_add(dropped.c_str()));
            ::raise(sig);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_FALSE(std::filesystem::exists(armed));
        EXPECT_TRUE(std::filesystem::exists(dropped));
        // Deferred: the code after the signal runs, the handler comes at
        // signals_allow and removes what was armed meanwhile.
        wrapit_test::write_file(late, "l");
        status = signal_child([&] {
            wrapit::end_on_signals(1);
            wrapit::signals_defer();
            ::raise(sig);
            int fd = ::open((dir.path() + "/ran-on").c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd >= 0) ::close(fd);
            wrapit::signal_removal_add(late.c_str());
            wrapit::signals_allow();
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(std::filesystem::exists(dir.path() + "/ran-on"));
        EXPECT_FALSE(std::filesystem::exists(late));
        // Ignored from the start (nohup): no handler, the process goes on.
        status = signal_child([&] {
            ::signal(sig, SIG_IGN);
            wrapit::end_on_signals(1);
            ::raise(sig);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 99);
    }
}

// A path too long for the handler's buffers is not armed.
TEST(Signals, PathTooLongIsNotArmed) {
    std::string path(wrapit::SIGNAL_REMOVAL_PATH, 'x');
    EXPECT_EQ(wrapit::signal_removal_add(path.c_str()), -1);
    int slot = wrapit::signal_removal_add("/nonexistent/short");
    EXPECT_GE(slot, 0);
    wrapit::signal_removal_drop(slot);
}

// The flow file's open: made when missing (and says so), opened as it is
// when there, through a link to a file; a FIFO refused at once, a dangling
// link refused and its target never made.
TEST(Files, OpenWriteTakesOnlyRegularFiles) {
    wrapit_test::TempDir dir;
    const std::string path = dir.path() + "/flow", fifo = dir.path() + "/fifo", link = dir.path() + "/link",
                      dangling = dir.path() + "/dangling", target = dir.path() + "/target";
    bool made = false;
    int h = wrapit::file_open_write(path.c_str(), &made);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(made);
    wrapit::file_discard(h);
    wrapit_test::write_file(path, "^x\n");
    h = wrapit::file_open_write(path.c_str(), &made);
    ASSERT_GE(h, 0);
    EXPECT_FALSE(made);
    EXPECT_EQ(wrapit::file_size(h), 3);
    wrapit::file_discard(h);
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    h = wrapit::file_open_write(link.c_str(), &made);
    ASSERT_GE(h, 0);
    EXPECT_FALSE(made);
    wrapit::file_discard(h);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), dangling.c_str()), 0);
    for (const std::string& refused : {fifo, dangling}) {
        SCOPED_TRACE(refused);
        last_error = 0;
        EXPECT_EQ(wrapit::file_open_write(refused.c_str(), &made), -1);
        EXPECT_EQ(last_error, wrapit::ERR_ACCESS_DENIED);
        EXPECT_FALSE(made);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}
#endif

#if defined(_WIN32)
// Gives the folder the access list of the SDDL text, inherited by nothing
// above it. False when the host keeps no such list.
bool set_folder_list(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    std::wstring name = std::filesystem::u8path(path).wstring();
    DWORD err = ::SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr);
    ::LocalFree(sd);
    return err == ERROR_SUCCESS;
}

// The access list of the file as SDDL text ("" when it cannot be read).
std::string file_list(const std::string& path) {
    std::wstring name = std::filesystem::u8path(path).wstring();
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &sd) != ERROR_SUCCESS) {
        return "";
    }
    LPSTR text = nullptr;
    std::string sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                               nullptr)) {
        sddl = text;
        ::LocalFree(text);
    }
    ::LocalFree(sd);
    return sddl;
}

// Who may write into a folder, by its access list: Everyone (or the
// anonymous logon) is every other user; any group but the owners, SYSTEM
// and the administrators is the folder's group. A file kept private gets
// its folder's list, no longer inherited, without Everyone.
TEST(Platform, FolderWritersAndPrivateFiles) {
    struct Row {
        const char* name;
        const wchar_t* sddl;
        int writers;
        const char* kept;  // an entry the private file keeps, as SDDL
    } rows[] = {
        {"the owner alone", L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)", 0, "(A;;FA;;;SY)"},
        {"users may write", L"D:P(A;OICI;FA;;;OW)(A;OICI;0x1301bf;;;BU)", wrapit::DIR_GROUP_WRITES, ";;;BU)"},
        {"users may read", L"D:P(A;OICI;FA;;;OW)(A;OICI;FR;;;BU)", 0, ";;;BU)"},
        {"everyone may write", L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;WD)", wrapit::DIR_OTHERS_WRITE, "(A;;FA;;;OW)"},
        {"everyone, in what is made there", L"D:P(A;OICI;FA;;;OW)(A;OICIIO;FA;;;WD)", 0, "(A;;FA;;;OW)"},
        {"the anonymous logon may add files", L"D:P(A;OICI;FA;;;OW)(A;;0x2;;;AN)", wrapit::DIR_OTHERS_WRITE,
         "(A;;FA;;;OW)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit_test::TempDir dir;
        ASSERT_TRUE(set_folder_list(dir.path(), row.sddl));
        if (file_list(dir.path()).find("D:P") != 0) GTEST_SKIP() << "the host keeps no access lists: " << file_list(dir.path());
        EXPECT_EQ(wrapit::dir_writers(dir.path().c_str()), row.writers);
        const std::string record = dir.path() + "\\WRAPIT.SER";
        int handle = wrapit::file_create_held(record.c_str());
        ASSERT_GE(handle, 0);
        EXPECT_EQ(wrapit::file_keep_private(handle, false), 0);
        wrapit::file_discard(handle);
        std::string list = file_list(record);
        EXPECT_EQ(list.find("D:P"), 0u) << list;  // no longer inherited
        EXPECT_EQ(list.find(";;;WD)"), std::string::npos) << list;
        EXPECT_EQ(list.find(";;;AN)"), std::string::npos) << list;
        EXPECT_NE(list.find(row.kept), std::string::npos) << list;
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Each feature as the processor itself answers for it: the answer the C
// library kept from its start must name the same instruction set.
TEST(Cpu, FeaturesAsTheProcessorTellsThem) {
    __builtin_cpu_init();
    struct Row {
        wrapit::CpuFeature feature;
        bool processor;
        const char* name;
    };
    const Row rows[] = {
        {wrapit::CpuFeature::sse2, __builtin_cpu_supports("sse2") != 0, "sse2"},
        {wrapit::CpuFeature::ssse3, __builtin_cpu_supports("ssse3") != 0, "ssse3"},
        {wrapit::CpuFeature::popcnt, __builtin_cpu_supports("popcnt") != 0, "popcnt"},
        {wrapit::CpuFeature::avx2, __builtin_cpu_supports("avx2") != 0, "avx2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wrapit::cpu_has(row.feature), row.processor);
    }
}
#endif

}  // namespace
