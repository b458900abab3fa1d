// wrapit: MIT License, see LICENSE.
// Reading, checking, writing and making the serial record.
#include "serials/serial_record.h"

#include <cstring>
#include <vector>

#include "base/report.h"
#include "base/say.h"
#include "base/waiting.h"
#include "delivery/publish.h"
#include "packet/format.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr std::uint8_t RECORD_MAGIC[4] = {'W', 'S', 'E', 'R'};

std::uint32_t slot_hash(const std::uint8_t* slot) { return record_hash(slot, SLOT_HASH_AT); }

std::uint64_t get_u64le(const std::uint8_t* p) {
    return std::uint64_t{get_u32le(p)} | (std::uint64_t{get_u32le(p + sizeof(std::uint32_t))} << 32);
}

// A slot as read: valid only when every check holds.
struct Slot {
    bool valid = false;
    std::uint32_t sequence = 0;
    std::uint32_t serial = 0;
    int year = 0;
    std::uint64_t boot = 0;
};

Slot read_slot(const std::uint8_t* p, std::uint16_t kind) {
    Slot s;
    if (std::memcmp(p, RECORD_MAGIC, 4) != 0 || get_u16le(p + SLOT_KIND_AT) != kind || get_u16le(p + SLOT_KIND_PAD_AT) != 0 ||
        get_u16le(p + SLOT_YEAR_PAD_AT) != 0 || get_u32le(p + SLOT_HASH_AT) != slot_hash(p)) {
        return s;
    }
    s.sequence = get_u32le(p + SLOT_SEQUENCE_AT);
    s.serial = get_u32le(p + SLOT_SERIAL_AT);
    s.year = get_u16le(p + SLOT_YEAR_AT);
    s.boot = get_u64le(p + SLOT_BOOT_AT);
    s.valid = s.serial < SERIAL_RECORD_LIMIT && (kind == RECORD_KIND_LAST || s.boot == 0);
    return s;
}

// (year, serial) pairs in the order serials are drawn.
bool later(int year_a, std::uint32_t a, int year_b, std::uint32_t b) {
    return year_a > year_b || (year_a == year_b && a > b);
}

