// wrapit: MIT License, see LICENSE.
// Inputs and start-ups that once did harm, through the real program: closed
// standard descriptors, /r on what is not a plain file, a directory as input,
// paths longer than the old limits, the packet or WRAPIT.CFG as an input,
// the processing line after a short write of the header block, and /r on an
// input written to after it was read.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#else
#include <windows.h>

#include <thread>
#endif

#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/decoded_packet.h"
#include "tests/json_check.h"
#include "tests/json_value.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::BANNER;
using wrapit_test::Installation;
using wrapit_test::JsonValue;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";
const std::string NAME = "1FEE1EEA.PKT";  // the fixed clock's first packet

std::string processing(const std::string& dir) { return "Processing " + dir + NAME + " for 2:280/1.0\r\n\n"; }

wrapit_test::DecodedPacket packet_of(const Installation& inst) {
    wrapit_test::DecodedPacket p;
    EXPECT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    return p;
}

// A directory does not open as an input: skipped like a missing file, and
// the run ends with 2.
TEST(Mends, DirectoryAsInputIsSkipped) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    fs::create_directory(inst.work + "/adir");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/iadir,a", "/r"});
    EXPECT_EQ(r.status, 2);
    EXPECT_OUTPUT(r.output, BANNER + processing(inst.out) + "adir: Access denied\r\n");
    EXPECT_EQ(packet_of(inst).messages[0].body, "A");
    EXPECT_FALSE(wrapit_test::file_exists(inst.work + "/a"));
    EXPECT_TRUE(fs::is_directory(inst.work + "/adir"));
}

#if !defined(_WIN32)
// Started without standard input, output or error: the packet never gets
// their place, so it stays well-formed, and the report goes where output is
// open.
TEST(Mends, ClosedStandardDescriptors) {
    struct Row {
        const char* name;
        bool in, out, err;
    } rows[] = {
        {">&-", false, true, false},
        {"<&-", true, false, false},
        {"2>&-", false, false, true},
        {"all three", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG, true);
        inst.input("a", "text");
        wrapit_test::RunOptions options;
        options.close_stdin = row.in;
        options.close_stdout = row.out;
        options.close_stderr = row.err;
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia", "/r"}, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_OUTPUT(r.output, row.out ? "" : BANNER + processing(inst.out));
        wrapit_test::DecodedPacket p = packet_of(inst);
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0].body, "text");
        EXPECT_FALSE(wrapit_test::file_exists(inst.work + "/a"));  // packed and published: removed
    }
}

// Standard input the run was started without cannot be read: reported as an
// unreadable file is, never sent as an empty text. An empty but open standard
// input is an empty text, as an empty file is.
TEST(Mends, ClosedStandardInputIsNotRead) {
    struct Row {
        const char* inputs;
        bool closed;
        int status;
        std::string output;
        std::vector<std::string> bodies;
    } rows[] = {
        {"/i-", true, 1, "-: Access denied\r\nNo input could be read: nothing sent\r\n", {}},
        {"/ia,-", true, 2, "-: Access denied\r\n", {"A"}},
        {"/i-", false, 0, "", {""}},
        {"/iempty", false, 0, "", {""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.inputs) + (row.closed ? " <&-" : " <empty"));
        Installation inst(CONFIG, true);
        inst.input("a", "A");
        std::string empty = inst.work + "/" + inst.input("empty", "");
        wrapit_test::RunOptions options;
        options.close_stdin = row.closed;
        if (!row.closed) options.stdin_path = empty;
        wrapit_test::RunResult r = inst.run({"/t2:280/1", row.inputs, "--quiet"}, options);
        EXPECT_EQ(r.status, row.status);
        EXPECT_OUTPUT(r.output, row.output);
        std::vector<std::string> bodies;
        if (row.status != 1) {
            for (const auto& m : packet_of(inst).messages) bodies.push_back(m.body);
        }
        EXPECT_EQ(bodies, row.bodies);
        EXPECT_TRUE(row.status != 1 || wrapit_test::list_dir(inst.out).empty());
    }
}

