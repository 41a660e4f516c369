#include "output_file.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "file_io.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// --- temporary files and the signal clean-up ---------------------------------
//
// Every temporary output has a slot while it may exist. A slot moves
//   Free -> Claimed -> Creating -> Live -> Busy -> Free
// (Creating -> Free when the file could not be made). A signal handler (on any
// thread; on Windows the console's handler thread) marks the process as ending, waits for the slots in Claimed, Creating
// or Busy to settle, takes every Live slot (Doomed) and removes its file. The
// thread that moves a slot through Creating or Busy has the clean-up signals
// blocked meanwhile, so the handler never waits for its own thread; once the
// process is ending, no thread creates, renames or removes a temporary file
// any more: it waits for the end instead. So a temporary file exists exactly
// while its slot is Creating, Live or Busy, and the handler leaves none behind
// and never races a rename.
enum SlotState : int { kFree, kClaimed, kCreating, kLive, kBusy, kDoomed };

struct CSlot {
    std::atomic<int> state{kFree};
    std::atomic<const char*> path{nullptr};
};

constexpr int kSlots = 1024;
CSlot g_slots[kSlots];
std::atomic<bool> g_ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<const char*>::is_always_lock_free);

void SleepMilliseconds(long ms) {
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#else
    timespec pause{0, ms * 1000000L};
    ::nanosleep(&pause, nullptr);
#endif
}

// The process is ending by a signal: a thread that would touch a temporary file
// waits here for the end instead.
[[noreturn]] void WaitForTheEnd() {
    for (;;) SleepMilliseconds(1000);
}

#ifndef _WIN32
// SIGPIPE too: a message written to a pipe whose reader has gone (`morvex ... 2>&1 | head`)
// ends the process there.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

sigset_t CleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kCleanupSignals) sigaddset(&set, s);
    return set;
}
#endif

