// wrapit: MIT License, see LICENSE.
// The host layer: every service of the operating system and the clocks that the
// rest of wrapit uses, behind one header. Each host has its own source files,
// chosen by the build: posix.cpp, lock_posix.cpp, read_posix.cpp, write_posix.cpp,
// sync_posix.cpp, unnamed_posix.cpp and clock_posix.cpp, which make their
// system calls through the wrappers of posix_calls.h; windows.cpp and
// clock_windows.cpp. What both hosts share, written over these services, is
// in common.cpp. The layer never prints and never ends the process on its
// own: failures come back as values, with the DOS-numbered code of the
// failure in last_error. Probes and clean-ups, which say so, leave last_error
// as it was, so that no caller saves and restores it around them.
#ifndef WRAPIT_PLATFORM_PLATFORM_H
#define WRAPIT_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wrapit {

// The DOS-numbered code of the last failed operation; 0 at start. Every failing
// file operation below stores its code here. Host errors that have no DOS
// equivalent are stored as HOST_ERROR_BASE plus the host's own error number, so
// that error_text can show the host's message for them.
extern std::uint16_t last_error;

constexpr std::uint16_t HOST_ERROR_BASE = 0x8000;  // start of the host-error range

// The DOS error codes wrapit names, whoever stores them: the host layer for
// its failures, wrapit itself for a few of its own (the texts are in
// base/report.cpp).
constexpr std::uint16_t ERR_NONE = 0;
constexpr std::uint16_t ERR_INVALID_FUNCTION = 1;
constexpr std::uint16_t ERR_FILE_NOT_FOUND = 2;
constexpr std::uint16_t ERR_PATH_NOT_FOUND = 3;  // also: an output directory empty or not a directory
constexpr std::uint16_t ERR_TOO_MANY_OPEN_FILES = 4;
constexpr std::uint16_t ERR_ACCESS_DENIED = 5;
constexpr std::uint16_t ERR_INVALID_HANDLE = 6;
constexpr std::uint16_t ERR_INSUFFICIENT_MEMORY = 8;
constexpr std::uint16_t ERR_INVALID_DRIVE = 15;
constexpr std::uint16_t ERR_NOT_SAME_DEVICE = 17;
constexpr std::uint16_t ERR_WRITE_PROTECTED = 19;
constexpr std::uint16_t ERR_WRITE = 29;    // also: a short write to the packet file
constexpr std::uint16_t ERR_READ = 30;     // also: a failed read of an input file
constexpr std::uint16_t ERR_SHARING = 32;  // also: the packet, or WRAPIT.CFG, given as an input
constexpr std::uint16_t ERR_LOCK_VIOLATION = 33;
constexpr std::uint16_t ERR_FILE_EXISTS = 80;  // also: every packet name tried was taken

// Most arguments after the program's name that the start-up accepts.
constexpr int MAX_ARGS = 32;

// The host's directory separator, and the other hosts' one, which wrapit turns
// into it in paths that come from the user.
// DRIVE_PATHS: whether paths may begin with a drive ("C:"), as on DOS.
#if defined(_WIN32)
constexpr char PATH_SEPARATOR = '\\';
constexpr char FOREIGN_SEPARATOR = '/';
constexpr bool DRIVE_PATHS = true;
#else
constexpr char PATH_SEPARATOR = '/';
constexpr char FOREIGN_SEPARATOR = '\\';
constexpr bool DRIVE_PATHS = false;
#endif

// Whether the lines the program prints end in CR LF, as on DOS and Windows,
// or in LF alone, as on POSIX hosts, where a CR shows as ^M in every log and
// cron mail. The texts are written with CR LF; stdout_text maps them.
#if defined(_WIN32)
constexpr bool TEXT_CRLF = true;
#else
constexpr bool TEXT_CRLF = false;
#endif

// Attribute bit of a found directory entry that marks a directory.
constexpr std::uint8_t FIND_ATTR_DIRECTORY = 0x10;

struct DosVersion {
    int major;  // e.g. 3 for 3.30
    int minor;  // e.g. 30 for 3.30, 10 for 3.10
};

