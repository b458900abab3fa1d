// wrapit: MIT License, see LICENSE.
// The host layer: every service of the operating system and the clocks that the
// rest of wrapit uses, behind one header. Each host has its own source file
// (posix.cpp, clock_posix.cpp), chosen by the build. The layer never prints
// and never ends the process on its own: failures come back as values, with the
// DOS-numbered code of the failure in last_error.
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
void platform_start();

// The operating system's DOS version. Hosts without DOS answer with a version
// that every check of wrapit accepts.
DosVersion dos_version();

// Creates a new, empty file open for writing. An existing file of that name is
// never truncated: the call fails with 80 ("File exists"). Returns a handle
// (>= 0), or -1 with last_error set.
int file_create(const char* path);

// Opens an existing file for reading only, leaving other programs free to read
// and write it. Returns a handle (>= 0), or -1 with last_error set.
int file_open_read(const char* path);

// Reads up to count bytes. Returns the number read (0 at the end of the file),
// or -1 with last_error set.
long long file_read(int handle, void* buffer, std::size_t count);

// Writes count bytes, retrying after interruptions. Returns the number written,
// fewer than count when the device is full (last_error then says why), or -1
// when nothing could be written.
long long file_write(int handle, const void* buffer, std::size_t count);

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

// Gives the file at from the name to as well, in one step that never replaces
// an existing file (80, "File exists", when to is taken), then drops the name
// from. Both names lie in one directory. Returns 0, or -1 with last_error set;
// on failure from is left as it was.
int file_publish(const char* from, const char* to);

// Closes a handle. Returns 0, or -1 with last_error set.
int file_close(int handle);

// Deletes a file. Returns 0, or -1 with last_error set.
int file_delete(const char* path);

// Looks the path up as DOS find-first with the directory attribute does.
// Returns 0 and stores the entry's attribute byte in *attributes (bit
// FIND_ATTR_DIRECTORY set for a directory), or returns the DOS error code (also
// stored in last_error).
std::uint16_t find_first(const char* path, std::uint8_t* attributes);

// Whether anything, file or directory, has that name. A probe: last_error is
// left as it was.
bool path_exists(const char* path);

// The directory part of path: up to and including its last separator (or,
// where paths have drives, the drive's colon), or empty when it has none. As
// on DOS, where paths have drives, a path whose only separator is its first
// character has none.
std::string directory_part(const std::string& path);

// The names of the entries of a directory ("" is the current one), without
// "." and "..", in no particular order. Returns 0, or -1 with last_error set.
int list_directory(const char* path, std::vector<std::string>* names);

// Ends the process with the status. Never returns.
[[noreturn]] void terminate(int status);

// Writes the bytes to standard output unchanged, as far as it takes them.
// Failures are ignored: a lost message never stops the run.
void stdout_write(const char* bytes, std::size_t count);

// Writes all count bytes to standard output unchanged, retrying after
// interruptions. Returns 0, or -1 with last_error set when a write failed (a
// reader that went away, a full device): for output that is the whole point
// of the run.
int stdout_write_all(const char* bytes, std::size_t count);

// The handle of standard input, for file_read, reading bytes unchanged: where
// the host has a text mode for it (Windows), it is switched to binary. Never
// close it.
int standard_input();

// The running program's own path: the real path of the executable where the
// host can tell it, otherwise argv0 as given (empty when argv0 is null).
std::string program_path(const char* argv0);

// The arguments of the process as texts in UTF-8, argv[0] first. Where the
// host hands its programs arguments in another form (Windows: UTF-16), they
// are read from there, so that any file name comes through.
std::vector<std::string> program_arguments(int argc, char** argv);

// The DOS code for an error number of the host. path, when given, is the name
// the failing call was about: a missing file in a missing directory is "Path
// not found" (3), not "File not found" (2).
std::uint16_t dos_error_from_host(int host_error, const char* path);

// The host's own message for a code of the host-error range.
std::string host_error_message(std::uint16_t code);

// Whole clock ticks of 65,536/1,193,180 seconds since local midnight.
std::uint32_t tick_count();

// The local calendar time now.
LocalTime local_time();

// Milliseconds of a clock that only goes forward, whatever is done to the
// calendar clock; its starting point is of no meaning.
std::uint64_t monotonic_ms();

// Waits about ms milliseconds.
void sleep_ms(unsigned ms);

}  // namespace wrapit

#endif  // WRAPIT_PLATFORM_PLATFORM_H
