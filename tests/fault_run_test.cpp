// wrapit: MIT License, see LICENSE.
// Faults while the real program writes a packet: reads that fail, a device
// that fills, an output directory that goes away or cannot be written, and
// the process killed half-way. After each: status 1 and the report where the
// run failed, no file under a ".PKT" name that is not a complete packet, no
// temporary file left, every input in place with its bytes. And a name taken
// before publication, which the run passes over.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/decoded_packet.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::BANNER;
using wrapit_test::Installation;
using wrapit_test::TempDir;

const std::string CONFIG = "AKA 2:280/5@fidonet\nNAME Robot\nOUTPUT @OUT@\n";
const std::string NAME = "1FEE1EEA.PKT";  // the fixed clock's first packet

std::string processing(const Installation& inst) {
    return wrapit_test::host_lines("Processing " + inst.out + NAME + " for 2:280/1.0\r\n\n");
}

// On one thread, and with a large input (2 MiB) written beside its copy,
// its text kept as it is or given its tab stops.
TEST(Faults, ReadFailsPartWay) {
    for (std::size_t size : {std::size_t{300000}, std::size_t{2} << 20}) {
        for (const char* config : {"", "TABSIZE 8\n"}) {
            SCOPED_TRACE(std::to_string(size) + " bytes " + config);
            Installation inst(CONFIG + config, wrapit_test::wrapit_read_fault_binary());
            std::string big(size, 'b');
            inst.input("big", big);
            inst.input("small", "keep");
            wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ismall,big", "/r"});
            EXPECT_EQ(r.status, 1);
            std::string expected_end = wrapit_test::host_lines("big: Read error\r\n");
            ASSERT_GE(r.output.size(), expected_end.size());
            EXPECT_OUTPUT(r.output.substr(r.output.size() - expected_end.size()), expected_end) << r.output;
            EXPECT_TRUE(inst.output_files().empty());
            EXPECT_EQ(wrapit_test::read_file(inst.work + "/big"), big);
            EXPECT_EQ(wrapit_test::read_file(inst.work + "/small"), "keep");
        }
    }
}

// A real device that fills: a small tmpfs, where the machine lets us mount.
// On one thread, and with a large input (2 MiB) whose writes go beside its
// copy: the write that fails is reported once, as the copy's own would be.
TEST(Faults, DeviceFills) {
    for (std::size_t size : {std::size_t{400000}, std::size_t{2} << 20}) {
        for (const char* config : {"", "TABSIZE 8\n"}) {
            SCOPED_TRACE(std::to_string(size) + " bytes " + config);
            Installation inst(std::string("AKA 2:280/5@fidonet\nNAME Robot\n") + config, true);
            std::string small = inst.tmp.path() + "/small/";
            fs::create_directory(small);
            if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
                GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
            }
            std::string big(size, 'b');
            inst.input("big", big);
            wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ibig", "/r", "/d" + small});
            std::vector<std::string> left = wrapit_test::list_dir(small);
            ::umount(small.c_str());
            EXPECT_EQ(r.status, 1);
            EXPECT_OUTPUT(r.output, BANNER + "Processing " + small + NAME + " for 2:280/1.0\r\n\n" + small + NAME +
                                    ": Write error\r\n");
            EXPECT_TRUE(left.empty());
            EXPECT_EQ(wrapit_test::read_file(inst.work + "/big"), big);
        }
    }
}

// A read-only directory (immutable, so that it holds for root too).
TEST(Faults, OutputDirectoryReadOnly) {
    Installation inst(CONFIG, true);
    inst.input("a", "keep");
    std::string chattr = "chattr +i '" + inst.out + "' 2>/dev/null";
    if (std::system(chattr.c_str()) != 0) GTEST_SKIP() << "chattr +i does not work on this file system";
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia", "/r"});
    std::system(("chattr -i '" + inst.out + "'").c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, BANNER + inst.out + NAME + ": Access denied\r\n");
    EXPECT_TRUE(inst.output_files().empty());
    EXPECT_EQ(wrapit_test::read_file(inst.work + "/a"), "keep");
}

