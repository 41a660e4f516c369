/*
 * Opens, creates, lists and identifies files from narrow path strings, with one implementation
 * over the Win32 API and one over POSIX and the standard library. On Windows the path functions
 * turn the UTF-8 path into UTF-16 and, when it is long, into its extended form before the system
 * sees it; elsewhere the bytes go through unchanged. Failures come back as an errno value or an
 * error_code. Opened files are described from their own handle or descriptor, so the facts belong
 * to the file actually opened.
 */
#include "file_io.h"

#include <cerrno>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvex {

#ifdef _WIN32
char PathSeparator() { return '\\'; }
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::wstring Widen(std::string_view text) {
    if (text.empty()) return {};
    // The first call, given no buffer, only returns the number of UTF-16 units needed; the second
    // fills a string of exactly that size. The length is passed explicitly, so no terminating null
    // is counted, and text need not end in one.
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
    // A path that already starts with the extended prefix is returned as it is, so the prefix is
    // never added twice.
    if (wide.size() < 248 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // Without a buffer the result counts the terminating null; on success the second call returns
    // the length without it. A result of n or more there means the full path grew in between, for
    // example because the current folder changed, and the buffer does not hold it.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return wide;
    full.resize(got);
    // A network path swaps its two leading backslashes for the UNC form: \\server\share\f becomes
    // \\?\UNC\server\share\f.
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
    // "data" becomes "data\*". An empty folder gets no separator and so lists the current folder;
    // "\*" would list the root of the drive.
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
        // dwReserved0 holds a reparse tag only when the reparse attribute is set, hence the order
        // of the tests. Reparse points with other tags are not reported as links.
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        entries.push_back({Narrow(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, link});
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which may overwrite it. FindNextFileW also returns false at the
    // normal end of the listing, so only this code tells the end from a failure; after a failure
    // the partial list is dropped.
    const DWORD last = GetLastError();
    FindClose(search);
    if (last != ERROR_NO_MORE_FILES) {
        error = std::error_code(static_cast<int>(last), std::system_category());
        entries.clear();
    }
    return entries;
}

// The runtime's fopen knows no "x": the file is created with CREATE_NEW, which
// fails on an existing file as _wopen's _O_CREAT | _O_EXCL does, and shared for
// deletion, so that Ctrl-C can remove it while the conversion still writes.
std::FILE* CreateNewFile(const std::string& path) {
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Callers read errno, which CreateFileW does not set. EEXIST must stay distinct:
        // MakeTemporary in output_file.cpp tries another name on that error alone.
        switch (GetLastError()) {
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_DRIVE: errno = ENOENT; break;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
            case ERROR_WRITE_PROTECT: errno = EROFS; break;
            case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
            case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
            default: errno = EACCES; break;  // denied, shared, locked
        }
        return nullptr;
    }
    // On success the descriptor owns the handle, and the stream then owns the descriptor. The
    // failure path therefore closes whichever was reached last: the descriptor if there is one,
    // otherwise the bare handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _wfdopen(fd, L"wb");
    if (file == nullptr) {
        const int saved = errno;
        if (fd >= 0) {
            _close(fd);
        } else {
            CloseHandle(handle);
        }
        // CREATE_NEW succeeded, so this file was made here and can be removed. errno is kept
        // across the clean-up calls, which may change it.
        DeleteFileW(SystemPath(path).c_str());
        errno = saved;
    }
    return file;
}
COpenedFile OpenForReading(const std::string& path) {
    COpenedFile opened;
    opened.file = OpenFile(path, "rb");
    if (opened.file == nullptr) {
        opened.error = errno;
        return opened;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(opened.file)));
    BY_HANDLE_FILE_INFORMATION info;
    // If the query fails the stream is still returned, with size 0, `regular` false and an unknown
    // identity.
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        opened.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        opened.regular = !opened.folder && GetFileType(handle) == FILE_TYPE_DISK;
        // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. Widening before
        // the shift keeps the high half.
        if (opened.regular) opened.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        opened.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                           true};
    }
    return opened;
}

CFileIdentity IdentityOf(const std::string& path) {
    CFileIdentity identity;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool owned = false;
    if (path == "-") {
        handle = GetStdHandle(STD_OUTPUT_HANDLE);
    } else {
        // Access 0 asks for attributes only, and sharing everything avoids disturbing other users
        // of the file. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder.
        handle = CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        owned = true;
    }
    // GetStdHandle gives null when the process has no standard output. That handle belongs to the
    // process, so only one opened here is closed below.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
    }
    if (owned) CloseHandle(handle);
    return identity;
}
#else
char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }
std::filesystem::path ToFsPath(const std::string& path) { return std::filesystem::path(path); }
std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
// The "x" makes fopen fail with EEXIST instead of truncating an existing file.
std::FILE* CreateNewFile(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

std::vector<CFolderEntry> ListFolder(const std::string& folder, std::error_code& error) {
    error.clear();
    std::vector<CFolderEntry> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        // is_directory follows a link and is_symlink does not, so a link to a folder sets both
        // flags. A dangling link is still listed, as no folder.
        entries.push_back({entry.path().filename().string(), entry.is_directory(ignored), entry.is_symlink(ignored)});
    }
    if (error) entries.clear();
    return entries;
}
COpenedFile OpenForReading(const std::string& path) {
    COpenedFile opened;
    opened.file = std::fopen(path.c_str(), "rb");
    if (opened.file == nullptr) {
        opened.error = errno;
        return opened;
    }
    struct stat info {};
    // Asking the descriptor rather than the path means a rename after the open cannot mix two
    // files' facts.
    if (::fstat(::fileno(opened.file), &info) == 0) {
        opened.folder = S_ISDIR(info.st_mode);
        opened.regular = S_ISREG(info.st_mode);
        if (opened.regular) opened.size = static_cast<std::uint64_t>(info.st_size);
        opened.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
    }
    return opened;
}

CFileIdentity IdentityOf(const std::string& path) {
    struct stat info {};
    const int result = path == "-" ? ::fstat(STDOUT_FILENO, &info) : ::stat(path.c_str(), &info);
    // The default identity has `known` false, so it compares unequal to everything, even another
    // unknown one.
    if (result != 0) return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}
#endif

}  // namespace morvex
