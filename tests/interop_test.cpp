// wrapit: MIT License, see LICENSE.
// Packets written by wrapit tossed by a real tosser, CrashMail II (Debian
// package crashmail), used as a black box: its netmail area in *.msg format
// must hold what wrapit sent, and it must find no bad packet. A tosser that
// checks packet destinations takes a packet addressed to it by PACKETTO and
// routes the message on. ifmail's gateway iftoss (Debian package ifgate)
// turns a message that declares UTF-8 into correct UTF-8 mail. The mailer
// binkd (Debian package binkd), on loopback, sends what wrapit put into its
// outbound to a second node.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/installation.h"
#include "tests/decoded_packet.h"
#include "tests/reference_filter.h"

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

// The node of the tosser in most tests: 2:280/1 with the point AKA
// 2:280/1.4, taking packets from 2:280/5 with a password.
const std::string NODE_2_280_1 =
    "AKA 2:280/1\nDOMAIN \"fidonet\"\n"
    "AKA 2:280/1.4\nDOMAIN \"fidonet\"\n"
    "NODE 2:280/5 \"\" \"PKTPASS\"\n";

// A tosser of its own, for the node that node_lines describe (AKAs, nodes,
// routes, options), whose netmail area belongs to the AKA area_aka.
struct Tosser {
    wrapit_test::TempDir tmp;
    std::string inbound, outbound, netmail, bad, log, prefs;