// The input is a FIFO, so the run stops on it, after the processing line,
// until the test has done its part and sends the text.
// The fixed-clock build by default; another build (binary) shows its own
// packet name in the processing line.
struct HeldRun {
    Installation inst;
    std::string fifo;
    std::unique_ptr<wrapit_test::Spawned> run;
    bool started = false;

    explicit HeldRun(std::vector<std::string> args, const std::string& binary = "")
        : inst(CONFIG, binary.empty() ? wrapit_test::wrapit_fixed_clock_binary() : binary) {
        fifo = inst.work + "/pipe";
        ::mkfifo(fifo.c_str(), 0600);
        inst.input("a", "keep");
        wrapit_test::RunOptions options;
        options.cwd = inst.work;
        run.reset(new wrapit_test::Spawned(inst.program, args, options));
        started = run->wait_for(binary.empty() ? processing(inst) : wrapit_test::host_lines(" for 2:280/1.0\r\n\n"));
        EXPECT_TRUE(started);
    }

    // Opens the FIFO and sends count bytes of text; close to end it. A run
    // that ended before it opened its input is a failure (-1), not a test
    // that waits for a reader for ever: the FIFO is opened without waiting,
    // again and again, for as long as a busy machine may need.
    int send(std::size_t count) {
        int fd = -1;
        for (int tries = 0; started && fd < 0 && tries < 120000; ++tries) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0 && errno != ENXIO) break;
            if (fd < 0) ::usleep(1000);
        }
        if (fd < 0) {
            ADD_FAILURE() << "the run never opened its input " << fifo;
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::string text(count, 't');
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return fd;
    }
};

TEST(Faults, OutputDirectoryVanishes) {
    HeldRun held({"/t2:280/1", "/ia,pipe", "/r"});
    fs::remove_all(held.inst.out);
    ::close(held.send(5000));
    wrapit_test::RunResult r = held.run->finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_OUTPUT(r.output, BANNER + processing(held.inst) + held.inst.out + NAME + ": Path not found\r\n");
    EXPECT_FALSE(fs::exists(held.inst.out));
    EXPECT_EQ(wrapit_test::read_file(held.inst.work + "/a"), "keep");
}

// The packet's name taken after it was settled, as a run of another
// installation (with a lock of its own) that drew the same serials takes it:
// the run draws a fresh set after it and publishes under that; what was
// there stays, and the message's MSGID, rewritten in the finished packet, is
// the fresh set's, never the one beside the taken name. Both ways of
// writing: the unnamed file, and the temporary name, whose serial gives the
// name to take.
TEST(Faults, NameTakenBeforePublicationDrawsAFreshSet) {
    struct Row {
        const char* name;
        std::string binary;
    } rows[] = {{"unnamed file", ""}, {"temporary name", wrapit_test::wrapit_named_temp_binary()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeldRun held({"/t2:280/1", "/ia,pipe", "/r"}, row.binary);
        std::string taken = NAME;
        if (!row.binary.empty()) {
            std::vector<std::string> temps = held.inst.output_files();
            ASSERT_EQ(temps.size(), 1u);
            taken = temps[0].substr(0, 8) + ".PKT";
        }
        wrapit_test::write_file(held.inst.out + taken, "another installation's packet");
        ::close(held.send(5000));
        wrapit_test::RunResult r = held.run->finish();
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(wrapit_test::read_file(held.inst.out + taken), "another installation's packet");
        std::vector<std::string> files = held.inst.output_files();
        ASSERT_EQ(files.size(), 2u);
        std::string ours = files[0] == taken ? files[1] : files[0];
        // The Processing line named the name taken; the next line names ours.
        EXPECT_OUTPUT(r.output, BANNER + "Processing " + held.inst.out + taken + " for 2:280/1.0\r\n\nPublished as " +
                                    held.inst.out + ours + "\r\n");
        unsigned long taken_serial = std::stoul(taken.substr(0, 8), nullptr, 16);
        unsigned long our_serial = std::stoul(ours.substr(0, 8), nullptr, 16);
        EXPECT_GT(our_serial, taken_serial + 1) << ours;
        wrapit_test::DecodedPacket p;
        ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(held.inst.out + ours), &p), "");
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0].body, "keep" + std::string(5000, 't'));
        char msgid[9];
        std::snprintf(msgid, sizeof msgid, "%08lx", our_serial - 1);  // drawn just before the new name
        EXPECT_EQ(wrapit_test::control_value(p.messages[0], "MSGID: "), "2:280/5@fidonet " + std::string(msgid));
        EXPECT_FALSE(fs::exists(held.inst.work + "/a"));  // published: removed
    }
}

