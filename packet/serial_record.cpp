// wrapit: MIT License, see LICENSE.
// Reading, checking, writing and making the serial record.
#include "packet/serial_record.h"

#include <cstring>
#include <vector>

#include "base/report.h"
#include "base/say.h"
#include "packet/format.h"
#include "packet/publish.h"
#include "packet/reserve.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr std::uint8_t RECORD_MAGIC[4] = {'W', 'S', 'E', 'R'};

std::uint32_t slot_hash(const std::uint8_t* slot) {
    std::uint32_t hash = 0x811c9dc5u;
    for (std::size_t i = 0; i < SLOT_HASH_AT; ++i) {
        hash ^= slot[i];
        hash *= 0x01000193u;
    }
    return hash;
}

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

// Reads the whole record: false when the file is not of the record's size.
bool read_record(int handle, std::uint8_t* bytes) {
    std::size_t got = 0;
    // One byte more than the record, so that a longer file shows.
    while (got < RECORD_SIZE + 1) {
        long long n = file_read(handle, bytes + got, RECORD_SIZE + 1 - got);
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == RECORD_SIZE;
}

// Takes the record's own lock: after the installation's, so never the
// other way round. A file system without locks leaves the installation's.
void lock_record(const SerialRecord& r) {
    std::uint16_t saved = last_error;
    if (file_lock(r.handle, LOCK_PATIENCE_MS) == 0) {
        say("%s: Waiting for another run\r\n", r.path.c_str());
        file_lock(r.handle, LOCK_WAIT_FOREVER);
    }
    last_error = saved;
}

// Makes the record whole, flushed, under its name, never replacing one:
// no run ever reads a record that is only half there.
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
        if (handle < 0) return -1;
    }
    if (handle < 0) return -1;
    bool ok = file_write(handle, bytes.data(), bytes.size()) == static_cast<long long>(bytes.size()) &&
              (!r->group_writes || file_share_with_group(handle) == 0) && file_sync(handle) == 0;
    bool named = false;
    if (ok) {
        named = temp.empty() ? file_link_unnamed(handle, r->path.c_str()) == 0
                             : file_publish_held(handle, temp.c_str(), r->path.c_str()) == 0;
        ok = named && dir_sync(dir.c_str()) == 0;
    }
    if (!named && !temp.empty()) {
        std::uint16_t saved = last_error;
        file_delete(temp.c_str());
        last_error = saved;
    }
    r->handle = handle;
    r->to_make = false;
    return ok ? 0 : -1;
}

}  // namespace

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
        std::string state = directory_part(config_path) + STATE_FOLDER_NAME;
        std::uint16_t saved = last_error;
        std::uint8_t attributes = 0;
        bool folder = find_first(state.c_str(), &attributes) == 0 && (attributes & FIND_ATTR_DIRECTORY) != 0;
        last_error = saved;
        if (folder) return state + PATH_SEPARATOR + SERIAL_RECORD_NAME;
    }
    return real_dir + SERIAL_RECORD_NAME;
}

