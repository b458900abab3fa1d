// wrapit: MIT License, see LICENSE.
// Looking up taken packet names in a listing, and through a taken packet for
// the MSGID serials near its name.
#include "serials/taken.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "delivery/publish.h"
#include "packet/lines.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

// A MSGID line opens with its tag: the CONTROL_BYTE and MSGID_LINE.
constexpr std::size_t TAG_LENGTH = sizeof CONTROL_BYTE + MSGID_LINE.size();
constexpr std::size_t LINE_MOST = 128;  // a MSGID line is shorter: an address, a domain, a serial
constexpr std::size_t BLOCK = 64 * 1024;

// A serial as eight hex digits at p, in either case. False when they are
// not so.
bool hex_serial(const char* p, std::uint32_t* serial) {
    std::uint32_t value = 0;
    for (const char* end = p + 8; p < end; ++p) {
        char c = *p;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        value = value << 4 | digit;
    }
    *serial = value;
    return true;
}

// The serial at the end of the MSGID value in line (up to its CR): the last
// word, eight hex digits. False when it is not so.
bool serial_of(const char* line, std::size_t length, std::uint32_t* serial) {
    const char* end = static_cast<const char*>(std::memchr(line, '\r', length));
    if (end == nullptr || end - line < 9 || end[-9] != ' ') return false;
    return hex_serial(end - 8, serial);
}

bool same_ignoring_case(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Keeps the serial of a listed name that may be a packet's in the TakenNames
// at context.
void keep_taken(const char* name, std::size_t length, void* context) {
    std::uint32_t serial;
    if (taken_serial_of_name(name, length, &serial)) static_cast<TakenNames*>(context)->serials.push_back(serial);
}

}  // namespace

bool taken_serial_of_name(const char* name, std::size_t length, std::uint32_t* serial) {
    constexpr std::size_t DIGITS = 8;
    if (length <= DIGITS) return false;
    const char* suffix = name + DIGITS;
    std::size_t rest = length - DIGITS;
    bool packet = rest == std::strlen(".PKT") && same_ignoring_case(suffix, ".PKT", rest);
    bool temp = rest == std::strlen(TEMP_SUFFIX) && same_ignoring_case(suffix, TEMP_SUFFIX, rest);
    return (packet || temp) && hex_serial(name, serial);
}

void taken_names_read(const std::string& dir, TakenNames* names) {
    *names = TakenNames{};
    // The names are looked at as they are read: a large outbound's other
    // files cost nothing to keep.
    if (list_directory_each(dir.c_str(), keep_taken, names) != 0) return;
    std::sort(names->serials.begin(), names->serials.end());
    names->listed = true;
}

bool taken_name(const TakenNames& names, const std::string& dir, std::uint32_t serial) {
    if (names.listed && !std::binary_search(names.serials.begin(), names.serials.end(), serial)) return false;
    return !packet_name_free(dir, serial);
}

std::uint32_t highest_msgid_near(const std::string& path, std::uint32_t serial, std::uint32_t span) {
    std::uint32_t highest = serial;
    int handle = file_open_regular(path.c_str(), false);
    if (handle >= 0) {
        // A block and the start of the next: a line cut by a block's end is
        // looked at whole with the bytes that follow.
        std::vector<char> buffer(BLOCK + LINE_MOST);
        std::size_t kept = 0;
        std::uint64_t scanned = 0;
        for (;;) {
            long long n = scanned < TAKEN_SCAN_LIMIT ? file_read(handle, buffer.data() + kept, BLOCK) : 0;
            std::size_t have = kept + static_cast<std::size_t>(n > 0 ? n : 0);
            bool last = n <= 0;
            scanned += static_cast<std::uint64_t>(n > 0 ? n : 0);
            // Tags that start where a whole line may follow, or anywhere in
            // the last piece.
            std::size_t limit = last ? have : (have > LINE_MOST ? have - LINE_MOST : 0);
            for (std::size_t at = 0; at + TAG_LENGTH <= have && at < limit;) {
                const char* tag = static_cast<const char*>(
                    std::memchr(buffer.data() + at, CONTROL_BYTE, limit - at));
                if (tag == nullptr) break;
                std::size_t pos = static_cast<std::size_t>(tag - buffer.data());
                if (pos + TAG_LENGTH <= have &&
                    std::memcmp(tag + sizeof CONTROL_BYTE, MSGID_LINE.data(), MSGID_LINE.size()) == 0) {
                    std::size_t rest = have - pos - TAG_LENGTH;
                    std::uint32_t found = 0;
                    if (serial_of(tag + TAG_LENGTH, rest < LINE_MOST ? rest : LINE_MOST, &found) &&
                        found > serial && found - serial <= span && found > highest) {
                        highest = found;
                    }
                }
                at = pos + 1;
            }
            if (last) break;
            kept = have - limit;
            std::memmove(buffer.data(), buffer.data() + limit, kept);
        }
        file_discard(handle);
    }
    return highest;
}

}  // namespace wrapit