    explicit Tosser(const std::string& node_lines = NODE_2_280_1, const std::string& area_aka = "2:280/1") {
        inbound = tmp.path() + "/inb";
        outbound = tmp.path() + "/outb";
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
            + node_lines +
            "NETMAIL \"NETMAIL\" " + area_aka + " MSG \"" + netmail + "\"\n"
            "AREA \"BAD\" " + area_aka + " MSG \"" + bad + "\"\n");
    }

    // Moves every packet of out into the inbound and tosses them.
    wrapit_test::RunResult toss(const std::string& out) {
        for (const auto& entry : fs::directory_iterator(out)) {
            fs::copy_file(entry.path(), inbound + "/" + entry.path().filename().string());
        }
        return wrapit_test::run_program(CRASHMAIL, {"SETTINGS", prefs, "TOSS"});
    }

    // The messages of the netmail area, or of the area stored in dir.
    std::vector<StoredMessage> messages(const std::string& dir = "") const {
        std::vector<std::pair<int, std::string>> files;
        for (const auto& entry : fs::directory_iterator(dir.empty() ? netmail : dir)) {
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

// What one tossed message must show; zero and empty fields are not looked at.
struct ExpectedMessage {
    std::string from, to, subject;
    unsigned orig_net, orig_node, dest_net, dest_node;
    unsigned attributes;                 // bits that must be set
    std::vector<std::string> fragments;  // pieces of the stored text
};

// Runs wrapit on the inputs, tosses its packet, and compares every message the
// tosser stored with the expected ones, in order.
TEST_F(Interop, TossedMessagesHoldWhatWasSent) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> inputs;  // name, bytes
        std::vector<std::string> args;
        std::vector<ExpectedMessage> messages;
    } rows[] = {
        {"plain message with a password",
         {{"report.txt", "Line one\nLine two\r\n"}},
         {"/t2:280/1", "/ireport.txt", "/sNightly_report", "/eTest_Sysop", "/bk"},
         {{"John Doe", "Test Sysop", "Nightly report", 280, 5, 280, 1, 0x0081,  // Private, Kill/Sent
           {"\x01MSGID: 2:280/5@fidonet ", "Line one\rLine two\r"}}}},
        {"point to point with INTL, FMPT and TOPT",
         {{"a.txt", "from a point\r\n"}},
         {"/t2:280/1.4", "/ia.txt", "/a2", "/sPoints"},
         {{"", "", "Points", 10, 20, 0, 0, 0,
           {"\x01INTL 2:280/1 1:10/20\r", "\x01" "FMPT 3\r", "\x01TOPT 4\r", "from a point\r"}}}},
        {"one message per file",
         {{"one", "first\n"}, {"two", "second\n"}, {"three", "third\n"}},
         {"/t2:280/1", "/ione,two,three", "/m"},
         {{"John Doe", "", "", 0, 0, 0, 0, 0, {"first\r"}},
          {"John Doe", "", "", 0, 0, 0, 0, 0, {"second\r"}},
          {"John Doe", "", "", 0, 0, 0, 0, 0, {"third\r"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst(CONFIG);
        for (const auto& input : row.inputs) inst.input(input.first, input.second);
        ASSERT_EQ(inst.run(row.args).status, 0);
        Tosser tosser;
        tosser.toss(inst.out);
        EXPECT_EQ(tosser.complaints(), "");
        std::vector<StoredMessage> stored = tosser.messages();
        ASSERT_EQ(stored.size(), row.messages.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            SCOPED_TRACE("message " + std::to_string(i));
            const StoredMessage& m = stored[i];
            const ExpectedMessage& e = row.messages[i];
            if (!e.from.empty()) {
                EXPECT_EQ(m.from, e.from);
            }
            if (!e.to.empty()) {
                EXPECT_EQ(m.to, e.to);
            }
            if (!e.subject.empty()) {
                EXPECT_EQ(m.subject, e.subject);
            }
            if (e.orig_net != 0) {
                EXPECT_EQ(m.orig_net, e.orig_net);
                EXPECT_EQ(m.orig_node, e.orig_node);
            }
            if (e.dest_net != 0) {
                EXPECT_EQ(m.dest_net, e.dest_net);
                EXPECT_EQ(m.dest_node, e.dest_node);
            }
            EXPECT_EQ(m.attributes & e.attributes, e.attributes);
            for (const std::string& fragment : e.fragments) {
                EXPECT_NE(m.text.find(fragment), std::string::npos) << fragment << " in " << m.text;
            }
        }
    }
}

const std::string UTF8_TEXT =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD1\x8D\xD1\x82\xD0\xBE \xD1\x82\xD0\xB5\xD1\x81\xD1\x82\r\n"
    "Gr\xC3\xBC\xC3\x9F\xC3\xA9\r\n";

// Tossers that take only packets addressed to themselves (CHECKPKTDEST),
// each routing netmail for the point 2:280/1.4 on: wrapit's own tosser at
// 2:280/5, as the README sets it up, sends it to the hub 2:280/1; the boss
// 2:280/1 sends it to its point.
struct CheckingTosser {
    const char* name;
    std::string node_lines;
    std::string area_aka;
    std::string packet_to;  // the PACKETTO line that makes the packet acceptable
    std::string routed;     // the packet the tosser makes, in its outbound
    unsigned routed_point;  // that packet's destination point
};

const CheckingTosser CHECKING_TOSSERS[] = {
    {"the own tosser", "CHECKPKTDEST\nAKA 2:280/5\nDOMAIN \"fidonet\"\nNODE 2:280/1 \"\" \"HUBPASS\"\n"
     "ROUTE \"2:280/1.*\" \"2:280/1.0\" 2:280/5\nROUTE \"*:*/*.*\" \"2:280/1.0\" 2:280/5\n",
     "2:280/5", "PACKETTO 2:280/5\n", "01180001.out", 0},
    {"the boss of the point", "CHECKPKTDEST\nAKA 2:280/1\nDOMAIN \"fidonet\"\nNODE 2:280/5 \"\" \"PKTPASS\"\n"
     "ROUTE \"2:280/1.*\" \"2:280/1.*\" 2:280/1\n",
     "2:280/1", "PACKETTO 2:280/1\nPASSWORD 2:280/1 PKTPASS\n", "01180001.pnt/00000004.out", 4},
};

const std::string TO_THE_POINT = "AKA 2:280/5@fidonet\nNAME John_Doe\nCHRS UTF-8\nTZUTC\nOUTPUT @OUT@\n";

TEST_F(Interop, CheckingTosserRoutesAPacketAddressedToIt) {
    for (const CheckingTosser& t : CHECKING_TOSSERS) {
        SCOPED_TRACE(t.name);
        Installation inst(TO_THE_POINT + t.packet_to);
        inst.input("letter.txt", UTF8_TEXT);
        ASSERT_EQ(inst.run({"/t2:280/1.4", "/iletter.txt", "/sTo_the_point", "/ePoint_Sysop"}).status, 0);
        Tosser tosser(t.node_lines, t.area_aka);
        tosser.toss(inst.out);
        EXPECT_EQ(tosser.complaints(), "");
        EXPECT_NE(wrapit_test::read_file(tosser.log).find("Routing message to 2:280/1.4"), std::string::npos)
            << wrapit_test::read_file(tosser.log);
        EXPECT_TRUE(tosser.messages().empty());  // not for the tosser's node itself
        // The tosser's own packet, in its outbound (net 280, node 1 in hex).
        std::string routed = wrapit_test::read_file(tosser.outbound + "/" + t.routed);
        ASSERT_GT(routed.size(), 58u);
        EXPECT_EQ(u16(routed, 2), 1u);     // destination node
        EXPECT_EQ(u16(routed, 22), 280u);  // destination net
        EXPECT_EQ(u16(routed, 48), 2u);    // destination zone
        EXPECT_EQ(u16(routed, 52), t.routed_point);
        for (const std::string& part : {std::string("To the point"), std::string("Point Sysop"),
                                        std::string("\x01TOPT 4\r"), std::string("\x01TZUTC: "),
                                        std::string("\x01" "CHRS: UTF-8 4\r"),
                                        wrapit_test::reference_filter(UTF8_TEXT, true)}) {
            EXPECT_NE(routed.find(part), std::string::npos) << part;
        }
    }
}

// The control case: the packet addressed to the point itself is refused.
TEST_F(Interop, CheckingTosserRefusesAPacketAddressedToThePoint) {
    for (const CheckingTosser& t : CHECKING_TOSSERS) {
        SCOPED_TRACE(t.name);
        Installation inst(TO_THE_POINT);
        inst.input("letter.txt", UTF8_TEXT);
        ASSERT_EQ(inst.run({"/t2:280/1.4", "/iletter.txt"}).status, 0);
        Tosser tosser(t.node_lines, t.area_aka);
        tosser.toss(inst.out);
        EXPECT_NE(wrapit_test::read_file(tosser.log).find("Addressed to 2:280/1.4, not to me"), std::string::npos)
            << wrapit_test::read_file(tosser.log);
        EXPECT_TRUE(tosser.messages().empty());
        EXPECT_FALSE(fs::exists(tosser.outbound + "/" + t.routed));
    }
}

// A UTF-8 report converted for a net that reads CP866: the tosser stores the
// CP866 bytes, under the CHRS line that declares them, and the names too.
TEST_F(Interop, ConvertedToCp866IsStoredInCp866) {
    Installation inst(CONFIG + "CHRS CP866\nTEXTCHRS UTF-8\n");
    // "Привет, это тест" and "Отчёт" (a report).
    inst.input("report.txt", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
                             "\xD1\x8D\xD1\x82\xD0\xBE \xD1\x82\xD0\xB5\xD1\x81\xD1\x82\n");
    ASSERT_EQ(inst.run({"/t2:280/1", "/ireport.txt", "/s\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"}).status, 0);
    Tosser tosser;
    tosser.toss(inst.out);
    EXPECT_EQ(tosser.complaints(), "");
    std::vector<StoredMessage> stored = tosser.messages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].subject, "\x8E\xE2\xE7\xF1\xE2");
    EXPECT_NE(stored[0].text.find("\x01" "CHRS: CP866 2\r"), std::string::npos) << stored[0].text;
    EXPECT_NE(stored[0].text.find("\x8F\xE0\xA8\xA2\xA5\xE2, \xED\xE2\xAE \xE2\xA5\xE1\xE2\r"), std::string::npos)
        << stored[0].text;
}

// A posting tossed by the hub 2:280/1 into its area, and exported to the
// area's other link 2:280/9 with SEEN-BY and PATH extended as a tosser does;
// from a point of the hub too. The control case: an area the hub does not
// carry goes to its bad area.
TEST_F(Interop, PostingsTossedIntoTheAreaAndExported) {
    struct Row {
        const char* name;
        std::string aka, area;
        bool carried;
        std::string seen_by, path;  // as exported to 2:280/9
    } rows[] = {
        {"from a node", "2:280/5", "WRAPIT.TEST", true, "SEEN-BY: 280/1 5 9\r", "\x01PATH: 280/5 1\r"},
        {"from a point of the hub", "2:280/1.4", "WRAPIT.TEST", true, "SEEN-BY: 280/1 9\r", "\x01PATH: 280/1\r"},
        {"an area not carried", "2:280/5", "NOT.HERE", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst("AKA " + row.aka + "\nNAME John_Doe\nORIGIN The test node\nPASSWORD 2:280/1 PKTPASS\n"
                          "OUTPUT @OUT@\n");
        inst.input("rules.txt", "Be nice.\n");
        ASSERT_EQ(inst.run({"/t2:280/1", "/irules.txt", "--area", row.area, "/sRules"}).status, 0);
        Tosser tosser("AKA 2:280/1\nDOMAIN \"fidonet\"\nNODE " + row.aka + " \"\" \"PKTPASS\"\nNODE 2:280/9 \"\" \"\"\n");
        // The area the hub carries, with the poster and 2:280/9 as its links.
        const std::string area = tosser.tmp.path() + "/area";
        fs::create_directory(area);
        wrapit_test::write_file(tosser.prefs, wrapit_test::read_file(tosser.prefs) + "AREA \"WRAPIT.TEST\" 2:280/1 MSG \"" +
                                                  area + "\"\nEXPORT " + row.aka + " 2:280/9\n");
        tosser.toss(inst.out);
        if (!row.carried) {
            EXPECT_NE(tosser.complaints().find("in BAD"), std::string::npos) << tosser.complaints();
            EXPECT_TRUE(tosser.messages(area).empty());
            continue;
        }
        EXPECT_EQ(tosser.complaints(), "");
        std::vector<StoredMessage> stored = tosser.messages(area);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].from, "John Doe");
        EXPECT_EQ(stored[0].to, "All");
        EXPECT_EQ(stored[0].subject, "Rules");
        for (const std::string& part : {std::string("Be nice.\r--- Wrapit "),
                                        " * Origin: The test node (" + row.aka + ")\r"}) {
            EXPECT_NE(stored[0].text.find(part), std::string::npos) << part << " in " << stored[0].text;
        }
        // The hub's packet for its other link.
        std::string exported;
        for (const auto& entry : fs::directory_iterator(tosser.outbound)) {
            if (entry.path().extension() == ".pkt") exported = wrapit_test::read_file(entry.path().string());
        }
        for (const std::string& part : {std::string("AREA:WRAPIT.TEST\r"), row.seen_by, row.path}) {
            EXPECT_NE(exported.find(part), std::string::npos) << testing::PrintToString(part) << " in "
                                                               << testing::PrintToString(exported);
        }
    }
}

// The lines of a stored text that a reader shows: the control lines and,
// in a posting, the tearline and what follows it, left out.
std::string shown_text(const std::string& stored, bool posting) {
    std::string shown;
    std::size_t from = 0;
    while (from < stored.size()) {
        std::size_t cr = stored.find('\r', from);
        std::string line = stored.substr(from, cr == std::string::npos ? std::string::npos : cr - from);
        from = cr == std::string::npos ? stored.size() : cr + 1;
        if (posting && line.rfind("--- ", 0) == 0) break;
        if (!line.empty() && line[0] == '\x01') continue;
        shown += line + "\r";
    }
    return shown;
}

// A long text split into parts (--split), as netmail and as a posting:
// crashmail stores each part as a message of its own, in order, each with
// its subject and SPLIT line, and the parts' texts joined are the text sent.
TEST_F(Interop, SplitPartsStoredInOrder) {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "Line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.') + "\n";
    std::string sent;
    for (char c : text) sent += c == '\n' ? '\r' : c;
    for (bool posting : {false, true}) {
        SCOPED_TRACE(posting ? "posting" : "netmail");
        Installation inst(posting ? "AKA 2:280/5\nNAME John_Doe\nPASSWORD 2:280/1 PKTPASS\nOUTPUT @OUT@\n" : CONFIG);
        inst.input("log.txt", text);
        std::vector<std::string> args = {"/t2:280/1", "/ilog.txt", "/sNightly_log", "--split=4096"};
        if (posting) args.push_back("--area=WRAPIT.TEST");
        ASSERT_EQ(inst.run(args).status, 0);
        Tosser tosser("AKA 2:280/1\nDOMAIN \"fidonet\"\nNODE 2:280/5 \"\" \"PKTPASS\"\n");
        const std::string area = tosser.tmp.path() + "/area";
        if (posting) {
            fs::create_directory(area);
            wrapit_test::write_file(tosser.prefs, wrapit_test::read_file(tosser.prefs) + "AREA \"WRAPIT.TEST\" 2:280/1 MSG \"" +
                                                      area + "\"\nEXPORT 2:280/5\n");
        }
        tosser.toss(inst.out);
        EXPECT_EQ(tosser.complaints(), "");
        std::vector<StoredMessage> stored = tosser.messages(posting ? area : "");
        ASSERT_EQ(stored.size(), 3u);  // 9,942 bytes in parts of 3,072 to 4,096
        std::string joined;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            SCOPED_TRACE("part " + std::to_string(i + 1));
            std::string number = "0" + std::to_string(i + 1);
            EXPECT_EQ(stored[i].subject, i == 0 ? std::string("Nightly log") : number + ": Nightly log");
            std::size_t split = stored[i].text.find("\x01SPLIT: ");
            ASSERT_NE(split, std::string::npos) << stored[i].text.substr(0, 300);
            EXPECT_EQ(stored[i].text.substr(split + 46, 18), number + "/03 +++++++++++\r");
            std::string shown = shown_text(stored[i].text, posting);
            EXPECT_LE(shown.size(), 4096u);
            joined += shown;
        }
        EXPECT_TRUE(joined == sent) << joined.size() << " bytes joined, " << sent.size() << " sent";
    }
}

