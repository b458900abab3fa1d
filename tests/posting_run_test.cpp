// wrapit: MIT License, see LICENSE.
// Posting from scripts, through the real program: standard input as an
// input, alone and among files; header lines in the inputs (--headers);
// characters the packet's set lacks in their Latin form (TRANSLIT).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/decoded_packet.h"
#include "tests/installation.h"
#include "tests/json_check.h"
#include "tests/json_value.h"

namespace {

namespace fs = std::filesystem;
using wrapit_test::BANNER;
using wrapit_test::Installation;

const std::string CONFIG = "AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\n";

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

// The messages of the only packet, or none when there is not one.
std::vector<wrapit_test::DecodedMessage> messages_of(const Installation& inst) {
    wrapit_test::DecodedPacket p;
    std::string packet = inst.only_packet();
    if (packet.empty()) return {};
    EXPECT_EQ(wrapit_test::decode_packet(packet, &p), "");
    return p.messages;
}

void empty_output(const Installation& inst) {
    for (const std::string& file : inst.output_files()) fs::remove(inst.out + file);
}

// Standard input is read as bytes, CR LF and 0x1A as they come, once, in
// its place among the inputs; /r removes the files read, never what came
// through standard input (here a file, which must stay), nor a file that
// happens to be named "-".
TEST(Posting, StandardInput) {
    Installation inst(CONFIG);
    const std::string piped = "Piped\r\nline two\x1A\r\n";
    struct Row {
        std::vector<std::string> args;
        std::string list;                // list.txt's text; empty: none
        std::vector<std::string> bodies;
        std::vector<std::string> left;   // files of the working directory after the run
    } rows[] = {
        {{"/i-"}, "", {"Piped\rline two\r"}, {"-", "a", "b", "stdin.txt"}},
        {{"/i-", "/r"}, "", {"Piped\rline two\r"}, {"-", "a", "b", "stdin.txt"}},
        {{"/ia,-,b", "/m"}, "", {"A\r", "Piped\rline two\r", "B\r"}, {"-", "a", "b", "stdin.txt"}},
        {{"/ib,-", "/r"}, "", {"B\rPiped\rline two\r"}, {"-", "a", "stdin.txt"}},
        {{"/i@list.txt", "/r", "/m"}, "a\n-\nb\n", {"A\r", "Piped\rline two\r", "B\r"}, {"-", "list.txt", "stdin.txt"}},
        {{"/i./-"}, "", {"Named dash\r"}, {"-", "a", "b", "stdin.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        empty_output(inst);
        for (const std::string& file : wrapit_test::list_dir(inst.work)) fs::remove(inst.work + "/" + file);
        inst.input("a", "A\r\n");
        inst.input("b", "B\r\n");
        inst.input("-", "Named dash\r\n");
        std::string in = inst.work + "/" + inst.input("stdin.txt", piped);
        if (!row.list.empty()) inst.input("list.txt", row.list);
        wrapit_test::RunOptions options;
        options.stdin_path = in;
        std::vector<std::string> args{"/t2:280/1"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args, options);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> bodies;
        for (const auto& m : messages_of(inst)) bodies.push_back(m.body);
        EXPECT_EQ(bodies, row.bodies);
        EXPECT_EQ(wrapit_test::list_dir(inst.work), row.left);
        EXPECT_EQ(wrapit_test::read_file(in), piped);
    }
}

// WRAPIT.CFG given as standard input is refused as it is by its name: its
// passwords never go into a text.
TEST(Posting, ConfigurationAsStandardInputIsRefused) {
    Installation inst(CONFIG + "PASSWORD 2:280/1 SeCrEt\n");
    inst.input("a", "A");
    wrapit_test::RunOptions options;
    options.stdin_path = inst.program_dir + "/WRAPIT.CFG";
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia,-", "--quiet"}, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_OUTPUT(r.output, "-: File sharing violation\r\n");
    std::vector<wrapit_test::DecodedMessage> messages = messages_of(inst);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].body, "A");
}

// --headers: From, To and Subject lines opening an input name its message's
// names and subject, converted and cut as the switches' are, and are no
// part of the text; an input that opens with anything else is all text.
TEST(Posting, HeadersInTheFile) {
    Installation inst("AKA 2:280/5\nNAME Robot\nOUTPUT @OUT@\nCHRS CP866\nTEXTCHRS UTF-8\n");
    const std::string YA_UTF8 = "\xD0\xAF", YA_CP866 = "\x9F";
    struct Message {
        std::string from, to, subject, body;
    };
    struct Row {
        const char* what;
        std::vector<std::string> args;  // after /t and --headers
        std::vector<std::string> texts;  // the inputs a, b, c in this order
        std::string piped;               // standard input
        std::vector<Message> messages;
    } rows[] = {
        {"all three", {"/ia"}, {"From: Alice Smith\nTo: Bob\nSubject: Hello_world\n\nBody\n"}, "",
         {{"Alice Smith", "Bob", "Hello_world", "Body\r"}}},
        {"any case, any order, CR LF, blanks around", {"/ia"}, {"sUbJeCt:   Sub  \r\nTO:T\r\n\r\nText\r\n"}, "",
         {{"Robot", "T", "Sub", "Text\r"}}},
        {"a later line of a kind wins", {"/ia"}, {"To: One\nTo: Two\n\nX"}, "", {{"Robot", "Two", ".", "X"}}},
        {"they win over NAME, /e and /s", {"/ia", "/eEd", "/sSwitch"}, {"From: F\nTo: T\nSubject: S\n\nX"}, "",
         {{"F", "T", "S", "X"}}},
        {"an input without them is all text", {"/ia", "/eEd", "/sSwitch"}, {"Hello\nFrom: X\n\nY"}, "",
         {{"Robot", "Ed", "Switch", "Hello\rFrom: X\r\rY"}}},
        {"an empty first line is text", {"/ia"}, {"\nFrom: X\n"}, "", {{"Robot", "SysOp", ".", "\rFrom: X\r"}}},
        {"a line that is none of them ends them", {"/ia"}, {"Subject: S\nFrom X\n\nY"}, "",
         {{"Robot", "SysOp", "S", "From X\r\rY"}}},
        {"a header line alone, no line end", {"/ia", "/sx"}, {"Subject: Only"}, "", {{"Robot", "SysOp", "Only", ""}}},
        {"a byte-order mark before them", {"/ia"}, {"\xEF\xBB\xBFSubject: S\n\nT"}, "", {{"Robot", "SysOp", "S", "T"}}},
        {"converted under TEXTCHRS", {"/ia"}, {"From: " + YA_UTF8 + "\nSubject: " + YA_UTF8 + "_" + YA_UTF8 + "\n\nT"}, "",
         {{YA_CP866, "SysOp", YA_CP866 + "_" + YA_CP866, "T"}}},
        {"cut as the switches are", {"/ia"},
         {"From: " + std::string(40, 'f') + "\nSubject: " + std::string(80, 's') + "\n\nT"}, "",
         {{std::string(35, 'f'), "SysOp", std::string(71, 's'), "T"}}},
        {"a line too long for a header line is text", {"/ia"}, {"Subject: " + std::string(1100, 's') + "\n\nT"}, "",
         {{"Robot", "SysOp", ".", "Subject: " + std::string(1100, 's') + "\r\rT"}}},
        {"one message per input, each its own", {"/ia,b,c", "/m", "/sDefault"},
         {"Subject: A\n\nTA", "TB", "From: C\n\nTC"}, "",
         {{"Robot", "SysOp", "A", "TA"}, {"Robot", "SysOp", "Default", "TB"}, {"C", "SysOp", "Default", "TC"}}},
        {"one message: the first input names it, later lines go", {"/ia,b,c"},
         {"Subject: A\n\nTA\n", "Subject: B\nTo: Z\n\nTB\n", "TC"}, "", {{"Robot", "SysOp", "A", "TA\rTB\rTC"}}},
        // A tab, ^A, DEL or NUL in a value is a blank, never a field cut
        // short or a kludge's mark; blanks around a value still go.
        {"control bytes are blanks", {"/ia"},
         {std::string("Subject: A\x01" "AREA:X\tY\x7FZ") + '\0' + "W \x01\nFrom: F\x01G\nTo: \x7FT\x7F\n\nT"}, "",
         {{"F G", "T", "A AREA:X Y Z W", "T"}}},
        {"standard input", {"/ia,-", "/m"}, {"Subject: A\n\nTA"}, "To: Piper\r\n\r\nPiped\r\n",
         {{"Robot", "SysOp", "A", "TA"}, {"Robot", "Piper", ".", "Piped\r"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        empty_output(inst);
        const char* names[] = {"a", "b", "c"};
        for (std::size_t i = 0; i < row.texts.size(); ++i) inst.input(names[i], row.texts[i]);
        wrapit_test::RunOptions options;
        options.stdin_path = inst.work + "/" + inst.input("piped", row.piped);
        std::vector<std::string> args{"/t2:280/1", "--headers"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args, options);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<Message> got;
        std::set<std::string> msgids;
        for (const auto& m : messages_of(inst)) {
            got.push_back({m.from_name, m.to_name, m.subject, m.body});
            // Each message's own serial, in the block laid out anew.
            std::string msgid = wrapit_test::control_value(m, "MSGID: ");
            EXPECT_EQ(msgid.size(), std::string("2:280/5 12345678").size()) << msgid;
            EXPECT_NE(msgid.substr(msgid.size() - 8), "00000000");
            msgids.insert(msgid);
        }
        EXPECT_EQ(msgids.size(), got.size());
        ASSERT_EQ(got.size(), row.messages.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].from, row.messages[i].from);
            EXPECT_EQ(got[i].to, row.messages[i].to);
            EXPECT_EQ(got[i].subject, row.messages[i].subject);
            EXPECT_EQ(got[i].body, row.messages[i].body);
        }
    }
}

// Without --headers such lines are text, as they always were.
TEST(Posting, HeaderLinesAreTextWithoutTheOption) {
    Installation inst(CONFIG);
    inst.input("a", "From: F\nSubject: S\n\nX");
    wrapit_test::RunResult r = inst.run({"/t2:280/1", "/ia"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<wrapit_test::DecodedMessage> messages = messages_of(inst);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].from_name, "Robot");
    EXPECT_EQ(messages[0].subject, ".");
    EXPECT_EQ(messages[0].body, "From: F\rSubject: S\r\rX");
}

// TRANSLIT: with TEXTCHRS conversion a character the CHRS set lacks goes in
// its Latin form; only one without any form is a '?', reported, and makes
// the status 2. How many went so is said on a line of the run's own, after
// the Processing line, and --quiet leaves it out with the banner.
TEST(Posting, Transliteration) {
    const std::string UTF8_TO_CP866 = CONFIG + "CHRS CP866\nTEXTCHRS UTF-8\n";
    const std::string CP1252_TO_CP437 = CONFIG + "CHRS CP437\nTEXTCHRS CP1252\n";
    const std::string UE = "\xC3\xBC", SZ = "\xC3\x9F", EURO = "\xE2\x82\xAC", DOTS = "\xE2\x80\xA6";
    const std::string YA_UTF8 = "\xD0\xAF", YA_CP866 = "\x9F", SUN = "\xE6\x97\xA5";
    struct Row {
        const char* what;
        std::string config;  // TRANSLIT is added to it but where the row says not
        bool translit;
        std::vector<std::string> args;  // after /t and /ia
        std::string text;
        std::string body;
        std::string subject;
        std::string said;  // after the Processing lines
        int status;
        std::size_t messages = 1;  // each the same
    } rows[] = {
        {"letters without their marks, ss, EUR, ...", UTF8_TO_CP866, true, {},
         "Gr" + UE + SZ + "e " + UE + "ber 5 " + EURO + DOTS, "Grusse uber 5 EUR...", ".",
         "5 characters not in CP866 sent in their Latin form\r\n", 0},
        {"typographic quotes and dashes, ae, a mark on its own", UTF8_TO_CP866, true, {},
         "\xE2\x80\x9EHi\xE2\x80\x9C \xE2\x80\x93 \xC3\xA6 e\xCC\x81", "\"Hi\" - ae e", ".",
         "5 characters not in CP866 sent in their Latin form\r\n", 0},
        {"what the set has stays, and is not counted", UTF8_TO_CP866, true, {}, YA_UTF8 + UE, YA_CP866 + "u", ".",
         "1 character not in CP866 sent in their Latin form\r\n", 0},
        {"nothing to say", UTF8_TO_CP866, true, {}, "plain", "plain", ".", "", 0},
        {"only what has no form is a '?'", UTF8_TO_CP866, true, {}, SUN + UE, "?u", ".",
         "a: 1 character not in CP866, sent as '?'\r\n1 character not in CP866 sent in their Latin form\r\n", 2},
        {"the subject too", UTF8_TO_CP866, true, {"/sF" + UE + "r_" + EURO}, "x", "x", "Fur EUR",
         "2 characters not in CP866 sent in their Latin form\r\n", 0},
        {"header lines too", UTF8_TO_CP866, true, {"--headers"}, "Subject: F" + EURO + "\n\nx" + UE, "xu", "FEUR",
         "2 characters not in CP866 sent in their Latin form\r\n", 0},
        {"said once for the run, with a copy to a further node", UTF8_TO_CP866 + "PACKETTO 2:280/5\n", true,
         {"--cc=2:280/2"}, "Gr" + UE + "n", "Grun", ".", "1 character not in CP866 sent in their Latin form\r\n", 0, 2},
        {"from a single-byte set", CP1252_TO_CP437, true, {}, "\x80 \x93q\x94 \x8C", "EUR \"q\" OE", ".",
         "4 characters not in CP437 sent in their Latin form\r\n", 0},
        {"without TRANSLIT a '?', as ever", UTF8_TO_CP866, false, {}, "Gr" + UE + "n", "Gr?n", ".",
         "a: 1 character not in CP866, sent as '?'\r\n", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Installation inst(row.config + (row.translit ? "TRANSLIT\n" : ""));
        inst.input("a", row.text);
        std::vector<std::string> args{"/t2:280/1", "/ia"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args);
        EXPECT_EQ(r.status, row.status) << r.output;
        std::size_t processing = r.output.find("Processing ");
        ASSERT_NE(processing, std::string::npos) << r.output;
        std::size_t after = r.output.find("\n\n", processing);
        ASSERT_NE(after, std::string::npos) << r.output;
        EXPECT_OUTPUT(r.output.substr(after + 2), row.said);
        std::vector<wrapit_test::DecodedMessage> messages = messages_of(inst);
        ASSERT_EQ(messages.size(), row.messages);
        for (const wrapit_test::DecodedMessage& m : messages) {
            EXPECT_EQ(m.body, row.body);
            EXPECT_EQ(m.subject, row.subject);
        }

        // Quiet: only the reports of problems are left.
        empty_output(inst);
        args.push_back("--quiet");
        r = inst.run(args);
        EXPECT_EQ(r.status, row.status);
        std::string problems = row.status == 2 ? row.said.substr(0, row.said.find("\r\n") + 2) : "";
        EXPECT_OUTPUT(r.output, problems);
    }
}

// The count of characters sent in their Latin form goes into --json's
// receipt and LOGFILE's line, as the run's line says it: the names, subject
// and text counted, a copy to a further node not counted again.
TEST(Posting, TransliterationCountInReceiptAndLog) {
    const std::string UE = "\xC3\xBC", EURO = "\xE2\x82\xAC";
    struct Row {
        const char* what;
        bool translit;
        std::vector<std::string> args;  // after /t and /ia
        std::string text;
        double count;
    } rows[] = {
        {"the text", true, {}, "Gr" + UE + "n " + EURO, 2},
        {"the subject too", true, {"/sF" + UE + "r"}, UE, 2},
        {"once with a copy to a further node", true, {"--cc=2:280/2"}, UE, 1},
        {"none to send so", true, {}, "plain", 0},
        {"without TRANSLIT", false, {}, UE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Installation inst(CONFIG + "CHRS CP866\nTEXTCHRS UTF-8\nLOGFILE @OUT@../w.log\n" +
                          (row.translit ? "TRANSLIT\n" : ""));
        inst.input("a", row.text);
        std::vector<std::string> args{"/t2:280/1", "/ia", "--json"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        wrapit_test::RunResult r = inst.run(args);
        ASSERT_EQ(wrapit_test::json_problem(r.output), "") << r.output;
        wrapit_test::JsonValue receipt = wrapit_test::parse_json(r.output);
        EXPECT_EQ(receipt["transliterated"].kind, wrapit_test::JsonValue::number);
        EXPECT_EQ(receipt["transliterated"].value, row.count);
        std::string log = wrapit_test::read_file(inst.out + "../w.log");
        ASSERT_EQ(wrapit_test::json_problem(log), "") << log;
        EXPECT_EQ(wrapit_test::parse_json(log)["transliterated"].value, row.count);
    }
}

}  // namespace
