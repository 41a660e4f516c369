// Faults of the file system and of the process, tested on the real morvex
// executable with temporary files and folders: each gives a clear message,
// reports no success it did not have, and loses no earlier CLS file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cls_invariants.h"
#include "messages.h"
#include "output_file.h"
#include "process.h"
#include "job_inputs.h"
#include "recoder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kExe = MORVEX_EXE;

class CSilentHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
    bool AskYesNo(std::string_view) override { return true; }
};

// The CLS bytes a run over `tape` must write for a source called `fileName`.
std::string ExpectedCls(const std::string& tape, const std::string& fileName) {
    CSilentHost host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob(fileName));
    std::string cls;
    engine.ConvertBuffer(tape, cls);
    return cls;
}

// The fixed part of a message format (before its %s), as the command line
// prints it.
std::string MessageStart(std::string_view format) { return FoldWhitespace(format.substr(0, format.find("%s"))); }

const std::string kSuccess = MessageStart("Файл [ %s ] записан на диск");

// A tape of `lines` short linear moves; its CLS is about four times its size.
std::string Tape(std::size_t lines) {
    std::string tape = "G1F4650\r\n";
    for (std::size_t i = 0; i < lines; ++i) tape += (i % 2 ? "X-137Y25Z-3\r\n" : "X141Y-25Z4\r\n");
    return tape;
}

std::vector<std::string> TempFiles(const fs::path& dir) {
    std::vector<std::string> temps;
    for (const auto& name : faults::List(dir))
        if (name.size() > 4 && name.ends_with(".tmp")) temps.push_back(name);
    return temps;
}

// Whether the file system of `dir` makes files without a name (the run writes
// a new output to one and names it once complete).
bool MakesUnnamedFiles(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Whether process `pid` writes a file without a name in `dir`.
bool WritesUnnamedIn(pid_t pid, const fs::path& dir) {
    const std::string prefix = dir.string() + "/#";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
        std::error_code linkEc;
        const std::string target = fs::read_symlink(e.path(), linkEc).string();
        if (target.starts_with(prefix) && target.ends_with(" (deleted)")) return true;
    }
    return false;
}

// Read offset of the file named `name` that process `pid` has open, from /proc;
// -1 when it has none.
long long ReadOffset(pid_t pid, const std::string& name) {
    const fs::path fdDir = fs::path("/proc") / std::to_string(pid) / "fd";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fdDir, ec)) {
        std::error_code linkEc;
        if (fs::read_symlink(e.path(), linkEc).filename() != name) continue;
        const std::string info = faults::ReadAll(fs::path("/proc") / std::to_string(pid) / "fdinfo" / e.path().filename());
        return std::atoll(info.c_str() + info.find(':') + 1);
    }
    return -1;
}

class Faults : public ::testing::Test {
protected:
    faults::RunOutput Morvex(const std::vector<std::string>& args, faults::RunOptions opt = {}) {
        if (opt.cwd.empty()) opt.cwd = m_dir.Path().string();
        return faults::Run(kExe, args, opt);
    }

    // Options that run morvex without the privilege to ignore file modes:
    // as nobody when the tests run as root. Skips when that is impossible.
    faults::RunOptions Unprivileged(const std::vector<fs::path>& ownedByNobody) {
        faults::RunOptions opt;
        opt.cwd = m_dir.Path().string();
        if (!faults::IsRoot()) return opt;
        for (const auto& p : ownedByNobody) {
            if (lchown(p.c_str(), faults::kNobody, faults::kNobody) != 0) {
                ADD_FAILURE() << "cannot give " << p << " to nobody: " << std::strerror(errno);
            }
        }
        opt.asNobody = true;
        const auto probe = faults::Run(kExe, {"--version"}, opt);
        if (probe.exitCode != 0) {
            m_skipReason = "running as root and cannot run morvex as nobody (exit " +
                           std::to_string(probe.exitCode) + "); file modes do not stop root";
        }
        return opt;
    }

    fs::path Dir() const { return m_dir.Path(); }

    faults::CTempDir m_dir;
    std::string m_skipReason;
};

#define SKIP_IF_NEEDED()                                   \
    do {                                                   \
        if (!m_skipReason.empty()) GTEST_SKIP() << m_skipReason; \
    } while (0)

