// wrapit: MIT License, see LICENSE.
// The checked write of the packet.
#include "packet/writer.h"

#include "base/report.h"
#include "platform/platform.h"

namespace wrapit {

bool write_packet(PacketWriter* w, const void* bytes, std::size_t count) {
    long long n = file_write(w->packet->handle, bytes, count);
    if (n == static_cast<long long>(count)) {
        w->written += count;
        w->unsynced += count;
        if (count > 0) w->last = static_cast<const std::uint8_t*>(bytes)[count - 1];
        if (w->unsynced >= SYNC_AHEAD_BYTES) {
            file_start_sync(w->packet->handle);
            w->unsynced = 0;
        }
        if (w->reserved != nullptr) end_wait_if_passed(w->reserved);
        return true;
    }
    last_error = ERR_WRITE;
    report_failure(w->packet->final_path.c_str());
    return false;
}

}  // namespace wrapit
