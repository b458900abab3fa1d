// wrapit: MIT License, see LICENSE.
// The checked write of the packet.
#include "packet/writer.h"

#include "base/report.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

// Writes bytes into the file; false after the report.
bool put(PacketWriter* w, const void* bytes, std::size_t count) {
    if (w->counting) return true;
    long long n = file_write(w->handle, bytes, count);
    if (n == static_cast<long long>(count)) {
        w->unsynced += count;
        if (w->unsynced >= SYNC_AHEAD_BYTES) {
            file_start_sync(w->handle);
            w->unsynced = 0;
        }
        return true;
    }
    last_error = ERR_WRITE;
    report_failure(w->name->c_str());
    return false;
}

}  // namespace

bool flush_packet(PacketWriter* w) {
    if (w->gathered.empty()) return true;
    bool ok = put(w, w->gathered.data(), w->gathered.size());
    w->gathered.clear();
    return ok;
}

bool write_packet(PacketWriter* w, const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (w->kept != nullptr) {
        w->kept->insert(w->kept->end(), p, p + count);
        w->written += count;
        if (count > 0) w->last = p[count - 1];
        return true;
    }
    bool fits = w->gathered.size() + count <= GATHER_BYTES;
    if (!fits && !flush_packet(w)) return false;
    if (count < GATHER_BYTES) {
        if (w->gathered.capacity() == 0) w->gathered.reserve(GATHER_BYTES);
        w->gathered.insert(w->gathered.end(), p, p + count);
    } else if (!put(w, p, count)) {
        return false;
    }
    w->written += count;
    if (count > 0) w->last = p[count - 1];
    return true;
}

}  // namespace wrapit
