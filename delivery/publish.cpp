// wrapit: MIT License, see LICENSE.
// Creating, publishing and discarding the packet file.
#include "delivery/publish.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/report.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

// "XXXXXXXX.wrapit-tmp" with eight upper-case hex digits: the only names the
// sweep ever removes.
bool is_temp_name(const std::string& name) {
    std::size_t suffix = std::strlen(TEMP_SUFFIX);
    if (name.size() != 8 + suffix || name.compare(8, suffix, TEMP_SUFFIX) != 0) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

std::string serial_path(const std::string& dir, std::uint32_t serial, const char* suffix) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08lX", static_cast<unsigned long>(serial));
    return dir + digits + suffix;
}

void remove_abandoned_packets(const std::string& dir) {
    // A sweep that fails changes nothing of the run: both steps are a probe
    // and a clean-up. Only the temporaries' names are kept from the listing,
    // however many other files the directory holds, and removed once it is
    // read.
    std::vector<std::string> temps;
    auto keep_temp = [](const char* name, std::size_t length, void* context) {
        std::string entry(name, length);
        if (is_temp_name(entry)) static_cast<std::vector<std::string>*>(context)->push_back(entry);
    };
    if (list_directory_each(dir.c_str(), keep_temp, &temps) != 0) return;
    for (const std::string& name : temps) file_discard_abandoned((dir + name).c_str());
}

bool packet_name_free(const std::string& dir, std::uint32_t serial) {
    // A temporary name is a packet name to come: the run writing under it
    // publishes it under the serial's packet name.
    return !name_in_use(serial_path(dir, serial, ".PKT").c_str()) &&
           !name_in_use(serial_path(dir, serial, TEMP_SUFFIX).c_str());
}

int open_packet(const std::string& dir, std::uint32_t serial, PacketOutput* out) {
    out->final_path = serial_path(dir, serial, ".PKT");
    out->temp_path.clear();
    out->published = false;
    if (!packet_name_free(dir, serial)) return 0;
    int handle = file_create_unnamed(dir.c_str());
    if (handle >= 0) {
        out->handle = handle;
        return 1;
    }
    if (handle != NO_UNNAMED_FILES) return -1;
    if (!out->swept) {
        remove_abandoned_packets(dir);
        out->swept = true;
    }
    std::string temp = serial_path(dir, serial, TEMP_SUFFIX);
    // Made and armed with no signal between: an ended run leaves none.
    signals_defer();
    handle = file_create_held(temp.c_str());
    if (handle >= 0) out->removal = signal_removal_add(temp.c_str());
    signals_allow();
    if (handle < 0) return last_error == ERR_FILE_EXISTS ? 0 : -1;
    out->temp_path = temp;
    out->handle = handle;
    return 1;
}

int publish_packet(const std::string& dir, PacketOutput* out) {
    if (file_sync(out->handle) != 0) return -1;
    if (out->temp_path.empty()) {
        if (file_link_unnamed(out->handle, out->final_path.c_str()) != 0) return -1;
    } else {
        // Renamed and disarmed with no signal between.
        signals_defer();
        int published = file_publish_held(out->handle, out->temp_path.c_str(), out->final_path.c_str());
        if (published == 0) {
            signal_removal_drop(out->removal);
            out->removal = -1;
        }
        signals_allow();
        if (published != 0) return -1;
        out->temp_path.clear();
    }
    out->published = true;
    int handle = out->handle;
    out->handle = -1;
    if (file_close(handle) != 0) return -1;
    return dir_sync(dir.c_str());
}

void discard_packet(PacketOutput* out) {
    if (out->handle >= 0) {
        file_discard(out->handle);
        out->handle = -1;
    }
    if (!out->published && !out->temp_path.empty()) {
        signals_defer();
        file_discard_name(out->temp_path.c_str());
        signal_removal_drop(out->removal);
        signals_allow();
        out->removal = -1;
        out->temp_path.clear();
    }
}

}  // namespace wrapit
