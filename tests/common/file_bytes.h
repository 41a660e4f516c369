// A file's bytes read and written whole, as the tests compare them, and a
// folder removed with all below it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace test_files {

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Removes a folder and everything in it, quietly; on Windows also what lies
// past 260 characters deep, through the \\?\ form (an earlier run of the same
// process number may have left such a folder).
inline void RemoveTree(const std::filesystem::path& path) {
    std::error_code ec;
#ifdef _WIN32
    std::filesystem::remove_all(std::filesystem::path(L"\\\\?\\" + std::filesystem::absolute(path).wstring()), ec);
#endif
    std::filesystem::remove_all(path, ec);
}

}  // namespace test_files