int open_serial_record(const std::string& path, SerialRecord* r) {
    r->path = path;
    r->access = RecordAccess::none;
    std::string dir = directory_part(path);
    std::uint16_t saved = last_error;
    int writers = dir_writers(dir.c_str());
    last_error = saved;
    if (writers < 0) return 0;  // no folder for it: none can be kept
    if ((writers & DIR_OTHERS_WRITE) != 0) {
        // Anybody could put a record of their own there, or take it away.
        say("%s: Not kept in a folder that others may write to\r\n", path.c_str());
        r->reported = true;
        return 0;
    }
    r->group_writes = (writers & DIR_GROUP_WRITES) != 0;
    r->boot = boot_identity();
    r->handle = file_open_update(path.c_str());
    if (r->handle >= 0) {
        r->access = RecordAccess::writable;
    } else if (last_error == ERR_PATH_NOT_FOUND) {
        last_error = saved;
        return 0;  // its folder is gone since it was looked at: none can be kept
    } else if (last_error == ERR_FILE_NOT_FOUND) {
        last_error = saved;
        r->access = RecordAccess::writable;
        r->to_make = true;
        return 1;
    } else if (last_error == ERR_ACCESS_DENIED || last_error == ERR_WRITE_PROTECTED) {
        // Never through a link either: a link at the name is refused here.
        r->handle = file_open_regular(path.c_str(), false);
        if (r->handle < 0) {
            report_failure(path.c_str());
            return -1;
        }
        r->access = RecordAccess::read_only;
    } else {
        report_failure(path.c_str());
        return -1;
    }
    lock_record(*r);
    std::vector<std::uint8_t> bytes(RECORD_SIZE + 1);
    Slot marks[2];
    if (read_record(r->handle, bytes.data())) {
        marks[0] = read_slot(bytes.data() + RECORD_MARK_AT[0], RECORD_KIND_MARK);
        marks[1] = read_slot(bytes.data() + RECORD_MARK_AT[1], RECORD_KIND_MARK);
    }
    if (!marks[0].valid && !marks[1].valid) {
        say("%s: Not a serial record, so no serial is drawn\r\n", path.c_str());
        close_serial_record(r);
        return -1;
    }
    // The newest mark: the one raised last, unless that one is torn.
    int newest = !marks[1].valid || (marks[0].valid && marks[0].sequence - marks[1].sequence < 0x80000000u) ? 0 : 1;
    r->mark_slot = newest;
    r->mark_sequence = marks[newest].sequence;
    r->mark = marks[newest].serial;
    r->mark_year = marks[newest].year;
    // The last serial holds only if it was written since this boot, when no
    // write can have been lost; after a new boot the run goes on from the
    // mark.
    Slot last = read_slot(bytes.data() + RECORD_LAST_AT, RECORD_KIND_LAST);
    bool last_holds = last.valid && r->boot != 0 && last.boot == r->boot && !later(last.year, last.serial, r->mark_year, r->mark);
    r->year = last_holds ? last.year : r->mark_year;
    r->last = last_holds ? last.serial : r->mark;
    r->found = true;
    return 1;
}

void seed_serials(const SerialRecord& r, SerialState* state) {
    if (!r.found) return;
    // A run that drew before (a fresh set for a taken name) never goes back.
    if (state->initialized && !later(r.year, r.last + 1, state->year, state->next)) return;
    state->initialized = true;
    state->year = r.year;
    state->next = r.last + 1;
}

bool record_far_ahead(const SerialRecord& r, const SerialClock& now) {
    if (!r.found || r.year < now.year) return false;
    return r.year > now.year || r.last >= clock_serial(now) + SERIALS_FAR_AHEAD;
}

int write_serial_record(SerialRecord* r, const SerialState& state) {
    const std::uint32_t last = state.next - 1;
    const std::uint64_t boot = r->boot;
    std::uint8_t slot[RECORD_SLOT_SIZE];
    if (r->to_make) {
        std::vector<std::uint8_t> bytes(RECORD_SIZE, 0);
        put_record_slot(bytes.data() + RECORD_MARK_AT[0], RECORD_KIND_MARK, 1, last + SERIAL_MARK_AHEAD, state.year, 0);
        put_record_slot(bytes.data() + RECORD_MARK_AT[1], RECORD_KIND_MARK, 0, last + SERIAL_MARK_AHEAD, state.year, 0);
        put_record_slot(bytes.data() + RECORD_LAST_AT, RECORD_KIND_LAST, 0, last, state.year, boot);
        if (make_record(r, bytes) == 0) return 0;
        // A record that cannot be made leaves the run as it would be
        // without one.
        r->access = RecordAccess::none;
        return -1;
    }
    if (later(state.year, last, r->mark_year, r->mark)) {
        // Over the older mark, flushed before any of these serials is used.
        int slot_index = 1 - r->mark_slot;
        put_record_slot(slot, RECORD_KIND_MARK, r->mark_sequence + 1, last + SERIAL_MARK_AHEAD, state.year, 0);
        if (file_write_at(r->handle, RECORD_MARK_AT[slot_index], slot, sizeof slot) != 0 || file_sync(r->handle) != 0) {
            return -1;
        }
        r->mark_slot = slot_index;
        r->mark_sequence += 1;
        r->mark = last + SERIAL_MARK_AHEAD;
        r->mark_year = state.year;
    }
    put_record_slot(slot, RECORD_KIND_LAST, 0, last, state.year, boot);
    if (file_write_at(r->handle, RECORD_LAST_AT, slot, sizeof slot) != 0) return -1;
    r->year = state.year;
    r->last = last;
    return 0;
}

void close_serial_record(SerialRecord* r) {
    if (r->handle < 0) return;
    std::uint16_t saved = last_error;
    file_unlock(r->handle);
    file_close(r->handle);
    r->handle = -1;
    last_error = saved;
}

}  // namespace wrapit