// /r removes only what was read as a regular file under that very name: a
// FIFO, a link to a device and a link to a file are read and kept, and so is
// what they lead to.
TEST(Mends, RemoveOnlyRegularFiles) {
    Installation inst(CONFIG, true);
    inst.input("plain", "P");
    inst.input("target", "T");
    ASSERT_EQ(::symlink("/dev/null", (inst.work + "/device").c_str()), 0);
    ASSERT_EQ(::symlink("target", (inst.work + "/link").c_str()), 0);
    std::string fifo = inst.work + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the run to open it
        if (fd >= 0) {
            (void)::write(fd, "F", 1);
            ::close(fd);
        }
    });
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/iplain,fifo,device,link", "/r"});
    // A run that never opened the FIFO leaves the writer waiting for a
    // reader: this one lets it go, so that the test fails and does not hang.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) ::close(reader);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(packet_of(inst).messages[0].body, "PFT");
    EXPECT_FALSE(fs::exists(inst.work + "/plain"));
    struct stat st;
    EXPECT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(fs::is_symlink(inst.work + "/device"));
    EXPECT_TRUE(fs::is_symlink(inst.work + "/link"));
    EXPECT_EQ(wrapit_test::read_file(inst.work + "/target"), "T");
    EXPECT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A device full before the header block is in: the processing line, which
// follows the header block, is never shown.
TEST(Mends, ShortHeaderWriteShowsNoProcessingLine) {
    Installation inst(CONFIG, true);
    inst.input("a", "keep");
    wrapit_test::RunOptions options;
    options.file_size_limit = 100;  // less than the header block
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia", "/r"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, BANNER + inst.out + NAME + ": Write error\r\n");
    EXPECT_TRUE(inst.output_files().empty());
    EXPECT_EQ(wrapit_test::read_file(inst.work + "/a"), "keep");
}
#endif

// Paths of 300 characters, an output directory and an input, are taken
// whole: once they were cut at 149, and the cut names led elsewhere.
TEST(Mends, LongPathsAreNeverCut) {
    Installation inst(CONFIG, true);
    auto long_path = [](std::string path, std::size_t length) {
        while (length - path.size() > 50) path += wrapit_test::SEP + std::string(40, 'd');
        return path + wrapit_test::SEP + std::string(length - path.size() - 1, 'e');
    };
    std::string dir = long_path(inst.tmp.path(), 300);
    std::string input = long_path(inst.work, 300);
    ASSERT_EQ(dir.size(), 300u);
    ASSERT_EQ(input.size(), 300u);
    fs::create_directories(dir);
    fs::create_directories(fs::path(input).parent_path());
    wrapit_test::write_file(input, "long");
    // What the old cut names named: must stay untouched.
    std::string cut_input = input.substr(0, 149);
    if (!fs::exists(cut_input)) wrapit_test::write_file(cut_input, "decoy");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i" + input, "/d" + dir, "/r"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_OUTPUT(r.output, BANNER + processing(dir + wrapit_test::SEP));
    std::vector<std::string> files = wrapit_test::list_dir(dir);
    ASSERT_EQ(files, std::vector<std::string>{NAME});
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(dir + wrapit_test::SEP + NAME), &p), "");
    EXPECT_EQ(p.messages[0].body, "long");
    EXPECT_FALSE(fs::exists(input));
    EXPECT_TRUE(fs::exists(cut_input));
}

// The run held on its second input, which waits for the test (a FIFO; on
// Windows a named pipe): the first is then read to its end, and the test
// may change it before the run goes on to remove it.
class HeldOnSecond {
public:
    explicit HeldOnSecond([[maybe_unused]] const Installation& inst)
#if defined(_WIN32)
        : feed_("grown"), word(feed_.name) {
    }
#else
        : word(inst.work + "/fifo") {
        EXPECT_EQ(::mkfifo(word.c_str(), 0600), 0);
    }
#endif

