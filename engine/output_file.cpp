#include "output_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "file_io.h"

namespace fs = std::filesystem;

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// A file beside the output that takes the records until the run has succeeded.
std::FILE* CreateTemporary(const std::string& output, std::string& tempPath, std::error_code& error) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    static const char kHex[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint64_t bits = random();
        tempPath = output;
        tempPath += ".~";
        for (int i = 0; i < 8; ++i, bits >>= 4) tempPath += kHex[bits & 15];
        tempPath += ".tmp";
        // Never open a file that exists already.
        if (std::FILE* file = morvex::CreateNewFile(tempPath)) return file;
        error = LastError();
        if (error != std::errc::file_exists) break;
    }
    tempPath.clear();
    return nullptr;
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(morvex::ToFsPath(path), ignored);
}

}  // namespace

COutputFile::~COutputFile() { Discard(); }

bool COutputFile::Open(const std::string& output, std::error_code& error) {
    error.clear();
    std::error_code ec;
    const fs::path outputPath = morvex::ToFsPath(output);
    const fs::file_status status = fs::status(outputPath, ec);
    if (fs::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // A device or a pipe (such as /dev/stdout) is written to directly: it cannot
    // be replaced, and must not be.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        m_file = morvex::OpenFile(output, "wb");
        if (m_file == nullptr) error = LastError();
        return m_file != nullptr;
    }
    // An output that is a symbolic link is written through it, as opening it for
    // writing would: the temporary file goes beside the link's target.
    m_target = output;
    fs::path targetPath = outputPath;
    if (fs::is_symlink(outputPath, ec)) {
        const fs::path resolved = fs::weakly_canonical(outputPath, ec);
        if (!ec) {
            targetPath = resolved;
            m_target = resolved.string();
        }
    }
    // An existing output that cannot be written (read-only, locked) is refused as
    // the original stream would refuse it.
    if (fs::exists(targetPath, ec)) {
        std::FILE* probe = morvex::OpenFile(m_target, "r+b");
        if (probe == nullptr) {
            error = LastError();
            return false;
        }
        std::fclose(probe);
    }
    m_file = CreateTemporary(m_target, m_tempPath, error);
    if (m_file == nullptr) return false;
    morvex::NoteTemporaryFile(m_tempPath);
    m_noted = true;
    return true;
}

bool COutputFile::Commit(std::error_code& error) {
    error.clear();
    if (m_file == nullptr) return false;
    bool ok = true;
    if (std::fflush(m_file) != 0) {
        error = LastError();
        ok = false;
    }
    if (std::fclose(m_file) != 0 && ok) {
        error = LastError();
        ok = false;
    }
    m_file = nullptr;
    if (ok && !m_tempPath.empty()) {
        std::error_code ec;
        fs::rename(morvex::ToFsPath(m_tempPath), morvex::ToFsPath(m_target), ec);
        if (ec) {
            error = ec;
            ok = false;
        }
    }
    if (!ok) {
        Discard();
        return false;
    }
    m_tempPath.clear();
    if (m_noted) morvex::ForgetTemporaryFile();
    m_noted = false;
    return true;
}

void COutputFile::Discard() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        RemoveFile(m_tempPath);
        m_tempPath.clear();
    }
    if (m_noted) morvex::ForgetTemporaryFile();
    m_noted = false;
}
