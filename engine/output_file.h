// Where a run writes its CLS file (and a command its SVG, tape or G-code). A
// regular file is written to a temporary file beside it, which replaces it only
// once everything is written and closed, so that a failed or interrupted run
// never leaves a damaged file; a device or a pipe is written to directly.
#pragma once

#include <cstdio>
#include <string>
#include <system_error>

class COutputFile {
public:
    COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    ~COutputFile();  // removes the temporary file unless Commit put it in place

    // Opens the output for writing. False when it cannot be written; `error` then
    // tells the system's reason.
    bool Open(const std::string& output, std::error_code& error);
    std::FILE* File() const { return m_file; }
    // Closes the file and puts it in place. False (and the earlier file kept)
    // when closing or renaming failed; `error` as for Open.
    bool Commit(std::error_code& error);
    // Closes the file and removes the temporary one.
    void Discard();

private:
    std::FILE* m_file = nullptr;
    std::string m_target;    // the file the output replaces (a symbolic link's target)
    std::string m_tempPath;  // empty when written directly
    bool m_noted = false;
};