    // Whether the run opened the second input (so it had read the first to
    // its end) and took its first byte.
    bool opened() {
#if defined(_WIN32)
        return feed_.opened_and_fed("F");
#else
        // Opened without waiting, again and again, for as long as a busy
        // machine may need: a run that ended first makes no test that hangs.
        for (int tries = 0; fd_ < 0 && tries < 120000; ++tries) {
            fd_ = ::open(word.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd_ < 0 && errno != ENXIO) return false;
            if (fd_ < 0) ::usleep(1000);
        }
        return fd_ >= 0 && ::write(fd_, "F", 1) == 1;
#endif
    }

    // Ends the second input's text: the run goes on.
    void end() {
#if defined(_WIN32)
        feed_.end();
#else
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
#endif
    }

    ~HeldOnSecond() { end(); }

private:
#if defined(_WIN32)
    wrapit_test::PipeFeed feed_;
#else
    int fd_ = -1;
#endif

public:
    const std::string word;  // the input word of the second input
};

// /r removes an input only while it holds what was read: one written to
// after its read (a log that another process appends to) keeps the bytes
// that went into no packet, is reported, and the run ends with 2, its
// receipt giving it as kept with the report. Once it was removed, status 0,
// and the appended lines were lost. A file put in its place under its name
// is kept by rule, as before, and an unchanged one removed.
TEST(Mends, InputChangedAfterItWasReadIsKept) {
    const std::string CHANGED = "a: Changed after it was read: kept";
    auto write = [](const std::string& path, const char* text, std::ios::openmode mode) {
        std::ofstream(fs::u8path(path), std::ios::binary | mode) << text;
    };
    struct Row {
        const char* name;
        std::function<void(const std::string& a)> change;
        int status;
        std::string report;  // the run's line and the receipt's report; none when empty
        std::string left;    // what "a" holds after the run; removed when empty
    } rows[] = {
        {"unchanged", [](const std::string&) {}, 0, "", ""},
        {"grown", [&](const std::string& a) { write(a, "more", std::ios::app); }, 2, CHANGED, "keepmore"},
        {"rewritten, as long, written later",
         [&](const std::string& a) {
             fs::file_time_type read_at = fs::last_write_time(fs::u8path(a));
             write(a, "KEEP", std::ios::trunc);
             fs::last_write_time(fs::u8path(a), read_at + std::chrono::seconds(2));
         },
         2, CHANGED, "KEEP"},
        {"replaced under its name",
         [&](const std::string& a) {
             write(a + ".new", "new", std::ios::trunc);
             fs::rename(fs::u8path(a + ".new"), fs::u8path(a));
         },
         0, "", "new"},
    };
    for (const Row& row : rows) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (json ? ", --json" : ""));
            Installation inst(CONFIG, true);
            inst.input("a", "keep");
            std::string a = inst.work + wrapit_test::SEP + "a";
            HeldOnSecond held(inst);
            std::vector<std::string> args = {"/t2:280/1", "/ia," + held.word, "/r"};
            if (json) args.push_back("--json");
            wrapit_test::RunOptions options;
            options.cwd = inst.work;
            wrapit_test::Spawned run(inst.program, args, options);
            ASSERT_TRUE(held.opened());
            row.change(a);
            held.end();
            wrapit_test::RunResult r = run.finish();
            EXPECT_EQ(r.status, row.status) << r.output;
            EXPECT_EQ(packet_of(inst).messages[0].body, "keepF");
            if (row.left.empty()) {
                EXPECT_FALSE(wrapit_test::file_exists(a));
            } else {
                EXPECT_EQ(wrapit_test::read_file(a), row.left);
            }
            if (!json) {
                EXPECT_OUTPUT(r.output, BANNER + processing(inst.out) + (row.report.empty() ? "" : row.report + "\r\n"));
                continue;
            }
            ASSERT_EQ(wrapit_test::json_problem(r.output), "") << r.output;
            JsonValue receipt = wrapit_test::parse_json(r.output);
            ASSERT_EQ(receipt["inputs"].items.size(), 2u);
            const JsonValue& input = receipt["inputs"].items[0];
            EXPECT_EQ(input["fate"].text, row.left.empty() ? "removed" : "kept");
            EXPECT_EQ(input["report"].kind, row.report.empty() ? JsonValue::null : JsonValue::string);
            EXPECT_EQ(input["report"].text, row.report);
        }
    }
}

