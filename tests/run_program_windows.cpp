// wrapit: MIT License, see LICENSE.
// Running programs on Windows: CreateProcessW with standard output on a pipe.
#include "tests/run_program.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace wrapit_test {

namespace {

std::wstring wide(const std::string& text) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

constexpr int START_ATTEMPTS = 5;

// Tells of a start that is tried again: on standard error, and in the file
// that WRAPIT_RETRY_LOG names, where the test script counts them.
void log_retry(const std::string& program, DWORD error, int attempt) {
    char line[512];
    std::snprintf(line, sizeof line, "[process start retried] %s: CreateProcessW failed with error %lu, attempt %d of %d\n",
                  program.c_str(), static_cast<unsigned long>(error), attempt, START_ATTEMPTS);
    std::fputs(line, stderr);
    if (const char* path = std::getenv("WRAPIT_RETRY_LOG")) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fputs(line, f);
            std::fclose(f);
        }
    }
}

// Lets a Ctrl+C on the test's console pass the test by.
BOOL WINAPI ignore_console_event(DWORD) { return TRUE; }

// Gives the test a console of its own, once, for programs to share: under
// wine or a service there may be none to send Ctrl+C on. The standard
// handles stay the test's own, so that its report still reaches its reader.
void own_console() {
    static bool done = false;
    if (done) return;
    done = true;
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE), out = ::GetStdHandle(STD_OUTPUT_HANDLE),
           err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    ::AllocConsole();
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, err);
    ::SetConsoleCtrlHandler(ignore_console_event, TRUE);
}

}  // namespace

Spawned::Spawned(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return;
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    if (options.close_stdout_pipe) {
        ::CloseHandle(read_end);  // a pipe with no reader
        read_end = nullptr;
    }
    std::wstring command = quoted(wide(program));
    for (const std::string& a : args) command += L" " + quoted(wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    HANDLE errors = nullptr;
    if (!options.stderr_path.empty()) {
        errors = ::CreateFileW(wide(options.stderr_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (errors != INVALID_HANDLE_VALUE) startup.hStdError = errors;
    }
    HANDLE input = nullptr;
    if (!options.stdin_path.empty()) {
        input = ::CreateFileW(wide(options.stdin_path).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (input == INVALID_HANDLE_VALUE) input = nullptr;
    }
    startup.hStdInput = input;
    if (options.console) own_console();
    PROCESS_INFORMATION info{};
    std::wstring cwd = wide(options.cwd);
    // Under wine a start now and then fails for no reason of the program's
    // (a binary copied a moment ago, many processes starting): try again, and
    // say so, so that the test log shows every start that needed it. Only
    // the start is tried again: a program that ran and failed counts.
    BOOL ok = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < START_ATTEMPTS && !ok; ++attempt) {
        if (attempt > 0) {
            log_retry(program, error, attempt + 1);
            ::Sleep(200);
        }
        ok = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                              cwd.empty() ? nullptr : cwd.c_str(), &startup, &info);
        if (!ok) error = ::GetLastError();
    }
    ::CloseHandle(write_end);
    if (input != nullptr) ::CloseHandle(input);
    if (errors != nullptr && errors != INVALID_HANDLE_VALUE) ::CloseHandle(errors);
    if (!ok) {
        if (read_end != nullptr) ::CloseHandle(read_end);
        result_.output = "CreateProcessW failed with error " + std::to_string(error);
        return;
    }
    ::CloseHandle(info.hThread);
    pid_ = static_cast<int>(reinterpret_cast<std::intptr_t>(info.hProcess));
    out_ = static_cast<int>(reinterpret_cast<std::intptr_t>(read_end));
}

Spawned::~Spawned() {
    if (pid_ > 0) {
        kill(9);
        finish();
    }
}

bool Spawned::wait_for(const std::string& text) {
    HANDLE read_end = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(out_));
    while (result_.output.find(text) == std::string::npos) {
        char buf[4096];
        DWORD n = 0;
        if (read_end == nullptr || !::ReadFile(read_end, buf, sizeof buf, &n, nullptr) || n == 0) return false;
        result_.output.append(buf, n);
    }
    return true;
}

void Spawned::kill(int signal) {
    if (pid_ <= 0) return;
    if (signal == SIGINT) {
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        return;
    }
    ::TerminateProcess(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid_)), 128 + signal);
}

RunResult Spawned::finish() {
    if (pid_ <= 0) return result_;
    HANDLE process = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid_));
    HANDLE read_end = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(out_));
    if (read_end != nullptr) {
        char buf[4096];
        DWORD n = 0;
        while (::ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) result_.output.append(buf, n);
        ::CloseHandle(read_end);
    }
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    result_.status = static_cast<int>(code);
    ::CloseHandle(process);
    pid_ = -1;
    return result_;
}

PipeFeed::PipeFeed(const std::string& tag)
    : name("\\\\.\\pipe\\wrapit-" + tag + "-" + std::to_string(::GetCurrentProcessId())) {
    server_ = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
    connected_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

PipeFeed::~PipeFeed() {
    if (server_ != INVALID_HANDLE_VALUE) ::CloseHandle(server_);
    ::CloseHandle(connected_);
}

bool PipeFeed::opened_and_fed(const std::string& text) {
    if (server_ == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED connect{};
    connect.hEvent = connected_;
    ::ResetEvent(connected_);
    if (!::ConnectNamedPipe(server_, &connect)) {
        DWORD err = ::GetLastError();
        if (err == ERROR_IO_PENDING && ::WaitForSingleObject(connected_, 20000) != WAIT_OBJECT_0) {
            // Nobody came: the wait is called off before connect goes.
            DWORD unused = 0;
            ::CancelIo(server_);
            ::GetOverlappedResult(server_, &connect, &unused, TRUE);
            return false;
        }
        if (err != ERROR_IO_PENDING && err != ERROR_PIPE_CONNECTED) return false;
    }
    OVERLAPPED write{};
    write.hEvent = connected_;
    ::ResetEvent(connected_);
    DWORD wrote = 0;
    if (!::WriteFile(server_, text.data(), static_cast<DWORD>(text.size()), &wrote, &write) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    return ::GetOverlappedResult(server_, &write, &wrote, TRUE) && wrote == text.size();
}

void PipeFeed::end() {
    if (server_ == INVALID_HANDLE_VALUE) return;
    ::FlushFileBuffers(server_);
    ::CloseHandle(server_);
    server_ = INVALID_HANDLE_VALUE;
}

}  // namespace wrapit_test
