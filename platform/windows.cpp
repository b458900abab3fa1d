// wrapit: MIT License, see LICENSE.
// The host layer on Windows: files, locks, standard output, the process and the
// program's own path, through the Win32 API. Paths and arguments are UTF-8
// inside wrapit and UTF-16 towards Windows, so any file name works. Windows
// reports errors in DOS numbering already; codes beyond the DOS table keep
// the host's own message. The clocks live in clock_windows.cpp.
#include "platform/platform.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace wrapit {

std::uint16_t last_error = 0;

namespace {

// Paths this long or longer pass the system's limit (MAX_PATH, less room for
// a file name where a directory is made).
constexpr std::size_t LONG_PATH_FROM = 248;

// A path as the system's wide calls take it. Past the limit the system takes
// a path whole only with the \\?\ prefix, unless long paths are switched
// on (the manifest asks for them; a system setting decides): an absolute
// path that long gets the prefix, made whole first, since the system leaves
// a prefixed path as it is ("/" separators, "." and ".." parts included).
std::wstring wide(const char* text) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    out.resize(static_cast<std::size_t>(n - 1));
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    bool absolute = (out.size() >= 3 && out[1] == L':' && separator(out[2])) ||
                    (out.size() >= 2 && separator(out[0]) && separator(out[1]));
    if (out.size() < LONG_PATH_FROM || !absolute || out.compare(0, 4, L"\\\\?\\") == 0) return out;
    DWORD size = ::GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
    if (size == 0) return out;
    std::wstring full(size, L'\0');
    DWORD got = ::GetFullPathNameW(out.c_str(), size, &full[0], nullptr);
    if (got == 0 || got >= size) return out;
    full.resize(got);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

std::string narrow(const wchar_t* text) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

int fail(DWORD err) {
    last_error = dos_error_from_host(static_cast<int>(err), nullptr);
    return -1;
}

HANDLE os_handle(int handle) { return reinterpret_cast<HANDLE>(::_get_osfhandle(handle)); }

// A C runtime descriptor over the Win32 handle, so that handles are small
// numbers as on every host; closing the descriptor closes the handle.
int adopt(HANDLE h, int flags) {
    if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        ::CloseHandle(h);
        last_error = ERR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    return fd;
}

// The last file this process made or opened for writing, and its path as
// given: signal_removal_add, called right after, finds the run's own handle
// on the file it arms there. Windows deletes no file that is open without
// leave to, so that handle must go first.
HANDLE last_made = INVALID_HANDLE_VALUE;
std::string last_made_path;

// The handle, when it opened, as the last file made under path.
HANDLE note_made(HANDLE h, const char* path) {
    if (h == INVALID_HANDLE_VALUE) return h;
    last_made = h;
    last_made_path = path;
    return h;
}

}  // namespace

std::uint16_t dos_error_from_host(int err, const char* path) {
    (void)path;  // Windows tells a missing directory from a missing file itself
    if (err == ERROR_ALREADY_EXISTS) return ERR_FILE_EXISTS;
    // The codes of the DOS table (0 to 36, 55 and 80) are Windows' own.
    if ((err >= 0 && err <= 36) || err == 55 || err == ERR_FILE_EXISTS) return static_cast<std::uint16_t>(err);
    if (err <= 0 || err >= HOST_ERROR_BASE) return HOST_ERROR_BASE;
    return static_cast<std::uint16_t>(HOST_ERROR_BASE + err);
}

namespace {
// Set by platform_start: the null device for standard input only holds its place.
bool standard_input_missing = false;
}  // namespace

void platform_start() {
    // A process started without standard handles gets the null device in
    // their place, as on the other hosts.
    static const DWORD STANDARD[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : STANDARD) {
        HANDLE h = ::GetStdHandle(which);
        if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
        if (which == STD_INPUT_HANDLE) standard_input_missing = true;
        HANDLE null_device = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null_device);
    }
    // Messages carry their own "\r\n": the C runtime must not add a CR.
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

DosVersion dos_version() { return DosVersion{5, 0}; }

int file_create(const char* path) {
    // CREATE_NEW: an existing file is never truncated or replaced.
    HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    return adopt(note_made(h, path), _O_WRONLY | _O_BINARY);
}

namespace {
bool disk_file(HANDLE h);
}  // namespace

int file_open_write(const char* path, bool* made) {
    *made = false;
    HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    // A pipe or a device under the name is no flow file.
    if (!disk_file(h)) {
        ::CloseHandle(h);
        return fail(ERROR_ACCESS_DENIED);
    }
    *made = !existed;
    return adopt(note_made(h, path), _O_RDWR | _O_BINARY);
}

int file_append(const char* path, const void* bytes, std::size_t count) {
    // FILE_APPEND_DATA alone: every write goes to the end as one, whatever
    // other processes append.
    HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    if (!disk_file(h)) {
        ::CloseHandle(h);
        return fail(ERROR_ACCESS_DENIED);
    }
    DWORD wrote = 0;
    bool ok = count <= 0x40000000u && ::WriteFile(h, bytes, static_cast<DWORD>(count), &wrote, nullptr) != 0;
    DWORD err = ok ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(h);
    if (!ok) return fail(err == ERROR_SUCCESS ? ERROR_WRITE_FAULT : err);
    if (wrote != count) {
        last_error = ERR_WRITE;
        return -1;
    }
    return 0;
}

