// Where a run writes its CLS file (and a command its SVG, tape or G-code). A
// regular file is written to a temporary file beside it, which replaces it only
// once everything is written and closed, so that a failed or interrupted run
// never leaves a damaged file; a device or a pipe is written to directly, and
// an output reached through one of the process's descriptors in place. On
// Linux the temporary file is made without a name in the output's folder; a
// new output gets its name once complete, a replacing one a temporary name at
// once.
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

    // True when `output` is written in place: "-" (standard output), or a name
    // that reaches a descriptor (/dev/stdout, /dev/stderr, /dev/fd/N,
    // /proc/PID/fd/N, or a symbolic link to one of them). Such a file belongs to
    // whoever opened the descriptor (the shell's `>f` or `>>f`): the output goes
    // where that descriptor stands, nothing is truncated, asked for or renamed
    // over it.
    static bool WritesInPlace(const std::string& output);

private:
    bool RenameIntoPlace(std::error_code& error);
    bool CommitUnnamed(std::error_code& error);

    std::FILE* m_file = nullptr;
    std::string m_target;    // the file the output replaces (a symbolic link's target)
    std::string m_tempPath;  // empty when written directly
    int m_slot = -1;         // the temporary file's entry for the signal clean-up
    bool m_unnamed = false;  // written to a file without a name, linked into place by Commit
};

// True when `a` and `b` name one existing file: the same path, a hard or a
// symbolic link, or a descriptor open on it ("-" stands for standard output).
bool IsSameFile(const std::string& a, const std::string& b);

// For a host, once at its start: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove the
// temporary files of every output being written, then end the process as the
// signal would have. A signal ignored when this is called stays ignored. No
// effect on Windows.
void RemoveTemporaryFilesOnSignals();

// For a host's own interrupt handler that runs on a thread of its own (the
// Windows console's): removes the temporary file of every output being written
// and lets no thread make, rename or remove one any more. The process is to end
// right after.
void RemoveTemporaryFilesForExit();