// Exit status 1, the message of `format` as an error with the system's `reason`
// after it (when given), and no success message.
void ExpectRefused(const faults::RunOutput& r, std::string_view format, std::string_view reason = {}) {
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find(kSuccess), std::string::npos) << r.err;
    const std::size_t at = r.err.find(MessageStart(format));
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::size_t begin = r.err.rfind('\n', at) == std::string::npos ? 0 : r.err.rfind('\n', at) + 1;
    const std::string line = r.err.substr(begin, r.err.find('\n', at) - begin);
    EXPECT_NE(line.find(": error: "), std::string::npos) << line;
    if (!reason.empty()) {
        EXPECT_TRUE(line.ends_with(" (" + std::string(reason) + ")")) << line;
    }
}

// --- the output cannot be written ----------------------------------------

TEST_F(Faults, OutputFolderReadOnly) {
    const fs::path folder = Dir() / "ro";
    fs::create_directory(folder);
    faults::WriteAll(folder / "a.up", Tape(3));
    auto opt = Unprivileged({folder, folder / "a.up"});
    SKIP_IF_NEEDED();
    chmod(folder.c_str(), 0555);

    const auto r = Morvex({"-y", "ro/a.up"}, opt);
    ExpectRefused(r, msg::kCannotCreate, "Permission denied");
    EXPECT_EQ(faults::List(folder), std::vector<std::string>{"a.up"});
}

TEST_F(Faults, OutputFileReadOnly) {
    faults::WriteAll(Dir() / "a.up", Tape(3));
    faults::WriteAll(Dir() / "a.cls", "EARLIER CLS");
    auto opt = Unprivileged({Dir(), Dir() / "a.up", Dir() / "a.cls"});
    SKIP_IF_NEEDED();
    chmod((Dir() / "a.cls").c_str(), 0444);

    // The folder is writable, so a rename could replace the file: it must not.
    const auto r = Morvex({"-y", "a.up"}, opt);
    ExpectRefused(r, msg::kCannotCreate, "Permission denied");
    EXPECT_EQ(faults::ReadAll(Dir() / "a.cls"), "EARLIER CLS");
    EXPECT_TRUE(TempFiles(Dir()).empty());
}