long long file_size(int handle) {
    HANDLE h = os_handle(handle);
    LARGE_INTEGER size;
    if (h == INVALID_HANDLE_VALUE || !::GetFileSizeEx(h, &size)) return fail(::GetLastError());
    return static_cast<long long>(size.QuadPart);
}

int file_truncate(int handle, std::uint64_t size) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) ? 0 : fail(::GetLastError());
}

std::string name_from_code_page(const std::string& bytes, unsigned code_page) {
    int n = ::MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return bytes;
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return narrow(text.c_str());
}

std::string name_from_local_bytes(const std::string& bytes) { return name_from_code_page(bytes, CP_ACP); }

std::vector<std::string> names_from_local_bytes(const std::string& bytes) {
    std::vector<unsigned> pages{::GetACP(), ::GetOEMCP()};
    UINT console = ::GetConsoleOutputCP();  // 0 without a console
    if (console != 0 && console != CP_UTF8) pages.push_back(console);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) seen = seen || pages[j] == pages[i];
        if (!seen) names.push_back(name_from_code_page(bytes, pages[i]));
    }
    return names;
}

int dir_create(const char* path) {
    std::wstring name = wide(path);
    if (::CreateDirectoryW(name.c_str(), nullptr)) return 0;
    DWORD err = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (err == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    return fail(err);
}

namespace {

// Opens path for reading, others free to read, write and delete it. Without
// backup semantics a directory does not open: access denied, as on DOS.
HANDLE open_for_reading(const char* path) {
    return ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether the open handle is a directory, as far as the host tells.
bool is_directory(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the open handle is a file on a disk: no pipe, console or other
// device.
bool disk_file(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

// Where the last part of path, its name, begins: after its last separator
// or drive colon.
std::size_t name_start(const std::string& path) {
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? 0 : cut + 1;
}

// Whether the last part of path holds a wildcard, which no Windows name
// may: such a name (a pattern that matched nothing) names no file.
bool wildcard_name(const std::string& path) {
    return path.find_first_of("*?", name_start(path)) != std::string::npos;
}

}  // namespace

int file_open_read(const char* path, FileIdentity* identity) {
    HANDLE h = open_for_reading(path);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_NAME && wildcard_name(path)) {
        return fail(ERROR_FILE_NOT_FOUND);
    }
    if (h != INVALID_HANDLE_VALUE && is_directory(h)) {
        ::CloseHandle(h);
        return fail(ERROR_ACCESS_DENIED);
    }
    int fd = adopt(h, _O_RDONLY | _O_BINARY);
    if (fd >= 0 && identity != nullptr && file_identity(fd, identity) != 0) {
        file_discard(fd);
        return -1;
    }
    return fd;
}

int file_open_regular(const char* path, bool follow_links) {
    if (!follow_links) {
        DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return fail(::GetLastError());
        if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
            return fail(ERROR_ACCESS_DENIED);
        }
    }
    int fd = file_open_read(path);
    if (fd < 0) return -1;
    // A pipe, a console or another device under the name is no file to read
    // settings from; a named pipe opens at once, so nothing has waited.
    HANDLE h = os_handle(fd);
    if (!disk_file(h)) {
        file_discard(fd);
        return fail(ERROR_ACCESS_DENIED);
    }
    return fd;
}

int file_open_update(const char* path) {
    // With FILE_FLAG_OPEN_REPARSE_POINT a link opens as itself, and is
    // refused below, instead of being followed.
    HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        ::CloseHandle(h);
        return fail(ERROR_ACCESS_DENIED);
    }
    return adopt(h, _O_RDWR | _O_BINARY);
}

namespace {

// Whether the SID stands for every user, signed in or not: Everyone, or
// the anonymous logon.
bool everybody(PSID sid) {
    return ::IsWellKnownSid(sid, WinWorldSid) || ::IsWellKnownSid(sid, WinAnonymousSid);
}

// Whether the SID is the folder's owner's own or the system's: the owner,
// CREATOR OWNER (a right of whoever makes a file there), OWNER RIGHTS (of
// whoever owns it), SYSTEM and the administrators.
bool owners(PSID sid, PSID owner) {
    return (owner != nullptr && ::EqualSid(sid, owner)) || ::IsWellKnownSid(sid, WinCreatorOwnerSid) ||
           ::IsWellKnownSid(sid, WinCreatorOwnerRightsSid) ||
           ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Rights that let their holder put a file into a folder, take one away, or
// change who may.
constexpr ACCESS_MASK FOLDER_WRITES = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | GENERIC_WRITE |
                                      GENERIC_ALL | WRITE_DAC | WRITE_OWNER;

// DIR_ bits for the folder's access list: an allowing entry with a right of
// FOLDER_WRITES, for the folder itself (not only what is made in it), for
// every user or for any other than the owners.
int writers_of(PACL dacl, PSID owner) {
    int writers = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (ace->Header.AceFlags & INHERIT_ONLY_ACE) != 0 || (ace->Mask & FOLDER_WRITES) == 0) {
            continue;
        }
        PSID sid = &ace->SidStart;
        if (everybody(sid)) writers |= DIR_OTHERS_WRITE;
        else if (!owners(sid, owner)) writers |= DIR_GROUP_WRITES;
    }
    return writers;
}

}  // namespace