// Local calendar time, broken down as the packet format wants it.
struct LocalTime {
    int year;         // full year, e.g. 1991
    int month;        // 0 to 11
    int day;          // day of the month, 1 to 31
    int hour;         // 0 to 23
    int minute;       // 0 to 59
    int second;       // 0 to 59
    int day_of_year;  // 0 for 1 January
};

// Prepares the process: a closed pipe or a full device on standard output must
// never end the run, so writes there fail quietly instead of raising a signal.
// Standard input, output or error that the process was started without is
// opened on the null device, so that no file the run opens can take its
// place (a packet on standard output would receive the run's messages).
void platform_start();

// The operating system's DOS version. Hosts without DOS answer with a version
// that every check of wrapit accepts.
DosVersion dos_version();

// Creates a new, empty file open for writing. An existing file of that name is
// never truncated: the call fails with 80 ("File exists"). Returns a handle
// (>= 0), or -1 with last_error set.
int file_create(const char* path);

// Opens a regular file for reading and writing, made empty when it is
// missing (*made then tells so), never truncated: for a file that others
// append to as well (a mailer's flow file). Others may go on reading and
// writing it. A FIFO, a device or anything else that is not a regular file
// is refused with 5 ("Access denied") at once, never waited on; a symbolic
// link that leads to a regular file is followed, but one that leads nowhere
// is refused (5) and never followed to make a file. Returns a handle, or -1
// with last_error set.
int file_open_write(const char* path, bool* made);

// Appends count bytes to the end of the regular file at path (made when
// missing, as file_create makes files; a symbolic link to a regular file is
// followed), in one write on a handle opened for appending alone (POSIX
// O_APPEND, Windows FILE_APPEND_DATA): whatever other processes append at
// the same moment, the bytes stay together, never interleaved with theirs.
// A FIFO, a device or anything else that is not a regular file is refused
// with 5 ("Access denied"), never waited on. A write that takes fewer bytes
// fails with 29 ("Write error"). Returns 0, or -1 with last_error set.
int file_append(const char* path, const void* bytes, std::size_t count);

// The size of the open file, or -1 with last_error set.
long long file_size(int handle);

// Cuts the open file (open for writing) back to size bytes. Returns 0, or
// -1 with last_error set.
int file_truncate(int handle, std::uint64_t size);

// Whether standard output (1) or standard error (2) is a console, which
// Windows writes as text in UTF-16; never on POSIX, whose terminals take the
// bytes.
bool standard_is_console(int which);

// A name written in the host's own 8-bit code page, as UTF-8: on Windows
// the ANSI code page's bytes (a list made with "dir /b > files.lst" in cmd)
// become the characters they stand for; elsewhere names are bytes, and stay
// as they are.
std::string name_from_local_bytes(const std::string& bytes);

// The readings, as UTF-8, of a name that is not UTF-8 in each 8-bit code
// page the host's own tools may have written it in, most likely first, each
// code page once: on Windows the ANSI code page (Notepad's "ANSI"), then
// the OEM one ("dir /b > files.lst" in cmd writes the console's code page,
// the OEM one unless chcp changed it), then the console's own where that
// is another 8-bit one. Elsewhere names are bytes: the bytes alone.
std::vector<std::string> names_from_local_bytes(const std::string& bytes);

#if defined(_WIN32)
// The bytes read in the Windows code page (437, 850, 1252 ...) as UTF-8;
// a byte the code page lacks reads as the character the system gives it.
std::string name_from_code_page(const std::string& bytes, unsigned code_page);
#endif

// Makes the directory path, for the user alone and the group the host gives
// (0777 less the umask on POSIX). Returns 0, also when a directory of that
// name is there already, or -1 with last_error set.
int dir_create(const char* path);

// Opens an existing file for reading only, leaving other programs free to read
// and write it. With identity, also gives what file_identity would, from the
// same look at the file (FileIdentity is below). Returns a handle (>= 0), or
// -1 with last_error set.
struct FileIdentity;
int file_open_read(const char* path, FileIdentity* identity = nullptr);

// Opens an existing regular file for reading only, as file_open_read does. A
// FIFO, a device, a directory or anything else that is not a regular file is
// refused with 5 ("Access denied") at once, never waited on. Without
// follow_links a symbolic link at path is refused too, whatever it leads
// to: for names in a directory that others may write into. Returns a handle,
// or -1 with last_error set.
int file_open_regular(const char* path, bool follow_links = true);