#if defined(_WIN32)
// The null device and a named pipe are read to their end and kept, beside a
// plain file that /r removes: once their open failed ("NUL: Invalid
// parameter", the pipe "Invalid function") and the run sent nothing.
TEST(Mends, DeviceAndPipeAreReadAndKept) {
    Installation inst(CONFIG, true);
    inst.input("plain", "P");
    const std::string pipe = "\\\\.\\pipe\\wrapit-mends-" + std::to_string(::GetCurrentProcessId());
    HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                       0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::thread writer([server] {
        // Waits for the run to open the pipe; a run that never does ends
        // the wait with the pipe's closing below.
        if (::ConnectNamedPipe(server, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
            DWORD wrote = 0;
            ::WriteFile(server, "F", 1, &wrote, nullptr);
            ::FlushFileBuffers(server);
        }
        ::CloseHandle(server);
    });
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/iplain,NUL," + pipe, "/r"});
    // A run that never opened the pipe leaves the writer waiting: a client
    // of our own ends that wait (and finds no pipe when the run was there).
    HANDLE client = ::CreateFileA(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
    writer.join();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_OUTPUT(r.output, BANNER + processing(inst.out));
    EXPECT_EQ(packet_of(inst).messages[0].body, "PF");
    EXPECT_FALSE(fs::exists(inst.work + "/plain"));
}
#endif

#if defined(__linux__)
// The packet as its own input, through its descriptor: refused and skipped,
// where it once grew until the disk was full. Every low descriptor is given;
// one of them is the packet, another WRAPIT.CFG: two refusals.
TEST(Mends, PacketAsItsOwnInputIsRefused) {
    Installation inst(CONFIG, true);
    inst.input("a", "A");
    std::string inputs = "a";
    for (int fd = 3; fd <= 9; ++fd) inputs += ",/proc/self/fd/" + std::to_string(fd);
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i" + inputs});
    ASSERT_EQ(r.status, 2) << r.output;
    std::size_t refused = r.output.find(wrapit_test::host_lines(": File sharing violation\r\n"));
    ASSERT_NE(refused, std::string::npos) << r.output;
    std::size_t second = r.output.find(wrapit_test::host_lines(": File sharing violation\r\n"), refused + 1);
    ASSERT_NE(second, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(": File sharing violation", second + 1), std::string::npos);
    EXPECT_LT(inst.only_packet().size(), 1000u);
}
#endif

// WRAPIT.CFG itself as an input or as the input list, by its name and (on
// Linux) by the descriptor the run keeps it open on: refused as the packet
// is, an input skipped, a list ending the run; no word of it shown or packed.
TEST(Mends, ConfigurationAsInputIsRefused) {
    const std::string secret_config = CONFIG + "PASSWORD 2:280/1 SeCrEt\n";
    Installation inst(secret_config, true);
    std::string cfg = inst.program_dir + "/WRAPIT.CFG";
    std::vector<std::string> names{cfg};
#if defined(__linux__)
    names.push_back("/proc/self/fd/3");  // the first descriptor a run opens
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const std::string& file : inst.output_files()) fs::remove(inst.out + file);
        fs::remove(inst.program_dir + "/WRAPIT.SER");  // each run the installation's first
        inst.input("a", "A");
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i" + name + ",a"});
        EXPECT_EQ(r.status, 2);
        EXPECT_OUTPUT(r.output, BANNER + processing(inst.out) + name + ": File sharing violation\r\n");
        std::string packet = inst.only_packet();
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(packet, &p), "");
        EXPECT_EQ(p.messages[0].body, "A");
        EXPECT_EQ(packet.find("AKA"), std::string::npos);
        EXPECT_EQ(p.header.password, "SeCrEt");  // in the header, where it belongs

        for (const std::string& file : inst.output_files()) fs::remove(inst.out + file);
        r = inst.run({"/t2:280/1", "/i@" + name});
        EXPECT_EQ(r.status, 1);
        EXPECT_OUTPUT(r.output, BANNER + name + ": File sharing violation\r\n");
        EXPECT_TRUE(inst.output_files().empty());
    }
}

}  // namespace
