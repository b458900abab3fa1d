// wrapit: MIT License, see LICENSE.
// Opening, locking, reading and writing the key file of --once.
#include "serials/once.h"

#include <cstring>
#include <vector>

#include "base/identity.h"
#include "base/report.h"
#include "base/say.h"
#include "packet/format.h"
#include "platform/platform.h"
#include "serials/serial_record.h"

namespace wrapit {

namespace {

constexpr std::uint8_t ONCE_MAGIC[4] = {'W', 'K', 'E', 'Y'};

// A slot as read: valid only when every check holds.
struct OnceSlot {
    bool valid = false;
    std::uint32_t sequence = 0;
    long long day = 0;
    std::string key;
    OnceSent sent;
};

OnceSlot read_once_slot(const std::uint8_t* p) {
    OnceSlot s;
    std::size_t key = get_u16le(p + ONCE_LENGTHS_AT);
    std::size_t msgid = get_u16le(p + ONCE_LENGTHS_AT + 2);
    std::size_t packet = get_u16le(p + ONCE_LENGTHS_AT + 4);
    if (std::memcmp(p, ONCE_MAGIC, sizeof ONCE_MAGIC) != 0 || get_u32le(p + ONCE_HASH_AT) != record_hash(p, ONCE_HASH_AT) ||
        key == 0 || key > ONCE_KEY_FIELD || msgid > ONCE_MSGID_FIELD || packet > ONCE_PACKET_FIELD) {
        return s;
    }
    s.valid = true;
    s.sequence = get_u32le(p + ONCE_SEQUENCE_AT);
    s.day = get_u32le(p + ONCE_DAY_AT);
    s.key.assign(reinterpret_cast<const char*>(p + ONCE_KEY_AT), key);
    s.sent.msgid.assign(reinterpret_cast<const char*>(p + ONCE_MSGID_AT), msgid);
    s.sent.packet.assign(reinterpret_cast<const char*>(p + ONCE_PACKET_AT), packet);
    return s;
}

// Puts text into its field, cut at the field's size; returns its length.
std::uint16_t put_field(std::uint8_t* field, std::size_t size, const std::string& text) {
    std::size_t n = text.size() < size ? text.size() : size;
    std::memcpy(field, text.data(), n);
    return static_cast<std::uint16_t>(n);
}

// The packet as the slot keeps it: its path, or its name where the path is
// too long for the field.
std::string packet_field(const std::string& path) {
    if (path.size() <= ONCE_PACKET_FIELD) return path;
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Opens the file, made empty when missing (an empty file holds no key).
// Returns a handle, or -1 after the report.
int open_key_file(const std::string& path, bool group_writes) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int handle = file_open_update(path.c_str());
        if (handle >= 0) return handle;
        if (last_error != ERR_FILE_NOT_FOUND || attempt > 0) break;
        // Made by another run meanwhile: that one is opened.
        int made = file_create(path.c_str());
        if (made < 0 && last_error != ERR_FILE_EXISTS) break;
        if (made >= 0) {
            int kept = file_keep_private(made, group_writes);
            file_discard(made);
            if (kept != 0) break;
        }
    }
    report_failure(path.c_str());
    return -1;
}

// Reads the file's whole slots, at most ONCE_SLOTS of them: bytes of a slot
// torn at the end are left out. Returns 0, or -1 with last_error set.
int read_slots(int handle, std::vector<std::uint8_t>* bytes) {
    // Room for what the file holds now (under the lock, nobody adds to it),
    // and never more than the slots.
    long long size = file_size(handle);
    if (size < 0) return -1;
    std::size_t most = ONCE_SLOTS * ONCE_SLOT_SIZE;
    bytes->assign(static_cast<unsigned long long>(size) < most ? static_cast<std::size_t>(size) : most, 0);
    std::size_t got = 0;
    while (got < bytes->size()) {
        long long n = file_read(handle, bytes->data() + got, bytes->size() - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes->resize(got - got % ONCE_SLOT_SIZE);
    return 0;
}

// Whether a key sent on day is still remembered today. A day ahead of
// today (a clock set back since) counts as recent.
bool remembered(long long day, long long today) { return today - day <= ONCE_KEEP_DAYS; }

// Looks through the slots: the newest for key into *sent (returns whether
// there is one), and where the next key goes: a slot that holds none, or
// after the last, or, with every slot used, over the oldest.
bool scan_slots(OnceFile* f, const std::vector<std::uint8_t>& bytes, const std::string& key, long long today,
                OnceSent* sent) {
    std::size_t count = bytes.size() / ONCE_SLOT_SIZE;
    std::uint32_t newest = 0, found = 0, oldest = UINT32_MAX;
    std::size_t oldest_at = count, broken_at = count;
    for (std::size_t i = 0; i < count; ++i) {
        OnceSlot s = read_once_slot(bytes.data() + i * ONCE_SLOT_SIZE);
        if (!s.valid) {
            if (broken_at == count) broken_at = i;
            continue;
        }
        if (s.sequence > newest) newest = s.sequence;
        if (s.sequence < oldest) {
            oldest = s.sequence;
            oldest_at = i;
        }
        if (s.key == key && remembered(s.day, today) && s.sequence >= found) {
            found = s.sequence;
            *sent = s.sent;
        }
    }
    f->next_sequence = newest + 1;
    f->next_slot = broken_at < count ? broken_at : count < ONCE_SLOTS ? count : oldest_at;
    return found > 0;
}

}  // namespace

int once_file_path(const std::string& statefile, const std::string& config_path, std::string* path) {
    std::string real_dir;
    if (!config_path.empty()) {
        InstallLock lock;
        lock.look_only = true;  // only its directory is asked for
        if (install_lock_open(config_path.c_str(), &lock) != 0) {
            report_failure(lock.directory.empty() ? CONFIG_NAME : lock.directory.c_str());
            return -1;
        }
        real_dir = lock.directory;
        install_lock_close(&lock);
    }
    *path = directory_part(serial_record_path(statefile, config_path, real_dir)) + ONCE_FILE_NAME;
    return 0;
}

int open_once(OnceFile* f, const std::string& key, long long today, OnceSent* sent) {
    int writers = dir_writers(directory_part(f->path).c_str());
    if (writers > 0 && (writers & DIR_OTHERS_WRITE) != 0) {
        // Anybody could put keys there, and stop the sysop's mail.
        say("%s: Not kept in a folder that others may write to\r\n", f->path.c_str());
        return -1;
    }
    f->handle = open_key_file(f->path, writers > 0 && (writers & DIR_GROUP_WRITES) != 0);
    if (f->handle < 0) return -1;
    if (lock_state_file(f->handle, f->path) != 0) {
        file_discard(f->handle);
        f->handle = -1;
        return -1;
    }
    std::vector<std::uint8_t> bytes;
    if (read_slots(f->handle, &bytes) != 0) {
        report_failure(f->path.c_str());
        close_once(f);
        return -1;
    }
    return scan_slots(f, bytes, key, today, sent) ? 1 : 0;
}

int record_once(OnceFile* f, const std::string& key, long long today, const OnceSent& sent) {
    std::uint8_t slot[ONCE_SLOT_SIZE] = {};
    std::memcpy(slot, ONCE_MAGIC, sizeof ONCE_MAGIC);
    put_u32le(slot + ONCE_SEQUENCE_AT, f->next_sequence);
    put_u32le(slot + ONCE_DAY_AT, static_cast<std::uint32_t>(today));
    put_u16le(slot + ONCE_LENGTHS_AT, put_field(slot + ONCE_KEY_AT, ONCE_KEY_FIELD, key));
    put_u16le(slot + ONCE_LENGTHS_AT + 2, put_field(slot + ONCE_MSGID_AT, ONCE_MSGID_FIELD, sent.msgid));
    put_u16le(slot + ONCE_LENGTHS_AT + 4, put_field(slot + ONCE_PACKET_AT, ONCE_PACKET_FIELD, packet_field(sent.packet)));
    put_u32le(slot + ONCE_HASH_AT, record_hash(slot, ONCE_HASH_AT));
    if (file_write_at(f->handle, f->next_slot * ONCE_SLOT_SIZE, slot, sizeof slot) != 0 || file_sync(f->handle) != 0) {
        report_failure(f->path.c_str());
        return -1;
    }
    return 0;
}

void close_once(OnceFile* f) {
    if (f->handle < 0) return;
    file_unlock(f->handle);
    file_discard(f->handle);
    f->handle = -1;
}

long long once_today() {
    SerialClock now = serial_clock();
    return days_from_civil(now.year, 1, 1) + now.day_of_year;
}

}  // namespace wrapit