int dir_writers(const char* path) {
    std::wstring name = wide(path);
    if (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return 0;  // a file system without access lists (FAT32): nobody's to tell
    }
    // No access list at all lets everybody do anything.
    int writers = dacl == nullptr ? DIR_OTHERS_WRITE : writers_of(dacl, owner);
    ::LocalFree(sd);
    return writers;
}

namespace {

// The access list without the entries that allow every user anything; the
// rest kept as they are, no longer marked as inherited. Empty on failure.
std::vector<unsigned char> without_everybody(PACL dacl) {
    std::vector<unsigned char> buffer(dacl->AclSize);
    PACL kept = reinterpret_cast<PACL>(buffer.data());
    if (!::InitializeAcl(kept, dacl->AclSize, dacl->AclRevision)) return {};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return {};
        if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE && everybody(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart)) {
            continue;
        }
        std::vector<unsigned char> copy(reinterpret_cast<unsigned char*>(ace),
                                        reinterpret_cast<unsigned char*>(ace) + ace->AceSize);
        reinterpret_cast<ACE_HEADER*>(copy.data())->AceFlags &= static_cast<BYTE>(~INHERITED_ACE);
        if (!::AddAce(kept, dacl->AclRevision, MAXDWORD, copy.data(), ace->AceSize)) return {};
    }
    return buffer;
}

// An access list for the owner, the system and the administrators alone:
// for a file whose folder has none. Empty on failure.
std::vector<unsigned char> owners_only() {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)",
                                                                SDDL_REVISION_1, &sd, nullptr)) {
        return {};
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    std::vector<unsigned char> buffer;
    if (::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present && dacl != nullptr) {
        buffer.assign(reinterpret_cast<unsigned char*>(dacl), reinterpret_cast<unsigned char*>(dacl) + dacl->AclSize);
    }
    ::LocalFree(sd);
    return buffer;
}

// Sets the access list on the open file, no longer inherited from its
// folder. Returns 0, or a Win32 code.
DWORD set_private_list(HANDLE control) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD err = ::GetSecurityInfo(control, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd);
    if (err != ERROR_SUCCESS) return err;
    std::vector<unsigned char> kept = dacl != nullptr ? without_everybody(dacl) : owners_only();
    ::LocalFree(sd);
    if (kept.empty()) return ERROR_INVALID_ACL;
    return ::SetSecurityInfo(control, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, reinterpret_cast<PACL>(kept.data()), nullptr);
}

}  // namespace

int file_keep_private(int handle, bool group_writes) {
    (void)group_writes;  // the folder's access list says what its users may
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    // A handle of its own for the access list: the file's own open may not
    // change it.
    HANDLE control = ::ReOpenFile(h, READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (control == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    DWORD err = set_private_list(control);
    ::CloseHandle(control);
    if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) return 0;  // no access lists there (FAT32)
    return err == ERROR_SUCCESS ? 0 : fail(err);
}

long long file_read(int handle, void* buffer, std::size_t count) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!::ReadFile(h, buffer, want, &got, nullptr)) {
        DWORD err = ::GetLastError();
        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;  // the writer is done
        return fail(err);
    }
    return got;
}

long long file_write(int handle, const void* buffer, std::size_t count) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::size_t left = count - done;
        DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!::WriteFile(h, p + done, want, &wrote, nullptr) || wrote == 0) {
            DWORD err = wrote == 0 && ::GetLastError() == 0 ? ERROR_DISK_FULL : ::GetLastError();
            last_error = dos_error_from_host(static_cast<int>(err), nullptr);
            if (done > 0 || err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) {
                return static_cast<long long>(done);
            }
            return -1;
        }
        done += wrote;
    }
    return static_cast<long long>(done);
}

int file_write_at(int handle, std::uint64_t offset, const void* buffer, std::size_t count) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::size_t left = count - done;
        DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        OVERLAPPED at{};
        std::uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD wrote = 0;
        if (!::WriteFile(h, p + done, want, &wrote, &at)) return fail(::GetLastError());
        if (wrote == 0) return fail(ERROR_WRITE_FAULT);
        done += wrote;
    }
    return 0;
}

int file_sync(int handle) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    return ::FlushFileBuffers(h) ? 0 : fail(::GetLastError());
}

void file_start_sync(int handle) { (void)handle; }

int dir_sync(const char* path) {
    // Windows keeps directory entries in its journal; nothing to ask for.
    (void)path;
    return 0;
}

