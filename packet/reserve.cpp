// wrapit: MIT License, see LICENSE.
// The installation's lock, drawing, holding and settling serials, the wait
// for the serial clock, and further names for a packet whose name was taken.
#include "packet/reserve.h"

#include "base/identity.h"
#include "base/report.h"

namespace wrapit {

namespace {

constexpr std::uint16_t ERR_FILE_EXISTS = 80;

// Whether the lock's handle is the file its path names now. A path that
// cannot be opened or looked at counts as the same: the lock held stays.
// Otherwise *now is that file, open.
bool names_locked_file(const InstallationLock& lock, int* now) {
    *now = -1;
    if (lock.path.empty()) return true;
    std::uint16_t saved = last_error;
    int named = file_open_read(lock.path.c_str());
    FileIdentity held{}, found{};
    bool same = named < 0 || file_identity(lock.handle, &held) != 0 || file_identity(named, &found) != 0 ||
                same_file(held, found);
    last_error = saved;
    if (same) {
        if (named >= 0) file_close(named);
        return true;
    }
    *now = named;
    return false;
}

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

// Under the lock: a further serial for the finished packet's name, drawn on
// while a name is in use, and the wait for the serial clock. Returns true
// with packet.final_path set to the free name, or false after a report.
bool draw_further_name(const std::string& dir, Reservation* r) {
    if (take_installation_lock(&r->lock) != 0) {
        report_failure(CONFIG_NAME);
        return false;
    }
    bool found = false;
    int drawn = 0;
    while (!found && drawn < SERIAL_ATTEMPTS) {
        r->name = next_serial(r->serials);
        ++drawn;
        found = packet_name_free(dir, r->name);
    }
    if (found) {
        r->packet.final_path = serial_path(dir, r->name, ".PKT");
        r->drawn += drawn;
        r->clock_passed = wait_for_serial_clock(r->serials, drawn);
    }
    release_installation_lock(&r->lock);
    if (!found) {
        last_error = ERR_FILE_EXISTS;
        report_failure(serial_path(dir, r->name, ".PKT").c_str());
    }
    return found;
}

}  // namespace

int take_installation_lock(InstallationLock* lock) {
    if (lock->handle < 0) return 0;
    for (int check = 0;; ++check) {
        if (file_lock(lock->handle) != 0) return -1;
        int now = -1;
        if (check + 1 >= LOCK_CHECKS || names_locked_file(*lock, &now)) return 0;
        // Saved anew: the runs that start from now on lock the new file.
        release_installation_lock(lock);
        if (lock->opened) file_close(lock->handle);
        lock->handle = now;
        lock->opened = true;
    }
}

void release_installation_lock(InstallationLock* lock) {
    if (lock->handle < 0) return;
    std::uint16_t code = last_error;
    file_unlock(lock->handle);  // closing the handle at exit releases it too
    last_error = code;
}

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

bool reserve_packet(const InstallationLock& lock, const std::string& dir, int messages, Reservation* r) {
    r->lock = lock;
    if (take_installation_lock(&r->lock) != 0) {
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
    release_installation_lock(&r->lock);
    if (!ok) report_failure(r->packet.final_path.c_str());
    return ok;
}

bool publish_reserved(const std::string& dir, Reservation* r) {
    for (int attempt = 0;; ++attempt) {
        if (publish_packet(dir, &r->packet) == 0) return true;
        // Only a name taken since it was settled is worth another one.
        if (r->packet.published || last_error != ERR_FILE_EXISTS || attempt >= PUBLISH_ATTEMPTS) break;
        if (!draw_further_name(dir, r)) return false;
    }
    report_failure(r->packet.final_path.c_str());
    return false;
}

}  // namespace wrapit
