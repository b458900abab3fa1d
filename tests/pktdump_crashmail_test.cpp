// wrapit: MIT License, see LICENSE.
// pktdump on the postings a real tosser, CrashMail II (Debian package
// crashmail), used as a black box, exports: a hub tosses wrapit's golden
// postings and crashwrite's into an area and sends them to its links with
// SEEN-BY and PATH extended, over several lines for many links. Every packet
// it writes passes pktdump's checks, which read its area and entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/json_check.h"
#include "tests/run_program.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char CRASHMAIL[] = "/usr/bin/crashmail";

struct Node {
    unsigned net, node;
};

bool operator<(const Node& a, const Node& b) { return a.net != b.net ? a.net < b.net : a.node < b.node; }
bool operator==(const Node& a, const Node& b) { return a.net == b.net && a.node == b.node; }

std::string entries_json(const std::vector<Node>& nodes) {
    std::string out = "[";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out += (i > 0 ? ", \"" : "\"") + std::to_string(nodes[i].net) + "/" + std::to_string(nodes[i].node) + "\"";
    }
    return out + "]";
}

// A hub's crashmail with the area, the poster and the links, which tosses
// the one packet in its inbound. Returns the packets it exported.
std::vector<std::string> toss_and_export(const wrapit_test::TempDir& tmp, const std::string& packet,
                                         const std::string& hub, const std::string& poster, const std::string& password,
                                         const std::string& area, const std::vector<Node>& links) {
    std::string t = tmp.path();
    for (const char* d : {"/inb", "/outb", "/tmp", "/netmail", "/bad", "/area"}) fs::create_directory(t + d);
    std::string nodes = "NODE " + poster + " \"\" \"" + password + "\"\n";
    std::string exports = "EXPORT " + poster;
    for (const Node& link : links) {
        std::string address = "2:" + std::to_string(link.net) + "/" + std::to_string(link.node);
        nodes += "NODE " + address + " \"\" \"\"\n";
        exports += " " + address;
    }
    wrapit_test::write_file(t + "/prefs",
        "SYSOP \"Test Sysop\"\nLOGFILE \"" + t + "/log\"\nLOGLEVEL 5\nDUPEFILE \"" + t + "/dupes\" 200\n"
        "DUPEMODE BAD\nSTATSFILE \"" + t + "/stats\"\nINBOUND \"" + t + "/inb\"\nOUTBOUND \"" + t + "/outb\"\n"
        "TEMPDIR \"" + t + "/tmp\"\nCREATEPKTDIR \"" + t + "/tmp\"\nPACKETDIR \"" + t + "/outb\"\n"
        "AKA " + hub + "\nDOMAIN \"fidonet\"\n" + nodes +
        "NETMAIL \"NETMAIL\" " + hub + " MSG \"" + t + "/netmail\"\nAREA \"BAD\" " + hub + " MSG \"" + t + "/bad\"\n"
        "AREA \"" + area + "\" " + hub + " MSG \"" + t + "/area\"\n" + exports + "\n");
    wrapit_test::write_file(t + "/inb/0000abcd.pkt", packet);
    wrapit_test::run_program(CRASHMAIL, {"SETTINGS", t + "/prefs", "TOSS"});
    EXPECT_TRUE(wrapit_test::list_dir(t + "/bad").empty()) << wrapit_test::read_file(t + "/log");
    std::vector<std::string> exported;
    for (const auto& entry : fs::directory_iterator(t + "/outb")) {
        if (entry.path().extension() == ".pkt") exported.push_back(entry.path().string());
    }
    return exported;
}

TEST(PktdumpCrashmail, ExportedPostingsPass) {
    if (!fs::exists(CRASHMAIL)) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    std::vector<Node> many;
    for (unsigned i = 1; i <= 30; ++i) many.push_back({200 + i % 4, i * 37});
    struct Row {
        const char* packet;  // tests/golden/<packet>.PKT
        std::string hub, poster, password, area;
        std::vector<Node> links;
        std::vector<Node> path;  // as the hub exports it
    } rows[] = {
        {"posting", "2:280/1", "2:280/5", "HUBPW", "WRAPIT.TEST", {{280, 9}, {281, 7}}, {{280, 5}, {280, 1}}},
        {"posting-multi", "2:280/1", "2:280/5", "", "STATS", {{280, 9}}, {{280, 5}, {280, 1}}},
        {"posting-point", "2:280/1", "2:280/1.4", "", "LOCAL.CHAT", {{280, 9}, {281, 7}}, {{280, 1}}},
        // Without SEEN-BY and PATH until the hub adds them; more links
        // than one SEEN-BY line holds.
        {"crashwrite-echomail", "2:201/0", "2:201/329", "", "WRAPIT.TEST", many, {{201, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.packet);
        wrapit_test::TempDir tmp;
        std::string packet = wrapit_test::read_file(wrapit_test::source_dir() + "/tests/golden/" + row.packet + ".PKT");
        std::vector<std::string> exported =
            toss_and_export(tmp, packet, row.hub, row.poster, row.password, row.area, row.links);
        ASSERT_EQ(exported.size(), row.links.size());
        // SEEN-BY names the hub, its links and the poster's node, in order.
        std::vector<Node> seen_by = row.links;
        for (const std::string& address : {row.hub, row.poster}) {
            std::size_t colon = address.find(':'), slash = address.find('/');
            seen_by.push_back({static_cast<unsigned>(std::stoul(address.substr(colon + 1, slash - colon - 1))),
                               static_cast<unsigned>(std::stoul(address.substr(slash + 1)))});
        }
        std::sort(seen_by.begin(), seen_by.end());
        seen_by.erase(std::unique(seen_by.begin(), seen_by.end()), seen_by.end());
        for (const std::string& file : exported) {
            SCOPED_TRACE(file);
            wrapit_test::RunResult text = wrapit_test::run_program(wrapit_test::pktdump_binary(), {file});
            EXPECT_EQ(text.status, 0) << text.output;
            EXPECT_NE(text.output.find("  Cost:         0\n  Area:         " + row.area + "\n"), std::string::npos)
                << text.output;
            wrapit_test::RunResult json = wrapit_test::run_program(wrapit_test::pktdump_binary(), {"--json", file});
            EXPECT_EQ(json.status, 0);
            EXPECT_EQ(wrapit_test::json_problem(json.output), "");
            EXPECT_NE(json.output.find("      \"area\": \"" + row.area + "\",\n      \"seen_by\": " +
                                       entries_json(seen_by) + ",\n      \"path\": " + entries_json(row.path) + ",\n"),
                      std::string::npos)
                << json.output;
            // One SEEN-BY line for each message but for many links.
            auto count = [&](const std::string& part) {
                std::size_t n = 0;
                for (std::size_t at = text.output.find(part); at != std::string::npos; at = text.output.find(part, at + 1)) {
                    ++n;
                }
                return n;
            };
            EXPECT_EQ(count("\n    SEEN-BY: ") > count("\nMessage "), row.links.size() > 20) << text.output;
        }
    }
}

}  // namespace