// Two binkd nodes on loopback: 2:280/5, whose outbound wrapit writes into,
// calls the other, which takes the packet into its inbound, where crashmail
// tosses it. The packet and its flow file are gone from the outbound after.
const char BINKD[] = "/usr/sbin/binkd";

struct BinkdNode {
    std::string dir, config, inbound, outbound, log;
    std::string fsxnet;  // the outbound of the second domain, fsxnet (zone 21)
    // addresses: binkd's address line, each with its domain.
    BinkdNode(const std::string& root, const std::string& addresses, unsigned port, const std::string& peer_line) {
        dir = root;
        inbound = dir + "/inb";
        outbound = dir + "/outb";
        fsxnet = dir + "/fsxnet";
        log = dir + "/log";
        config = dir + "/binkd.cfg";
        for (const std::string& d : {dir, inbound, outbound, fsxnet, dir + "/tmp"}) fs::create_directories(d);
        wrapit_test::write_file(config,
            "domain fidonet " + outbound + " 2\ndomain fsxnet " + fsxnet + " 21\naddress " + addresses +
            "\nsysname \"test\"\nsysop \"test\"\n"
            "location \"here\"\nnodeinfo 115200,TCP,BINKP\ninbound " + inbound + "\ninbound-nonsecure " + inbound +
            "\ntemp-inbound " + dir + "/tmp\nlog " + log + "\nloglevel 6\nconlog 0\npid-file " + dir + "/pid\n"
            "iport " + std::to_string(port) + "\n" + peer_line + "\n");
    }
};