// Blocks the clean-up signals on this thread while it moves a slot through
// Creating or Busy.
class CSignalsHeld {
public:
#ifndef _WIN32
    CSignalsHeld() {
        const sigset_t set = CleanupSignalSet();
        pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~CSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
#else
    CSignalsHeld() {}  // no signals to hold
#endif
};

int ClaimSlot(const char* path) {
    for (;;) {
        for (int i = 0; i < kSlots; ++i) {
            int expected = kFree;
            if (g_slots[i].state.compare_exchange_strong(expected, kClaimed)) {
                g_slots[i].path.store(path);
                return i;
            }
        }
        SleepMilliseconds(1);  // every slot in use: one frees soon
    }
}

void FreeSlot(int slot) {
    g_slots[slot].path.store(nullptr);
    g_slots[slot].state.store(kFree);
}

// Live -> Busy for a rename or a removal; waits for the end when the process is
// ending (the handler removes the file).
void TakeLiveSlot(int slot) {
    int expected = kLive;
    if (!g_slots[slot].state.compare_exchange_strong(expected, kBusy)) WaitForTheEnd();
    if (g_ending.load()) {
        g_slots[slot].state.store(kLive);
        WaitForTheEnd();
    }
}

// Gives a file beside `output` a fresh name with `make(name)`, which returns
// false with errno set when it cannot; the name exists only while its slot
// says so.
template <class Make>
bool MakeTemporary(const std::string& output, std::string& tempPath, int& slot, std::error_code& error,
                   const Make& make) {
    thread_local std::mt19937_64 random(std::random_device{}());
    static const char kHex[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint64_t bits = random();
        tempPath = output;
        tempPath += ".~";
        for (int i = 0; i < 8; ++i, bits >>= 4) tempPath += kHex[bits & 15];
        tempPath += ".tmp";
        bool made = false;
        {
            CSignalsHeld held;
            slot = ClaimSlot(tempPath.c_str());
            g_slots[slot].state.store(kCreating);
            if (g_ending.load()) {
                FreeSlot(slot);
                WaitForTheEnd();
            }
            made = make(tempPath);
            if (made) {
                g_slots[slot].state.store(kLive);
            } else {
                error = LastError();
                FreeSlot(slot);
                slot = -1;
            }
        }
        if (made) return true;
        if (error != std::errc::file_exists) break;
    }
    tempPath.clear();
    return false;
}

// A file beside the output that takes the records until the run has succeeded.
std::FILE* CreateTemporary(const std::string& output, std::string& tempPath, int& slot, std::error_code& error) {
    std::FILE* file = nullptr;
    // Never open a file that exists already.
    MakeTemporary(output, tempPath, slot, error, [&](const std::string& path) {
        file = morvex::CreateNewFile(path);
        return file != nullptr;
    });
    return file;
}

#if defined(__linux__) && defined(O_TMPFILE)
#define MORVEX_UNNAMED_OUTPUTS 1
// Outputs are made as files without a name in their folder (O_TMPFILE): the
// new inode is allocated outside the lock of the folder, which is what
// parallel jobs writing into one folder wait for. A new output is linked under
// its name once complete: one change of the folder instead of two (create and
// rename), and nothing of it is left when the run fails or the process ends,
// even by SIGKILL. The links go through /proc/self/fd.
bool CanLinkUnnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file open as `fd` the name `path` (one that does not exist).
bool LinkUnnamed(int fd, const std::string& path) {
    return ::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Null when the file system makes no unnamed files (the caller then names one).
std::FILE* CreateUnnamed(const std::string& target) {
    if (!CanLinkUnnamed()) return nullptr;
    const std::string folder = fs::path(target).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}
#endif

std::atomic<int> g_cleanup{0};  // 0 not begun, 1 under way, 2 done

double MonotonicSeconds() {
#ifdef _WIN32
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

// In a signal handler: only atomics, unlink, nanosleep and clock_gettime.
void RemoveEveryTemporaryFile() {
    g_ending.store(true);
    // A thread stuck in a system call (a hung network share) must not keep the
    // process from ending: after two seconds the rest is left.
    const double deadline = MonotonicSeconds() + 2.0;
    for (CSlot& slot : g_slots) {
        for (;;) {
            int state = slot.state.load();
            if (state == kFree || state == kDoomed) break;
            if (state == kLive) {
                if (!slot.state.compare_exchange_strong(state, kDoomed)) continue;
                if (const char* path = slot.path.load()) {
#ifdef _WIN32
                    // Created shared for deletion: it goes although it is open.
                    std::error_code ignored;
                    fs::remove(morvex::ToFsPath(path), ignored);
#else
                    ::unlink(path);
#endif
                }
                break;
            }
            if (MonotonicSeconds() > deadline) break;
            SleepMilliseconds(1);
        }
    }
}

// The clean-up runs once; a second interrupt waits for the first one's.
void CleanUpOnce() {
    int expected = 0;
    if (g_cleanup.compare_exchange_strong(expected, 1)) {
        RemoveEveryTemporaryFile();
        g_cleanup.store(2);
    } else {
        const double deadline = MonotonicSeconds() + 3.0;
        while (g_cleanup.load() != 2 && MonotonicSeconds() < deadline) SleepMilliseconds(1);
    }
}

#ifndef _WIN32
std::atomic<unsigned> g_installed{0};  // bit i: kCleanupSignals[i] has the handler

// Also sigaction and raise.
extern "C" void RemoveTemporaryFilesAndEnd(int signal) {
    const int savedErrno = errno;
    CleanUpOnce();
    // Every handled signal does what it would have done; this one is blocked
    // in this handler, so it takes effect when the handler returns.
    const unsigned installed = g_installed.load();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (unsigned i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i) {
        if (installed & (1u << i)) sigaction(kCleanupSignals[i], &defaults, nullptr);
    }
    ::raise(signal);
    errno = savedErrno;
}
#endif

// --- outputs reached through a descriptor -------------------------------------

#ifndef _WIN32
// Descriptors are reached by name only elsewhere than on Windows.
bool ParseDescriptorNumber(std::string_view text, int& fd) {
    if (text.empty() || text.size() > 9) return false;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    fd = n;
    return true;
}
#endif

// The descriptor that `path` names by itself, without following links: "-" and
// /dev/stdout are 1, /dev/fd/N and /proc/self/fd/N are N. `own` is false for
// /proc/PID/fd/N of another process.
bool NamesDescriptor(const std::string& path, int& fd, bool& own) {
    own = true;
    if (path == "-") {
        fd = 1;
        return true;
    }
#ifdef _WIN32
    return false;
#else
    // Only a name that ends in a number or in stdin, stdout or stderr can be one.
    const std::string_view last = std::string_view(path).substr(path.find_last_of('/') + 1);
    int number = 0;
    if (last != "stdin" && last != "stdout" && last != "stderr" && !ParseDescriptorNumber(last, number)) return false;
    std::error_code ec;
    const std::string p = fs::absolute(fs::path(path), ec).lexically_normal().string();
    if (ec) return false;
    const std::string_view name(p);
    constexpr std::string_view kStandard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int i = 0; i < 3; ++i) {
        if (name == kStandard[i]) {
            fd = i;
            return true;
        }
    }
    if (name.starts_with("/dev/fd/")) return ParseDescriptorNumber(name.substr(8), fd);
    if (!name.starts_with("/proc/")) return false;
    // /proc/PROCESS/fd/N
    const std::string_view rest = name.substr(6);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || rest.substr(slash, 4) != "/fd/") return false;
    if (!ParseDescriptorNumber(rest.substr(slash + 4), fd)) return false;
    const std::string_view process = rest.substr(0, slash);
    int pid = 0;
    if (process == "self" || process == "thread-self") return true;
    if (!ParseDescriptorNumber(process, pid)) return false;
    own = pid == ::getpid();
    return true;
#endif
}

// A descriptor that an output name reaches: its number, whether it is one of
// this process's own, and the name that reaches it (the output itself, or the
// target of a symbolic link on the way).
struct CDescriptorTarget {
    int fd = -1;
    bool own = true;
    std::string reached;
};

// Whether `output`, or a symbolic link on the way from it, names a descriptor;
// `isLink` tells whether `output` itself is a symbolic link.
bool ReachesDescriptor(const std::string& output, bool isLink, CDescriptorTarget& target) {
    target.reached = output;
    if (NamesDescriptor(output, target.fd, target.own)) return true;
#ifndef _WIN32
    if (!isLink) return false;
    std::error_code ec;
    fs::path p = fs::absolute(morvex::ToFsPath(output), ec);
    if (ec) return false;
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(p, ec)) return false;
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) return false;
        p = (link.is_absolute() ? link : p.parent_path() / link).lexically_normal();
        if (NamesDescriptor(p.string(), target.fd, target.own)) {
            target.reached = p.string();
            return true;
        }
    }
