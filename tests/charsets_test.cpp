// wrapit: MIT License, see LICENSE.
// The character sets of the CHRS keyword: every name taken, the identifier
// and level it declares, whether 0x8D stays text, and the names refused.
#include <gtest/gtest.h>

#include <string>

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

TEST(Charsets, UnknownNamesAreRefused) {
    for (const char* name : {"", "UTF", "UTF-16", "UTF-8 4", "CP-437", "CP", "LATIN", "LATIN-3",
                             "ISO-8859", "ISO-8859-0", "ISO-8859-11", "ISO-8859-12", "ISO-8859-17",
                             "ISO8859-", "ISO-8859-3x", "KOI8-", "UTF-8x", "\xC3\xBC"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(wrapit::lookup_charset(name), nullptr);
    }
}

}  // namespace