// Opens an existing regular file for reading and writing, never through a
// symbolic link at path and never a FIFO or a device (5, "Access denied"):
// for a small record of the program's own that others must not redirect.
// Missing, it is not made (2). Returns a handle, or -1 with last_error set.
int file_open_update(const char* path);

// Who besides the owner may write into the directory.
constexpr int DIR_GROUP_WRITES = 1;   // its group
constexpr int DIR_OTHERS_WRITE = 2;   // every other user

// DIR_ bits for the directory path, 0 when only its owner may write there
// or the host cannot tell (Windows, whose folders have access lists that
// are the sysop's to set). Returns -1 when it cannot be looked at. A probe:
// last_error is left as it was.
int dir_writers(const char* path);

// Gives the open file to its owner and group alone, whatever the process's
// umask: read and write for the owner, read for the group, and write too
// with group_writes (as its directory lets the group write there); nothing
// for others. On hosts without such bits nothing is done. Returns 0, or -1
// with last_error set.
int file_keep_private(int handle, bool group_writes);

// Reads up to count bytes. Returns the number read (0 at the end of the file),
// or -1 with last_error set.
long long file_read(int handle, void* buffer, std::size_t count);

// Writes count bytes, retrying after interruptions. Returns the number written,
// fewer than count when the device is full (last_error then says why), or -1
// when nothing could be written.
long long file_write(int handle, const void* buffer, std::size_t count);

// Writes all count bytes at offset of the file, over what is there. Where
// the next plain file_write goes after it is not told: for changes once a
// file is written whole. Returns 0, or -1 with last_error set.
int file_write_at(int handle, std::uint64_t offset, const void* buffer, std::size_t count);

// Forces what was written to the file onto stable storage. Returns 0, or -1
// with last_error set.
int file_sync(int handle);

// Asks the host to start writing what was written to the file so far onto
// stable storage, without waiting for it, so that a later file_sync has less
// left to wait for. A hint: it never fails.
void file_start_sync(int handle);

// Forces the directory's entries (a new or removed name) onto stable storage.
// Returns 0, or -1 with last_error set. Hosts that cannot do this answer 0.
int dir_sync(const char* path);

// Where a file is: its device (volume) and its number there, and whether it
// is a regular file, with its size when it is. Two names or handles with
// equal device and file are the same file. A device or a pipe that the host
// gives no number (Windows: NUL, a console, a named pipe) has one that no
// file on a disk has.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t file;
    bool regular;           // a plain file: no directory, device, FIFO, socket or link
    std::uint64_t size = 0; // bytes, as it was looked at
    std::uint64_t links = 1; // names it has in the file system: more than 1 with hard links
    std::uint64_t written = 0; // when its bytes last changed, in the host's own units: only compared
};

// Whether two identities are of one file.
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
}

// The identity of the open file. Returns 0, or -1 with last_error set.
int file_identity(int handle, FileIdentity* identity);

// The identity of the open file, as file_identity gives it. A probe: false
// when the file cannot be looked at; last_error is left as it was.
bool file_identity_probe(int handle, FileIdentity* identity);

// The open file as its reads have left it: its identity now (its size and
// when it was last written among it) and how far the reads have come, the
// offset of the next one. A probe: false when the host cannot tell (a pipe,
// a device); last_error is left as it was.
bool file_read_state(int handle, FileIdentity* identity, std::uint64_t* offset);

// The identity of the directory entry path itself, a symbolic link not
// followed (a link is not regular). Returns 0, or -1 with last_error set.
int name_identity(const char* path, FileIdentity* identity);

// The identity of the directory entry path itself, as name_identity gives
// it. A probe: false when it cannot be looked at (nothing has that name);
// last_error is left as it was.
bool name_identity_probe(const char* path, FileIdentity* identity);

// The identity of the regular file that path leads to now, symbolic links
// followed, from an open as file_open_regular makes it (nothing that is no
// regular file is waited on), closed again at once. A probe: false when
// there is no such file or it does not open; last_error is left as it was.
bool regular_identity_probe(const char* path, FileIdentity* identity);

// Whether the directory entry exists, whatever it is: a dangling symbolic
// link counts. A probe: last_error is left as it was. An entry that cannot be
// looked at counts as in use.
bool name_in_use(const char* path);