// Reads the whole record: 1, 0 when the file is not of the record's size,
// -1 with last_error set when it cannot be read.
int read_record(int handle, std::uint8_t* bytes) {
    std::size_t got = 0;
    // One byte more than the record, so that a longer file shows.
    while (got < RECORD_SIZE + 1) {
        long long n = file_read(handle, bytes + got, RECORD_SIZE + 1 - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == RECORD_SIZE ? 1 : 0;
}

// Takes the record's own lock: after the installation's, so never the
// other way round. Installations sharing the record (STATEFILE) have only
// this lock in common: without it they would draw at once, so a lock that
// cannot be taken (a file system without locks) ends the run. Returns 0, or
// -1 after the report "<path>: No locks available".
int lock_record(const SerialRecord& r) { return lock_state_file(r.handle, r.path); }

// The record's folder, as reports name it: without the closing separator.
std::string folder_name(const std::string& path) {
    std::string dir = directory_part(path);
    if (dir.size() > 1 && dir.find_last_of("/\\") == dir.size() - 1) dir.pop_back();
    return dir;
}

// When the writers of the record's folder could not be had: 0 when the
// folder is not there (no record can be), -1 after the report "<folder>:
// <error>" when it is there but cannot be looked at, as a failing disk
// fails: a record there may hold serials ahead of the clock.
int folder_fault(const std::string& path) {
    std::string dir = directory_part(path);
    FileIdentity id{};
    if (name_identity(dir.c_str(), &id) == 0) {
        last_error = ERR_READ;  // there now, though it could not be looked at a moment ago
    } else if (last_error == ERR_FILE_NOT_FOUND || last_error == ERR_PATH_NOT_FOUND) {
        return 0;
    }
    report_failure(folder_name(path).c_str());
    return -1;
}

// Makes the record whole, flushed, under its name, never replacing one:
// no run ever reads a record that is only half there. Others get no access
// to it, so that nobody outside the installation can hold its lock.
int make_record(SerialRecord* r, const std::vector<std::uint8_t>& bytes) {
    std::string dir = directory_part(r->path);
    int handle = file_create_unnamed(dir.c_str());
    std::string temp;
    if (handle == NO_UNNAMED_FILES) {
        temp = r->path + TEMP_SUFFIX;
        handle = file_create_held(temp.c_str());
        if (handle < 0 && last_error == ERR_FILE_EXISTS && file_remove_abandoned(temp.c_str()) == 1) {
            handle = file_create_held(temp.c_str());
        }
    }
    if (handle < 0) return -1;
    bool ok = file_write(handle, bytes.data(), bytes.size()) == static_cast<long long>(bytes.size()) &&
              file_keep_private(handle, r->group_writes) == 0 && file_sync(handle) == 0;
    bool named = false;
    if (ok) {
        named = temp.empty() ? file_link_unnamed(handle, r->path.c_str()) == 0
                             : file_publish_held(handle, temp.c_str(), r->path.c_str()) == 0;
        ok = named && dir_sync(dir.c_str()) == 0;
    }
    // Flushed and named by now, or given up: the close is a clean-up, and a
    // temporary given up goes with it (Windows removes no open file).
    if (!named && !temp.empty()) {
        file_discard_held(handle, temp.c_str());
    } else {
        file_discard(handle);
    }
    return ok ? 0 : -1;
}

// A new record: its last serial one below the clock's, so that the first
// draw takes the clock's, as without a record; the marks ahead of it.
std::vector<std::uint8_t> new_record(std::uint64_t boot) {
    SerialClock now = serial_clock();
    std::uint32_t at = clock_serial(now);
    std::uint32_t last = at > 0 ? at - 1 : 0;
    std::vector<std::uint8_t> bytes(RECORD_SIZE, 0);
    put_record_slot(bytes.data() + RECORD_MARK_AT[0], RECORD_KIND_MARK, 1, last + SERIAL_MARK_AHEAD, now.year, 0);
    put_record_slot(bytes.data() + RECORD_MARK_AT[1], RECORD_KIND_MARK, 0, last + SERIAL_MARK_AHEAD, now.year, 0);
    put_record_slot(bytes.data() + RECORD_LAST_AT, RECORD_KIND_LAST, 0, last, now.year, boot);
    return bytes;
}

// Opens the record for the run: 1 with r->handle and access set, 0 when no
// record is to be kept, -1 after a report.
int open_record_file(SerialRecord* r, bool others_write) {
    const char* path = r->path.c_str();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // In a folder others may write to, a record there is only read.
        r->handle = others_write ? file_open_regular(path, false) : file_open_update(path);
        if (r->handle >= 0) {
            r->access = others_write ? RecordAccess::read_only : RecordAccess::writable;
            return 1;
        }
        if (last_error == ERR_PATH_NOT_FOUND) {
            r->missing_folder = true;
            return 0;
        }
        if (last_error == ERR_FILE_NOT_FOUND) {
            // Made whole before any serial is drawn from it, so that
            // installations sharing it draw one after the other from the
            // first; one made meanwhile by another is read.
            if (others_write || attempt > 0 || r->look_only) break;
            if (make_record(r, new_record(r->boot)) == 0) {
                r->made = true;
            } else if (last_error != ERR_FILE_EXISTS) {
                break;  // none can be made there: the run goes on without one
            }
            continue;
        }
        if (last_error == ERR_ACCESS_DENIED || last_error == ERR_WRITE_PROTECTED) {
            // Never through a link either: a link at the name is refused here.
            r->handle = file_open_regular(path, false);
            if (r->handle >= 0) {
                r->access = RecordAccess::read_only;
                return 1;
            }
        }
        report_failure(path);
        return -1;
    }
    return 0;
}

}  // namespace

