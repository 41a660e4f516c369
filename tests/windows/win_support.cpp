/*
 * Support code for Windows tests: it runs the recoder in memory or launches an executable as a
 * child process, and handles the files around such runs. Narrow strings are treated as UTF-8 and
 * widened before they reach a path or a command line. RunProgram and Start both build their
 * command line with CommandLine. RunProgram waits and hands back output and exit status, while
 * Start returns a live process handle at once.
 */
#include "win_support.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "file_bytes.h"
#include "file_io.h"
#include "job_inputs.h"
#include "recoder.h"

namespace fs = std::filesystem;

namespace wintest {

std::wstring Wide(const std::string& utf8) { return morvex::Widen(utf8); }

std::string Utf8(const std::wstring& wide) { return morvex::Narrow(wide); }

// The local host drops every message and answers yes to every question, so a conversion runs
// without a user. The result is whatever ConvertBuffer leaves in cls, which starts empty.
std::string EngineCls(const std::string& tape, const std::string& name, double x, double y, double z) {
    struct Quiet : CRecoderHost {
        void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
        bool AskYesNo(std::string_view) override { return true; }
    } host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob(name, {x, y, z}));
    std::string cls;
    engine.ConvertBuffer(tape, cls);
    return cls;
}

using test_files::RemoveTree;

CTempDir::CTempDir(const std::string& name) {
    // The process id keeps test processes running at the same time apart. Within one process the
    // name must be unique, since a second object with the same name wipes the first one's
    // directory.
    m_path = fs::temp_directory_path() / Wide("morvex-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    RemoveTree(m_path);
    fs::create_directories(m_path);
}

CTempDir::~CTempDir() { RemoveTree(m_path); }

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(Utf8(entry.path().filename().wstring()));
    // Directory iteration has no specified order, so sorting lets callers compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring CommandLine(const std::wstring& exe, const std::vector<std::string>& args) {
    std::wstring line;
    auto quote = [&](const std::wstring& arg) {
        line += L'"';
        // Counts a run of backslashes until the next character shows whether they need doubling.
        // For a\"b the run is 1 when the quote arrives, so 3 backslashes go out before it; for a\b
        // just the 1 is written.
        std::size_t backslashes = 0;
        for (const wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, the quote escaped.
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    };
    quote(exe);
    for (const std::string& arg : args) {
        line += L' ';
        quote(Wide(arg));
    }
    return line;
}

namespace {

// Reads until ReadFile fails, which happens once the last write handle to the pipe is closed. The
// caller must therefore close its own write end first.
std::string Drain(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    return bytes;
}

}  // namespace

Outcome RunProgram(const std::wstring& exe, const std::vector<std::string>& args, const fs::path& dir, Input input) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite, inRead = nullptr, inWrite = nullptr;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    // The pipes are created inheritable for the child's sake; the read ends are withdrawn so that
    // they stay with this process alone.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE conout = nullptr;
    // With console input the child also writes to the console, so the pipes carry nothing and out
    // and err come back empty.
    if (input == Input::Console) {
        inRead = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        conout = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        startup.hStdInput = inRead;
        startup.hStdOutput = conout;
        startup.hStdError = conout;
    } else {
        if (input == Input::Pipe) {
            CreatePipe(&inRead, &inWrite, &inherit, 0);
            // If the child inherited this write end, it would hold its own input open and never
            // see the end of it.
            SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
            CloseHandle(inWrite);  // an empty input that ends at once
        } else {
            inRead = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
        }
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
    }
    std::wstring line = CommandLine(exe, args);
    PROCESS_INFORMATION info{};
    Outcome outcome;
    // CreateProcessW may modify the command line buffer, hence the writable line.data().
    const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        dir.wstring().c_str(), &startup, &info);
    // These copies must go before draining, otherwise the reads below would wait forever even
    // after the child exits.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (inRead != nullptr) CloseHandle(inRead);
    if (conout != nullptr) CloseHandle(conout);
    if (started) {
        // Both pipes are emptied at once. Read one after the other, a child that filled the error
        // pipe would block while this side still waited on its output.
        std::thread errReader([&] { outcome.err = Drain(errRead); });
        outcome.out = Drain(outRead);
        errReader.join();
        WaitForSingleObject(info.hProcess, 60000);
        GetExitCodeProcess(info.hProcess, &outcome.status);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return outcome;
}

// Starts a program on the console without waiting for it. The caller owns the returned process
// handle and must close it; null means the start failed.
HANDLE Start(const std::wstring& exe, const std::vector<std::string>& args, const fs::path& dir,
             DWORD creationFlags, HANDLE err) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE conin = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    const HANDLE conout = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = conin;
    startup.hStdOutput = conout;
    // A handle passed as err must be inheritable to work in the child, and it remains the caller's
    // to close.
    startup.hStdError = err != nullptr ? err : conout;
    std::wstring line = CommandLine(exe, args);
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, creationFlags, nullptr,
                                        dir.wstring().c_str(), &startup, &info);
    CloseHandle(conin);
    CloseHandle(conout);
    if (!started) return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

}  // namespace wintest
