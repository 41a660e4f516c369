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

// Creates a new file for writing (binary); null with errno EEXIST when a file of
// that name exists already, which is then left as it is. On Windows the file may
// be removed while it is open.
std::FILE* CreateNewFile(const std::string& path);

}  // namespace morvex