namespace {

// Volume numbers are 32 bits wide: a device or a pipe, which lies on no
// volume and has no file number, gets one above them, so that it is never
// taken for the packet or WRAPIT.CFG.
constexpr std::uint64_t NO_VOLUME = std::uint64_t{1} << 32;

// The identity of the open handle; false, with the reason in GetLastError,
// when the host cannot tell it. The null device, a console or a pipe, which
// the system tells nothing of ("Invalid parameter", "Invalid function"), is
// no regular file of no size: read to its end and kept, as on POSIX.
bool read_identity(HANDLE h, FileIdentity* identity) {
    DWORD type = ::GetFileType(h);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        *identity = FileIdentity{NO_VOLUME + type, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h)),
                                 false};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return false;
    identity->device = info.dwVolumeSerialNumber;
    identity->file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->regular = ::GetFileType(h) == FILE_TYPE_DISK &&
                        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    identity->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity->links = info.nNumberOfLinks;
    identity->written = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                        info.ftLastWriteTime.dwLowDateTime;
    return true;
}

int identity_of(HANDLE h, FileIdentity* identity) { return read_identity(h, identity) ? 0 : fail(::GetLastError()); }

// Whether path names a named pipe (\\.\pipe\name). Every open of one is a
// connection that its server answers, once: a look at the name would take
// the connection that the run's read is meant to have.
bool pipe_name(const char* path) {
    static const char PREFIX[] = "\\\\.\\pipe\\";
    for (std::size_t i = 0; i + 1 < sizeof PREFIX; ++i) {
        char c = path[i], want = PREFIX[i];
        if (c == '\0') return false;
        if (c == '/') c = '\\';
        if (want == '.' && c == '?') continue;  // the \\?\ form
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want) return false;
    }
    return true;
}

// Opens the directory entry path itself, for its attributes: a reparse
// point (a link) is opened, not followed. Never for a named pipe
// (pipe_name).
HANDLE open_entry(const char* path) {
    return ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The identity of a named pipe's name: no regular file, and no file at all.
FileIdentity pipe_identity() { return FileIdentity{NO_VOLUME + FILE_TYPE_PIPE, 0, false}; }

}  // namespace

int file_identity(int handle, FileIdentity* identity) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    return identity_of(h, identity);
}

bool file_identity_probe(int handle, FileIdentity* identity) {
    HANDLE h = os_handle(handle);
    return h != INVALID_HANDLE_VALUE && read_identity(h, identity);
}

bool file_read_state(int handle, FileIdentity* identity, std::uint64_t* offset) {
    HANDLE h = os_handle(handle);
    LARGE_INTEGER at{};
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK) return false;
    if (!read_identity(h, identity) || !::SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT)) return false;
    *offset = static_cast<std::uint64_t>(at.QuadPart);
    return true;
}

int name_identity(const char* path, FileIdentity* identity) {
    if (pipe_name(path)) {
        *identity = pipe_identity();
        return 0;
    }
    HANDLE h = open_entry(path);
    if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    int result = identity_of(h, identity);
    ::CloseHandle(h);
    return result;
}