TEST_F(Faults, OutputPathIsFolder) {
    faults::WriteAll(Dir() / "a.up", Tape(3));
    fs::create_directory(Dir() / "a.cls");
    faults::WriteAll(Dir() / "a.cls" / "inside.txt", "keep");
    fs::create_directory(Dir() / "out");

    struct Case { const char* name; std::vector<std::string> args; fs::path folder; };
    const Case cases[] = {
        {"derived output a.cls is a folder", {"-y", "a.up"}, Dir() / "a.cls"},
        {"--output names a folder", {"-y", "-o", "out", "a.up"}, Dir() / "out"},
        {"--output names a folder with a slash", {"-y", "-o", "out/", "a.up"}, Dir() / "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = faults::List(c.folder);
        const auto r = Morvex(c.args);
        ExpectRefused(r, msg::kCannotCreate, "Is a directory");
        EXPECT_TRUE(fs::is_directory(c.folder));
        EXPECT_EQ(faults::List(c.folder), before);
    }
    EXPECT_EQ(faults::ReadAll(Dir() / "a.cls" / "inside.txt"), "keep");
    EXPECT_TRUE(TempFiles(Dir()).empty());
}

// An output that is a symbolic link is written through the link, as opening it
// for writing does: the link stays and its target receives the new CLS.
TEST_F(Faults, OutputSymlinkIsFollowed) {
    fs::create_directory(Dir() / "shared");
    faults::WriteAll(Dir() / "a.up", Tape(3));
    faults::WriteAll(Dir() / "shared" / "a.cls", "EARLIER CLS");
    fs::create_symlink("shared/a.cls", Dir() / "a.cls");

    const auto r = Morvex({"-y", "a.up"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(Dir() / "a.cls"));
    EXPECT_EQ(faults::ReadAll(Dir() / "shared" / "a.cls"), ExpectedCls(Tape(3), "a.up"));
    EXPECT_TRUE(TempFiles(Dir()).empty());
    EXPECT_TRUE(TempFiles(Dir() / "shared").empty());
}

// A tmpfs of 64 KiB holds the source and the earlier CLS but not the new one.
TEST_F(Faults, DiskFullKeepsEarlierCls) {
    if (!faults::IsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path mnt = Dir() / "small";
    fs::create_directory(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};

    const std::string tape = Tape(1500);  // about 18 KB; its CLS about 60 KB
    faults::WriteAll(mnt / "part.up", tape);
    faults::WriteAll(mnt / "part.cls", "EARLIER CLS\r\nEND-OF-PATH");
    ASSERT_EQ(faults::ReadAll(mnt / "part.up"), tape);

    const auto r = Morvex({"-y", "small/part.up"});
    ExpectRefused(r, msg::kWriteFailed, "No space left on device");
    EXPECT_EQ(faults::ReadAll(mnt / "part.cls"), "EARLIER CLS\r\nEND-OF-PATH");
    EXPECT_EQ(faults::List(mnt), (std::vector<std::string>{"part.cls", "part.up"}));

    // With room again the same run succeeds.
    fs::remove(mnt / "part.up");
    faults::WriteAll(mnt / "p.up", Tape(200));
    const auto ok = Morvex({"-y", "small/p.up"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(faults::ReadAll(mnt / "p.cls"), ExpectedCls(Tape(200), "p.up"));
}

// A read-only archive converts into a new tree with --output-dir; beside the
// tapes nothing can be written.
TEST_F(Faults, ReadOnlyArchiveIntoAnOutputTree) {
    const fs::path arc = Dir() / "arc";
    fs::create_directories(arc / "a" / "b");
    faults::WriteAll(arc / "top.up", Tape(3));
    faults::WriteAll(arc / "a" / "b" / "deep.UP", Tape(5));
    fs::create_directory(Dir() / "out");
    auto opt = Unprivileged({Dir() / "out"});
    SKIP_IF_NEEDED();
    for (const fs::path& p : {arc / "a" / "b", arc / "a", arc}) chmod(p.c_str(), 0555);

    const auto beside = Morvex({"-q", "-r", "arc"}, opt);
    ExpectRefused(beside, msg::kCannotCreate, "Permission denied");

    const auto r = Morvex({"-q", "-r", "--output-dir", "out/arc", "arc"}, opt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(faults::ReadAll(Dir() / "out" / "arc" / "top.cls"), ExpectedCls(Tape(3), "top.up"));
    EXPECT_EQ(faults::ReadAll(Dir() / "out" / "arc" / "a" / "b" / "deep.cls"), ExpectedCls(Tape(5), "deep.UP"));
    EXPECT_EQ(faults::List(arc), (std::vector<std::string>{"a", "top.up"}));
    EXPECT_EQ(faults::List(arc / "a" / "b"), std::vector<std::string>{"deep.UP"});
}

// --- the source is not a readable tape file --------------------------------

TEST_F(Faults, SourceUnreadable) {
    faults::WriteAll(Dir() / "secret.up", Tape(3));
    auto opt = Unprivileged({Dir()});
    SKIP_IF_NEEDED();
    chmod((Dir() / "secret.up").c_str(), 0000);  // owned by root when root runs the tests

    // On the command line a run that writes nothing is an error, with its reason.
    const auto r = Morvex({"-y", "secret.up"}, opt);
    ExpectRefused(r, msg::kSourceNotFound, "Permission denied");
    EXPECT_EQ(faults::List(Dir()), std::vector<std::string>{"secret.up"});
}

TEST_F(Faults, SourceIsFolder) {
    // On the command line a folder stands for its tapes; one without any is an error.
    fs::create_directory(Dir() / "empty.up");
    faults::WriteAll(Dir() / "empty.up" / "notes.txt", "no tape here");
    const auto r = Morvex({"-y", "empty.up"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("empty.up: error: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(kSuccess), std::string::npos) << r.err;
    EXPECT_EQ(faults::List(Dir()), std::vector<std::string>{"empty.up"});

    // The engine itself refuses a folder as a source and writes nothing.
    CSilentHost host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob((Dir() / "empty.up").string()));
    EXPECT_EQ(engine.Run(), RunResult::SourceNotFound);
    EXPECT_EQ(faults::List(Dir()), std::vector<std::string>{"empty.up"});
}

TEST_F(Faults, SourceIsFifo) {
    const fs::path fifo = Dir() / "pipe.up";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
    const std::string tape = Tape(5000);  // more than a pipe holds at once
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);  // waits for morvex to open it
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < tape.size()) {
            const ssize_t n = write(fd, tape.data() + done, tape.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    const auto r = Morvex({"-y", "-q", "pipe.up"});
    writer.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(faults::ReadAll(Dir() / "pipe.cls"), ExpectedCls(tape, "pipe.up"));
}

TEST_F(Faults, SourceIsDevNull) {
    const auto r = Morvex({"-y", "-o", "null.cls", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(faults::ReadAll(Dir() / "null.cls"), ExpectedCls("", "null"));
}

// An endless device never ends the run by itself. Whatever the converter does
// with it, the earlier CLS must survive and no temporary file may pass for one.
TEST_F(Faults, EndlessDeviceLosesNothing) {
    faults::WriteAll(Dir() / "zero.cls", "EARLIER CLS");
    faults::CChild child;
    faults::RunOptions opt;
    opt.cwd = Dir().string();
    opt.timeoutSeconds = 30;
    ASSERT_TRUE(child.Start(kExe, {"-y", "-o", "zero.cls", "/dev/zero"}, opt));
    // Converting, with its temporary output made, or refused and ended (the
    // limit only keeps a hung build from holding the test).
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (child.Running() && TempFiles(Dir()).empty() && std::chrono::steady_clock::now() < limit) {
    }
    const bool refused = !child.Running();
    if (!refused) child.Signal(SIGINT);  // what a user at the terminal does
    const auto r = child.Wait();
    if (refused) {
        ExpectRefused(r, "");
    } else {
        EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.err;
    }
    EXPECT_EQ(faults::ReadAll(Dir() / "zero.cls"), "EARLIER CLS");
    EXPECT_TRUE(TempFiles(Dir()).empty()) << "the interrupted run removes its temporary file";
}

// --- the source changes while it is read; the process dies -------------------

// Starts `morvex -y big.up` on a tape large enough to be caught mid-run, stops it
// once its temporary output exists, and returns it stopped.
class MidRun : public Faults {
protected:
    void SetUp() override {
        m_tape = Tape(400000);  // about 5 MB
        faults::WriteAll(Dir() / "big.up", m_tape);
        faults::WriteAll(Dir() / "big.cls", "EARLIER CLS");
        faults::RunOptions opt;
        opt.cwd = Dir().string();
        ASSERT_TRUE(m_child.Start(kExe, {"-y", "big.up"}, opt));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (TempFiles(Dir()).empty() && m_child.Running() &&
               std::chrono::steady_clock::now() < deadline) {
        }
        m_child.Signal(SIGSTOP);
        if (TempFiles(Dir()).empty()) GTEST_SKIP() << "the run ended before it could be stopped";
        // Stopped before the end of the source: its read position is short of the size.
        m_position = ReadPosition();
        if (m_position < 0 || m_position >= static_cast<long long>(m_tape.size())) {
            m_child.Signal(SIGCONT);
            GTEST_SKIP() << "the run had read the whole source before it could be stopped";
        }
    }

    long long ReadPosition() { return ReadOffset(m_child.Pid(), "big.up"); }

    std::string m_tape;
    faults::CChild m_child;
    long long m_position = -1;
};

TEST_F(MidRun, SourceVanishes) {
    // Removing the name leaves the open file readable: the run completes.
    fs::remove(Dir() / "big.up");
    m_child.Signal(SIGCONT);
    const auto r = m_child.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(faults::ReadAll(Dir() / "big.cls"), ExpectedCls(m_tape, "big.up"));
    EXPECT_TRUE(TempFiles(Dir()).empty());
}

// A source cut short while read must not pass for a complete tape: the partial
// CLS would replace the earlier one and success would be reported.
TEST_F(MidRun, SourceTruncated) {
    fs::resize_file(Dir() / "big.up", static_cast<std::uintmax_t>(m_position));
    m_child.Signal(SIGCONT);
    const auto r = m_child.Wait();
    ExpectRefused(r, msg::kReadFailed, "File became shorter while being read");
    EXPECT_EQ(faults::ReadAll(Dir() / "big.cls"), "EARLIER CLS");
    EXPECT_TRUE(TempFiles(Dir()).empty());
}

TEST_F(MidRun, KilledLeavesEarlierCls) {
    m_child.Signal(SIGKILL);
    const auto r = m_child.Wait();
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
    EXPECT_EQ(faults::ReadAll(Dir() / "big.cls"), "EARLIER CLS");
    const auto leftovers = TempFiles(Dir());
    ASSERT_EQ(leftovers.size(), 1u);

    // The next run, of the file or of the whole folder, converts the tape and
    // takes the leftover neither for its output nor for a tape.
    const auto again = Morvex({"-y", "-q", "."});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(faults::ReadAll(Dir() / "big.cls"), ExpectedCls(m_tape, "big.up"));
    EXPECT_EQ(again.err.find(leftovers[0]), std::string::npos) << again.err;
    EXPECT_LE(TempFiles(Dir()).size(), 1u);
}

// A signal that can be caught ends the run as the signal would, and the run's
// temporary file goes with it.
class MidRunSignal : public MidRun, public ::testing::WithParamInterface<int> {};

TEST_P(MidRunSignal, RemovesTemporaryFile) {
    const int signal = GetParam();
    m_child.Signal(signal);  // pending while the process is stopped
    m_child.Signal(SIGCONT);
    const auto r = m_child.Wait();
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    EXPECT_EQ(faults::ReadAll(Dir() / "big.cls"), "EARLIER CLS");
    EXPECT_TRUE(TempFiles(Dir()).empty());
}

// SIGQUIT is handled alike; left out here because it may leave a core file.
// SIGPIPE comes when a message goes to a pipe whose reader has gone
// (`morvex ... 2>&1 | head`).
INSTANTIATE_TEST_SUITE_P(Signals, MidRunSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGHUP  ? "SIGHUP"
                                                                        : "SIGPIPE");
                         });

// A new output is written to a file without a name in its folder and gets its
// name only once complete: nothing of it shows before, and nothing is left when
// it is discarded or dropped. A file of its name made meanwhile is replaced, as
// a rename replaces an earlier CLS file.
TEST_F(Faults, NewOutputHasNoNameUntilComplete) {
    if (!MakesUnnamedFiles(Dir())) GTEST_SKIP() << "the file system here makes no files without a name";
    struct Case {
        const char* what;
        enum { Commit, Discard, Drop } end;
        bool madeMeanwhile;
    } const cases[] = {
        {"committed", Case::Commit, false},
        {"committed over a file made meanwhile", Case::Commit, true},
        {"discarded", Case::Discard, false},
        {"dropped without a commit", Case::Drop, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Dir() / "out");
        fs::create_directory(Dir() / "out");
        const fs::path path = Dir() / "out" / "new.cls";
        {
            COutputFile file;
            std::error_code error;
            ASSERT_TRUE(file.Open(path.string(), error)) << error.message();
            ASSERT_GE(std::fputs("TOOL PATH/NEW\r\n", file.File()), 0);
            std::fflush(file.File());
            EXPECT_TRUE(faults::List(Dir() / "out").empty()) << "nothing is named while the output is written";
            if (c.madeMeanwhile) faults::WriteAll(path, "MADE MEANWHILE");
            if (c.end == Case::Commit) {
                EXPECT_TRUE(file.Commit(error)) << error.message();
            } else if (c.end == Case::Discard) {
                file.Discard();
            }
        }
        if (c.end == Case::Commit) {
            EXPECT_EQ(faults::ReadAll(path), "TOOL PATH/NEW\r\n");
            EXPECT_EQ(faults::List(Dir() / "out"), std::vector<std::string>{"new.cls"});
        } else {
            EXPECT_TRUE(faults::List(Dir() / "out").empty());
        }
    }
}

// A run whose CLS file is new, ended mid-run by any signal, SIGKILL included,
// leaves no file at all: neither a CLS file nor a temporary one.
TEST_F(Faults, NewOutputEndedMidRunLeavesNothing) {
    if (!MakesUnnamedFiles(Dir())) GTEST_SKIP() << "the file system here makes no files without a name";
    const std::string tape = Tape(400000);  // about 5 MB
    faults::WriteAll(Dir() / "big.up", tape);
    int caught = 0;
    for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        faults::CChild child;
        faults::RunOptions opt;
        opt.cwd = Dir().string();
        ASSERT_TRUE(child.Start(kExe, {"-y", "big.up"}, opt));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!WritesUnnamedIn(child.Pid(), Dir()) && child.Running() && std::chrono::steady_clock::now() < deadline) {
        }
        child.Signal(SIGSTOP);
        // Caught mid-run: the tape is still being read.
        const long long position = ReadOffset(child.Pid(), "big.up");
        const bool midRun = position >= 0 && position < static_cast<long long>(tape.size());
        child.Signal(signal);
        child.Signal(SIGCONT);
        const auto r = child.Wait();
        if (!midRun) {
            fs::remove(Dir() / "big.cls");
            continue;
        }
        ++caught;
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        EXPECT_EQ(faults::List(Dir()), std::vector<std::string>{"big.up"});
    }
    if (caught == 0) GTEST_SKIP() << "every run ended before it could be caught";
}

// Runs interrupted at random moments, from before the temporary file is made to
// after it has replaced the earlier CLS (a folder's tapes three at a time). The
// moments are taken from what the run has done, not from the clock, so that a
// loaded machine moves them with the run: shortly after the start, once a
// temporary output exists, or once every new CLS is in place. Each signal is
// sent twice in quick succession, as timeout(1) sends it to the process and
// then to its group. No run may leave a temporary file, and every CLS is either
// the earlier one, untouched, or the complete new one; where there was none
// (every other stretch of runs), it is absent or complete.
TEST_F(Faults, InterruptedAtRandomMoments) {
    constexpr int kWorkers = 4;
    constexpr int kRunsEach = 50;  // 200 runs, half of each signal
    struct CCase {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> outputs;  // CLS file, its complete bytes
    };
    const std::string big = Tape(80000);
    const std::string small = Tape(15000);
    const CCase cases[] = {
        {{"-y", "-q", "big.up"}, {{"big.cls", ExpectedCls(big, "big.up")}}},
        {{"-y", "-q", "-j", "3", "tapes"},
         {{"tapes/a.cls", ExpectedCls(small, "a.up")},
          {"tapes/b.cls", ExpectedCls(small, "b.up")},
          {"tapes/c.cls", ExpectedCls(small, "c.up")}}},
    };
    auto prepare = [&](const fs::path& dir) {
        fs::create_directories(dir / "tapes");
        faults::WriteAll(dir / "big.up", big);
        for (const char* name : {"a.up", "b.up", "c.up"}) faults::WriteAll(dir / "tapes" / name, small);
    };
    enum Moment { kSoonAfterStart, kWhileWriting, kOnceReplaced, kMoments };
    const char* const kMomentNames[] = {"soon after the start", "while a temporary output exists",
                                        "once every CLS is replaced"};

    const unsigned seed = std::random_device{}();
    std::atomic<int> interrupted{0}, caughtWriting{0};
    auto worker = [&](int w) {
        const fs::path dir = Dir() / ("w" + std::to_string(w));
        prepare(dir);
        std::mt19937 random(seed + static_cast<unsigned>(w));
        std::uniform_int_distribution<int> early(0, 3000);  // µs after the start
        std::uniform_int_distribution<int> later(0, 2000);  // µs after the temporary file is seen
        std::uniform_int_distribution<int> gap(0, 40);      // µs between the two signals
        for (int run = 0; run < kRunsEach; ++run) {
            const int signal = run % 2 ? SIGTERM : SIGINT;
            const CCase& c = cases[(run / 2 + w) % 2];
            const Moment moment = static_cast<Moment>((run / 4 + w) % kMoments);
            // Every other stretch of runs makes its CLS files anew.
            const bool fresh = (run / 12 + w) % 2 == 1;
            for (const auto& [cls, bytes] : c.outputs) {
                if (fresh) {
                    fs::remove(dir / cls);
                } else {
                    faults::WriteAll(dir / cls, "EARLIER CLS");
                }
            }
            faults::CChild child;
            faults::RunOptions opt;
            opt.cwd = dir.string();
            if (!child.Start(kExe, c.args, opt)) {
                ADD_FAILURE() << "cannot start morvex";
                return;
            }
            // Waits until `reached` holds; false when the run ended first (it is
            // then reaped and must get no signal). The limit only keeps a hung
            // build from holding the test.
            auto waitFor = [&](const auto& reached) {
                const auto limit = std::chrono::steady_clock::now() + 60s;
                while (std::chrono::steady_clock::now() < limit) {
                    if (reached()) return true;
                    if (!child.Running()) return false;
                }
                return true;
            };
            auto spin = [](int microseconds) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
                while (std::chrono::steady_clock::now() < until) {
                }
            };
            bool signalled = true;
            int delay = 0;
            switch (moment) {
                case kSoonAfterStart:
                    delay = early(random);
                    std::this_thread::sleep_for(std::chrono::microseconds(delay));
                    break;
                case kWhileWriting:
                    signalled = waitFor([&] {
                        return !TempFiles(dir).empty() || !TempFiles(dir / "tapes").empty() ||
                               WritesUnnamedIn(child.Pid(), dir) || WritesUnnamedIn(child.Pid(), dir / "tapes");
                    });
                    if (signalled) {
                        ++caughtWriting;
                        delay = later(random);
                        spin(delay);
                    }
                    break;
                case kOnceReplaced:
                    signalled = waitFor([&] {
                        for (const auto& [cls, bytes] : c.outputs) {
                            std::error_code ec;
                            if (fs::file_size(dir / cls, ec) != bytes.size()) return false;
                        }
                        return true;
                    });
                    break;
                case kMoments:
                    break;
            }
            if (signalled) {
                child.Signal(signal);
                // A spin, not a sleep: the second signal must be able to come within
                // microseconds, while the first one's handler runs.
                spin(gap(random));
                child.Signal(signal);
            }
            const auto r = child.Wait();
            SCOPED_TRACE("seed " + std::to_string(seed) + ", worker " + std::to_string(w) + ", run " +
                         std::to_string(run) + ": " + c.args.back() + (fresh ? " (new CLS files)" : "") +
                         ", signal " + std::to_string(signal) + " " +
                         kMomentNames[moment] + (delay > 0 ? " + " + std::to_string(delay) + " µs" : std::string()));
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 128 + signal) << r.exitCode << "\n" << r.err;
            if (r.exitCode != 0) ++interrupted;
            for (const fs::path& folder : {dir, dir / "tapes"}) {
                for (const std::string& left : TempFiles(folder)) {
                    ADD_FAILURE() << "left " << left;
                    fs::remove(folder / left);
                }
            }
            for (const auto& [cls, bytes] : c.outputs) {
                const bool exists = fs::exists(dir / cls);
                const std::string now = faults::ReadAll(dir / cls);
                if (r.exitCode == 0 || moment == kOnceReplaced) {
                    EXPECT_EQ(now, bytes) << cls;
                } else if (fresh) {
                    EXPECT_TRUE(!exists || now == bytes) << cls << " holds " << now.size() << " bytes";
                } else {
                    EXPECT_TRUE(now == "EARLIER CLS" || now == bytes) << cls << " holds " << now.size() << " bytes";
                }
            }
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) workers.emplace_back(worker, w);
    for (std::thread& t : workers) t.join();
    // The moments reached into the runs: a temporary output was seen, and runs
    // ended by the signal.
    EXPECT_GT(caughtWriting.load(), 0);
    EXPECT_GT(interrupted.load(), 0);
}

// A host whose message box waits mid-run (the dialog's), ended by SIGTERM as a
// logout ends it: with the clean-up the hosts install, the run's temporary
// output goes with the process and the earlier CLS stays.
TEST_F(Faults, SignalWhileAMessageWaits) {
    faults::WriteAll(Dir() / "t.up", "G1X100F4650\r\nG18\r\nX5\r\n");
    faults::WriteAll(Dir() / "t.cls", "EARLIER CLS");
    int shown[2];
    ASSERT_EQ(pipe(shown), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The host of a window: its message box stays up until the user closes it.
        class CWaitingHost final : public CRecoderHost {
        public:
            explicit CWaitingHost(int fd) : m_fd(fd) {}
            void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {
                if (write(m_fd, "!", 1) != 1) _exit(3);
                for (;;) pause();
            }
            bool AskYesNo(std::string_view) override { return true; }

        private:
            int m_fd;
        } host(shown[1]);
        RemoveTemporaryFilesOnSignals();
        CRecoder engine(&host);
        engine.SetJob(MakeJob((Dir() / "t.up").string()));
        engine.Run();
        _exit(2);
    }
    close(shown[1]);
    char c = 0;
    ASSERT_EQ(read(shown[0], &c, 1), 1) << "the message never came";
    close(shown[0]);
    EXPECT_EQ(TempFiles(Dir()).size(), 1u) << "the run holds its temporary output while the message waits";
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(TempFiles(Dir()).empty());
    EXPECT_EQ(faults::ReadAll(Dir() / "t.cls"), "EARLIER CLS");
}

// --- unusual names -----------------------------------------------------------

TEST_F(Faults, UnusualNames) {
    struct Case {
        const char* what;
        std::string folder;  // under the test folder, may be empty
        std::string file;    // the tape's name
        std::string arg;     // how it is named on the command line
        std::vector<std::string> options;
    };
    const std::string cp1251 = "\xe4\xe5\xf2\xe0\xeb\xfc";  // "деталь" in Windows-1251
    const Case cases[] = {
        {"blanks", "my parts", "left arm.up", "my parts/left arm.up", {}},
        {"Cyrillic, UTF-8", "детали", "деталь №1.up", "детали/деталь №1.up", {}},
        {"Cyrillic, Windows-1251 bytes", cp1251, cp1251 + ".up", cp1251 + "/" + cp1251 + ".up", {}},
        {"leading dash after --", "", "-x.up", "-x.up", {"--"}},
        {"leading dash as ./-y.up", "", "-y.up", "./-y.up", {}},
    };
    const std::string tape = Tape(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = Dir() / c.folder;
        fs::create_directories(folder);
        faults::WriteAll(folder / c.file, tape);
        std::vector<std::string> args = {"-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.arg);
        const auto r = Morvex(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(kSuccess), std::string::npos) << r.err;
        const std::string title = c.file.substr(0, c.file.size() - 3);
        const std::string cls = faults::ReadAll(folder / (title + ".cls"));
        // TOOL PATH/ carries the name as an in-memory conversion writes it.
        EXPECT_EQ(cls, ExpectedCls(tape, c.file));
        EXPECT_EQ(morvex::invariants::Check(cls, c.file), "");
    }
}

// Builds a folder chain under `base` so that base/chain/file has `length` characters.
fs::path LongPath(const fs::path& base, std::size_t length, const std::string& file) {
    std::string rel;
    const std::size_t fixed = base.string().size() + 1 + file.size();
    while (fixed + rel.size() + 1 < length) {
        const std::size_t room = length - fixed - rel.size() - 1;
        const std::size_t n = std::min<std::size_t>(200, room);
        rel += std::string(n, 'd') + "/";
    }
    fs::path p = base / rel / file;
    // Pad the file's own name when the folders came out short.
    std::string s = p.string();
    if (s.size() < length) {
        std::string padded = std::string(length - s.size(), 'p') + file;
        p = base / rel / padded;
    }
    return p;
}

TEST_F(Faults, PathOf4000Characters) {
    const fs::path source = LongPath(Dir(), 4000, "long.up");
    ASSERT_EQ(source.string().size(), 4000u);
    fs::create_directories(source.parent_path());
    const std::string tape = Tape(4);
    faults::WriteAll(source, tape);
    ASSERT_EQ(faults::ReadAll(source), tape);

    const auto r = Morvex({"-y", source.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 300);
    const std::string name = source.filename().string();
    const fs::path cls = source.parent_path() / (name.substr(0, name.size() - 3) + ".cls");
    EXPECT_EQ(faults::ReadAll(cls), ExpectedCls(tape, name));
}

TEST_F(Faults, PathLongerThanTheSystemTakes) {
    // The CLS file's name fits, but a temporary name beside it would exceed
    // PATH_MAX: replacing a CLS file is refused, not crashed, and the earlier
    // file stays; a new one needs no temporary name where the file system
    // makes files without one.
    const fs::path source = LongPath(Dir(), 4090, "long.up");
    fs::create_directories(source.parent_path());
    faults::WriteAll(source, Tape(4));
    const std::string name = source.filename().string();
    const std::string clsName = name.substr(0, name.size() - 3) + ".cls";
    const fs::path cls = source.parent_path() / clsName;
    const bool unnamed = MakesUnnamedFiles(source.parent_path());
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "replacing a CLS file" : "a new CLS file");
        if (earlier) faults::WriteAll(cls, "EARLIER CLS");
        const auto r = Morvex({"-y", source.string()});
        EXPECT_FALSE(r.timedOut);
        if (!earlier && unnamed) {
            EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 300);
            EXPECT_EQ(faults::ReadAll(cls), ExpectedCls(Tape(4), name));
            fs::remove(cls);
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(": error: "), std::string::npos) << r.err.substr(0, 300);
        EXPECT_TRUE(r.err.ends_with(" (File name too long)\n")) << r.err.substr(r.err.size() - 300);
        EXPECT_EQ(r.err.find(kSuccess), std::string::npos);
        if (earlier) {
            EXPECT_EQ(faults::ReadAll(cls), "EARLIER CLS");
            EXPECT_EQ(faults::List(source.parent_path()), (std::vector<std::string>{clsName, name}));
        } else {
            EXPECT_EQ(faults::List(source.parent_path()), std::vector<std::string>{name});
        }
    }
}

}  // namespace
