#include "file_io.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace morvex {

#ifdef _WIN32
char PathSeparator() { return '\\'; }
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

static std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::filesystem::path ToFsPath(const std::string& path) { return std::filesystem::path(Widen(path)); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}
#else
char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }
std::filesystem::path ToFsPath(const std::string& path) { return std::filesystem::path(path); }
std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
#endif

}  // namespace morvex
