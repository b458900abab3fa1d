// wrapit: MIT License, see LICENSE.
// Limits of the real program: inputs of 0 bytes and beyond 4 GiB, endless
// lines, non-regular inputs, and switch values and configuration lines at
// and beyond every limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#else
#include <fstream>
#endif

#include "tests/capture.h"
#include "tests/installation.h"
#include "tests/decoded_packet.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::BANNER;
using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

wrapit_test::DecodedPacket packet_of(const Installation& inst) {
    wrapit_test::DecodedPacket p;
    EXPECT_EQ(wrapit_test::decode_packet(inst.only_packet(), &p), "");
    return p;
}

// Offsets past 4 GiB: a sparse file of zero bytes, which the filter drops,
// with text after the 4 GiB mark that must arrive.
TEST(Limits, InputBeyondFourGiB) {
    Installation inst(CONFIG);
    std::string path = inst.work + "/huge";
#if !defined(_WIN32)
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const off_t four_gib = off_t{1} << 32;
    ASSERT_EQ(::pwrite(fd, "START\n", 6, 0), 6);
    ASSERT_EQ(::pwrite(fd, "END\r\n", 5, four_gib + 7), 5);
    ::close(fd);
#else
    {
        // Written past the gap: under wine the host's file system keeps the
        // gap sparse; a real Windows fills it with zeros on the disk.
        std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
        out.write("START\n", 6);
        out.seekp((std::streamoff{1} << 32) + 7);
        out.write("END\r\n", 5);
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(fs::file_size(fs::u8path(path)), (std::uintmax_t{1} << 32) + 12);
#endif
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ihuge"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(packet_of(inst).messages[0].body, "START\rEND\r");
}

TEST(Limits, SpecialInputs) {
    struct Row {
        const char* name;
        std::string content;
        std::string body;
    } rows[] = {
        {"empty file", "", ""},
        {"a line of 1 MiB without a line end", std::string(1 << 20, 'x'), std::string(1 << 20, 'x')},
        {"only line ends", "\r\n\n\r", "\r\r\r"},
        {"only bytes that go", std::string("\t\x1A\0\x01\x1F", 5), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG);
        inst.input("in", row.content);
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/iin"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(packet_of(inst).messages[0].body, row.body);
    }
    Installation inst(CONFIG);
#if !defined(_WIN32)
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/i/dev/null"});
#else
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/iNUL"});
#endif
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(packet_of(inst).messages[0].body, "");
}

// Switch values at their limit are kept whole; one character more is cut.
TEST(Limits, SwitchValues) {
    struct Row {
        std::string arg;
        std::string subject, to;
    } rows[] = {
        {"/s" + std::string(71, 's'), std::string(71, 's'), "SysOp"},
        {"/s" + std::string(72, 's'), std::string(71, 's'), "SysOp"},
        {"/s" + std::string(500, 's'), std::string(71, 's'), "SysOp"},
        {"/e" + std::string(35, 'e'), ".", std::string(35, 'e')},
        {"/e" + std::string(36, 'e'), ".", std::string(35, 'e')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arg.size());
        Installation inst(CONFIG);
        inst.input("a", "x");
        wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia", row.arg});
        ASSERT_EQ(r.status, 0) << r.output;
        auto p = packet_of(inst);
        EXPECT_EQ(p.messages[0].subject, row.subject);
        EXPECT_EQ(p.messages[0].to_name, row.to);
    }
}

// A /t value is read whole, however long: a long domain is taken (and
// ignored), a number of more than five digits refused, never cut to fit.
TEST(Limits, LongAddressIsReadWhole) {
    Installation inst(CONFIG);
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1.7@" + std::string(200, 'd')});
    // No input: the address itself was taken.
    EXPECT_NE(r.output.find("No input data specified"), std::string::npos) << r.output;
    r = inst.run({"/t2:280/1.000000000000000000000000007"});
    EXPECT_NE(r.output.find("Invalid data for argument"), std::string::npos) << r.output;
    r = inst.run({"/t00002:00280/00001.00007@" + std::string(200, 'd'), "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto p = packet_of(inst);
    EXPECT_EQ(p.header.dest_zone, 2u);
    EXPECT_EQ(p.header.dest_point, 7u);
}

// An output directory of 149 characters: the packet's path, 162 characters,
// is never cut.
TEST(Limits, LongOutputDirectory) {
    Installation inst("AKA 2:280/5\n");
    std::string dir = inst.tmp.path();
    while (149 - dir.size() > 45) dir += wrapit_test::SEP + std::string(40, 'd');
    dir += wrapit_test::SEP + std::string(149 - dir.size() - 1, 'd');
    ASSERT_EQ(dir.size(), 149u);
    fs::create_directories(dir);
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia", "/d" + dir});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> files = wrapit_test::list_dir(dir);
    ASSERT_EQ(files.size(), 1u);
    std::string path = dir + wrapit_test::SEP + files[0];
    EXPECT_EQ(path.size(), 162u);
    EXPECT_OUTPUT(r.output, BANNER + "Processing " + path + " for 2:280/1.0\r\n\n");
}

// Configuration values at and beyond their limits.
TEST(Limits, ConfigurationValues) {
    std::string name35(35, 'N'), domain39(39, 'd'), password8 = "Pass1234";
    Installation inst("AKA 2:280/5@" + domain39 + "X\n" + "NAME " + name35 + "Y\n" +
                      "PASSWORD 2:280/1 " + password8 + "Z\n" + "OUTPUT @OUT@\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto p = packet_of(inst);
    EXPECT_EQ(p.messages[0].from_name, name35);
    EXPECT_EQ(p.header.password, password8);
    std::string msgid = wrapit_test::control_value(p.messages[0], "MSGID: ");
    EXPECT_EQ(msgid.substr(0, msgid.size() - 9), "2:280/5@" + domain39);
}

// A configuration line of 383 characters is one line; at 384 its last
// character is a line of its own.
TEST(Limits, ConfigurationLineLength) {
    std::string pad(383 - 5 - 4, ' ');  // "NAME" + pad + "Abcd" comes to 383 with the blank
    std::string line383 = "NAME " + pad + "Abcd";
    ASSERT_EQ(line383.size(), 383u);
    Installation inst(line383 + "\nAKA 2:280/5\nOUTPUT @OUT@\n");
    inst.input("a", "x");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("WRAPIT.CFG"), std::string::npos) << r.output;
    EXPECT_EQ(packet_of(inst).messages[0].from_name, "Abcd");

    Installation longer(line383 + "e\nAKA 2:280/5\nOUTPUT @OUT@\n");
    longer.input("a", "x");
    r = longer.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 2) << r.output;  // sent, the refused line to look at
    EXPECT_NE(r.output.find(wrapit_test::host_lines("WRAPIT.CFG: Unrecognized keyword 'e'\r\n\r\n")), std::string::npos) << r.output;
    EXPECT_EQ(packet_of(longer).messages[0].from_name, "Abcd");
}

}  // namespace