bool name_identity_probe(const char* path, FileIdentity* identity) {
    if (pipe_name(path)) {
        *identity = pipe_identity();
        return true;
    }
    HANDLE h = open_entry(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool known = read_identity(h, identity);
    ::CloseHandle(h);
    return known;
}

bool regular_identity_probe(const char* path, FileIdentity* identity) {
    // Opened and refused as file_open_regular opens and refuses it.
    HANDLE h = open_for_reading(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool regular = !is_directory(h) && disk_file(h) && read_identity(h, identity);
    ::CloseHandle(h);
    return regular;
}

bool name_in_use(const char* path) {
    if (::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD err = ::GetLastError();
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}

namespace {

// The directory that holds the real file of WRAPIT.CFG: where the path is a
// link (a reparse point), the directory of the file it leads to; otherwise
// the directory part of the path itself, so that a file deleted and made
// anew for a moment never makes this fail. Empty on failure, with the
// error in GetLastError.
std::wstring real_directory(const std::wstring& path) {
    std::wstring at = path;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::wstring();
        std::wstring final_path(MAX_PATH, L'\0');
        DWORD n = ::GetFinalPathNameByHandleW(h, &final_path[0], static_cast<DWORD>(final_path.size()), 0);
        if (n >= final_path.size()) {
            final_path.resize(n + 1);
            n = ::GetFinalPathNameByHandleW(h, &final_path[0], static_cast<DWORD>(final_path.size()), 0);
        }
        DWORD err = ::GetLastError();
        ::CloseHandle(h);
        if (n == 0 || n >= final_path.size()) {
            ::SetLastError(err);
            return std::wstring();
        }
        final_path.resize(n);
        at = final_path;
    }
    DWORD size = ::GetFullPathNameW(at.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(at.c_str(), size, &full[0], nullptr);
    full.resize(size);
    std::size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::wstring(L".");
    // The root keeps its separator: "C:\".
    return full.substr(0, slash == 0 || (slash > 0 && full[slash - 1] == L':') ? slash + 1 : slash);
}

// The lock is a byte-range lock on a file of this name in the directory,
// not a named object. Any user may make a named object (a mutex in the
// Global namespace) first, with an access list that shuts every run out;
// a file in the installation's folder only those who may write there can
// make, so the lock is as strong as the folder's access list, on which the
// serial record relies already. A private namespace would do as well on
// Windows, but wine has none to test it under.
constexpr const char* LOCK_FILE_NAME = "WRAPIT.LCK";

// The lock of a file lies on one byte far past any end of file: Windows
// locks are mandatory, and a lock on the file's own bytes would keep the
// other runs from reading it.
OVERLAPPED lock_place() {
    OVERLAPPED place{};
    place.Offset = 0;
    place.OffsetHigh = 0x7FFFFFFF;
    return place;
}

// Tries at this interval while a bounded wait lasts: LockFileEx itself
// waits for ever or not at all.
constexpr DWORD LOCK_POLL_MS = 10;

// Takes the exclusive lock on h, waiting up to wait_ms (LOCK_WAIT_FOREVER:
// as long as it takes). Returns 1, 0 or -1 as install_lock_take.
int lock_handle(HANDLE h, unsigned wait_ms) {
    if (wait_ms == LOCK_WAIT_FOREVER) {
        OVERLAPPED place = lock_place();
        return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place) ? 1 : fail(::GetLastError());
    }
    ULONGLONG start = ::GetTickCount64();
    for (;;) {
        OVERLAPPED place = lock_place();
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) return 1;
        DWORD err = ::GetLastError();
        if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return fail(err);
        if (::GetTickCount64() - start >= wait_ms) return 0;
        ::Sleep(LOCK_POLL_MS);
    }
}

void unlock_handle(HANDLE h) {
    OVERLAPPED place = lock_place();
    ::UnlockFileEx(h, 0, 1, 0, &place);
}

}  // namespace

int install_lock_open(const char* config_path, InstallLock* lock) {
    std::wstring dir = real_directory(wide(config_path));
    if (dir.empty()) return fail(::GetLastError());
    lock->directory = narrow(dir.c_str());
    if (lock->directory.back() != '\\') lock->directory += '\\';
    // Opened for reading alone: whoever may read the file takes the lock,
    // as whoever may read the directory takes it on POSIX; only making it
    // needs the right to write the folder. Nobody may delete or rename it
    // while a run has it open: runs that opened the old file and runs that
    // made a new one would not take turns.
    std::string path = lock->directory + LOCK_FILE_NAME;
    HANDLE h = ::CreateFileW(wide(path.c_str()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             lock->look_only ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        // Not made yet, and a run that writes nothing makes nothing.
        if (lock->look_only && err == ERROR_FILE_NOT_FOUND) return 0;
        // The report names the directory: where that is missing, it is the
        // one not found.
        return fail(err == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : err);
    }
    lock->handle = reinterpret_cast<std::intptr_t>(h);
    return 0;
}

int install_lock_take(InstallLock* lock, unsigned wait_ms) {
    if (lock->handle == -1) return 1;  // looked at only, and not made yet
    return lock_handle(reinterpret_cast<HANDLE>(lock->handle), wait_ms);
}

void install_lock_release(InstallLock* lock) {
    if (lock->handle == -1) return;
    unlock_handle(reinterpret_cast<HANDLE>(lock->handle));
}

void install_lock_close(InstallLock* lock) {
    if (lock->handle == -1) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(lock->handle));  // lets the lock go with it
    lock->handle = -1;
}

int file_lock(int handle, unsigned wait_ms) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    return lock_handle(h, wait_ms);
}

void file_unlock(int handle) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return;
    unlock_handle(h);
}

int file_create_unnamed(const char* dir) {
    (void)dir;  // Windows has no unnamed files
    return NO_UNNAMED_FILES;
}

int file_link_unnamed(int handle, const char* to) {
    (void)handle;
    (void)to;
    last_error = ERR_INVALID_FUNCTION;  // never given an unnamed file
    return -1;
}

int file_create_held(const char* path) {
    // Nobody else may write, delete or rename it while it is open: the name
    // stays this file's, and a delete by another run fails while we live.
    HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    return adopt(note_made(h, path), _O_WRONLY | _O_BINARY);
}

namespace {

// file_remove_abandoned, but a failure comes back as -1 with its Win32 code
// in *err, and last_error is left as it was.
int remove_abandoned(const char* path, DWORD* err) {
    // Made and held in one step here, a file is never live and unheld; the
    // same age as on POSIX is asked all the same, so both hosts sweep alike.
    std::wstring name = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        *err = ::GetLastError();
        return *err == ERROR_FILE_NOT_FOUND || *err == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    FILETIME now_time;
    ::GetSystemTimeAsFileTime(&now_time);
    auto count = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    std::uint64_t now = count(now_time), changed = count(data.ftLastWriteTime);
    std::uint64_t age = now >= changed ? now - changed : changed - now;  // 100 ns units
    if (age < std::uint64_t{HELD_FILE_GRACE_SECONDS} * 10000000u) return 0;
    if (::DeleteFileW(name.c_str())) return 1;
    *err = ::GetLastError();
    if (*err == ERROR_SHARING_VIOLATION || *err == ERROR_ACCESS_DENIED || *err == ERROR_FILE_NOT_FOUND) return 0;
    return -1;
}

}  // namespace

