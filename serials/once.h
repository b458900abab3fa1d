// wrapit: MIT License, see LICENSE.
// The key file of --once: the keys of the runs that sent, each with the
// packet it published and its first MSGID, so that a run given a key that
// was sent already sends nothing. It lies beside the serial record, in the
// same folder, and installations that share one record (STATEFILE) share it.
#ifndef WRAPIT_SERIALS_ONCE_H
#define WRAPIT_SERIALS_ONCE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace wrapit {

constexpr const char* ONCE_FILE_NAME = "WRAPIT.KEY";

// A key is remembered this many days after the run that sent under it.
constexpr long long ONCE_KEEP_DAYS = 400;

// The file: ONCE_SLOTS slots of ONCE_SLOT_SIZE bytes at most (4 MiB), each
// written whole in one write over the one it replaces, so that a run killed
// at any moment leaves every other slot as it was. Once every slot is used,
// a new key goes over the oldest: more than 40 keys a day for 400 days
// would be forgotten sooner than ONCE_KEEP_DAYS.
constexpr std::size_t ONCE_SLOT_SIZE = 256;
constexpr std::size_t ONCE_SLOTS = 16384;

// A slot, little-endian:
//   0  "WKEY"
//   4  sequence: 1 for the file's first key, one more for each after (u32)
//   8  day of the send: days since 1970-01-01, UTC (u32)
//  12  lengths of the key, the MSGID and the packet (u16 each), then 0 (u16)
//  20  key (ONCE_KEY_FIELD bytes)
//  84  first MSGID, as in the packet's MSGID line (ONCE_MSGID_FIELD bytes)
// 164  the packet's path, or its name alone when the path is longer
//      (ONCE_PACKET_FIELD bytes)
// 252  FNV-1a hash of bytes 0 to 251 (u32)
constexpr std::size_t ONCE_SEQUENCE_AT = 4;
constexpr std::size_t ONCE_DAY_AT = 8;
constexpr std::size_t ONCE_LENGTHS_AT = 12;
constexpr std::size_t ONCE_KEY_AT = 20;
constexpr std::size_t ONCE_KEY_FIELD = 64;
constexpr std::size_t ONCE_MSGID_AT = ONCE_KEY_AT + ONCE_KEY_FIELD;
constexpr std::size_t ONCE_MSGID_FIELD = 80;
constexpr std::size_t ONCE_PACKET_AT = ONCE_MSGID_AT + ONCE_MSGID_FIELD;
constexpr std::size_t ONCE_PACKET_FIELD = 88;
constexpr std::size_t ONCE_HASH_AT = ONCE_PACKET_AT + ONCE_PACKET_FIELD;

// What a key was sent as.
struct OnceSent {
    std::string packet;  // the path (or name) of the packet published
    std::string msgid;   // its first message's MSGID
};

// The key file of a run, open and locked from the look-up to the record,
// so that runs with keys go one after the other from the look-up to the
// send: of a storm of runs with one key, one sends.
struct OnceFile {
    std::string path;
    int handle = -1;
    std::uint32_t next_sequence = 1;  // for the next key recorded
    std::size_t next_slot = 0;        // where it goes
};

// The key file's path for the installation whose WRAPIT.CFG is config_path
// (empty: none) and whose STATEFILE is statefile: in the folder of its
// serial record (serial_record_path). Returns 0, or -1 after the report
// "<directory>: <error>" when the real WRAPIT.CFG's directory cannot be
// opened.
int once_file_path(const std::string& statefile, const std::string& config_path, std::string* path);

// Opens the key file at file->path (made, empty, when missing; never
// through a symbolic link), takes its lock, waiting while another run holds
// it (after LOCK_PATIENCE_MS says once "<path>: Waiting for another run"),
// and looks for key among the keys of the last ONCE_KEEP_DAYS days, today
// being today (days since 1970-01-01, UTC). Returns 1 with *sent filled
// when it was sent, 0 when not, both with the lock held; -1 after a report
// ("<path>: <error>"; "<path>: Not kept in a folder that others may write
// to"; "<path>: No locks available"), nothing held.
int open_once(OnceFile* file, const std::string& key, long long today, OnceSent* sent);

// Records key as sent on today as sent says, flushed to the disk before it
// returns. Returns 0, or -1 after the report "<path>: <error>": the file
// then holds its other keys as before.
int record_once(OnceFile* file, const std::string& key, long long today, const OnceSent& sent);

// Lets go of the lock and closes the file; last_error is left as it was.
void close_once(OnceFile* file);

// Today, as the key file counts days: since 1970-01-01, UTC.
long long once_today();

}  // namespace wrapit

#endif  // WRAPIT_SERIALS_ONCE_H