// The lock that the runs of one installation take while they draw serials.
// It lies on the directory that holds the real file of WRAPIT.CFG (after
// symbolic links), not on the file alone: saving the file anew (an editor,
// sed -i, a package manager, all of which rename a new file over the old)
// replaces the file but not its directory, so runs that read the old file and
// runs that read the new one take one lock. The host releases it when the
// process dies; every user who may read that directory can take it. On
// Windows the lock is one on the file WRAPIT.LCK in that directory, which
// the first run there makes (so only a user who may write the directory
// can make it; any who may read it can take the lock).
struct InstallLock {
    std::intptr_t handle = -1;  // the host's lock object; -1 while none is open
    std::string directory;      // the directory it lies on, ending in a separator
    bool look_only = false;     // for runs that write nothing: an object not there yet is not made
};

// Opens the lock of the installation whose WRAPIT.CFG is config_path, taking
// nothing yet. With look_only, where the host's lock object is a file not
// made yet, nothing is made and lock->handle stays -1: no run has taken
// that lock yet, and install_lock_take then takes nothing and says 1.
// Returns 0, or -1 with last_error set (and lock->directory the directory
// that did not open, when it came that far).
int install_lock_open(const char* config_path, InstallLock* lock);

// wait_ms for install_lock_take and file_lock: as long as it takes.
constexpr unsigned LOCK_WAIT_FOREVER = 0xFFFFFFFFu;

// Takes the lock, waiting up to wait_ms milliseconds while another run holds
// it (0: only if it is free now). Returns 1 when taken, 0 when another run
// held it all that time, -1 with last_error set when it cannot be taken at
// all (a file system without locks).
int install_lock_take(InstallLock* lock, unsigned wait_ms);

// Lets the lock go; last_error is left as it was.
void install_lock_release(InstallLock* lock);

// Closes the lock's object (releasing the lock if held); lock->handle is -1
// after. last_error is left as it was.
void install_lock_close(InstallLock* lock);

// Takes an exclusive lock on the open file, as install_lock_take does (the
// same answers); other processes may still open and read it. Runs take it on
// the WRAPIT.CFG they read once they hold the directory's lock, so that
// program copies whose WRAPIT.CFG are hard links of one file, in two
// directories, take turns too. Closing the handle releases it.
int file_lock(int handle, unsigned wait_ms);

// Releases that lock; last_error is left as it was.
void file_unlock(int handle);

// Answer of file_create_unnamed where the host or the file system of dir has
// no unnamed files; nothing is changed then.
constexpr int NO_UNNAMED_FILES = -2;

// Creates a file without a name in the directory dir (ending in a
// separator), open for writing: nobody can open it, and if the process dies
// it is gone. file_link_unnamed gives it its name. Returns a handle (>= 0),
// NO_UNNAMED_FILES, or -1 with last_error set.
int file_create_unnamed(const char* dir);

// Gives the unnamed file its name to, in one step that never replaces an
// existing entry (80, "File exists"). Returns 0, or -1 with last_error set.
int file_link_unnamed(int handle, const char* to);

// Creates a new file open for writing, as file_create does, and holds it for
// as long as the handle is open, so that file_remove_abandoned can tell that
// its creator lives (POSIX: a lock on it; Windows: an open that lets nobody
// else delete or rename it). Returns a handle, or -1 with last_error set.
int file_create_held(const char* path);

// A held file changed less than this many seconds ago (or that many ahead
// of the clock) is never taken for abandoned. On POSIX a file is created,
// then locked, in two steps; in the moment between them it is live but not
// yet held, and it is as new as a file can be. Two system calls take
// microseconds, so the bound leaves a run that the scheduler keeps waiting
// between them thousands of times that, and a dead run's file waits only a
// few seconds longer for the next run's sweep.
constexpr int HELD_FILE_GRACE_SECONDS = 5;

// Removes path when it is a file made by file_create_held whose creator is
// gone and which has not changed for HELD_FILE_GRACE_SECONDS. Returns 1 when
// removed, 0 when it is alive, too new or not such a file, -1 with last_error
// set.
int file_remove_abandoned(const char* path);