#endif
    return false;
}

// A stream over the descriptor, written where the descriptor stands: its own
// file position, or the end when it was opened for appending.
std::FILE* OpenInPlace(const CDescriptorTarget& target, std::error_code& error) {
    if (target.fd == 1) std::fflush(stdout);
    if (target.fd == 2) std::fflush(stderr);
#ifdef _WIN32
    // Only standard output is reached by name here ("-").
    const int copy = ::_dup(target.fd);
    if (copy < 0) {
        error = LastError();
        return nullptr;
    }
    // The records carry their own CR LF: no translation.
    ::_setmode(copy, _O_BINARY);
    std::FILE* file = ::_fdopen(copy, "wb");
    if (file == nullptr) {
        error = LastError();
        ::_close(copy);
    }
    return file;
#else
    int copy = -1;
    if (target.own) {
        const int flags = ::fcntl(target.fd, F_GETFL);
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
            error = std::make_error_code(std::errc::bad_file_descriptor);
            return nullptr;
        }
        copy = ::fcntl(target.fd, F_DUPFD_CLOEXEC, 0);
    } else {
        // Another process's descriptor can only be opened anew: at its end,
        // so that nothing already in the file is overwritten.
        copy = ::open(target.reached.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (copy < 0) {
        error = LastError();
        return nullptr;
    }
    std::FILE* file = ::fdopen(copy, "wb");  // fdopen never truncates
    if (file == nullptr) {
        error = LastError();
        ::close(copy);
    }
    return file;
#endif
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(morvex::ToFsPath(path), ignored);
}

}  // namespace

COutputFile::~COutputFile() { Discard(); }

bool COutputFile::WritesInPlace(const std::string& output) {
    CDescriptorTarget target;
    std::error_code ec;
    return ReachesDescriptor(output, fs::is_symlink(morvex::ToFsPath(output), ec), target);
}

bool COutputFile::Open(const std::string& output, std::error_code& error) {
    error.clear();
    std::error_code ec;
    const fs::path outputPath = morvex::ToFsPath(output);
    // The name itself, looked at once: whether it is a link, and what it leads to.
    const fs::file_status own = fs::symlink_status(outputPath, ec);
    const bool isLink = fs::is_symlink(own);
    CDescriptorTarget target;
    if (ReachesDescriptor(output, isLink, target)) {
        m_file = OpenInPlace(target, error);
        return m_file != nullptr;
    }
    const fs::file_status status = isLink ? fs::status(outputPath, ec) : own;
    if (fs::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // A device or a pipe is written to directly: it cannot be replaced, and
    // must not be.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        m_file = morvex::OpenFile(output, "wb");
        if (m_file == nullptr) error = LastError();
        return m_file != nullptr;
    }
    // An output that is a symbolic link is written through it, as opening it for
    // writing would: the temporary file goes beside the link's target.
    m_target = output;
    if (isLink) {
        const fs::path resolved = fs::weakly_canonical(outputPath, ec);
        if (!ec) m_target = resolved.string();
    }
    // An existing output that cannot be written (read-only, locked) is refused as
    // the original stream would refuse it.
    const bool exists = fs::exists(status);
    if (exists) {
        std::FILE* probe = morvex::OpenFile(m_target, "r+b");
        if (probe == nullptr) {
            error = LastError();
            return false;
        }
        std::fclose(probe);
    }
#ifdef MORVEX_UNNAMED_OUTPUTS
    if (std::FILE* file = CreateUnnamed(m_target)) {
        // A new output gets its name once complete (Commit); one that replaces
        // a file gets a temporary name beside it at once, for the rename.
        if (!exists) {
            m_file = file;
            m_unnamed = true;
            return true;
        }
        std::error_code linkError;
        if (MakeTemporary(m_target, m_tempPath, m_slot, linkError,
                          [&](const std::string& path) { return LinkUnnamed(::fileno(file), path); })) {
            m_file = file;
            return true;
        }
        std::fclose(file);  // a named one below, with its own reason when it fails too
    }
#endif
    m_file = CreateTemporary(m_target, m_tempPath, m_slot, error);
    return m_file != nullptr;
}