// Runs binkd as the called node until the caller's session ends; returns
// the caller's status.
int binkd_session(const BinkdNode& caller, const BinkdNode& called) {
    wrapit_test::RunOptions quiet;
    quiet.stderr_path = called.dir + "/stderr";  // its word on the signal that ends it
    std::thread server([&] { wrapit_test::run_program(BINKD, {"-s", called.config}, quiet); });
    // The server takes calls once its log says that it listens, however
    // long it took to start; its pid file is written before that.
    bool listening = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!listening && std::chrono::steady_clock::now() < deadline) {
        listening = wrapit_test::read_file(called.log).find(" listen on ") != std::string::npos;
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(listening) << wrapit_test::read_file(called.log);
    wrapit_test::RunResult client = wrapit_test::run_program(BINKD, {"-p", "-c", caller.config});
    std::string pid = wrapit_test::read_file(called.dir + "/pid");
    if (pid.empty()) {
        // Without its pid the server cannot be ended: the test fails
        // rather than waiting for it for ever.
        server.detach();
        ADD_FAILURE() << "binkd wrote no pid file: " << wrapit_test::read_file(called.log);
        return -1;
    }
    ::kill(std::stoi(pid), SIGTERM);
    server.join();
    return client.status;
}

TEST_F(Interop, BinkdSendsWhatOutboundHolds) {
    if (!fs::exists(BINKD)) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
    struct Row {
        const char* name;
        std::string to;       // the node called, and the messages' destination
        std::string flag;     // a message bit, or the AKA sent from
        std::string flow;     // below the caller's directory, while it waits
        std::string domain;   // the called node's
    } rows[] = {
        {"normal", "2:280/1", "", "outb/01180001.flo", "fidonet"},
        {"crash", "2:280/1", "/bc", "outb/01180001.clo", "fidonet"},
        {"a point", "2:280/1.4", "", "outb/01180001.pnt/00000004.flo", "fidonet"},
        // Another domain, into binkd's outbound for it (DOMAIN).
        {"another domain", "21:1/2", "/a2", "fsxnet/00010002.flo", "fsxnet"},
    };
    unsigned port = 20000 + static_cast<unsigned>(::getpid()) % 20000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++port;
        wrapit_test::TempDir tmp;
        BinkdNode caller(tmp.path() + "/a", "2:280/5@fidonet 21:1/100@fsxnet", port + 1000,
                         "node " + row.to + "@" + row.domain + " 127.0.0.1:" + std::to_string(port) + " SESSPW");
        BinkdNode called(tmp.path() + "/b", row.to + "@" + row.domain, port,
                         "node 2:280/5@fidonet - SESSPW\nnode 21:1/100@fsxnet - SESSPW");
        Installation inst("AKA 2:280/5@fidonet\nAKA 21:1/100@fsxnet\nNAME John_Doe\nPASSWORD " + row.to +
                          " PKTPASS\nOUTBOUND " + caller.outbound + "\nDOMAIN fsxnet " + caller.fsxnet + " 21\n");
        inst.input("report.txt", "Sent through binkd.\n");
        std::vector<std::string> args = {"--quiet", "/t" + row.to, "/ireport.txt", "/sVia_binkd"};
        if (!row.flag.empty()) args.push_back(row.flag);
        ASSERT_EQ(inst.run(args).status, 0);
        ASSERT_TRUE(fs::exists(caller.dir + "/" + row.flow));

        EXPECT_EQ(binkd_session(caller, called), 0) << wrapit_test::read_file(caller.log);

        // Sent, then deleted from the outbound with its flow file.
        std::vector<std::string> received = wrapit_test::list_dir(called.inbound);
        ASSERT_EQ(received.size(), 1u) << wrapit_test::read_file(caller.log);
        EXPECT_FALSE(fs::exists(caller.dir + "/" + row.flow));
        for (const std::string& outbound : {caller.outbound, caller.fsxnet}) {
            for (const auto& entry : fs::recursive_directory_iterator(outbound)) {
                EXPECT_FALSE(entry.is_regular_file()) << entry.path();
            }
        }
        Tosser tosser(row.domain == "fidonet" ? NODE_2_280_1
                                              : "AKA 21:1/2\nDOMAIN \"fsxnet\"\nNODE 21:1/100 \"\" \"PKTPASS\"\n",
                      row.domain == "fidonet" ? "2:280/1" : "21:1/2");
        tosser.toss(called.inbound);
        EXPECT_EQ(tosser.complaints(), "");
        std::vector<StoredMessage> stored = tosser.messages();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].subject, "Via binkd");
        EXPECT_NE(stored[0].text.find("Sent through binkd.\r"), std::string::npos) << stored[0].text;
    }
}

