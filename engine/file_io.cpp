#include "file_io.h"

#include <atomic>
#include <cstring>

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

namespace {

// A fixed buffer and a lock-free flag: what a signal handler may touch.
char g_temporary[8192];
std::atomic<bool> g_hasTemporary{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void NoteTemporaryFile(const std::string& path) {
    g_hasTemporary.store(false, std::memory_order_seq_cst);
    if (path.empty() || path.size() >= sizeof g_temporary || path.find('\0') != std::string::npos) return;
    std::memcpy(g_temporary, path.c_str(), path.size() + 1);
    g_hasTemporary.store(true, std::memory_order_seq_cst);
}

void ForgetTemporaryFile() { g_hasTemporary.store(false, std::memory_order_seq_cst); }

const char* PendingTemporaryFile() { return g_hasTemporary.load(std::memory_order_seq_cst) ? g_temporary : nullptr; }

}  // namespace morvex
