// wrapit: MIT License, see LICENSE.
// Packets written by wrapit tossed by a real tosser, CrashMail II (Debian
// package crashmail), used as a black box: its netmail area in *.msg format
// must hold what wrapit sent, and it must find no bad packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/installation.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::Installation;

const char CRASHMAIL[] = "/usr/bin/crashmail";

// One message of a *.msg netmail area (the stored-message layout of FTS-0001).
struct StoredMessage {
    std::string from, to, subject;
    unsigned dest_node, orig_node, orig_net, dest_net, attributes;
    std::string text;
};

unsigned u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::string field(const std::string& b, std::size_t at, std::size_t size) {
    std::string s = b.substr(at, size);
    return s.substr(0, s.find('\0'));
}

// A tosser of its own: node 2:280/1 with a point AKA 2:280/1.4, taking
// packets from 2:280/5 with a password.
struct Tosser {
    wrapit_test::TempDir tmp;
    std::string inbound, netmail, bad, log, prefs;

    Tosser() {
        inbound = tmp.path() + "/inb";
        netmail = tmp.path() + "/netmail";
        bad = tmp.path() + "/bad";
        log = tmp.path() + "/log";
        prefs = tmp.path() + "/crashmail.prefs";
        for (const char* d : {"/inb", "/outb", "/tmp", "/netmail", "/bad"}) fs::create_directory(tmp.path() + d);
        std::string t = tmp.path();
        wrapit_test::write_file(prefs,
            "SYSOP \"Test Sysop\"\n"
            "LOGFILE \"" + log + "\"\nLOGLEVEL 5\n"
            "DUPEFILE \"" + t + "/dupes\" 200\nDUPEMODE BAD\n"
            "STATSFILE \"" + t + "/stats\"\n"
            "INBOUND \"" + inbound + "\"\nOUTBOUND \"" + t + "/outb\"\n"
            "TEMPDIR \"" + t + "/tmp\"\nCREATEPKTDIR \"" + t + "/tmp\"\nPACKETDIR \"" + t + "/outb\"\n"
            "AKA 2:280/1\nDOMAIN \"fidonet\"\n"
            "AKA 2:280/1.4\nDOMAIN \"fidonet\"\n"
            "NODE 2:280/5 \"\" \"PKTPASS\"\n"
            "NETMAIL \"NETMAIL\" 2:280/1 MSG \"" + netmail + "\"\n"
            "AREA \"BAD\" 2:280/1 MSG \"" + bad + "\"\n");
    }

    // Moves every packet of out into the inbound and tosses them.
    wrapit_test::RunResult toss(const std::string& out) {
        for (const auto& entry : fs::directory_iterator(out)) {
            fs::copy_file(entry.path(), inbound + "/" + entry.path().filename().string());
        }
        return wrapit_test::run_program(CRASHMAIL, {"SETTINGS", prefs, "TOSS"});
    }

    std::vector<StoredMessage> messages() const {
        std::vector<std::pair<int, std::string>> files;
        for (const auto& entry : fs::directory_iterator(netmail)) {
            std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".msg") files.push_back({std::stoi(name), entry.path().string()});
        }
        std::sort(files.begin(), files.end());
        std::vector<StoredMessage> out;
        for (const auto& f : files) {
            std::string b = wrapit_test::read_file(f.second);
            if (b.size() < 190) continue;
            StoredMessage m{field(b, 0, 36), field(b, 36, 36), field(b, 72, 72), u16(b, 166), u16(b, 168),
                            u16(b, 172), u16(b, 174), u16(b, 186), field(b, 190, b.size() - 190)};
            out.push_back(m);
        }
        return out;
    }

    // Empty when the tosser found nothing wrong with the packets.
    std::string complaints() const {
        std::string found;
        for (const auto& entry : fs::directory_iterator(inbound)) found += entry.path().filename().string() + " left in inbound; ";
        for (const auto& entry : fs::directory_iterator(bad)) found += entry.path().filename().string() + " in BAD; ";
        std::string text = wrapit_test::read_file(log);
        for (const char* word : {"Wrong password", "bad", "Bad packet", "Unknown"}) {
            for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
                std::size_t start = text.rfind('\n', at);
                found += text.substr(start == std::string::npos ? 0 : start + 1, 80) + "; ";
                break;
            }
        }
        return found;
    }
};