int file_remove_abandoned(const char* path) {
    DWORD err = 0;
    int result = remove_abandoned(path, &err);
    return result < 0 ? fail(err) : result;
}

void file_discard_abandoned(const char* path) {
    DWORD err = 0;
    remove_abandoned(path, &err);
}

int file_publish_held(int handle, const char* from, const char* to) {
    (void)from;  // the open file itself is renamed: nobody can have swapped it
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    std::wstring target = wide(to);
    DWORD full_size = ::GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    if (full_size == 0) return fail(::GetLastError());
    std::wstring full(full_size, L'\0');
    full_size = ::GetFullPathNameW(target.c_str(), full_size, &full[0], nullptr);
    full.resize(full_size);
    std::size_t bytes = full.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, full.data(), bytes);
    if (!::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        return fail(::GetLastError());
    }
    // The new name goes to the disk with the file's own metadata.
    return ::FlushFileBuffers(h) ? 0 : fail(::GetLastError());
}

namespace {
int close_armed(int handle);
}  // namespace

int file_close(int handle) {
    if (os_handle(handle) == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
    return close_armed(handle) == 0 ? 0 : fail(ERROR_INVALID_HANDLE);
}

void file_discard(int handle) {
    if (os_handle(handle) != INVALID_HANDLE_VALUE) close_armed(handle);
}

int file_delete(const char* path) {
    return ::DeleteFileW(wide(path).c_str()) ? 0 : fail(::GetLastError());
}

void file_discard_name(const char* path) { ::DeleteFileW(wide(path).c_str()); }

void file_discard_held(int handle, const char* path) {
    // file_create_held opened it with the right to delete and shares that
    // with nobody: marked through that handle, it goes as the handle closes.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    HANDLE h = os_handle(handle);
    bool marked = h != INVALID_HANDLE_VALUE &&
                  ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
    file_discard(handle);
    if (!marked) file_discard_name(path);  // closed now: by name, as any file
}

std::uint16_t find_first(const char* path, std::uint8_t* attributes) {
    if (path[0] == '\0') {
        last_error = ERR_FILE_NOT_FOUND;  // nothing has an empty name
        return last_error;
    }
    DWORD a = ::GetFileAttributesW(wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        fail(::GetLastError());
        return last_error;
    }
    *attributes = (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FIND_ATTR_DIRECTORY : 0;
    last_error = ERR_NONE;
    return 0;
}

bool path_exists(const char* path) {
    // Nothing has an empty name, as find_first says.
    return path[0] != '\0' && ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string full_path(const char* path) {
    std::wstring name = wide(path);
    DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring whole(size, L'\0');
    DWORD got = size == 0 ? 0 : ::GetFullPathNameW(name.c_str(), size, &whole[0], nullptr);
    if (got == 0 || got >= size) {
        fail(::GetLastError());
        return std::string();
    }
    whole.resize(got);
    return narrow(whole.c_str());
}

int list_directory_each(const char* path, ListingVisit visit, void* context) {
    std::string pattern = path;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != ':') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW data;
    HANDLE h = ::FindFirstFileW(wide(pattern.c_str()).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return -1;
    do {
        std::string name = narrow(data.cFileName);
        if (name != "." && name != "..") visit(name.c_str(), name.size(), context);
    } while (::FindNextFileW(h, &data));
    ::FindClose(h);
    return 0;
}

namespace {

// Folds the text to upper case as the file system compares names.
std::wstring folded(std::wstring text) {
    if (!text.empty()) ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Whether name matches pattern, both folded: * stands for any run of
// characters, ? for one. The last * seen is moved on one character at a
// time when the rest fails to match.
bool wildcard_match(const std::wstring& pattern, const std::wstring& name) {
    std::size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// The names of the files (no directories) in the directory dir ("" the
// current one, else ending in a separator or a drive's colon) that match
// the folded pattern, in folded name order.
std::vector<std::wstring> matching_files(const std::string& dir, const std::wstring& pattern) {
    std::vector<std::pair<std::wstring, std::wstring>> found;  // folded, as named
    WIN32_FIND_DATAW data;
    HANDLE h = ::FindFirstFileW(wide((dir + "*").c_str()).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return {};
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        std::wstring key = folded(data.cFileName);
        if (wildcard_match(pattern, key)) found.emplace_back(key, data.cFileName);
    } while (::FindNextFileW(h, &data));
    ::FindClose(h);
    std::sort(found.begin(), found.end());
    std::vector<std::wstring> names;
    for (const auto& entry : found) names.push_back(entry.second);
    return names;
}

}  // namespace

std::vector<std::string> expand_wildcards(const std::string& arg) {
    if (!wildcard_name(arg)) return {arg};
    std::string dir = arg.substr(0, name_start(arg));
    std::string last = arg.substr(dir.size());
    std::vector<std::string> files;
    for (const std::wstring& name : matching_files(dir, folded(wide(last.c_str())))) {
        files.push_back(dir + narrow(name.c_str()));
    }
    if (files.empty()) files.push_back(arg);
    return files;
}

namespace {

// A path to remove when a console event ends the process, in the form the
// wide calls take, with the run's own handle on that file when it was armed
// (null when it had none); armed last, disarmed first.
struct SignalRemoval {
    wchar_t path[SIGNAL_REMOVAL_PATH + 16];  // room for the \\?\ form
    HANDLE held;
    volatile LONG armed;
    bool used;  // the slot is given out (read outside the handler only)
};

SignalRemoval signal_removals[SIGNAL_REMOVALS];
volatile LONG signal_status = 1;
int signals_deferred = 0;  // depth of signals_defer

// Held by the main thread while signals are deferred, and by the handler,
// which runs on a thread of its own, while it removes and ends: an event
// that comes in a deferred step waits until signals_allow.
CRITICAL_SECTION& signal_section() {
    static CRITICAL_SECTION section;
    static bool ready = (::InitializeCriticalSection(&section), true);
    (void)ready;
    return section;
}

// Removes the armed file: a handle the run holds is marked to delete the
// file at its close (the process's end closes it), or, when it was opened
// without the right to, closed first; then the name goes.
void remove_armed(SignalRemoval& r) {
    if (r.held != nullptr) {
        FILE_DISPOSITION_INFO gone{TRUE};
        if (::SetFileInformationByHandle(r.held, FileDispositionInfo, &gone, sizeof gone)) return;
        ::CloseHandle(r.held);
    }
    ::DeleteFileW(r.path);
}

// Ctrl+C, Ctrl+Break, the console window closed, a logoff or a shutdown:
// what is armed is removed and the process ends with the status at once,
// running none of the program's own clean-ups, as _exit does on POSIX.
BOOL WINAPI end_on_console_event(DWORD) {
    ::EnterCriticalSection(&signal_section());
    for (SignalRemoval& r : signal_removals) {
        if (r.armed != 0) remove_armed(r);
    }
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(signal_status));
    return TRUE;
}

// Closes the descriptor. When its handle is armed, the slot forgets it
// first, in a deferred step, so that the handler never marks a handle that
// is another file's by then.
int close_armed(int handle) {
    HANDLE h = os_handle(handle);
    bool armed = false;
    for (const SignalRemoval& r : signal_removals) armed = armed || (r.used && r.held == h);
    if (!armed) return ::_close(handle);
    signals_defer();
    for (SignalRemoval& r : signal_removals) {
        if (r.used && r.held == h) r.held = nullptr;
    }
    int result = ::_close(handle);
    signals_allow();
    return result;
}

}  // namespace

void end_on_signals(int status) {
    signal_status = status;
    signal_section();
    ::SetConsoleCtrlHandler(end_on_console_event, TRUE);
}

int signal_removal_add(const char* path) {
    std::wstring name = wide(path);
    if (std::strlen(path) >= SIGNAL_REMOVAL_PATH || name.size() >= SIGNAL_REMOVAL_PATH + 16) return -1;
    HANDLE held = last_made_path == path ? last_made : nullptr;
    for (int slot = 0; slot < SIGNAL_REMOVALS; ++slot) {
        SignalRemoval& r = signal_removals[slot];
        if (r.used) continue;
        r.used = true;
        std::wmemcpy(r.path, name.c_str(), name.size() + 1);
        r.held = held;
        r.armed = 1;
        return slot;
    }
    return -1;
}

void signal_removal_drop(int slot) {
    if (slot < 0 || slot >= SIGNAL_REMOVALS) return;
    signal_removals[slot].armed = 0;
    signal_removals[slot].held = nullptr;
    signal_removals[slot].used = false;
}

void signals_defer() {
    ::EnterCriticalSection(&signal_section());
    ++signals_deferred;
}

void signals_allow() {
    if (signals_deferred == 0) return;
    --signals_deferred;
    ::LeaveCriticalSection(&signal_section());
}

void terminate(int status) { std::exit(status); }

bool standard_is_console(int which) {
    HANDLE h = ::GetStdHandle(which == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

namespace {

// The bytes of a UTF-8 character that the last write to a console left
// unfinished, for standard output and standard error.
std::string console_held[2];

// How many bytes at the end of text begin a UTF-8 character that is not
// complete yet.
std::size_t unfinished_tail(const std::string& text) {
    std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        unsigned char c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        std::size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return size > back ? back : 0;
    }
    return 0;
}

// Stores the Win32 code in *err and returns -1: a failed write to a standard
// handle, whose caller decides whether last_error hears of it.
int write_failed(DWORD code, DWORD* err) {
    *err = code;
    return -1;
}

// Writes UTF-8 text to a console as UTF-16, so that every character shows as
// it is whatever the console's code page; bytes that are no UTF-8 show as
// U+FFFD. A character split between two writes is held for the next.
// Returns 0, or -1 with the Win32 code in *err.
int write_console(HANDLE out, std::string& held, const char* bytes, std::size_t count, DWORD* err) {
    std::string text = held;
    text.append(bytes, count);
    std::size_t keep = unfinished_tail(text);
    held.assign(text, text.size() - keep, keep);
    text.resize(text.size() - keep);
    if (text.empty()) return 0;
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return write_failed(::GetLastError(), err);
    std::wstring wide_text(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide_text[0], n);
    std::size_t done = 0;
    while (done < wide_text.size()) {
        DWORD wrote = 0;
        DWORD want = static_cast<DWORD>(wide_text.size() - done > 0x4000 ? 0x4000 : wide_text.size() - done);
        if (!::WriteConsoleW(out, wide_text.data() + done, want, &wrote, nullptr)) {
            return write_failed(::GetLastError(), err);
        }
        if (wrote == 0) return write_failed(ERROR_WRITE_FAULT, err);
        done += wrote;
    }
    return 0;
}

// Writes all count bytes to the standard handle which (STD_OUTPUT_HANDLE,
// STD_ERROR_HANDLE): to a console as text, to a file or a pipe as the bytes
// they are. Returns 0, or -1 with the Win32 code in *err.
int write_standard(DWORD which, const char* bytes, std::size_t count, DWORD* err) {
    HANDLE out = ::GetStdHandle(which);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return write_failed(ERROR_INVALID_HANDLE, err);
    if (standard_is_console(which == STD_OUTPUT_HANDLE ? 1 : 2)) {
        return write_console(out, console_held[which == STD_OUTPUT_HANDLE ? 0 : 1], bytes, count, err);
    }
    std::size_t done = 0;
    while (done < count) {
        DWORD wrote = 0;
        DWORD want = static_cast<DWORD>(count - done > 0x10000 ? 0x10000 : count - done);
        if (!::WriteFile(out, bytes + done, want, &wrote, nullptr)) return write_failed(::GetLastError(), err);
        if (wrote == 0) return write_failed(ERROR_WRITE_FAULT, err);
        done += wrote;
    }
    return 0;
}

}  // namespace

int stdout_write_all(const char* bytes, std::size_t count) {
    DWORD err = 0;
    return write_standard(STD_OUTPUT_HANDLE, bytes, count, &err) == 0 ? 0 : fail(err);
}

void stdout_write(const char* bytes, std::size_t count) {
    DWORD err = 0;
    write_standard(STD_OUTPUT_HANDLE, bytes, count, &err);
}

void stderr_write(const char* bytes, std::size_t count) {
    DWORD err = 0;
    write_standard(STD_ERROR_HANDLE, bytes, count, &err);
}

namespace {

DWORD WINAPI run_thread(LPVOID thread) {
    HostThread* t = static_cast<HostThread*>(thread);
    t->run(t->argument);
    return 0;
}

}  // namespace

int thread_start(HostThread* thread) {
    // The console's control events come on a thread of their own, made by
    // the system: there are no signals to keep from this one.
    HANDLE made = ::CreateThread(nullptr, THREAD_STACK, run_thread, thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (made == nullptr) return -1;
    ::CloseHandle(made);
    thread->process = static_cast<long long>(::GetCurrentProcessId());
    return 0;
}

bool thread_running(const HostThread& thread) {
    return thread.process != 0 && thread.process == static_cast<long long>(::GetCurrentProcessId());
}

std::size_t page_size() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

bool stdout_shows_utf8() {
    // A file or a pipe takes the bytes as they are; a console is written as
    // UTF-16, whatever its code page.
    return true;
}

int standard_input() {
    if (standard_input_missing) {
        last_error = ERR_ACCESS_DENIED;
        return -1;
    }
    // file_read reads the handle beneath descriptor 0, which has no text
    // mode; the descriptor is made binary too, so that nothing of the C
    // runtime that reads it turns CR LF into LF or stops at 0x1A.
    ::_setmode(0, _O_BINARY);
    return 0;
}

std::string program_path(const char* argv0) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) break;
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer.c_str());
        }
        buffer.resize(buffer.size() * 2);
    }
    return argv0 != nullptr ? std::string(argv0) : std::string();
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide_args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide_args == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(narrow(wide_args[i]));
    ::LocalFree(wide_args);
    return args;
}

bool failure_of_name(std::uint16_t code) {
    switch (code) {
    case ERR_FILE_NOT_FOUND:
    case ERR_PATH_NOT_FOUND:
    case ERR_ACCESS_DENIED:  // a directory among them
    case ERR_INVALID_DRIVE:
    case ERR_SHARING:  // held by another program; or refused by wrapit
    case ERR_LOCK_VIOLATION:
        return true;
    default: break;
    }
    if (code <= HOST_ERROR_BASE) return false;
    switch (code - HOST_ERROR_BASE) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
        return true;
    default: return false;
    }
}

std::string host_error_message(std::uint16_t code) {
    if (code <= HOST_ERROR_BASE) return "Unknown error";
    // In UTF-16, made UTF-8 like every other text: the ANSI code page's
    // bytes would mix two sets in one line.
    wchar_t* text = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code - HOST_ERROR_BASE, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message =
        n > 0 && text != nullptr ? narrow(std::wstring(text, n).c_str()) : std::string("Unknown error");
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

}  // namespace wrapit
