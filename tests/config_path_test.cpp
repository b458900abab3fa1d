// wrapit: MIT License, see LICENSE.
// Where WRAPIT.CFG is looked for: the directory part of the program's path,
// the join of a directory and a file name, and the lookup that takes a file
// whose name differs from WRAPIT.CFG only in letter case.
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "platform/platform.h"
#include "text/text.h"
#include "tests/temp_dir.h"

namespace {

using wrapit_test::native;

TEST(ConfigPath, DirectoryPart) {
    struct Row {
        const char* path;
        const char* dir;
    } rows[] = {
#if defined(_WIN32)
        {"C:\\FIDO\\WRAPIT.EXE", "C:\\FIDO\\"},
        {"C:WRAPIT.EXE", "C:"},
        {"C:\\WRAPIT.EXE", "C:\\"},
        {"\\WRAPIT.EXE", ""},  // as on DOS: a leading separator alone is no directory
        {"WRAPIT.EXE", ""},
        {"D:\\a\\b:c\\w.exe", "D:\\a\\b:c\\"},
#else
        {"/usr/lib/wrapit/wrapit", "/usr/lib/wrapit/"},
        {"/wrapit", "/"},
        {"wrapit", ""},
        {"bin/wrapit", "bin/"},
        {"/odd:name/wrapit", "/odd:name/"},  // a colon is just a character here
        {"dir\\wrapit", ""},                 // and so is a backslash
#endif
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(wrapit::directory_part(row.path), row.dir);
    }
}

TEST(ConfigPath, JoinPath) {
    const std::string sep(1, wrapit::PATH_SEPARATOR);
    struct Row {
        std::string dir;
        const char* name;
        std::string path;
    } rows[] = {
        {"", "WRAPIT.CFG", "WRAPIT.CFG"},
        {"dir" + sep, "WRAPIT.CFG", "dir" + sep + "WRAPIT.CFG"},
        {"dir", "WRAPIT.CFG", "dir" + sep + "WRAPIT.CFG"},
        {"dir" + sep, "averylongname.cfg", "dir" + sep + "averylongnam"},  // an 8.3 name at most
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dir + " + " + row.name);
        EXPECT_EQ(wrapit::join_path(row.dir, row.name), row.path);
    }
}

TEST(ConfigPath, FoundBesideTheProgramInAnyLetterCase) {
    struct Row {
        const char* name;
        std::vector<std::string> files;  // in the program's directory
        std::string found;               // the file name config_path gives
    } rows[] = {
        {"exact name", {"WRAPIT.CFG"}, "WRAPIT.CFG"},
        {"lower case", {"wrapit.cfg"}, "wrapit.cfg"},
        {"mixed case", {"Wrapit.Cfg"}, "Wrapit.Cfg"},
        {"the exact name wins", {"wrapit.cfg", "WRAPIT.CFG"}, "WRAPIT.CFG"},
        {"the first in byte order", {"wrapit.cfg", "Wrapit.cfg"}, "Wrapit.cfg"},
        {"none: the exact name, for the report", {"other.cfg"}, "WRAPIT.CFG"},
        {"a longer name is no match", {"wrapit.cfg.bak"}, "WRAPIT.CFG"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit_test::TempDir dir;
        std::string program = native(dir.path() + "/wrapit");
        for (const std::string& f : row.files) wrapit_test::write_file(dir.path() + "/" + f, "; x\n");
        std::string expected = native(dir.path() + "/" + row.found);
#if defined(_WIN32)
        // The file system there ignores case itself: any spelling opens the
        // one file, which may keep only one of two names.
        if (row.files.size() > 1) continue;
        EXPECT_EQ(wrapit::compare_nocase(wrapit::config_path(program).c_str(), expected.c_str()), 0);
#else
        EXPECT_EQ(wrapit::config_path(program), expected);
#endif
    }
}

TEST(ConfigPath, MissingDirectoryGivesTheExactNameAndKeepsTheError) {
    wrapit::last_error = 0;
    std::string program = native("/nonexistent-wrapit-dir/wrapit");
    EXPECT_EQ(wrapit::config_path(program), native("/nonexistent-wrapit-dir/WRAPIT.CFG"));
    EXPECT_EQ(wrapit::last_error, 0);
}

}  // namespace
