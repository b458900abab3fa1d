// wrapit: MIT License, see LICENSE.
// The serial record: where the runs of an installation left their serials,
// so that the next run draws on from there at once, instead of waiting under
// the lock until the serial clock has passed them. It is read and written
// under the installation's lock. A burst of runs takes serials ahead of the
// clock, which catches up later; a clock set back changes nothing.
//
// Writing the record on every run without flushing it is safe while the
// host runs: every process sees the last write. A power loss may lose such
// writes, so the record also keeps a mark, SERIAL_MARK_AHEAD serials beyond
// the last one drawn, flushed to the disk whenever serials pass it, and the
// host's boot identity. A run after a new boot goes on from the mark, which
// no serial given out before the crash can have passed.
#ifndef WRAPIT_SERIALS_SERIAL_RECORD_H
#define WRAPIT_SERIALS_SERIAL_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "serials/serial.h"

namespace wrapit {

// The record's name, beside the real WRAPIT.CFG, or in the folder
// STATE_FOLDER_NAME beside the program's WRAPIT.CFG where there is one (an
// installed wrapit, whose configuration folder is not for state).
constexpr const char* SERIAL_RECORD_NAME = "WRAPIT.SER";
constexpr const char* STATE_FOLDER_NAME = "state";

// How far the flushed mark lies beyond the last serial drawn: a flush every
// so many serials, at most so many passed over after a crash (about four
// minutes of the serial clock).
constexpr std::uint32_t SERIAL_MARK_AHEAD = 4096;

// A record whose serials have reached this day of the year (none has more
// than 366) is no record of wrapit's: going on from it would soon run the
// 32 bits of a serial over, and start again at 0.
constexpr std::uint32_t SERIAL_RECORD_LIMIT = 367u << SERIAL_DAY_SHIFT;

// The file: three slots, each alone in a block of its own, so that writing
// one never rewrites the sectors of another. Two hold the mark, written in
// turn, so that a write torn by a power loss leaves the other; the third
// holds the last serial drawn.
constexpr std::size_t RECORD_BLOCK = 4096;
constexpr std::size_t RECORD_MARK_AT[2] = {0, RECORD_BLOCK};
constexpr std::size_t RECORD_LAST_AT = 2 * RECORD_BLOCK;
constexpr std::size_t RECORD_SLOT_SIZE = 32;
constexpr std::size_t RECORD_SIZE = RECORD_LAST_AT + RECORD_SLOT_SIZE;

// A slot, little-endian:
//   0  "WSER"
//   4  kind: RECORD_KIND_MARK or RECORD_KIND_LAST (u16), then 0 (u16)
//   8  sequence: raises of the mark so far (u32; 0 in the last slot)
//  12  serial (u32), with its year bits (serial.h); one kept before
//      serials held them is followed by the least of its year's above it
//  16  the serial's UTC year (u16), then 0 (u16)
//  20  boot identity of the write (u64; 0 in a mark)
//  28  FNV-1a hash of bytes 0 to 27 (u32)
constexpr std::size_t SLOT_KIND_AT = 4;
constexpr std::size_t SLOT_KIND_PAD_AT = 6;
constexpr std::size_t SLOT_SEQUENCE_AT = 8;
constexpr std::size_t SLOT_SERIAL_AT = 12;
constexpr std::size_t SLOT_YEAR_AT = 16;
constexpr std::size_t SLOT_YEAR_PAD_AT = 18;
constexpr std::size_t SLOT_BOOT_AT = 20;
constexpr std::size_t SLOT_HASH_AT = 28;  // the hash covers every byte before it
constexpr std::uint16_t RECORD_KIND_MARK = 1;
constexpr std::uint16_t RECORD_KIND_LAST = 2;

// What a run may do with the record.
enum class RecordAccess {
    none,       // no record, and none can be made: the run waits for the clock
    read_only,  // it draws after the record's serials, and waits for the clock
    writable,   // it draws after them and writes its own: no wait
};

struct SerialRecord {
    std::string path;
    int handle = -1;
    RecordAccess access = RecordAccess::none;
    bool found = false;           // a record was read: year and last hold
    bool made = false;            // this run made it: its serials come from the clock
    bool missing_folder = false;  // no record is kept because its folder is not there
    int year = 0;
    std::uint32_t last = 0;  // the last serial drawn, of year
    int mark_year = 0;
    std::uint32_t mark = 0;           // the flushed mark, of mark_year
    std::uint32_t mark_sequence = 0;  // the newest mark slot's sequence
    int mark_slot = 0;                // the newest mark slot's index
    bool group_writes = false;        // the record's folder lets its group write
    bool reported = false;            // refused after a report, the run going on without it
    bool look_only = false;           // a dry run: a missing record is not made (none is kept)
    std::uint64_t boot = 0;           // the host's boot identity, read once
};

// The record's path: statefile when it is given (STATEFILE); otherwise in
// the folder STATE_FOLDER_NAME beside config_path, the WRAPIT.CFG beside the
// program, where there is one; otherwise beside the real WRAPIT.CFG, in
// real_dir (ending in a separator).
std::string serial_record_path(const std::string& statefile, const std::string& config_path,
                               const std::string& real_dir);

// Opens and reads the record at path, taking its own lock as well (for
// installations that share one record). A symbolic link at path is never
// followed, and a record in a folder that other users may write to is never
// used to write (a record there is only read, after a report). A missing
// record is made first, whole and flushed (made), never replacing one that
// another run made meanwhile. Returns 1 with record->access set; 0 when no
// record is kept (access none: no folder, missing_folder, or none can be
// made there); -1 after a report when the record's folder is there but
// cannot be looked at ("<folder>: <error>"), when the record is there but
// cannot be opened ("<path>: <error>", a link at path as "Access denied"),
// locked ("<path>: No locks available") or read, or is no record of
// wrapit's: no serial may be drawn then. Only what is not there lets a run
// go on without a record: anything else might hide one ahead of the clock.
// With quiet, the report on a folder others may write to is left out (a
// run that said it once already).
int open_serial_record(const std::string& path, SerialRecord* record, bool quiet = false);

// Starts state after the record's last serial, when one was read and state
// is not past it already; the first draw then takes max(clock, last + 1).
void seed_serials(const SerialRecord& record, SerialState* state);

// Whether the record's serials lie a day's ticks or more ahead of the clock
// reading now.
bool record_far_ahead(const SerialRecord& record, const SerialClock& now);

// Writes the last serial state gave out into the writable record: first the
// mark, flushed, when the serial passes it. Returns 0, or -1 after a report
// ("<path>: <error>", or that no serials are left for the year): the record
// then holds what it did before, as far as any later run can tell, and
// these serials must not be used.
int write_serial_record(SerialRecord* record, const SerialState& state);

// Lets go of the record's lock and closes it; last_error is left as it was.
void close_serial_record(SerialRecord* record);

// Takes the lock of a state file of the installation's (the record, the
// keys of --once) open as handle at path, waiting while another run holds
// it: after LOCK_PATIENCE_MS says once "<path>: Waiting for another run".
// Returns 0, or -1 after the report "<path>: No locks available" (a file
// system without locks).
int lock_state_file(int handle, const std::string& path);

// The FNV-1a hash of count bytes: what a slot of the record, or of the key
// file (once.h), ends with, so that a torn write shows.
std::uint32_t record_hash(const std::uint8_t* bytes, std::size_t count);

// The slot for kind with sequence, serial, year and boot, into 32 bytes.
void put_record_slot(std::uint8_t* slot, std::uint16_t kind, std::uint32_t sequence, std::uint32_t serial, int year,
                     std::uint64_t boot);

}  // namespace wrapit

#endif  // WRAPIT_SERIALS_SERIAL_RECORD_H