bool COutputFile::Commit(std::error_code& error) {
    error.clear();
    if (m_file == nullptr) return false;
    bool ok = true;
    if (std::fflush(m_file) != 0) {
        error = LastError();
        ok = false;
    }
#ifdef MORVEX_UNNAMED_OUTPUTS
    if (m_unnamed) {
        m_unnamed = false;
        if (ok) return CommitUnnamed(error);
    }
#endif
    if (std::fclose(m_file) != 0 && ok) {
        error = LastError();
        ok = false;
    }
    m_file = nullptr;
    if (ok && !m_tempPath.empty()) ok = RenameIntoPlace(error);
    if (!ok) Discard();
    return ok;
}

bool COutputFile::RenameIntoPlace(std::error_code& error) {
    CSignalsHeld held;
    TakeLiveSlot(m_slot);
    std::error_code ec;
    fs::rename(morvex::ToFsPath(m_tempPath), morvex::ToFsPath(m_target), ec);
    if (ec) {
        error = ec;
        RemoveFile(m_tempPath);
    }
    FreeSlot(m_slot);
    m_slot = -1;
    m_tempPath.clear();
    return !ec;
}

#ifdef MORVEX_UNNAMED_OUTPUTS
// The unnamed file, written and flushed, gets the output's name; when a file of
// that name has appeared since Open, a temporary name and a rename replace it.
bool COutputFile::CommitUnnamed(std::error_code& error) {
    const int fd = ::fileno(m_file);
    bool linked = false;
    {
        CSignalsHeld held;
        // An ending process puts no new output in place.
        if (g_ending.load()) WaitForTheEnd();
        linked = LinkUnnamed(fd, m_target);
        if (!linked) error = LastError();
    }
    if (!linked) {
        if (error != std::errc::file_exists) {
            Discard();
            return false;
        }
        error.clear();
        if (!MakeTemporary(m_target, m_tempPath, m_slot, error,
                           [&](const std::string& path) { return LinkUnnamed(fd, path); })) {
            Discard();
            return false;
        }
    }
    struct stat written {};
    const bool known = ::fstat(fd, &written) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!closed) {
        error = LastError();
        if (!linked) {
            Discard();
        } else if (struct stat now {}; known && ::stat(m_target.c_str(), &now) == 0 && now.st_dev == written.st_dev &&
                                       now.st_ino == written.st_ino) {
            // Closing found a write error after all: the output's name goes again.
            ::unlink(m_target.c_str());
        }
        return false;
    }
    if (!linked && !RenameIntoPlace(error)) return false;
    return true;
}
#endif

void COutputFile::Discard() {
    // An unnamed file goes with its last descriptor.
    m_unnamed = false;
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        CSignalsHeld held;
        TakeLiveSlot(m_slot);
        RemoveFile(m_tempPath);
        FreeSlot(m_slot);
        m_slot = -1;
        m_tempPath.clear();
    }
}

bool IsSameFile(const std::string& a, const std::string& b) {
#ifndef _WIN32
    // Standard output is reached through its descriptor's name.
    auto identity = [](const std::string& name) { return name == "-" ? std::string("/dev/stdout") : name; };
#else
    auto identity = [](const std::string& name) { return name; };
    if (a == "-" || b == "-") return false;
#endif
    std::error_code ec;
    return fs::equivalent(morvex::ToFsPath(identity(a)), morvex::ToFsPath(identity(b)), ec);
}

void RemoveTemporaryFilesForExit() { CleanUpOnce(); }

void RemoveTemporaryFilesOnSignals() {
#ifndef _WIN32
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFilesAndEnd;
    // While the handler runs on a thread, no other handled signal interrupts it there.
    action.sa_mask = CleanupSignalSet();
    unsigned bits = 0;
    for (unsigned i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i) {
        struct sigaction old {};
        // A signal ignored by the caller (nohup) stays ignored.
        if (sigaction(kCleanupSignals[i], nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        bits |= 1u << i;
    }
    g_installed.store(bits);
    for (unsigned i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i) {
        if (bits & (1u << i)) sigaction(kCleanupSignals[i], &action, nullptr);
    }
#endif
}