// Removes path as file_remove_abandoned does, as a clean-up (a sweep): a
// file that cannot be looked at or removed stays, and last_error is left as
// it was.
void file_discard_abandoned(const char* path);

// Gives the held file at from, open as handle, the name to as well, in one
// step that never replaces an existing entry (80, "File exists"), then drops
// the name from. Both names lie in one directory. Fails with 32 ("File
// sharing violation") when from no longer names the file that handle writes:
// another process swapped it. Returns 0, or -1 with last_error set; on
// failure nothing has the name to that this call gave it.
int file_publish_held(int handle, const char* from, const char* to);

// Closes a handle. Returns 0, or -1 with last_error set: for a close that
// is checked, as the last one of a file written (a packet's).
int file_close(int handle);

// Closes a handle as a clean-up: of a file given up after a failure, or one
// that was only read. Nothing is reported: last_error is left as it was, and
// the handle is gone whatever the host answers.
void file_discard(int handle);

// Deletes a file. Returns 0, or -1 with last_error set.
int file_delete(const char* path);

// Removes the name path as a clean-up (a temporary file, a flag of the
// run's own), whether or not that works: last_error is left as it was.
void file_discard_name(const char* path);

// Removes the file at path that file_create_held made, open as handle, and
// closes the handle, as a clean-up: last_error is left as it was. On POSIX
// the name goes before the lock, so that no other run ever finds the file
// there unheld; Windows removes no file that is open without leave to do
// so, and the file goes through its own handle as that closes.
void file_discard_held(int handle, const char* path);

// Looks the path up as DOS find-first with the directory attribute does.
// Returns 0 and stores the entry's attribute byte in *attributes (bit
// FIND_ATTR_DIRECTORY set for a directory), or returns the DOS error code (also
// stored in last_error).
std::uint16_t find_first(const char* path, std::uint8_t* attributes);

// Whether anything, file or directory, has that name. A probe: last_error is
// left as it was.
bool path_exists(const char* path);

// The whole path from the root of an existing file's name, as another
// program in another directory finds the file by (links resolved where the
// host has them). Returns it, or an empty text with last_error set.
std::string full_path(const char* path);

// Days from 1 January 1970 to the date (month 1 to 12) of the proleptic
// Gregorian calendar, as UTC counts them; negative before 1970.
long long days_from_civil(long long year, unsigned month, unsigned day);

// The directory part of path: up to and including its last separator (or,
// where paths have drives, the drive's colon), or empty when it has none. As
// on DOS, where paths have drives, a path whose only separator is its first
// character has none.
std::string directory_part(const std::string& path);

// The names of the entries of a directory ("" is the current one), without
// "." and "..", in no particular order. Returns 0, or -1 when it cannot be
// read. A probe: last_error is left as it was.
int list_directory(const char* path, std::vector<std::string>* names);

// What list_directory_each hands each name to: the name, its length in
// bytes, and the caller's context.
using ListingVisit = void (*)(const char* name, std::size_t length, void* context);

// Hands visit the name of each entry of a directory ("" is the current one),
// without "." and "..", in no particular order, as it reads them: nothing of
// the listing is kept but what visit keeps, so that a caller that wants a
// few of a large directory's names holds no more. The name is valid only
// during the call. Returns 0, or -1 when the directory cannot be read. A
// probe: last_error is left as it was.
int list_directory_each(const char* path, ListingVisit visit, void* context);

// The files an argument stands for, where programs expand their own
// arguments' wildcards (Windows, whose shells leave them as typed): when the
// last part of arg holds * (any run of characters) or ? (one character),
// the files of its directory whose names match it, letter case aside, in
// name order, each with arg's directory part; directories are left out,
// and wildcards in the directory part are taken as they are. arg alone
// when it holds no wildcard there or nothing matches, so that the caller
// reports it as not found. Elsewhere (POSIX, whose shells expand them)
// always arg alone.
std::vector<std::string> expand_wildcards(const std::string& arg);

// Paths that end_on_signals can hold at once, and the longest path it takes
// (with its closing zero). A run with --cc holds every node's busy flag at
// once, beside its temporary packets: the bound on its nodes is drawn from
// this.
constexpr int SIGNAL_REMOVALS = 64;
constexpr std::size_t SIGNAL_REMOVAL_PATH = 4096;

