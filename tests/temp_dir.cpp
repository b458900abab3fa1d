// wrapit: MIT License, see LICENSE.
#include "tests/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#if defined(_WIN32)
#include <windows.h>
#endif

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

#if defined(_WIN32)
namespace {

// mingw's directory listing takes no path past the system's old limit of
// 260 characters (nor one in the \\?\ form, which the system takes whole):
// such a folder is listed through the system itself, as wrapit reads it.
bool list_long_dir(const std::string& path, std::vector<std::string>* names) {
    std::string p = native(path);
    while (!p.empty() && p.back() == SEP) p.pop_back();
    if (p.size() < 248 || p[1] != ':' || p[2] != SEP) return false;
    std::wstring pattern = L"\\\\?\\" + utf8(p).wstring() + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list " + path);
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names->push_back(std::filesystem::path(name).u8string());
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return true;
}

}  // namespace
#endif

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
#if defined(_WIN32)
    if (list_long_dir(path, &names)) {
        std::sort(names.begin(), names.end());
        return names;
    }
#endif
    for (const auto& entry : std::filesystem::directory_iterator(utf8(path))) {
        names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace wrapit_test