// Killed in the middle of a large packet: nothing at all in the output
// directory (the packet was an unnamed file), the inputs untouched.
TEST(Faults, KilledHalfWay) {
    HeldRun held({"/t2:280/1", "/ia,pipe", "/r"});
    int fd = held.send(1 << 20);
    held.run->kill(SIGKILL);
    wrapit_test::RunResult r = held.run->finish();
    ::close(fd);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(held.inst.output_files(), std::vector<std::string>{});
    EXPECT_EQ(wrapit_test::read_file(held.inst.work + "/a"), "keep");
}

// Without a fault, the FIFO's text arrives in the packet like a file's.
TEST(Faults, FifoInputWithoutFault) {
    HeldRun held({"/t2:280/1", "/ia,pipe"});
    ::close(held.send(70000));
    wrapit_test::RunResult r = held.run->finish();
    EXPECT_EQ(r.status, 0) << r.output;
    wrapit_test::DecodedPacket p;
    ASSERT_EQ(wrapit_test::decode_packet(held.inst.only_packet(), &p), "");
    EXPECT_EQ(p.messages[0].body, "keep" + std::string(70000, 't'));
}

// A serial record that cannot be written (here: past the file-size limit,
// as a failing disk would refuse it): its serials would come again in the
// next run, so the run sends nothing and ends with 1.
TEST(Faults, SerialRecordThatCannotBeWrittenSendsNothing) {
    Installation inst(CONFIG);
    inst.input("a", "A");
    ASSERT_EQ(inst.run({"/t2:280/1", "/ia"}).status, 0);  // the record is made
    std::vector<std::string> before = inst.output_files();
    wrapit_test::RunOptions options;
    options.cwd = inst.work;
    options.file_size_limit = 8192;  // the packet fits, the record's last slot does not
    wrapit_test::RunResult r = wrapit_test::run_program(inst.program, {"/t2:280/1", "/ia"}, options);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(inst.program_dir + "/WRAPIT.SER: "), std::string::npos) << r.output;
    EXPECT_EQ(inst.output_files(), before);
    ASSERT_EQ(inst.run({"/t2:280/1", "/ia"}).status, 0);
    wrapit_test::Census census = inst.census();
    EXPECT_EQ(census.problems, "");
    EXPECT_EQ(census.msgids.size(), 2u);
}

// Installations that share one record by STATEFILE draw one after the
// other from its very first run: the record is made whole before either
// draws. Each round is a record of its own (without the record nothing
// holds serials apart from another record's).
TEST(Faults, InstallationsSharingARecordFromItsFirstRun) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        TempDir shared;
        const std::string statefile = "STATEFILE " + shared.path() + "/WRAPIT.SER\n";
        Installation a(CONFIG + statefile), b(CONFIG + statefile);
        a.input("x", "A");
        b.input("x", "B");
        wrapit_test::RunOptions in_a, in_b;
        in_a.cwd = a.work;
        in_b.cwd = b.work;
        wrapit_test::Spawned first(a.program, {"/t2:280/1", "/ix", "/m"}, in_a);
        wrapit_test::Spawned second(b.program, {"/t2:280/1", "/ix", "/m"}, in_b);
        ASSERT_EQ(first.finish().status, 0);
        ASSERT_EQ(second.finish().status, 0);
        std::set<std::string> names{a.output_files().at(0), b.output_files().at(0)};
        std::set<std::string> msgids = a.census().msgids;
        for (const std::string& m : b.census().msgids) msgids.insert(m);
        EXPECT_EQ(names.size(), 2u);
        EXPECT_EQ(msgids.size(), 2u);
    }
}