int lock_state_file(int handle, const std::string& path) {
    int taken = file_lock(handle, LOCK_PATIENCE_MS);
    if (taken == 0) {
        say("%s: Waiting for another run\r\n", path.c_str());
        taken = file_lock(handle, LOCK_WAIT_FOREVER);
    }
    if (taken == 1) return 0;
    say("%s: No locks available\r\n", path.c_str());
    return -1;
}

std::uint32_t record_hash(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t hash = 0x811c9dc5u;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x01000193u;
    }
    return hash;
}

void put_record_slot(std::uint8_t* slot, std::uint16_t kind, std::uint32_t sequence, std::uint32_t serial, int year,
                     std::uint64_t boot) {
    std::memcpy(slot, RECORD_MAGIC, sizeof RECORD_MAGIC);
    put_u16le(slot + SLOT_KIND_AT, kind);
    put_u16le(slot + SLOT_KIND_PAD_AT, 0);
    put_u32le(slot + SLOT_SEQUENCE_AT, sequence);
    put_u32le(slot + SLOT_SERIAL_AT, serial);
    put_u16le(slot + SLOT_YEAR_AT, static_cast<std::uint16_t>(year));
    put_u16le(slot + SLOT_YEAR_PAD_AT, 0);
    put_u32le(slot + SLOT_BOOT_AT, static_cast<std::uint32_t>(boot & 0xFFFFFFFFu));
    put_u32le(slot + SLOT_BOOT_AT + sizeof(std::uint32_t), static_cast<std::uint32_t>(boot >> 32));
    put_u32le(slot + SLOT_HASH_AT, slot_hash(slot));
}

std::string serial_record_path(const std::string& statefile, const std::string& config_path,
                               const std::string& real_dir) {
    if (!statefile.empty()) return statefile;
    if (!config_path.empty()) {
        // Anything at the name counts, a link whose folder is gone too: the
        // record never moves to another place because its folder is missing.
        std::string state = directory_part(config_path) + STATE_FOLDER_NAME;
        if (name_in_use(state.c_str())) return state + PATH_SEPARATOR + SERIAL_RECORD_NAME;
    }
    return real_dir + SERIAL_RECORD_NAME;
}

int open_serial_record(const std::string& path, SerialRecord* r, bool quiet) {
    r->path = path;
    r->access = RecordAccess::none;
    r->boot = boot_identity();
    int writers = dir_writers(directory_part(path).c_str());
    if (writers < 0) {
        if (folder_fault(path) != 0) return -1;
        r->missing_folder = true;  // none can be kept
        return 0;
    }
    bool others_write = (writers & DIR_OTHERS_WRITE) != 0;
    if (others_write && !quiet) {
        // Anybody could put a record of their own there, or take it away.
        say("%s: Not kept in a folder that others may write to\r\n", path.c_str());
        r->reported = true;
    }
    r->group_writes = (writers & DIR_GROUP_WRITES) != 0;
    int opened = open_record_file(r, others_write);
    if (opened <= 0) return opened;
    if (lock_record(*r) != 0) {
        close_serial_record(r);
        return -1;
    }
    std::vector<std::uint8_t> bytes(RECORD_SIZE + 1);
    Slot marks[2];
    Slot last;
    int whole = read_record(r->handle, bytes.data());
    if (whole < 0) {
        report_failure(path.c_str());
        close_serial_record(r);
        return -1;
    }
    if (whole > 0) {
        marks[0] = read_slot(bytes.data() + RECORD_MARK_AT[0], RECORD_KIND_MARK);
        marks[1] = read_slot(bytes.data() + RECORD_MARK_AT[1], RECORD_KIND_MARK);
        last = read_slot(bytes.data() + RECORD_LAST_AT, RECORD_KIND_LAST);
    }
    if (!marks[0].valid && !marks[1].valid) {
        say("%s: Not a serial record, so no serial is drawn\r\n", path.c_str());
        close_serial_record(r);
        return -1;
    }
    // The mark is the greater of the two; the next raise goes over the
    // other, which a torn write may have left broken.
    int top = !marks[1].valid || (marks[0].valid && !later(marks[1].year, marks[1].serial, marks[0].year,
                                                             marks[0].serial))
                  ? 0
                  : 1;
    r->mark_slot = top;
    r->mark_sequence = marks[top].sequence;
    if (marks[1 - top].valid && marks[1 - top].sequence > r->mark_sequence) r->mark_sequence = marks[1 - top].sequence;
    r->mark = marks[top].serial;
    r->mark_year = marks[top].year;
    // The last serial holds where no write of it can have been lost: one
    // written since this boot, or one flushed (boot 0). Otherwise the run
    // goes on from the mark; never from below a slot that is there.
    bool below_mark = last.valid && !later(last.year, last.serial, r->mark_year, r->mark);
    bool holds = below_mark && (last.boot == 0 || (r->boot != 0 && last.boot == r->boot));
    bool above_mark = last.valid && !below_mark;
    r->year = holds || above_mark ? last.year : r->mark_year;
    r->last = holds || above_mark ? last.serial : r->mark;
    r->found = true;
    return 1;
}

