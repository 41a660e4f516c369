/*
 * Gives the program one set of file calls on Windows and elsewhere. On Windows each path passes
 * through SystemPath, which widens it and extends long ones, before a wide call gets it. The
 * second half keeps the path of one temporary file in static memory, where a signal handler can
 * find it without allocating. NoteTemporaryFile has to come before NoteTemporaryStream, which
 * derives the wide path from the one noted.
 */
#include "file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace morvex {

#ifdef _WIN32
char PathSeparator() { return '\\'; }
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::wstring Widen(std::string_view text) {
    // The system call fails on a length of 0, so empty text is answered here. The first call then
    // measures and the second fills; with an explicit length no terminator is counted.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Long paths (from 248 characters, the limit of a folder's path) reach the system
// in their extended form, \\?\ and the full path, which every wide file function
// takes whatever the system's long-path setting.
static std::wstring SystemPath(const std::string& path) {
    std::wstring wide = Widen(path);
    if (wide.size() < 248 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // On success the second call returns the length without the terminator, thus less than n. A
    // larger result means the full path has grown since it was measured; the path is then used as
    // given.
    if (got == 0 || got >= n) return wide;
    full.resize(got);
    // A share \\server\data becomes \\?\UNC\server\data, its two leading backslashes replaced by
    // the prefix.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::filesystem::path ToFsPath(const std::string& path) { return std::filesystem::path(SystemPath(path)); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(SystemPath(path).c_str(), Widen(mode).c_str());
}

std::vector<CFolderEntry> ListFolder(const std::string& folder, std::error_code& error) {
    error.clear();
    std::vector<CFolderEntry> entries;
    std::wstring pattern = SystemPath(folder);
    // C:\nc becomes C:\nc\*, and a folder that ends in a separator gets no second one.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return entries;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({Narrow(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which may change the last error.
    const DWORD last = GetLastError();
    FindClose(search);
    // Running out of entries is the normal end. Any other code drops the partial list, so that it
    // is not taken for the whole folder.
    if (last != ERROR_NO_MORE_FILES) {
        error = std::error_code(static_cast<int>(last), std::system_category());
        entries.clear();
    }
    return entries;
}

// The runtime's fopen knows no "x": the file is opened exclusively by _wopen.
std::FILE* CreateNewFile(const std::string& path) {
    const int fd = _wopen(SystemPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _wfdopen(fd, L"wb");
    if (file == nullptr) {
        // The file just created has no stream, so it is removed again; errno is saved because the
        // clean-up calls may change it.
        const int saved = errno;
        _close(fd);
        _wremove(SystemPath(path).c_str());
        errno = saved;
    }
    return file;
}
#else
char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }
std::filesystem::path ToFsPath(const std::string& path) { return std::filesystem::path(path); }
std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
std::FILE* CreateNewFile(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

std::vector<CFolderEntry> ListFolder(const std::string& folder, std::error_code& error) {
    error.clear();
    std::vector<CFolderEntry> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // A link whose target is gone is listed as not a folder instead of ending the listing.
        std::error_code ignored;
        entries.push_back({entry.path().filename().string(), entry.is_directory(ignored)});
    }
    if (error) entries.clear();
    return entries;
}
#endif

namespace {

// A fixed buffer and a lock-free flag: what a signal handler may touch.
char g_temporary[8192];
std::atomic<bool> g_hasTemporary{false};
// An atomic that took a lock could hang a handler that interrupted the lock's holder.
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

// The flag is down while the bytes change, so a handler sees a whole path or none. A path that is
// empty, holds a NUL or exceeds 8191 bytes leaves nothing noted.
void NoteTemporaryFile(const std::string& path) {
    g_hasTemporary.store(false, std::memory_order_seq_cst);
    if (path.empty() || path.size() >= sizeof g_temporary || path.find('\0') != std::string::npos) return;
    std::memcpy(g_temporary, path.c_str(), path.size() + 1);
    g_hasTemporary.store(true, std::memory_order_seq_cst);
}

void ForgetTemporaryFile() { g_hasTemporary.store(false, std::memory_order_seq_cst); }

const char* PendingTemporaryFile() { return g_hasTemporary.load(std::memory_order_seq_cst) ? g_temporary : nullptr; }

#ifdef _WIN32
namespace {
std::atomic<void*> g_temporaryHandle{nullptr};
wchar_t g_temporaryWide[32768];
}  // namespace

void NoteTemporaryStream(std::FILE* file) {
    void* handle = file == nullptr ? nullptr : reinterpret_cast<void*>(_get_osfhandle(_fileno(file)));
    if (handle != nullptr) {
        // The system's form of the path, made now: the handler may not allocate.
        const std::wstring wide = SystemPath(g_hasTemporary.load() ? std::string(g_temporary) : std::string());
        if (wide.size() >= sizeof g_temporaryWide / sizeof g_temporaryWide[0]) return;
        std::wmemcpy(g_temporaryWide, wide.c_str(), wide.size() + 1);
    }
    // Stored after the path, so a handler that takes this handle finds the path complete.
    g_temporaryHandle.store(handle, std::memory_order_seq_cst);
}

void RemovePendingTemporaryFile() {
    if (PendingTemporaryFile() == nullptr) return;
    // The exchange lets a single call close the handle. Closing comes first because Windows
    // refuses to delete a file held open without delete sharing.
    if (void* handle = g_temporaryHandle.exchange(nullptr)) CloseHandle(static_cast<HANDLE>(handle));
    if (g_temporaryWide[0] != L'\0') DeleteFileW(g_temporaryWide);
}
#else
void NoteTemporaryStream(std::FILE*) {}
#endif

}  // namespace morvex