class Interop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(CRASHMAIL)) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    }
};

const std::string CONFIG =
    "AKA 2:280/5@fidonet\nAKA 1:10/20.3@othernet\nNAME John_Doe\nMSGBITS PRIVATE\n"
    "PASSWORD 2:280/1 PKTPASS\nPASSWORD 2:280/1.4 PKTPASS\nOUTPUT @OUT@\n";

TEST_F(Interop, PlainMessageWithPassword) {
    Installation inst(CONFIG);
    inst.input("report.txt", "Line one\nLine two\r\n");
    ASSERT_EQ(inst.run({"/t2:280/1", "/ireport.txt", "/sNightly_report", "/eTest_Sysop", "/bk"}).status, 0);
    Tosser tosser;
    tosser.toss(inst.out);
    EXPECT_EQ(tosser.complaints(), "");
    std::vector<StoredMessage> stored = tosser.messages();
    ASSERT_EQ(stored.size(), 1u);
    const StoredMessage& m = stored[0];
    EXPECT_EQ(m.from, "John Doe");
    EXPECT_EQ(m.to, "Test Sysop");
    EXPECT_EQ(m.subject, "Nightly report");
    EXPECT_EQ(m.orig_net, 280u);
    EXPECT_EQ(m.orig_node, 5u);
    EXPECT_EQ(m.dest_net, 280u);
    EXPECT_EQ(m.dest_node, 1u);
    EXPECT_EQ(m.attributes & 0x0081u, 0x0081u);  // Private, Kill/Sent
    EXPECT_NE(m.text.find("\x01MSGID: 2:280/5@fidonet "), std::string::npos);
    EXPECT_NE(m.text.find("Line one\rLine two\r"), std::string::npos) << m.text;
}

TEST_F(Interop, PointToPointWithIntlFmptTopt) {
    Installation inst(CONFIG);
    inst.input("a.txt", "from a point\r\n");
    ASSERT_EQ(inst.run({"/t2:280/1.4", "/ia.txt", "/a2", "/sPoints"}).status, 0);
    Tosser tosser;
    tosser.toss(inst.out);
    EXPECT_EQ(tosser.complaints(), "");
    std::vector<StoredMessage> stored = tosser.messages();
    ASSERT_EQ(stored.size(), 1u);
    const StoredMessage& m = stored[0];
    EXPECT_EQ(m.subject, "Points");
    EXPECT_EQ(m.orig_net, 10u);
    EXPECT_EQ(m.orig_node, 20u);
    EXPECT_NE(m.text.find("\x01INTL 2:280/1 1:10/20\r"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("\x01" "FMPT 3\r"), std::string::npos);
    EXPECT_NE(m.text.find("\x01TOPT 4\r"), std::string::npos);
    EXPECT_NE(m.text.find("from a point\r"), std::string::npos);
}

TEST_F(Interop, OneMessagePerFile) {
    Installation inst(CONFIG);
    inst.input("one", "first\n");
    inst.input("two", "second\n");
    inst.input("three", "third\n");
    ASSERT_EQ(inst.run({"/t2:280/1", "/ione,two,three", "/m"}).status, 0);
    Tosser tosser;
    tosser.toss(inst.out);
    EXPECT_EQ(tosser.complaints(), "");
    std::vector<StoredMessage> stored = tosser.messages();
    ASSERT_EQ(stored.size(), 3u);
    const char* bodies[] = {"first\r", "second\r", "third\r"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(stored[i].text.find(bodies[i]), std::string::npos) << stored[i].text;
        EXPECT_EQ(stored[i].from, "John Doe");
    }
}

// The tosser does check the password: a wrong one is refused, so the cases
// above prove that wrapit's password is the one configured.
TEST_F(Interop, WrongPasswordIsRefused) {
    Installation inst("AKA 2:280/5\nPASSWORD 2:280/1 NOTTHIS\nOUTPUT @OUT@\n");
    inst.input("a", "x");
    ASSERT_EQ(inst.run({"/t2:280/1", "/ia"}).status, 0);
    Tosser tosser;
    tosser.toss(inst.out);
    EXPECT_NE(tosser.complaints(), "");
    EXPECT_TRUE(tosser.messages().empty());
}

}  // namespace
