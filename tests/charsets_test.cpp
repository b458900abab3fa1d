// wrapit: MIT License, see LICENSE.
// The character sets of the CHRS keyword: every name taken, the identifier
// and level it declares, whether 0x8D stays text, the names refused, and the
// manual's table of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/temp_dir.h"
#include "text/charsets.h"

namespace {

TEST(Charsets, NamesAndWhatTheyDeclare) {
    struct Row {
        const char* name;
        const char* identifier;
        unsigned level;
        bool soft_cr_is_text;
    } rows[] = {
        {"UTF-8", "UTF-8", 4, true},
        {"utf8", "UTF-8", 4, true},
        {"Utf-8", "UTF-8", 4, true},
        {"CP437", "CP437", 2, true},
        {"IBMPC", "CP437", 2, true},  // the old name: CP437 is written
        {"ibm437", "CP437", 2, true},
        {"CP850", "CP850", 2, true},
        {"ibm850", "CP850", 2, true},
        {"CP852", "CP852", 2, true},
        {"IBM852", "CP852", 2, true},
        {"CP866", "CP866", 2, true},
        {"cp866", "CP866", 2, true},
        {"IBM866", "CP866", 2, true},
        {"CP1250", "CP1250", 2, true},
        {"windows-1250", "CP1250", 2, true},
        {"CP1251", "CP1251", 2, true},
        {"Windows-1251", "CP1251", 2, true},
        {"CP1252", "CP1252", 2, false},  // 0x8D is unused there
        {"WINDOWS-1252", "CP1252", 2, false},
        {"CP10000", "CP10000", 2, true},
        {"MAC", "CP10000", 2, true},
        {"Macintosh", "CP10000", 2, true},
        {"KOI8-R", "KOI8-R", 2, true},
        {"koi8r", "KOI8-R", 2, true},
        {"KOI8", "KOI8-R", 2, true},
        {"KOI8-U", "KOI8-U", 2, true},
        {"koi8u", "KOI8-U", 2, true},
        {"LATIN-1", "LATIN-1", 2, false},  // 0x8D is a C1 control in ISO-8859
        {"ISO-8859-1", "LATIN-1", 2, false},
        {"iso8859-1", "LATIN-1", 2, false},
        {"Latin1", "LATIN-1", 2, false},
        {"LATIN-2", "LATIN-2", 2, false},
        {"ISO-8859-2", "LATIN-2", 2, false},
        {"iso8859-2", "LATIN-2", 2, false},
        {"latin2", "LATIN-2", 2, false},
        {"LATIN-5", "LATIN-5", 2, false},
        {"ISO-8859-9", "LATIN-5", 2, false},
        {"ISO8859-9", "LATIN-5", 2, false},
        {"LATIN5", "LATIN-5", 2, false},
        {"LATIN-9", "LATIN-9", 2, false},
        {"ISO-8859-15", "LATIN-9", 2, false},
        {"ISO8859-15", "LATIN-9", 2, false},
        {"latin9", "LATIN-9", 2, false},
        // The ISO-8859 sets with no LATIN-n identifier go by their own name.
        {"ISO-8859-3", "ISO-8859-3", 2, false},
        {"iso8859-3", "ISO-8859-3", 2, false},
        {"ISO-8859-4", "ISO-8859-4", 2, false},
        {"iso8859-4", "ISO-8859-4", 2, false},
        {"ISO-8859-5", "ISO-8859-5", 2, false},
        {"iso8859-5", "ISO-8859-5", 2, false},
        {"ISO-8859-6", "ISO-8859-6", 2, false},
        {"iso8859-6", "ISO-8859-6", 2, false},
        {"ISO-8859-7", "ISO-8859-7", 2, false},
        {"iso8859-7", "ISO-8859-7", 2, false},
        {"ISO-8859-8", "ISO-8859-8", 2, false},
        {"iso8859-8", "ISO-8859-8", 2, false},
        {"ISO-8859-10", "ISO-8859-10", 2, false},
        {"iso8859-10", "ISO-8859-10", 2, false},
        {"ISO-8859-13", "ISO-8859-13", 2, false},
        {"iso8859-13", "ISO-8859-13", 2, false},
        {"ISO-8859-14", "ISO-8859-14", 2, false},
        {"iso8859-14", "ISO-8859-14", 2, false},
        {"ISO-8859-16", "ISO-8859-16", 2, false},
        {"iso8859-16", "ISO-8859-16", 2, false},
        {"ASCII", "ASCII", 1, false},
        {"us-ascii", "ASCII", 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const wrapit::Charset* set = wrapit::lookup_charset(row.name);
        ASSERT_NE(set, nullptr);
        EXPECT_STREQ(set->identifier, row.identifier);
        EXPECT_EQ(set->level, row.level);
        EXPECT_EQ(set->soft_cr_is_text, row.soft_cr_is_text);
        // Every spelling leads to the one entry of its identifier.
        EXPECT_EQ(set, wrapit::lookup_charset(row.identifier));
    }
}

// Every name in the list finds the set it is listed for, in any letter case;
// only UTF-8 has UTF-8's level, which is what the text path takes for UTF-8.
TEST(Charsets, EveryListedNameFindsItsSet) {
    for (std::size_t i = 0; i < wrapit::CHARSET_COUNT; ++i) {
        const wrapit::Charset& set = wrapit::CHARSETS[i];
        SCOPED_TRACE(set.identifier);
        EXPECT_EQ(wrapit::lookup_charset(set.identifier), &set);
        std::string lower = set.identifier;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        EXPECT_EQ(wrapit::lookup_charset(lower.c_str()), &set);
        EXPECT_EQ(set.level == wrapit::UTF8_LEVEL, std::string(set.identifier) == "UTF-8");
    }
    for (std::size_t i = 0; i < wrapit::CHARSET_NAME_COUNT; ++i) {
        const wrapit::CharsetName& name = wrapit::CHARSET_NAMES[i];
        SCOPED_TRACE(name.name);
        EXPECT_EQ(wrapit::lookup_charset(name.name), name.set);
    }
}

TEST(Charsets, UnknownNamesAreRefused) {
    for (const char* name : {"", "UTF", "UTF-16", "UTF-8 4", "CP-437", "CP", "LATIN", "LATIN-3",
                             "ISO-8859", "ISO-8859-0", "ISO-8859-11", "ISO-8859-12", "ISO-8859-17",
                             "ISO8859-", "ISO-8859-3x", "KOI8-", "UTF-8x", "\xC3\xBC"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(wrapit::lookup_charset(name), nullptr);
    }
}

// A row of the manual's CHRS table: the names taken, the CHRS line, and what
// becomes of 0x8D.
struct ManualRow {
    std::vector<std::string> names;
    std::string chrs_line;
    std::string soft_cr;
};

std::vector<std::string> split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size()) {
        parts.push_back(text.substr(at, next - at));
    }
    parts.push_back(text.substr(at));
    return parts;
}

bool has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The spellings the manual gives by rule, not in the rows: ISO8859-n, LATINn.
bool spelled_by_rule(const std::string& name) {
    return name.rfind("ISO8859-", 0) == 0 || (name.rfind("LATIN", 0) == 0 && name.size() > 5 && name[5] != '-');
}

// The manual's CHRS table and the sets are the same: each set is in its row
// (or among the ISO-8859-n numbers) with every name, its CHRS line and its
// 0x8D, and every name the manual gives is taken for the set of its row.
TEST(Charsets, TheManualListsEverySet) {
    std::string manual = wrapit_test::read_file(wrapit_test::source_dir() + "/docs/wrapit.cfg.5.in");
    std::size_t begin = manual.find(".It Sy set Ta Sy CHRS line Ta Sy 0x8D\n");
    ASSERT_NE(begin, std::string::npos);
    std::size_t end = manual.find("\n.El\n", begin);
    std::size_t numbers = manual.find("\nis ", end);
    ASSERT_NE(numbers, std::string::npos);
    std::string list = manual.substr(numbers + 4, manual.find(".\n", numbers) - numbers - 4);
    std::map<std::string, ManualRow> rows;  // by the identifier of the CHRS line
    ManualRow iso;                          // the row of ISO-8859-n
    std::istringstream lines(manual.substr(begin, end - begin));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::vector<std::string> cells = split(line.substr(4), " Ta ");
        ASSERT_EQ(cells.size(), 3u) << line;
        ManualRow row{split(cells[0], ", "), cells[1], cells[2]};
        if (line.find(" Ns Ar n ") != std::string::npos) {
            iso = row;
            continue;
        }
        std::string identifier = cells[1].substr(0, cells[1].find(' '));
        for (const std::string& name : row.names) {
            SCOPED_TRACE(name);
            const wrapit::Charset* set = wrapit::lookup_charset(name.c_str());
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->identifier, identifier);
        }
        rows[identifier] = row;
    }
    std::vector<std::string> iso_numbers = split(split(list, " or ")[0], ", ");
    iso_numbers.push_back(split(list, " or ").back());
    for (std::size_t i = 0; i < wrapit::CHARSET_COUNT; ++i) {
        const wrapit::Charset& set = wrapit::CHARSETS[i];
        SCOPED_TRACE(set.identifier);
        std::string id = set.identifier, level = std::to_string(set.level);
        const char* soft_cr = set.soft_cr_is_text ? "kept" : "dropped";
        auto found = rows.find(id);
        if (found == rows.end() && id.rfind("ISO-8859-", 0) == 0) {
            EXPECT_TRUE(has(iso_numbers, id.substr(9)));
            EXPECT_EQ(iso.chrs_line, "ISO-8859- Ns Ar n No " + level);
            EXPECT_EQ(iso.soft_cr, soft_cr);
            continue;
        }
        ASSERT_NE(found, rows.end());
        const ManualRow& row = found->second;
        EXPECT_EQ(row.chrs_line, id + " " + level);
        EXPECT_EQ(row.soft_cr, soft_cr);
        EXPECT_EQ(row.names.front(), id);
        for (std::size_t n = 0; n < wrapit::CHARSET_NAME_COUNT; ++n) {
            std::string name = wrapit::CHARSET_NAMES[n].name;
            if (wrapit::CHARSET_NAMES[n].set != &set || spelled_by_rule(name)) continue;
            EXPECT_TRUE(has(row.names, name)) << name;
        }
    }
    for (const std::string& n : iso_numbers) {
        SCOPED_TRACE(n);
        const wrapit::Charset* set = wrapit::lookup_charset(("ISO-8859-" + n).c_str());
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(rows.count(set->identifier), 0u);  // not in two places
    }
}

}  // namespace
