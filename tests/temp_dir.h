// wrapit: MIT License, see LICENSE.
// Temporary directories and small file helpers for tests.
#ifndef WRAPIT_TESTS_TEMP_DIR_H
#define WRAPIT_TESTS_TEMP_DIR_H

#include <string>
#include <vector>

namespace wrapit_test {

// The host's directory separator, and a path with "/" turned into it: the
// form in which wrapit shows the output directory.
#if defined(_WIN32)
constexpr char SEP = '\\';
#else
constexpr char SEP = '/';
#endif
std::string native(std::string path);

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Names of the entries of a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_TEMP_DIR_H
