// wrapit: MIT License, see LICENSE.
#include "fuzz/fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "text/charsets.h"

namespace wrapit_fuzz {

const std::string& scratch_dir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/wrapit-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        return std::string(pattern);
    }();
    return dir;
}

void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void quiet_stdout() {
    static bool done = false;
    if (done) return;
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    done = true;
}

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

namespace {

template <std::size_t N>
bool ended(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

}  // namespace

void check_settings(const wrapit::Settings& s) {
    require(s.aka_count <= wrapit::MAX_AKAS, "aka_count");
    require(s.name_count <= wrapit::MAX_NAMES, "name_count");
    require(s.password_count <= wrapit::MAX_PASSWORDS, "password_count");
    require(ended(s.to_name) && ended(s.subject), "names end");
    require(s.output_dir.find('\0') == std::string::npos && s.input_spec.find('\0') == std::string::npos,
            "no zero byte in a path");
    for (const auto& aka : s.akas) require(ended(aka.domain), "domain ends");
    for (const auto& name : s.names) require(ended(name), "name ends");
    for (int i = 0; i < s.password_count; ++i) {
        require(s.passwords[i] != nullptr, "password entry");
        require(ended(s.passwords[i]->password), "password ends");
        require(s.passwords[i]->address.zone != 0 && s.passwords[i]->address.net != 0, "password address");
    }
    for (int i = 0; i < s.aka_count; ++i) require(s.akas[i].address.zone != 0, "aka zone");
    require((s.attributes & wrapit::ATTR_CRASH) == 0 || (s.attributes & wrapit::ATTR_HOLD) == 0,
            "crash and hold together");
    require(s.charset == nullptr || wrapit::lookup_charset(s.charset->identifier) == s.charset, "charset");
    require(s.packet_to.zone == 0 || s.packet_to.net != 0, "packet address");
}

}  // namespace wrapit_fuzz
