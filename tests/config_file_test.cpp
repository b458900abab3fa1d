// wrapit: MIT License, see LICENSE.
// The configuration file read into a settings record: a refused line leaves
// no trace, and the file stays open for the installation's lock.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "config/config_file.h"
#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/temp_dir.h"

namespace {

struct Read {
    wrapit::Settings s;
    wrapit::Outcome status{};
    std::string output;
};

void read(const std::string& text, Read* r) {
    wrapit_test::TempDir dir;
    wrapit_test::write_file(dir.path() + "/WRAPIT.CFG", text);
    std::string program = wrapit_test::native(dir.path() + "/wrapit");
    r->output = wrapit_test::capture_stdout([&] { r->status = wrapit::read_config(r->s, program); });
    if (r->s.config_handle >= 0) wrapit::file_close(r->s.config_handle);
}

// Once a refused line's address stayed in the next free slot, and with no
// accepted AKA the packet came from it.
TEST(ReadConfig, RefusedAkaLeavesNoTrace) {
    Read r;
    read("AKA 280/9@fidonet\nAKA 2:280/5\nAKA 0:7/7\n", &r);
    EXPECT_EQ(r.status, wrapit::GO_ON);
    EXPECT_EQ(r.s.aka_count, 1);
    EXPECT_EQ(r.s.akas[0].address.zone, 2);
    EXPECT_EQ(r.s.akas[0].address.node, 5);
    EXPECT_EQ(r.s.akas[1].address.net, 0);  // the refused 0:7/7 is nowhere
    EXPECT_EQ(r.s.akas[1].address.node, 0);

    Read none;
    read("AKA 280/9@fidonet\n", &none);
    EXPECT_EQ(none.s.aka_count, 0);
    EXPECT_EQ(none.s.akas[0].address.net, 0);
    EXPECT_EQ(none.s.akas[0].address.node, 0);
    EXPECT_STREQ(none.s.akas[0].domain, "");
    wrapit::Outcome no_aka{};
    std::string out = wrapit_test::capture_stdout([&] { no_aka = wrapit::check_akas(none.s); });
    EXPECT_EQ(no_aka, wrapit::end_run(1));
    EXPECT_OUTPUT(out, "WRAPIT.CFG: No AKA defined\r\n");
    EXPECT_EQ(wrapit::check_akas(r.s), wrapit::GO_ON);
}

// Kept open, read-only, so that an input or list naming it is recognised.
TEST(ReadConfig, FileStaysOpenReadOnly) {
    wrapit_test::TempDir dir;
    std::string path = dir.path() + "/WRAPIT.CFG";
    wrapit_test::write_file(path, "AKA 2:280/5\n");
    wrapit::Settings s;
    wrapit::Outcome status{};
    std::string program = wrapit_test::native(dir.path() + "/wrapit");
    wrapit_test::capture_stdout([&] { status = wrapit::read_config(s, program); });
    ASSERT_EQ(status, wrapit::GO_ON);
    ASSERT_GE(s.config_handle, 0);
    wrapit::FileIdentity held{}, file{};
    ASSERT_EQ(wrapit::file_identity(s.config_handle, &held), 0);
    ASSERT_EQ(wrapit::name_identity(path.c_str(), &file), 0);
    EXPECT_EQ(held.file, file.file);
    EXPECT_EQ(wrapit::file_write(s.config_handle, "x", 1), -1);  // read-only
    wrapit::file_close(s.config_handle);
}

// A WRAPIT.CFG saved with a UTF-8 byte-order mark once lost its first line
// ("Unrecognized keyword 'AKA'", the mark invisible). Only the three bytes at
// the very start are skipped; a mark anywhere else, a second one or part of
// one stays data, and is refused as before.
TEST(ReadConfig, ByteOrderMarkAtTheStartIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Row {
        const char* name;
        std::string text;
        int akas, names;
        std::string output;
    } rows[] = {
        {"mark before the first line", mark + "AKA 2:280/5\r\nNAME Me\r\n", 1, 1, ""},
        {"mark before a comment", mark + "; wrapit\r\nAKA 2:280/5\r\n", 1, 0, ""},
        {"mark alone", mark, 0, 0, ""},
        {"no mark", "AKA 2:280/5\r\nNAME Me\r\n", 1, 1, ""},
        {"mark on the second line", "AKA 2:280/5\r\n" + mark + "NAME Me\r\n", 1, 0,
         "WRAPIT.CFG: Unrecognized keyword '" + mark + "NAME'\r\n\r\n"},
        {"two marks", mark + mark + "AKA 2:280/5\r\n", 0, 0,
         "WRAPIT.CFG: Unrecognized keyword '" + mark + "AKA'\r\n\r\n"},
        {"part of a mark", "\xEF\xBB" "AKA 2:280/5\r\n", 0, 0,
         "WRAPIT.CFG: Unrecognized keyword '\xEF\xBB" "AKA'\r\n\r\n"},
        {"blank before the mark", " " + mark + "AKA 2:280/5\r\n", 0, 0,
         "WRAPIT.CFG: Unrecognized keyword '" + mark + "AKA'\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Read r;
        read(row.text, &r);
        EXPECT_EQ(r.status, wrapit::GO_ON);
        EXPECT_EQ(r.s.aka_count, row.akas);
        EXPECT_EQ(r.s.name_count, row.names);
        if (row.names > 0) {
            EXPECT_STREQ(r.s.names[0], "Me");
        }
        EXPECT_OUTPUT(r.output, row.output);
    }
}

}  // namespace

namespace {

// OUTPUT and OUTBOUND take one word, or the text between double quotes with
// its blanks; an open or empty quote is refused.
TEST(ReadConfig, DirectoriesInQuotes) {
    struct Row {
        std::string line;
        std::string output;  // what output_dir holds
        std::string said;
    } rows[] = {
        {"OUTPUT /var/spool/my inbound", "/var/spool/my", ""},
        {"OUTPUT \"/var/spool/my inbound\"", "/var/spool/my inbound", ""},
        {"OUTPUT   \"C:\\Fido\\my  inbound\"  ", "C:\\Fido\\my  inbound", ""},
        {"OUTPUT \"/var/spool/my inbound", "", "WRAPIT.CFG: Invalid data '\"/var/spool/my inbound' for keyword OUTPUT\r\n\r\n"},
        {"OUTPUT \"\"", "", "WRAPIT.CFG: Invalid data '\"\"' for keyword OUTPUT\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Read r;
        read("AKA 2:280/5\n" + row.line + "\n", &r);
        EXPECT_EQ(r.s.output_dir, row.output);
        EXPECT_OUTPUT(r.output, row.said);
    }
    Read quoted;
    read("AKA 2:280/5\nOUTBOUND \"/var/spool/ftn/my outb\"\n", &quoted);
    EXPECT_EQ(quoted.s.outbound, wrapit_test::native("/var/spool/ftn/my outb"));
}

}  // namespace

namespace {

// Saved as UTF-16, not a line would read as written: the run ends there.
TEST(ReadConfig, Utf16IsRefused) {
    for (std::string mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
        Read r;
        std::string text = mark;
        for (char c : std::string("AKA 2:280/5\r\n")) text += mark[0] == '\xFF' ? std::string{c, '\0'} : std::string{'\0', c};
        read(text, &r);
        EXPECT_EQ(r.status, wrapit::end_run(1));
        EXPECT_OUTPUT(r.output, "WRAPIT.CFG: Saved as UTF-16; save it as UTF-8 or ANSI\r\n");
        EXPECT_EQ(r.s.aka_count, 0);
    }
}

}  // namespace

namespace {

// A directory saved in Notepad's ANSI is taken in the ANSI code page on
// Windows; elsewhere names are bytes, kept as they are.
TEST(ReadConfig, DirectoryNotInUtf8) {
    Read r;
    read("AKA 2:280/5\nOUTPUT caf\xE9\nOUTBOUND /caf\xE9\n", &r);
#if defined(_WIN32)
    EXPECT_EQ(r.s.output_dir, "caf\xC3\xA9");
    EXPECT_EQ(r.s.outbound, "\\caf\xC3\xA9");  // its separator the host's
#else
    EXPECT_EQ(r.s.output_dir, "caf\xE9");
    EXPECT_EQ(r.s.outbound, "/caf\xE9");
#endif
}

}  // namespace

namespace {

// ORIGIN's control bytes become blanks; OUTBOUND's backslashes separators,
// as OUTPUT's are.
TEST(ReadConfig, OriginAndOutboundAsTheyAreUsed) {
    Read r;
    read("AKA 2:280/5\nORIGIN The\tnode  x\nOUTBOUND \\var\\spool\\outb\n", &r);
    EXPECT_EQ(r.s.origin, "The node  x");
    EXPECT_EQ(r.s.outbound, wrapit::PATH_SEPARATOR == '/' ? "/var/spool/outb" : "\\var\\spool\\outb");
}

// STATEFILE names the serial record from the root, in quotes with blanks; a
// path from the working directory is refused, since every run must find
// the same record.
TEST(ReadConfig, StatefileFromTheRoot) {
    struct Row {
        std::string line;
        std::string state_file;
        std::string said;
    } rows[] = {
        {"STATEFILE /var/lib/ftn/WRAPIT.SER", "/var/lib/ftn/WRAPIT.SER", ""},
        {"STATEFILE \"/var/lib/my ftn/WRAPIT.SER\"", "/var/lib/my ftn/WRAPIT.SER", ""},
        {"STATEFILE WRAPIT.SER", "", "WRAPIT.CFG: Invalid data 'WRAPIT.SER' for keyword STATEFILE\r\n\r\n"},
        // Words after the path: a path with a blank, unquoted, is refused whole.
        {"STATEFILE /var/lib/my ftn/WRAPIT.SER ", "", "WRAPIT.CFG: Invalid data 'ftn/WRAPIT.SER' for keyword STATEFILE\r\n\r\n"},
        {"STATEFILE \"/var/lib/ftn\" x", "", "WRAPIT.CFG: Invalid data 'x' for keyword STATEFILE\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Read r;
        read("AKA 2:280/5\n" + row.line + "\n", &r);
        EXPECT_EQ(r.s.state_file, wrapit_test::native(row.state_file));
        EXPECT_OUTPUT(r.output, row.said);
    }
}

// LOGFILE and OUTBOUND take their path alone on the line, as STATEFILE does.
TEST(ReadConfig, LogfileAndOutboundPathsEndTheLine) {
    struct Row {
        std::string line;
        std::string log_file, outbound;
        std::string said;
    } rows[] = {
        {"LOGFILE /var/log/w.log", "/var/log/w.log", "", ""},
        {"LOGFILE \"/var/log/my logs/w.log\"", "/var/log/my logs/w.log", "", ""},
        {"LOGFILE /var/log/my logs/w.log", "", "", "WRAPIT.CFG: Invalid data 'logs/w.log' for keyword LOGFILE\r\n\r\n"},
        {"OUTBOUND /var/spool/outb extra words", "", "", "WRAPIT.CFG: Invalid data 'extra words' for keyword OUTBOUND\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Read r;
        read("AKA 2:280/5\n" + row.line + "\n", &r);
        EXPECT_EQ(r.s.log_file, wrapit_test::native(row.log_file));
        EXPECT_EQ(r.s.outbound, wrapit_test::native(row.outbound));
        EXPECT_OUTPUT(r.output, row.said);
    }
}

std::string lines(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line + "\n";
    return out;
}

enum class Table { akas, names, passwords, tab_size };

// The entries a table of the settings holds, and the text of its last one
// (for tab_size, 1 and the number).
std::pair<int, std::string> last_entry(const wrapit::Settings& s, Table table) {
    switch (table) {
    case Table::akas:
        return {s.aka_count, s.aka_count > 0 ? s.akas[s.aka_count - 1].domain : ""};
    case Table::names:
        return {s.name_count, s.name_count > 0 ? s.names[s.name_count - 1] : ""};
    case Table::passwords:
        return {s.password_count, s.password_count > 0 ? s.passwords[s.password_count - 1]->password : ""};
    case Table::tab_size:
        break;
    }
    return {1, std::to_string(s.tab_size)};
}

// Each keyword's limits, at their edge: the last entry a table takes and the
// next refused, a value cut to the characters kept, the largest number taken.
TEST(ReadConfig, LimitsOfTheKeywords) {
    struct Row {
        const char* name;
        std::string text;
        Table table;
        int count;         // entries of the table afterwards
        std::string last;  // the last entry's text
        std::string said;
    } rows[] = {
        {"10 AKAs", lines("AKA 2:280/5@" + std::string(45, 'd'), 10), Table::akas, 10, std::string(39, 'd'), ""},
        {"an 11th AKA", lines("AKA 2:280/5@net", 11), Table::akas, 10, "net",
         "WRAPIT.CFG: Maximum number of entries for AKA exceeded\r\n\r\n"},
        {"10 NAMEs", lines("NAME " + std::string(150, 'n'), 10), Table::names, 10, std::string(140, 'n'), ""},
        {"an 11th NAME", lines("NAME x", 11), Table::names, 10, "x",
         "WRAPIT.CFG: Maximum number of entries for NAME exceeded\r\n\r\n"},
        {"50 PASSWORDs", lines("PASSWORD 2:280/1 0123456789", 50), Table::passwords, 50, "01234567", ""},
        {"a 51st PASSWORD", lines("PASSWORD 2:280/1 secret", 51), Table::passwords, 50, "secret",
         "WRAPIT.CFG: Maximum number of entries for PASSWORD exceeded\r\n\r\n"},
        {"TABSIZE 16", "TABSIZE 16\n", Table::tab_size, 1, "16", ""},
        {"TABSIZE 17", "TABSIZE 17\n", Table::tab_size, 1, "0",
         "WRAPIT.CFG: Invalid data '17' for keyword TABSIZE\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Read r;
        read(row.text, &r);
        EXPECT_OUTPUT(r.output, row.said);
        std::pair<int, std::string> last = last_entry(r.s, row.table);
        EXPECT_EQ(last.first, row.count);
        EXPECT_EQ(last.second, row.last);
    }
}

}  // namespace