void seed_serials(const SerialRecord& r, SerialState* state) {
    if (!r.found) return;
    // A run that drew before (a fresh set for a taken name) never goes back.
    // After the last serial in its year's layout: a record written before
    // serials held the year is never drawn below either.
    const std::uint32_t after = serial_after(r.year, r.last);
    if (state->initialized && !later(r.year, after, state->year, state->next)) return;
    state->initialized = true;
    state->year = r.year;
    state->next = after;
}

bool record_far_ahead(const SerialRecord& r, const SerialClock& now) {
    if (!r.found) return false;
    return serial_place(r.year, r.last) - serial_place(now.year, clock_serial(now)) >= TICKS_PER_DAY;
}

int write_serial_record(SerialRecord* r, const SerialState& state) {
    const std::uint32_t last = state.next - 1;
    // The mark must stay within what a record may hold.
    if (last >= SERIAL_RECORD_LIMIT - SERIAL_MARK_AHEAD) {
        say("%s: No serials are left for this year\r\n", r->path.c_str());
        return -1;
    }
    std::uint8_t slot[RECORD_SLOT_SIZE];
    if (later(state.year, last, r->mark_year, r->mark)) {
        // Over the other mark, flushed before any of these serials is used.
        int slot_index = 1 - r->mark_slot;
        put_record_slot(slot, RECORD_KIND_MARK, r->mark_sequence + 1, last + SERIAL_MARK_AHEAD, state.year, 0);
        if (file_write_at(r->handle, RECORD_MARK_AT[slot_index], slot, sizeof slot) != 0 || file_sync(r->handle) != 0) {
            report_failure(r->path.c_str());
            return -1;
        }
        r->mark_slot = slot_index;
        r->mark_sequence += 1;
        r->mark = last + SERIAL_MARK_AHEAD;
        r->mark_year = state.year;
    }
    // Without a boot identity no run could tell whether a write was lost:
    // the last serial is flushed, and says so with boot 0.
    put_record_slot(slot, RECORD_KIND_LAST, 0, last, state.year, r->boot);
    if (file_write_at(r->handle, RECORD_LAST_AT, slot, sizeof slot) != 0 || (r->boot == 0 && file_sync(r->handle) != 0)) {
        report_failure(r->path.c_str());
        return -1;
    }
    r->year = state.year;
    r->last = last;
    return 0;
}

void close_serial_record(SerialRecord* r) {
    if (r->handle < 0) return;
    file_unlock(r->handle);
    file_discard(r->handle);
    r->handle = -1;
}

}  // namespace wrapit