// Files attached to a netmail reach the other node with its packet in one
// session: a file without a mark stays at the sender, one marked ^ is
// deleted once sent, and the message tossed there names them with the File
// Attached bit.
TEST_F(Interop, BinkdSendsAttachedFiles) {
    if (!fs::exists(BINKD)) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
    unsigned port = 24000 + static_cast<unsigned>(::getpid()) % 16000;
    wrapit_test::TempDir tmp;
    BinkdNode caller(tmp.path() + "/a", "2:280/5@fidonet", port + 1000,
                     "node 2:280/1@fidonet 127.0.0.1:" + std::to_string(port) + " SESSPW");
    BinkdNode called(tmp.path() + "/b", "2:280/1@fidonet", port, "node 2:280/5@fidonet - SESSPW");
    Installation inst("AKA 2:280/5@fidonet\nNAME John_Doe\nPASSWORD 2:280/1 PKTPASS\nOUTBOUND " + caller.outbound + "\n");
    inst.input("note.txt", "The nodelist difference is attached.\n");
    const std::string diff = std::string("NODEDIFF\x00\x01\xFF", 11) + std::string(70000, 'd');
    inst.input("nodediff.a07", diff);
    inst.input("report.zip", "PK\x03\x04 report");
    wrapit_test::RunResult r =
        inst.run({"--quiet", "/t2:280/1", "/inote.txt", "--attach=nodediff.a07", "--attach=^report.zip"});
    ASSERT_EQ(r.status, 0) << r.output;

    EXPECT_EQ(binkd_session(caller, called), 0) << wrapit_test::read_file(caller.log);
    std::vector<std::string> received = wrapit_test::list_dir(called.inbound);
    std::sort(received.begin(), received.end());
    ASSERT_EQ(received.size(), 3u) << wrapit_test::read_file(caller.log);
    // The packet's name sorts first: its serial in upper-case hex digits.
    std::string packet = received[0];
    EXPECT_EQ(packet.size(), 12u) << packet;
    EXPECT_EQ(packet.substr(8), ".PKT") << packet;
    EXPECT_EQ(received[1], "nodediff.a07");
    EXPECT_EQ(received[2], "report.zip");
    EXPECT_EQ(wrapit_test::read_file(called.inbound + "/nodediff.a07"), diff);
    EXPECT_EQ(wrapit_test::read_file(called.inbound + "/report.zip"), "PK\x03\x04 report");
    EXPECT_EQ(wrapit_test::read_file(inst.work + "/nodediff.a07"), diff);  // no mark: it stays
    EXPECT_FALSE(fs::exists(inst.work + "/report.zip"));                  // ^: deleted once sent
    EXPECT_FALSE(fs::exists(caller.outbound + "/01180001.flo"));

    // The packet alone into the tosser's inbound.
    Tosser tosser;
    fs::copy_file(called.inbound + "/" + packet, tosser.inbound + "/" + packet);
    wrapit_test::run_program(CRASHMAIL, {"SETTINGS", tosser.prefs, "TOSS"});
    EXPECT_EQ(tosser.complaints(), "");
    std::vector<StoredMessage> stored = tosser.messages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].subject, "nodediff.a07 report.zip");
    EXPECT_NE(stored[0].attributes & 0x0010, 0u);
    EXPECT_NE(stored[0].text.find("The nodelist difference is attached.\r"), std::string::npos) << stored[0].text;
}

