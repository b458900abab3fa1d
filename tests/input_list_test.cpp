// wrapit: MIT License, see LICENSE.
// Reading an "@" list of input files: entries, comments, limits, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/input_list.h"
#include "base/outcome.h"
#include "platform/platform.h"
#include "tests/capture.h"
#include "tests/temp_dir.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

struct ListResult {
    wrapit::Outcome status;
    std::string output;
    std::string names;
};

ListResult read_list_file(const std::string& content) {
    wrapit_test::TempDir dir;
    std::string path = dir.path() + "/list.txt";
    wrapit_test::write_file(path, content);
    wrapit::Settings s;
    s.input_spec = "@" + path;
    ListResult r{};
    r.output = wrapit_test::capture_stdout([&] { r.status = wrapit::read_input_list(s); });
    r.names = s.input_spec;
    return r;
}

TEST(InputList, Entries) {
    struct Row {
        const char* name;
        std::string content;
        std::string names;
    } rows[] = {
        {"six lines", "A.TXT\r\n\r\n   \r\n; a note\r\n  ; another note\r\nB.TXT  C.TXT\r\n",
         "A.TXT B.TXT  C.TXT"},
        {"comma kept", "X.TXT,Y.TXT\n", "X.TXT,Y.TXT"},
        {"tab kept", "a.txt\tb.txt\n", "a.txt\tb.txt"},
        {"empty file", "", ""},
        {"only comments and blanks", ";x\n\n  \t\n;y", ""},
        {"last line without a line end", "A\nB", "A B"},
        {"final 0x1A", "A\r\n\x1A", "A"},
        {"entries trimmed", "  a.txt  \n\tb.txt\t\n", "a.txt b.txt"},
        // Lines are taken whole, however long: a long comment's tail is no
        // name, and blanks before a name do not cut it.
        {"a long comment", "; " + std::string(381, 'x') + " notes.txt and secrets\nA\n", "A"},
        {"a name after many blanks", std::string(400, ' ') + "a.txt\n", "a.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ListResult r = read_list_file(row.content);
        EXPECT_EQ(r.status, wrapit::GO_ON);
        EXPECT_OUTPUT(r.output, "");
        EXPECT_EQ(r.names, row.names);
    }
}

const char LIMIT_MESSAGE[] = "Maximum length of input specification exceeded\r\n";

TEST(InputList, LengthLimit) {
    // Entries of 99 characters join as 100 with their blanks: three of them and
    // one of 83 come to 384 exactly.
    std::string e99(99, 'e');
    std::string exact = e99 + "\n" + e99 + "\n" + e99 + "\n" + std::string(83, 'f') + "\n";
    ListResult r = read_list_file(exact);
    EXPECT_EQ(r.status, wrapit::GO_ON);
    EXPECT_OUTPUT(r.output, "");
    EXPECT_EQ(r.names.size(), 383u);

    std::string over = e99 + "\n" + e99 + "\n" + e99 + "\n" + std::string(84, 'f') + "\n";
    r = read_list_file(over);
    EXPECT_EQ(r.status, wrapit::end_run(1));
    EXPECT_OUTPUT(r.output, LIMIT_MESSAGE);

    // One line of 383 fills the input names; any further entry is too much.
    r = read_list_file(std::string(383, 'g'));
    EXPECT_EQ(r.status, wrapit::GO_ON);
    EXPECT_EQ(r.names, std::string(383, 'g'));
    r = read_list_file(std::string(383, 'g') + "\nh\n");
    EXPECT_EQ(r.status, wrapit::end_run(1));
    EXPECT_OUTPUT(r.output, LIMIT_MESSAGE);

    // A line of 400 comes as entries of 383 and 17, which together are too long.
    r = read_list_file(std::string(400, 'i') + "\n");
    EXPECT_EQ(r.status, wrapit::end_run(1));
    EXPECT_OUTPUT(r.output, LIMIT_MESSAGE);
}

TEST(InputList, FileThatCannotBeOpened) {
    wrapit_test::TempDir dir;
    struct Row {
        std::string name;
        std::string report;
    } rows[] = {
        {dir.path() + "/NOFILE.LST", dir.path() + "/NOFILE.LST: File not found\r\n"},
        {dir.path() + "/nodir/x.lst", dir.path() + "/nodir/x.lst: Path not found\r\n"},
        // A directory opens but cannot be read: reported, not taken as empty.
        {dir.path(), dir.path() + ": Access denied\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit::Settings s;
        s.input_spec = "@" + row.name;
        wrapit::Outcome status{};
        std::string out = wrapit_test::capture_stdout([&] { status = wrapit::read_input_list(s); });
        EXPECT_EQ(status, wrapit::end_run(1));
        EXPECT_OUTPUT(out, row.report);
    }
}

// The run's own WRAPIT.CFG as the list (by its name, a link to it, or the
// descriptor it is open on): refused before a word of it is read, where its
// words were once taken for file names and a password shown as one. A copy
// of the same text is a list like any other.
TEST(InputList, ConfigurationFileIsRefused) {
    wrapit_test::TempDir dir;
    std::string cfg = dir.path() + "/WRAPIT.CFG";
    wrapit_test::write_file(cfg, "PASSWORD 2:280/1 SeCrEt\n");
    wrapit::Settings s;
    s.config_handle = wrapit::file_open_read(cfg.c_str());
    ASSERT_GE(s.config_handle, 0);
    std::vector<std::string> names{cfg};
#if !defined(_WIN32)
    std::filesystem::create_symlink(cfg, dir.path() + "/list.lnk");
    names.push_back(dir.path() + "/list.lnk");
#endif
#if defined(__linux__)
    names.push_back("/proc/self/fd/" + std::to_string(s.config_handle));
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        s.input_spec = "@" + name;
        wrapit::Outcome status{};
        std::string out = wrapit_test::capture_stdout([&] { status = wrapit::read_input_list(s); });
        EXPECT_EQ(status, wrapit::end_run(1));
        EXPECT_OUTPUT(out, name + ": File sharing violation\r\n");
        EXPECT_EQ(s.input_spec, "");
    }

    std::string copy = dir.path() + "/copy.lst";
    wrapit_test::write_file(copy, "PASSWORD 2:280/1 SeCrEt\n");
    s.input_spec = "@" + copy;
    wrapit::Outcome status{};
    wrapit_test::capture_stdout([&] { status = wrapit::read_input_list(s); });
    EXPECT_EQ(status, wrapit::GO_ON);
    EXPECT_EQ(s.input_spec, "PASSWORD 2:280/1 SeCrEt");
    wrapit::file_close(s.config_handle);
}

}  // namespace