// From now on SIGTERM, SIGINT and SIGHUP end the process with status, after
// removing every path armed with signal_removal_add, so that a run that is
// ended leaves none of the files it made for a while (a busy flag, a
// temporary packet). The handler only removes names and ends: it reads
// fixed buffers filled before they were armed. A signal the process was
// started ignoring (nohup) stays ignored. On Windows the console's events
// do the same: Ctrl+C (unless the process was started ignoring it),
// Ctrl+Break, the console window closed, a logoff and a shutdown; their
// handler runs on a thread of its own, and waits out a deferred step.
void end_on_signals(int status);

// Arms path for removal should a signal end the process. Returns the slot,
// or -1 when the path is too long or every slot is taken: the path is then
// left as it is. Make the file and arm it between signals_defer and
// signals_allow, so that no signal falls between the two; on Windows, arm
// it right after the call that made or opened it (file_create,
// file_create_held, file_open_write), whose handle is then given up to the
// removal, since Windows removes no file held open.
int signal_removal_add(const char* path);

// Disarms the slot (nothing for -1). Remove the file and disarm it between
// signals_defer and signals_allow: the name may be another's file soon after.
void signal_removal_drop(int slot);

// Holds SIGTERM, SIGINT and SIGHUP (on Windows the console's events) off
// until the matching signals_allow (the calls nest); one that came
// meanwhile ends the process then.
void signals_defer();
void signals_allow();

// Ends the process with the status. Never returns.
[[noreturn]] void terminate(int status);

// Writes the bytes to standard output unchanged, as far as it takes them.
// Failures are ignored: a lost message never stops the run, and last_error
// is left as it was (the message may be the report of it).
void stdout_write(const char* bytes, std::size_t count);

// Writes the bytes to standard error unchanged, as far as it takes them:
// for a program's usage errors, which must not mix with what it shows on
// standard output. Failures are ignored; last_error is left as it was.
void stderr_write(const char* bytes, std::size_t count);

// Writes a text of the program's to standard output as stdout_write does,
// each CR LF in it written as the host ends lines (TEXT_CRLF): "\r\n\n"
// becomes "\n\n" on POSIX. Packets are never written through this.
void stdout_text(const char* bytes, std::size_t count);

// Writes all count bytes to standard output unchanged, retrying after
// interruptions. Returns 0, or -1 with last_error set when a write failed (a
// reader that went away, a full device): for output that is the whole point
// of the run.
int stdout_write_all(const char* bytes, std::size_t count);

// Whether text written to standard output is shown as UTF-8, so that a
// program may write characters beyond ASCII there. On POSIX hosts the
// locale tells: the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty; it is UTF-8 when that names UTF-8 ("UTF-8" or "utf8", in any letter
// case: "C.UTF-8", "de_DE.utf8"), and when none is set; any other ("C",
// "POSIX", "ru_RU.KOI8-R") is not. On Windows, where programs write UTF-8
// and the locale has no say, it always is: a console is written in UTF-16
// (standard_is_console), whatever its code page.
bool stdout_shows_utf8();

// The handle of standard input, for file_read, reading bytes unchanged: where
// the host has a text mode for it (Windows), it is switched to binary. Never
// close it. A process started without standard input (platform_start filled
// its place) has none to read: -1, with last_error 5 ("Access denied").
int standard_input();

// The running program's own path: the real path of the executable where the
// host can tell it; otherwise, on POSIX, the real path of argv0, or for a
// name without a separator of the file a shell would have run for it
// (find_on_search_path over PATH); failing all that, argv0 as given (empty
// when argv0 is null).
std::string program_path(const char* argv0);

#if !defined(_WIN32)
// The real path of the first executable regular file called name in the
// directories of search_path, as a shell finds a command: entries separated
// by ':', an empty entry the working directory. Empty when there is none.
std::string find_on_search_path(const char* name, const char* search_path);
#endif

// The arguments of the process as texts in UTF-8, argv[0] first. Where the
// host hands its programs arguments in another form (Windows: UTF-16), they
// are read from there, so that any file name comes through.
std::vector<std::string> program_arguments(int argc, char** argv);

// The DOS code for an error number of the host. path, when given, is the name
// the failing call was about: a missing file in a missing directory is "Path
// not found" (3), not "File not found" (2).
std::uint16_t dos_error_from_host(int host_error, const char* path);