// What holds the serial record failing, as a failing disk or a file system
// without locks fails it (the build whose stat, lstat and flock fail where
// WRAPIT_FAULT_EIO and WRAPIT_FAULT_ENOLCK say): a record there may hold
// serials ahead of the clock, so no run draws as if there were none. Each
// run ends with 1 and the report, sending nothing; the runs after the fault
// send again. And program copies whose WRAPIT.CFG are hard links of one
// file, run in turn into output directories of their own: one record, that
// of STATEFILE, or none of them draws. No name or MSGID comes twice.
TEST(Faults, SerialRecordFaults) {
    const std::string hard_links = "WRAPIT.CFG: Has hard links; name the serial record they share in STATEFILE";
    struct Row {
        const char* name;
        bool state_folder;  // the record lies in "state" beside WRAPIT.CFG
        bool statefile;     // the record lies where STATEFILE says
        bool linked;        // a second copy, its WRAPIT.CFG a hard link of the first's, runs every other time
        const char* fault;  // the environment entry for every other run, @DIR@ the record's folder; null: none
        std::string report; // the line that ends a failed run, @DIR@ as above; empty: none fails
    } rows[] = {
        {"stat of the record's folder fails", false, true, false, "WRAPIT_FAULT_EIO=@DIR@",
         "@DIR@: Input/output error"},
        {"stat of the state link fails", true, false, false, "WRAPIT_FAULT_EIO=@DIR@", "@DIR@: Input/output error"},
        {"the record's lock cannot be taken", false, false, false, "WRAPIT_FAULT_ENOLCK=WRAPIT.SER",
         "@DIR@/WRAPIT.SER: No locks available"},
        {"hard-linked copies without STATEFILE", false, false, true, nullptr, hard_links},
        {"hard-linked copies with STATEFILE", false, true, true, nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir shared;
        const std::string config = CONFIG + (row.statefile ? "STATEFILE " + shared.path() + "/WRAPIT.SER\n" : "");
        const std::string binary = WRAPIT_RECORD_FAULT_BINARY;
        Installation inst(config, binary), other(config, binary);
        const std::string other_cfg = other.program_dir + "/WRAPIT.CFG";
        if (row.linked) {
            fs::remove(other_cfg);
            fs::create_hard_link(inst.program_dir + "/WRAPIT.CFG", other_cfg);
        }
        std::string dir = row.statefile ? shared.path() : inst.program_dir;
        if (row.state_folder) {
            dir += "/state";
            fs::create_directory(dir);
        }
        auto with_dir = [&](std::string text) {
            for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir);
            return text;
        };
        inst.input("a", "A");
        other.input("a", "A");
        std::size_t sent = 0;
        const int runs = row.linked ? 12 : 6;
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE(run);
            bool odd = run % 2 == 1;  // the record in use by then
            const Installation& copy = row.linked && odd ? other : inst;
            wrapit_test::RunOptions options;
            options.cwd = copy.work;
            if (row.fault != nullptr && odd) options.env.push_back(with_dir(row.fault));
            wrapit_test::RunResult r = wrapit_test::run_program(copy.program, {"/t2:280/1", "/ia", "/d" + copy.out}, options);
            bool fails = !row.report.empty() && (row.fault == nullptr || odd);
            if (!fails) {
                EXPECT_EQ(r.status, 0) << r.output;
                ++sent;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_OUTPUT(r.output, BANNER + with_dir(row.report) + "\r\n");
        }
        wrapit_test::Census census = inst.census(), theirs = other.census();
        EXPECT_EQ(census.problems + theirs.problems, "");
        EXPECT_EQ(census.messages + theirs.messages, sent);  // nothing sent by a failed run
        census.names.insert(theirs.names.begin(), theirs.names.end());
        census.msgids.insert(theirs.msgids.begin(), theirs.msgids.end());
        EXPECT_EQ(census.names.size(), sent);  // no name twice
        EXPECT_EQ(census.msgids.size(), sent);  // nor a MSGID
        EXPECT_EQ(fs::exists(dir + "/WRAPIT.SER"), sent > 0);
        EXPECT_FALSE(fs::exists(other.program_dir + "/WRAPIT.SER"));  // the second copy's record is the first's, or none
    }
}

}  // namespace
