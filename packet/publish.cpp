// wrapit: MIT License, see LICENSE.
// Holding serials and publishing packets.
#include "packet/publish.h"

#include <cstdio>

#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr std::uint16_t ERR_FILE_EXISTS = 80;

// Creates path exclusively: the handle, or -2 when the name is taken, or -1.
int create_exclusive(const std::string& path) {
    int handle = file_create(path.c_str());
    if (handle < 0 && last_error == ERR_FILE_EXISTS) return -2;
    return handle;
}

}  // namespace

std::string serial_path(const char* dir, std::uint32_t serial, const char* suffix) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08lX", static_cast<unsigned long>(serial));
    return std::string(dir) + digits + suffix;
}

int open_packet(const char* dir, std::uint32_t serial, PacketOutput* out) {
    out->final_path = serial_path(dir, serial, ".PKT");
    out->temp_path = serial_path(dir, serial, RESERVED_SUFFIX);
    int handle = create_exclusive(out->temp_path);
    if (handle == -2) return 0;
    if (handle < 0) return -1;
    // Held now: a packet of this name can only be an older one.
    if (path_exists(out->final_path.c_str())) {
        file_close(handle);
        file_delete(out->temp_path.c_str());
        return 0;
    }
    out->handle = handle;
    return 1;
}

int hold_serial(const char* dir, std::uint32_t serial, SerialMarkers* markers) {
    std::string path = serial_path(dir, serial, RESERVED_SUFFIX);
    int handle = create_exclusive(path);
    if (handle == -2) return 0;
    if (handle < 0) return -1;
    file_close(handle);
    markers->paths.push_back(path);
    return 1;
}

int publish_packet(const char* dir, PacketOutput* out) {
    if (file_sync(out->handle) != 0) return -1;
    int handle = out->handle;
    out->handle = -1;
    if (file_close(handle) != 0) return -1;
    if (file_publish(out->temp_path.c_str(), out->final_path.c_str()) != 0) return -1;
    out->temp_path.clear();
    return dir_sync(dir);
}

void discard_packet(PacketOutput* out) {
    if (out->handle >= 0) {
        file_close(out->handle);
        out->handle = -1;
    }
    if (!out->temp_path.empty()) {
        file_delete(out->temp_path.c_str());
        out->temp_path.clear();
    }
}

void release_markers(SerialMarkers* markers) {
    for (const std::string& path : markers->paths) file_delete(path.c_str());
    markers->paths.clear();
}

void wait_for_serial_clock(const SerialState& state) {
    if (!state.initialized) return;
    // counter is one above the last serial given out: the next run's first
    // serial is the tick count it starts at, which must reach counter.
    std::uint64_t start = monotonic_ms();
    while (tick_count() < state.counter && monotonic_ms() - start < SERIAL_WAIT_MS) {
        sleep_ms(5);
    }
}

}  // namespace wrapit
