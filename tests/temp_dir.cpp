// wrapit: MIT License, see LICENSE.
#include "tests/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace wrapit_test {

std::string native(std::string path) {
    if (SEP != '/') std::replace(path.begin(), path.end(), '/', SEP);
    return path;
}

TempDir::TempDir() {
    namespace fs = std::filesystem;
    static std::mt19937_64 random(static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("wrapit-test-" + std::to_string(random() % 100000000));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate.make_preferred().string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// Paths are UTF-8 here, as in wrapit; on Windows a narrow path would be read
// in the ANSI code page.
std::filesystem::path utf8(const std::string& path) { return std::filesystem::u8path(path); }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(utf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(utf8(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(utf8(path), ec));
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(utf8(path))) {
        names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace wrapit_test