// The same text to several nodes: every node's packet tosses at that node,
// with its own password, into its netmail area.
TEST_F(Interop, CopiesTossAtEveryNode) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::size_t messages;  // each node stores
    } rows[] = {
        {"one message each", {"/ireport.txt"}, 1},
        {"/m: two each", {"/ireport.txt more.txt", "/m"}, 2},
    };
    const unsigned nodes[] = {1, 2, 3};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst("AKA 2:280/5@fidonet\nNAME John_Doe\nPASSWORD 2:280/1 PASS1\nPASSWORD 2:280/2 PASS2\n"
                          "PASSWORD 2:280/3 PASS3\nOUTPUT @OUT@\n");
        inst.input("report.txt", "Weekly report.\n");
        inst.input("more.txt", "More of it.\n");
        std::vector<std::string> args = {"--quiet", "/t2:280/1", "--cc=2:280/2", "--cc=2:280/3", "/sWeekly"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        ASSERT_EQ(inst.run(args).status, 0);
        std::vector<std::string> packets = inst.output_files();
        ASSERT_EQ(packets.size(), 3u);
        for (unsigned node : nodes) {
            SCOPED_TRACE("2:280/" + std::to_string(node));
            std::string n = std::to_string(node);
            Tosser tosser("AKA 2:280/" + n + "\nDOMAIN \"fidonet\"\nNODE 2:280/5 \"\" \"PASS" + n + "\"\n", "2:280/" + n);
            std::size_t found = 0;
            for (const std::string& name : packets) {
                wrapit_test::DecodedPacket p;
                ASSERT_EQ(wrapit_test::decode_packet(wrapit_test::read_file(inst.out + name), &p), "");
                if (p.header.dest_node != node) continue;
                fs::copy_file(inst.out + name, tosser.inbound + "/" + name);
                ++found;
            }
            ASSERT_EQ(found, 1u);
            wrapit_test::run_program(CRASHMAIL, {"SETTINGS", tosser.prefs, "TOSS"});
            EXPECT_EQ(tosser.complaints(), "");
            std::vector<StoredMessage> stored = tosser.messages();
            ASSERT_EQ(stored.size(), row.messages);
            for (const StoredMessage& m : stored) {
                EXPECT_EQ(m.dest_node, node);
                EXPECT_EQ(m.subject, "Weekly");
            }
            EXPECT_NE(stored[0].text.find("Weekly report.\r"), std::string::npos) << stored[0].text;
        }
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

// ifmail's gateway: node 2:280/1 turning netmail into mail, handed to a
// stand-in for sendmail that keeps each mail in a file.
struct Gateway {
    wrapit_test::TempDir tmp;
    std::string config, mail, log;

    Gateway() {
        std::string t = tmp.path();
        config = t + "/config";
        mail = t + "/mail";
        log = t + "/iflog";
        wrapit_test::write_file(t + "/sendmail", "#!/bin/sh\ncat >> '" + mail + "'\n");
        fs::permissions(t + "/sendmail", fs::perms::owner_all);
        wrapit_test::write_file(t + "/Areas", "");
        wrapit_test::write_file(config,
            "logfile " + log + "\ndebugfile " + t + "/ifdebug\nverbose 0\n"
            "address 2:280/1\nmyfqdn f1.n280.z2.fidonet.org\n"
            "inbound " + t + "\noutbound " + t + "\n"
            "database " + t + "/ifdbm\nsequencer " + t + "/seq\nmsgidbm " + t + "/ifmsgids\n"
            "areas " + t + "/Areas\nmaptabdir /usr/lib/ifmail/maptabs\n"
            "defaultftnchar cp437\ndefaultrfcchar iso-8859-1\n"
            "sendmail " + t + "/sendmail $F $T\nrnews " + t + "/sendmail\n");
    }

    // Feeds the packet to iftoss on its standard input.
    wrapit_test::RunResult toss(const std::string& packet) {
        return wrapit_test::run_program("/bin/sh", {"-c", "exec \"$0\" -I \"$1\" < \"$2\"", IFTOSS, config, packet});
    }

    static constexpr const char* IFTOSS = "/usr/lib/ifmail/iftoss";
};

class Gatewaying : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(Gateway::IFTOSS)) GTEST_SKIP() << "iftoss is not installed (Debian package ifgate)";
    }
};