// Whether a failure to open a file, with this code, is about the name itself:
// nothing of that name, no access to it, or nothing that can be opened as a
// file (a directory, a name the host cannot take). Such a failure lasts until
// somebody changes the file. Any other failure (too many open files, no
// memory, an I/O error) is about the system and may pass by itself.
bool failure_of_name(std::uint16_t code);

// The host's own message for a code of the host-error range.
std::string host_error_message(std::uint16_t code);

// The size of a page of memory, which is also the size of a page of the
// file cache: the copy of the inputs lines its buffers up with it.
std::size_t page_size();

// Instruction sets the vector paths use.
enum class CpuFeature { sse2, ssse3, popcnt, avx2 };

// Whether the processor runs feature and the system keeps its registers.
// Where the C library found that out as it started (glibc), its answer is
// taken: asking the processor again costs a trip to the host in a virtual
// machine, many of them at every start. False on a processor of another
// family.
bool cpu_has(CpuFeature feature);

// The bytes of stack a thread of thread_start has: its work is a few calls
// deep, and a small stack is less of the process's memory.
constexpr std::size_t THREAD_STACK = 256 * 1024;

// A thread that runs run(argument) until the process ends.
struct HostThread {
    void (*run)(void*) = nullptr;
    void* argument = nullptr;
    long long process = 0;  // the process that started it (set by thread_start), 0: none
};

// Starts thread->run(thread->argument) on a thread of its own, with
// THREAD_STACK bytes of stack; thread must stay in place while the process
// lives. The thread is never joined: it waits in its run until the process
// ends, as a thread that ends makes the C library clean up after it, in
// code and memory the run needs nowhere else. It takes no signal: the ones
// that end a run are taken by the thread that can hold them back
// (signals_defer). Returns 0, or -1 when the host gives no thread.
int thread_start(HostThread* thread);

// Whether thread runs in this process: false before thread_start, and in a
// child process of the one that started it (which has only the thread that
// made it).
bool thread_running(const HostThread& thread);

// The tick count in the last two milliseconds of a day, its highest: the PC
// timer gives 1,193,180/65,536 ticks a second, and counts from 0 at midnight.
constexpr std::uint32_t TICKS_PER_DAY = 1573040;

// One reading of the serial clock: UTC, so that no hour repeats when daylight
// saving ends, and day and tick from one sample, so that midnight cannot fall
// between them.
struct SerialClock {
    int day_of_year;     // UTC day of the year, 0 for 1 January
    std::uint32_t ticks; // whole ticks of 65,536/1,193,180 s since UTC midnight
    std::uint32_t ms;    // milliseconds since UTC midnight, of the same sample
    int year = 0;        // the UTC year of the day, e.g. 1991
};

// The serial clock now.
SerialClock serial_clock();

// The serial clock at a moment given as seconds since 1970-01-01 00:00 UTC
// and the nanoseconds past that second.
SerialClock serial_clock_at(std::int64_t unix_seconds, std::uint32_t nanoseconds);

// The first millisecond since midnight at which the serial clock shows ticks.
std::uint32_t tick_start_ms(std::uint32_t ticks);

// The local calendar time now.
LocalTime local_time();

// The local offset from UTC, in minutes east of Greenwich (negative west of
// it), in effect at the local calendar time at, from the host's time zone
// data, daylight saving time included. A local time that occurs twice (the
// hour repeated when the clocks go back) is taken as the occurrence nearer to
// the present moment: for a time just read from local_time, the right one. A
// time the clocks skip has the offset of the moment the host makes of it.
int utc_offset_minutes(const LocalTime& at);

// A number for the host's present boot: the same for every process until
// the host starts again, and, as far as the host can tell, a different one
// after that. 0 when the host cannot tell at all, which is to be taken as a
// new boot every time.
std::uint64_t boot_identity();

// Milliseconds of a clock that only goes forward, whatever is done to the
// calendar clock; its starting point is of no meaning.
std::uint64_t monotonic_ms();

// Waits about ms milliseconds.
void sleep_ms(unsigned ms);

}  // namespace wrapit

#endif  // WRAPIT_PLATFORM_PLATFORM_H
