// File access with paths held as UTF-8 (Windows) or native bytes (elsewhere).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace morvex {

#ifdef _WIN32
// UTF-8 and the system's UTF-16; invalid UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
#endif

char PathSeparator();
bool IsPathSeparator(char c);
std::filesystem::path ToFsPath(const std::string& path);
// fopen with a path in the program's narrow encoding.
std::FILE* OpenFile(const std::string& path, const char* mode);
// The entries of a folder (not "." and ".."), in the system's order. Works with
// folders of any path length, where the runtime's own listing stops at 260
// characters on Windows. Empty with `error` set when the folder cannot be read.
struct CFolderEntry {
    std::string name;  // in the program's narrow encoding
    bool isFolder;     // a folder, or a link to one
    bool isLink;       // a symbolic link (on Windows also a junction)
};
std::vector<CFolderEntry> ListFolder(const std::string& folder, std::error_code& error);

// Which file a name or an open file is: its device and its number there.
struct CFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool known = false;  // false: there is no such file, or the system did not tell
    bool operator==(const CFileIdentity& other) const {
        return known && other.known && device == other.device && file == other.file;
    }
};

// A file opened for reading (binary), with what the open file itself tells at
// that moment: its size and identity do not depend on what its name names later.
struct COpenedFile {
    std::FILE* file = nullptr;  // null when it could not be opened; `error` tells why
    int error = 0;              // errno of the failure
    bool regular = false;       // a regular file (a size it is expected to keep)
    bool folder = false;        // a folder: no data file, although some systems open it
    std::uint64_t size = 0;     // bytes, for a regular file
    CFileIdentity identity;
};
COpenedFile OpenForReading(const std::string& path);

// The identity of the file `path` names, through symbolic links; "-" stands
// for standard output.
CFileIdentity IdentityOf(const std::string& path);

// Creates a new file for writing (binary); null with errno EEXIST when a file of
// that name exists already, which is then left as it is. On Windows the file may
// be removed while it is open.
std::FILE* CreateNewFile(const std::string& path);

}  // namespace morvex