// The mail's body: what follows the first empty line.
std::string mail_body(const std::string& mail) {
    std::size_t at = mail.find("\n\n");
    return at == std::string::npos ? "" : mail.substr(at + 2);
}

// iftoss turns every 0x8D into a blank, CHRS or not, so the text here has
// none: an "э" does not come through this gateway.
const std::string UTF8_WITHOUT_8D =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80\r\nGr\xC3\xBC\xC3\x9F\xC3\xA9\r\n";

TEST_F(Gatewaying, Utf8DeclaredByChrsArrivesAsUtf8) {
    struct Row {
        const char* name;
        std::string config;
        bool utf8;  // the mail says UTF-8 and holds the text unchanged
    } rows[] = {
        {"CHRS UTF-8", "CHRS UTF-8\n", true},
        {"no CHRS: taken for CP437 and converted", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation inst("AKA 2:280/5\nNAME John_Doe\nOUTPUT @OUT@\n" + row.config);
        inst.input("letter.txt", UTF8_WITHOUT_8D);
        ASSERT_EQ(inst.run({"/t2:280/1", "/iletter.txt", "/sGreetings"}).status, 0);
        Gateway gateway;
        wrapit_test::RunResult r = gateway.toss(inst.out + inst.output_files().at(0));
        ASSERT_EQ(r.status, 0) << r.output << wrapit_test::read_file(gateway.log);
        std::string mail = wrapit_test::read_file(gateway.mail);
        ASSERT_NE(mail.find("Subject: Greetings"), std::string::npos) << mail;
        bool says_utf8 = mail.find("charset=utf-8") != std::string::npos;
        bool holds_text = mail_body(mail) == "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                             "\xD0\xBC\xD0\xB8\xD1\x80\nGr\xC3\xBC\xC3\x9F\xC3\xA9\n";
        EXPECT_EQ(says_utf8, row.utf8) << mail;
        EXPECT_EQ(holds_text, row.utf8) << mail;
    }
}

}  // namespace