namespace {

std::string utf16(const std::u16string& text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        out += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// Lists as Windows tools write them: Notepad's UTF-8 with its mark,
// PowerShell's UTF-16, cmd's names in the ANSI code page; and what cannot be
// read whole is reported, the run ended, never a name dropped.
TEST(InputList, Encodings) {
    const std::string report_ru = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";  // "отчёт.txt"
    struct Row {
        const char* name;
        std::string content;
        bool taken;
        std::string names_or_said;
    } rows[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" "a.txt\r\nb.txt\r\n", true, "a.txt b.txt"},
        {"UTF-16 LE", utf16(u"a.txt\r\n\u043e\u0442\u0447\u0451\u0442.txt\r\n", false), true, "a.txt " + report_ru},
        {"UTF-16 BE, LF alone", utf16(u"a.txt\n; note\nb.txt", true), true, "a.txt b.txt"},
        {"UTF-16 beyond the plane", utf16(u"\U0001F600.txt\r\n", false), true, "\xF0\x9F\x98\x80.txt"},
#if defined(_WIN32)
        {"a name in the ANSI code page", "caf\xE9.txt\r\n", true, "caf\xC3\xA9.txt"},
#else
        {"a name that is no UTF-8: bytes", "caf\xE9.txt\n", true, "caf\xE9.txt"},
#endif
        {"a NUL byte", std::string("a.txt\nb\0c.txt\n", 14), false, "@: NUL byte in line 2\r\n"},
        {"UTF-16 cut in a unit", utf16(u"a.txt\r\n", false) + "b", false, "@: Not whole UTF-16 in line 2\r\n"},
        {"UTF-16 with a lone surrogate", utf16(u"a.txt\r\nb\xD800.txt", false), false,
         "@: Not whole UTF-16 in line 2\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit_test::TempDir dir;
        std::string path = dir.path() + "/list.txt";
        wrapit_test::write_file(path, row.content);
        wrapit::Settings s;
        s.input_spec = "@" + path;
        wrapit::Outcome status{};
        std::string said = wrapit_test::capture_stdout([&] { status = wrapit::read_input_list(s); });
        if (row.taken) {
            EXPECT_EQ(status, wrapit::GO_ON);
            EXPECT_OUTPUT(said, "");
            EXPECT_EQ(s.input_spec, row.names_or_said);
        } else {
            EXPECT_EQ(status, wrapit::end_run(1));
            std::string want = row.names_or_said;
            want.replace(0, 1, path);
            EXPECT_OUTPUT(said, want);
        }
    }
}

#if defined(_WIN32)
// A list that cmd's "dir /b > files.lst" wrote is in the console's OEM code
// page, another than the ANSI one: each line is read in the code page whose
// reading names a file, the ANSI one first. In CP437 and CP850 alike 0x82 is
// e-acute, which is a low quotation mark in CP1252; 0x9D is O-stroke in
// CP850 and the yen sign in CP437.
TEST(InputList, OemListsNameTheirFiles) {
    wrapit_test::TempDir dir;
    const std::string at = dir.path() + "\\";
    for (const char* name : {"caf\xC3\xA9.txt", "\xC3\x98re.txt", "\xC2\xA5re.txt"}) {
        wrapit_test::write_file(at + name, "x");
    }
    struct Row {
        const char* name;
        unsigned oem;
        std::string bytes, taken;  // the line's name, and the file it names
    } rows[] = {
        {"CP437, e-acute", 437, "caf\x82.txt", "caf\xC3\xA9.txt"},
        {"CP850, e-acute", 850, "caf\x82.txt", "caf\xC3\xA9.txt"},
        {"CP850, O-stroke", 850, "\x9Dre.txt", "\xC3\x98re.txt"},
        {"CP437, the yen sign", 437, "\x9Dre.txt", "\xC2\xA5re.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> readings{wrapit::name_from_code_page(at + row.bytes, 1252),
                                          wrapit::name_from_code_page(at + row.bytes, row.oem)};
        EXPECT_EQ(wrapit::name_from_readings(readings), at + row.taken);
    }
    // The ANSI reading first, where both name a file ("caf\x82.txt" in
    // CP1252 is there too), and where neither does: the report names it.
    wrapit_test::write_file(at + "caf\xE2\x80\x9A.txt", "x");
    std::vector<std::string> readings{wrapit::name_from_code_page(at + "caf\x82.txt", 1252),
                                      wrapit::name_from_code_page(at + "caf\x82.txt", 850)};
    EXPECT_EQ(wrapit::name_from_readings(readings), at + "caf\xE2\x80\x9A.txt");
    std::filesystem::remove(std::filesystem::u8path(at + "caf\xE2\x80\x9A.txt"));
    std::filesystem::remove(std::filesystem::u8path(at + "caf\xC3\xA9.txt"));
    EXPECT_EQ(wrapit::name_from_readings(readings), at + "caf\xE2\x80\x9A.txt");
}

// A whole list in the host's own OEM code page, as cmd writes it, names
// files whose names the ANSI code page reads otherwise; UTF-8 lines beside
// it are taken as they are.
TEST(InputList, ListInTheOemCodePage) {
    wrapit_test::TempDir dir;
    const std::string at = dir.path() + "\\";
    const std::wstring name = L"caf\u00E9_\u00E6_\u00C4.txt";  // in CP437 and CP850 alike
    char oem[64];
    BOOL lost = FALSE;
    int n = ::WideCharToMultiByte(::GetOEMCP(), WC_NO_BEST_FIT_CHARS, name.c_str(), -1, oem, sizeof oem, nullptr, &lost);
    ASSERT_GT(n, 0);
    if (lost) GTEST_SKIP() << "the OEM code page " << ::GetOEMCP() << " lacks the name's letters";
    const std::string utf8 = "caf\xC3\xA9_\xC3\xA6_\xC3\x84.txt";
    if (wrapit::name_from_code_page(oem, ::GetACP()) == utf8) {
        GTEST_SKIP() << "the ANSI code page reads the OEM bytes alike";
    }
    wrapit_test::write_file(at + utf8, "x");
    wrapit_test::write_file(at + "plain.txt", "y");
    ListResult r = read_list_file(at + "plain.txt\r\n" + at + oem + "\r\n");
    EXPECT_EQ(r.status, wrapit::GO_ON);
    EXPECT_EQ(r.names, at + "plain.txt " + at + utf8);
}
#endif

}  // namespace
