// wrapit: MIT License, see LICENSE.
// Drawing, holding and settling serials, and the wait for the serial clock.
#include "packet/reserve.h"

#include "base/identity.h"
#include "base/report.h"

namespace wrapit {

namespace {

constexpr std::uint16_t ERR_FILE_EXISTS = 80;

// The packet's name: the serial drawn for it, and the next ones while a name
// is in use. Returns 1 with the file open, or -1 with last_error set.
int settle_name(const std::string& dir, Reservation* r) {
    for (int attempt = 0; attempt < SERIAL_ATTEMPTS; ++attempt) {
        if (attempt > 0) {
            r->name = next_serial(r->serials);
            ++r->drawn;
        }
        int got = open_packet(dir, r->name, &r->packet);
        if (got != 0) return got;
    }
    last_error = ERR_FILE_EXISTS;  // every name tried was taken
    return -1;
}

}  // namespace

bool wait_for_serial_clock(const SerialState& state, int drawn) {
    // The next run draws from the tick count it starts at, which must reach
    // the counter: one above the last serial given out.
    const std::uint32_t bound = tick_start_ms(static_cast<std::uint32_t>(drawn) + 2);
    const std::uint64_t start = monotonic_ms();
    std::uint64_t slept = 0;
    for (int poll = 0; poll < SERIAL_WAIT_POLLS; ++poll) {
        SerialClock now = serial_clock();
        if (serial_clock_passed(state, now)) return true;
        std::uint64_t elapsed = monotonic_ms() - start;
        if (elapsed >= bound || slept >= bound) return false;
        std::uint64_t left = bound - (elapsed > slept ? elapsed : slept);
        std::uint64_t wait = left;
        if (now.day_of_year == state.day_of_year) {
            std::uint32_t moment = tick_start_ms(state.counter);
            // One millisecond more: the moment is the tick's first one.
            if (moment >= now.ms) wait = moment - now.ms + 1;
        }
        if (wait > left) wait = left;
        if (wait == 0) wait = 1;
        sleep_ms(static_cast<unsigned>(wait));
        slept += wait;
    }
    return serial_clock_passed(state, serial_clock());
}

bool reserve_packet(int lock_handle, const std::string& dir, int messages, Reservation* r) {
    if (lock_handle >= 0 && file_lock(lock_handle) != 0) {
        report_failure(CONFIG_NAME);
        return false;
    }
    // The order of the draws: the first MSGID, the packet name, then the
    // further messages' MSGIDs.
    r->msgids.assign(1, next_serial(r->serials));
    r->name = next_serial(r->serials);
    for (int i = 1; i < messages; ++i) r->msgids.push_back(next_serial(r->serials));
    r->drawn = messages + 1;
    bool ok = settle_name(dir, r) == 1;
    if (!ok) {
        std::uint16_t code = last_error;
        discard_packet(&r->packet);
        last_error = code;
    }
    // After a failure no serial of this run is ever seen: no wait.
    if (ok) r->clock_passed = wait_for_serial_clock(r->serials, r->drawn);
    if (lock_handle >= 0) {
        std::uint16_t code = last_error;
        file_unlock(lock_handle);  // closing the handle at exit releases it too
        last_error = code;
    }
    if (!ok) report_failure(r->packet.final_path.c_str());
    return ok;
}

}  // namespace wrapit
