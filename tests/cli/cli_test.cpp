// The morvex executable run on temporary files: options, message lines,
// the overwrite question and exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "job_inputs.h"
#include "recoder.h"
#include "file_bytes.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;

namespace {

// The summary line's time differs from run to run: "in T s" stands for it.
std::string Untimed(const std::string& text) {
    static const std::regex kTime(R"((morvex: \d+ converted, \d+ kept, \d+ failed) in \d+\.\d s)");
    static const std::regex kRussianTime(
        R"((morvex: преобразовано \d+, оставлено \d+, не преобразовано \d+) за \d+\.\d с)");
    return std::regex_replace(std::regex_replace(text, kTime, "$1 in T s"), kRussianTime, "$1 за T с");
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    // The lines of standard error, the summary's time as "T".
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::istringstream s(Untimed(err));
        for (std::string line; std::getline(s, line);) lines.push_back(line);
        return lines;
    }
};

// A terminal for the child: its standard input, standard error or both.
struct Terminal {
    bool input = false;
    bool errors = false;
    std::string typed;  // what the terminal receives as typed
    // Called with standard error as read so far, each time more of it comes.
    std::function<void(const std::string& err)> watch;
};

// The locale the programs run under (LC_ALL): the C locale's English texts
// unless a test asks for another.
constexpr const char* kEnglish = "C";

// Runs `program args...` in `dir` under `locale`, standard input from /dev/null
// unless a terminal takes it; $MORVEX names morvex. Standard error on a
// terminal is read as the terminal shows it (line ends as CR LF).
Outcome RunProgram(const fs::path& dir, const std::string& program, std::vector<std::string> args,
                   const Terminal& terminal = {}, const char* locale = kEnglish) {
    int outPipe[2], errPipe[2];
    EXPECT_EQ(::pipe(outPipe), 0);
    EXPECT_EQ(::pipe(errPipe), 0);
    int master = -1;
    std::string slaveName;
    if (terminal.input || terminal.errors) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        slaveName = ::ptsname(master);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = master >= 0 ? ::open(slaveName.c_str(), O_RDWR) : -1;
        ::dup2(terminal.input ? slave : ::open("/dev/null", O_RDONLY), 0);
        ::dup2(outPipe[1], 1);
        ::dup2(terminal.errors ? slave : errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::setenv("MORVEX", MORVEX_EXE, 1);
        ::setenv("LC_ALL", locale, 1);
        ::unsetenv("LANGUAGE");
        std::vector<char*> argv;
        std::string exe = program;
        argv.push_back(exe.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (!terminal.typed.empty()) {
        EXPECT_EQ(::write(master, terminal.typed.data(), terminal.typed.size()),
                  static_cast<ssize_t>(terminal.typed.size()));
    }
    Outcome o;
    if (terminal.errors) {
        ::close(errPipe[0]);
        errPipe[0] = master;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Until the child closes both: however long a loaded machine takes.
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            // A terminal whose other side is closed reads as an error (EIO): its end.
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                if (fds[i].fd != master) ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
                if (i == 1 && terminal.watch) terminal.watch(o.err);
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (master >= 0) ::close(master);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

Outcome Morvex(const fs::path& dir, std::vector<std::string> args, bool terminal = false,
               const std::string& typed = "", const char* locale = kEnglish) {
    return RunProgram(dir, MORVEX_EXE, std::move(args), {terminal, false, typed, {}}, locale);
}

constexpr const char* kRussian = "ru_RU.UTF-8";

// Why the Russian texts cannot be tested here, or empty when they can.
std::string WithoutRussian() {
    if (locale_t russian = ::newlocale(LC_ALL_MASK, kRussian, nullptr)) {
        ::freelocale(russian);
        return {};
    }
    return std::string("the locale ") + kRussian + " is missing (scripts/setup.sh generates it)";
}

// Runs a shell command line in `dir`.
Outcome Shell(const fs::path& dir, const std::string& script) { return RunProgram(dir, "/bin/sh", {"-c", script}); }

std::vector<std::string> TempFiles(const fs::path& dir) {
    std::vector<std::string> temps;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".tmp")) temps.push_back(name);
    }
    return temps;
}

using test_files::ReadAll;
using test_files::WriteAll;

// Every file below `root` (links not followed) and its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && !e.is_symlink()) files[fs::relative(e.path(), root).string()] = ReadAll(e.path());
    }
    return files;
}

// A tape of `moves` linear moves.
std::string Moves(std::size_t moves) {
    std::string tape = "G1F4650\r\n";
    for (std::size_t i = 0; i < moves; ++i) tape += i % 2 ? "X-137Y25\r\n" : "X141Y-25Z4\r\n";
    return tape;
}

// What an engine writes for the tape without any window or process around it.
std::string EngineCls(const std::string& tape, const std::string& name) {
    CRecoder engine;
    engine.SetJob(MakeJob(name));
    std::string cls;
    engine.ConvertBuffer(tape, cls);
    return cls;
}

class Cli : public CTempFolderTest {
protected:
    Cli() : CTempFolderTest("cli") {}
};

TEST_F(Cli, ConvertsAndReportsWhereTheClsWent) {
    const std::string tape = "G1X1000F4650\r\n";
    WriteAll(dir / "PROG.UP", tape);
    const Outcome o = Morvex(dir, {"PROG.UP"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "PROG.UP: info: Файл [ PROG.cls ] записан на диск Преобразование завершено\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(ReadAll(dir / "PROG.cls"), EngineCls(tape, "PROG.UP"));
}

TEST_F(Cli, ExamplesMatchTheirGoldenFiles) {
    for (const char* name : {"bracket", "pocket", "flange"}) {
        fs::copy_file(fs::path(MORVEX_EXAMPLES) / (std::string(name) + ".up"), dir / (std::string(name) + ".up"));
        const Outcome o = Morvex(dir, {"-q", std::string(name) + ".up"});
        EXPECT_EQ(o.status, 0) << name << "\n" << o.err;
        EXPECT_EQ(ReadAll(dir / (std::string(name) + ".cls")),
                  ReadAll(fs::path(MORVEX_GOLDEN) / (std::string(name) + ".cls")))
            << name;
    }
    // From a start point that no float holds, the first move an arc: every
    // coordinate of the run is the start point rounded to single precision
    // (-1384.7768 prints -1384.7769).
    const Outcome o = Morvex(dir, {"-q", "-s", "110.5,-1384.7768,20.00005", "-o", "start.cls", "flange.up"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(dir / "start.cls"), ReadAll(fs::path(MORVEX_GOLDEN) / "flange-start.cls"));
}

TEST_F(Cli, MessageLinesNameFileAndLine) {
    WriteAll(dir / "t.up", "G17X100\r\nG18X100\r\nF4300\r\nG19G2X0\r\n");
    const Outcome o = Morvex(dir, {"-q", "t.up"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                "t.up:2: warning: Внимание Перекодировка верна только для INDRAMAT !!!",
                                "t.up:3: warning: Неверно задана подача!",
                                "t.up:4: warning: Ошибка Полная окружность: G19G2X0 Удалите данный кадр из UP-программы!!!",
                            }));
}

// Each message has its kind: a warning where the CLS is written but differs
// from what the tape means, an error where no CLS is written. A run with
// warnings converts (exit 0) unless --strict, which counts it as not converted.
TEST_F(Cli, MessageKindsAndExitStatus) {
    struct Case {
        const char* what;
        std::string tape;  // empty: no tape at all
        std::vector<std::string> options;
        std::string line;  // the message line, FILE: and the CLS file's name as t.up, t.cls
        bool written;      // a CLS file is written
    } cases[] = {
        {"full circle", "G1X100F4650\nG19G2X0\n", {},
         "t.up:2: warning: Ошибка Полная окружность: G19G2X0 Удалите данный кадр из UP-программы!!!", true},
        {"bad feed code", "G1X100F4300\n", {}, "t.up:1: warning: Неверно задана подача!", true},
        {"arc without a plane", "G2Y100Z100\n", {}, "t.up:1: warning: Неизвестная ошибка !!!!!!!", true},
        {"XZ plane", "G18X100\n", {}, "t.up:1: warning: Внимание Перекодировка верна только для INDRAMAT !!!",
         true},
        {"not found", "", {}, "t.up: error: Файл Данных [ t.up ] не найден ! (No such file or directory)", false},
        {"cannot create", "X100\n", {"-o", "nowhere/t.cls"},
         "t.up: error: Ошибка при создании Выходного файла Данных [ nowhere/t.cls ] (No such file or directory)",
         false},
    };
    for (const Case& c : cases) {
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (strict ? ", --strict" : ""));
            fs::remove(dir / "t.up");
            fs::remove(dir / "t.cls");
            if (!c.tape.empty()) WriteAll(dir / "t.up", c.tape);
            std::vector<std::string> args = {"-q"};
            if (strict) args.push_back("--strict");
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back("t.up");
            const Outcome o = Morvex(dir, args);
            std::vector<std::string> expected = {c.line};
            if (strict && c.written) {
                expected.push_back("t.up: error: t.cls is written, with 1 warning; not counted as converted (--strict)");
            }
            EXPECT_EQ(o.ErrLines(), expected);
            EXPECT_EQ(o.status, c.written && !strict ? 0 : 1);
            EXPECT_EQ(fs::exists(dir / "t.cls"), c.written);
            if (c.written) {
                EXPECT_EQ(ReadAll(dir / "t.cls"), EngineCls(c.tape, "t.up"));
            }
        }
    }
    // Warnings are counted; a run without any passes --strict.
    WriteAll(dir / "t.up", "G18X100\nF4300\nG19G2X0\n");
    Outcome o = Morvex(dir, {"-q", "-y", "--strict", "t.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.ErrLines().back(), "t.up: error: t.cls is written, with 3 warnings; not counted as converted (--strict)");
    WriteAll(dir / "t.up", "G1X100F4650\n");
    o = Morvex(dir, {"-y", "--strict", "t.up"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.ErrLines(), std::vector<std::string>{"t.up: info: Файл [ t.cls ] записан на диск Преобразование завершено"});
}

// A run that writes no CLS file says so as an error, with the system's reason.
TEST_F(Cli, SourceNotFound) {
    const Outcome o = Morvex(dir, {"missing.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "missing.up: error: Файл Данных [ missing.up ] не найден ! (No such file or directory)\n");
    EXPECT_TRUE(fs::is_empty(dir));
}

// Without a terminal an existing CLS file is kept unless --yes; a file kept by
// --no-clobber, as asked, fails the run only with --strict.
TEST_F(Cli, OverwriteWithoutTerminal) {
    WriteAll(dir / "PROG.UP", "X100\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        bool replaced;
        const char* line;  // the one line printed for a CLS file not replaced
    } cases[] = {
        {{"PROG.UP"}, 1, false,
         "PROG.UP: error: Файл [ PROG.cls ] уже существует Перезаписать существующий ? — not overwritten; use --yes "
         "to overwrite"},
        {{"-n", "PROG.UP"}, 0, false, "PROG.UP: info: PROG.cls exists, kept (--no-clobber)"},
        {{"--no-clobber", "PROG.UP"}, 0, false, "PROG.UP: info: PROG.cls exists, kept (--no-clobber)"},
        {{"-q", "-n", "PROG.UP"}, 0, false, nullptr},
        {{"--strict", "-n", "PROG.UP"}, 1, false,
         "PROG.UP: error: PROG.cls exists, kept (--no-clobber); not counted as converted (--strict)"},
        {{"--strict", "PROG.UP"}, 1, false,
         "PROG.UP: error: Файл [ PROG.cls ] уже существует Перезаписать существующий ? — not overwritten; use --yes "
         "to overwrite"},
        {{"-y", "PROG.UP"}, 0, true, nullptr},
        {{"--yes", "PROG.UP"}, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        WriteAll(dir / "PROG.cls", "earlier output");
        const Outcome o = Morvex(dir, c.args);
        EXPECT_EQ(o.status, c.status) << what;
        EXPECT_EQ(ReadAll(dir / "PROG.cls") == "earlier output", !c.replaced) << what;
        if (c.replaced) {
            EXPECT_NE(o.err.find("записан на диск"), std::string::npos) << what << ": " << o.err;
        } else if (c.line == nullptr) {
            EXPECT_EQ(o.err, "") << what;
        } else {
            EXPECT_EQ(o.ErrLines(), std::vector<std::string>{c.line}) << what;
        }
    }
}

TEST_F(Cli, OverwriteAskedOnTheTerminal) {
    WriteAll(dir / "PROG.UP", "X100\n");
    for (const auto& [answer, replaced] : {std::pair{"y\n", true}, std::pair{"n\n", false}, std::pair{"\n", false}}) {
        WriteAll(dir / "PROG.cls", "earlier output");
        const Outcome o = Morvex(dir, {"PROG.UP"}, true, answer);
        EXPECT_EQ(o.status, replaced ? 0 : 1) << answer << o.err;
        EXPECT_EQ(ReadAll(dir / "PROG.cls") == "earlier output", !replaced) << answer;
        EXPECT_NE(o.err.find("Перезаписать существующий ? [y/N]"), std::string::npos) << o.err;
    }
}

TEST_F(Cli, StartPoint) {
    WriteAll(dir / "PROG.UP", "F4650\nX0\n");
    struct Case {
        const char* value;
        int status;
        const char* from;  // FROM/ record, or the start of the usage error
    } cases[] = {
        {"12345.6789,0,-1", 0, "FROM/12345.6787,0.0000,-1.0000"},
        {"999999.9999,-999999.9999,+5", 0, "FROM/1000000.0000,-1000000.0000,5.0000"},
        {"1000000,0,0", 2, "morvex: --start: 1000000 lies outside -999999.9999..999999.9999"},
        {"0,-1000000,0", 2, "morvex: --start: -1000000 lies outside"},
        {"a,0,0", 2, "morvex: --start: 'a' is not a number"},
        {"1,2", 2, "morvex: --start needs three values"},
        {"1,2,3,4", 2, "morvex: --start: '1,2,3,4' is not three values X,Y,Z; write decimals with '.'"},
        {"12,5,0,7", 2,
         "morvex: --start: '12,5,0,7' is not three values X,Y,Z; write decimals with '.' (12.5,0,-7.25), or "
         "separate values that have decimal commas with ';' (\"12,5;0;-7,25\")\n"},
        {"1,2,3,4,5,6,7", 2, "morvex: --start needs three values X,Y,Z: '1,2,3,4,5,6,7'"},
        {"12,5;0;-7,25", 0, "FROM/12.5000,0.0000,-7.2500"},
        {" 1.5 ; 2,25;+3", 0, "FROM/1.5000,2.2500,3.0000"},
        {"1;2", 2, "morvex: --start needs three values X,Y,Z: '1;2'"},
        {"1,5;2;3,5,1", 2, "morvex: --start: '3,5,1' is not a number"},
        {"1,5;2,5,3", 2, "morvex: --start needs three values X,Y,Z: '1,5;2,5,3'"},
        {"1,,3", 2, "morvex: --start: '' is not a number"},
        {"1e3, 0 ,-.5", 0, "FROM/1000.0000,0.0000,-0.5000"},
        {"1e7,0,0", 2, "morvex: --start: 1e7 lies outside"},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "PROG.cls");
        const Outcome o = Morvex(dir, {"-q", "-s", c.value, "PROG.UP"});
        EXPECT_EQ(o.status, c.status) << c.value << ": " << o.err;
        if (c.status == 0) {
            EXPECT_NE(ReadAll(dir / "PROG.cls").find(std::string(c.from) + "\r\n"), std::string::npos) << c.value;
        } else {
            EXPECT_EQ(o.err.rfind(c.from, 0), 0u) << c.value << ": " << o.err;
            EXPECT_NE(o.err.find("Usage: morvex"), std::string::npos);
            EXPECT_FALSE(fs::exists(dir / "PROG.cls"));
        }
    }
}

TEST_F(Cli, OutputOption) {
    WriteAll(dir / "PROG.UP", "X100\n");
    fs::create_directories(dir / "out");
    Outcome o = Morvex(dir, {"-o", "out/result.cls", "PROG.UP"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "PROG.UP: info: Файл [ out/result.cls ] записан на диск Преобразование завершено\n");
    EXPECT_EQ(ReadAll(dir / "out" / "result.cls"), EngineCls("X100\n", "PROG.UP"));
    EXPECT_FALSE(fs::exists(dir / "PROG.cls"));

    WriteAll(dir / "B.UP", "X100\n");
    o = Morvex(dir, {"-o", "x.cls", "PROG.UP", "B.UP"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("morvex: --output takes exactly one input file\n", 0), 0u) << o.err;
}

// A pipe as the output is written to as it stands: not replaced, not asked for.
TEST_F(Cli, OutputToAPipe) {
    WriteAll(dir / "PROG.UP", "G1X1000F4650\n");
    const fs::path fifo = dir / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        received = s.str();
    });
    const Outcome o = Morvex(dir, {"-q", "-o", "out.fifo", "PROG.UP"});
    reader.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(received, EngineCls("G1X1000F4650\n", "PROG.UP"));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PROG.UP", "out.fifo"}));
}

TEST_F(Cli, FolderConvertsItsTapesInNameOrder) {
    fs::create_directories(dir / "tapes" / "sub");
    WriteAll(dir / "tapes" / "b.UP", "X100\n");
    WriteAll(dir / "tapes" / "a.up", "X200\n");
    WriteAll(dir / "tapes" / "c.PTP", "X300\n");
    WriteAll(dir / "tapes" / "d.txt", "X400\n");
    WriteAll(dir / "tapes" / "sub" / "e.up", "X500\n");
    const Outcome o = Morvex(dir, {"tapes"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                "tapes/a.up: info: Файл [ tapes/a.cls ] записан на диск Преобразование завершено",
                                "tapes/b.UP: info: Файл [ tapes/b.cls ] записан на диск Преобразование завершено",
                                "tapes/c.PTP: info: Файл [ tapes/c.cls ] записан на диск Преобразование завершено",
                                "morvex: 3 converted, 0 kept, 0 failed in T s",
                            }));
    EXPECT_FALSE(fs::exists(dir / "tapes" / "d.cls"));
    EXPECT_FALSE(fs::exists(dir / "tapes" / "sub" / "e.cls"));

    fs::create_directories(dir / "empty");
    const Outcome none = Morvex(dir, {"empty"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "empty: error: no *.up or *.ptp files in this folder\n");
}

// Every file gets a fresh engine: the plane of one tape does not reach the next.
TEST_F(Cli, FilesAreIndependent) {
    WriteAll(dir / "a.up", "G19\nM8Y1\n");
    WriteAll(dir / "b.up", "G2Y100Z100\n");
    const Outcome o = Morvex(dir, {"-q", "a.up", "b.up"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "b.up:1: warning: Неизвестная ошибка !!!!!!!\n");
    EXPECT_EQ(ReadAll(dir / "b.cls"), EngineCls("G2Y100Z100\n", "b.up"));
}

TEST_F(Cli, ExitStatusWhenSomeFail) {
    WriteAll(dir / "good.up", "X100\n");
    const Outcome o = Morvex(dir, {"-q", "good.up", "missing.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(fs::exists(dir / "good.cls"));
    EXPECT_EQ(o.err, "missing.up: error: Файл Данных [ missing.up ] не найден ! (No such file or directory)\n");
}

TEST_F(Cli, QuietKeepsErrors) {
    WriteAll(dir / "PROG.cls", "G1X100\n");
    const Outcome o = Morvex(dir, {"-q", "PROG.cls"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind("PROG.cls: error: Выходной файл совпадает с Файлом Данных [ PROG.cls ]", 0), 0u) << o.err;
    EXPECT_EQ(ReadAll(dir / "PROG.cls"), "G1X100\n");
}

// The command line's own texts follow the user's language, and so do the
// system's reasons (Debian's libc translations); the converter's texts, the
// message kinds and the numbers of the CLS are the same in every language.
TEST_F(Cli, TextsInTheUsersLanguage) {
    if (const std::string why = WithoutRussian(); !why.empty()) GTEST_SKIP() << why;
    WriteAll(dir / "a.up", "X100\n");
    WriteAll(dir / "b.up", "G1X100F4650\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> english, russian;  // standard error's lines
    } cases[] = {
        {{"-n", "a.up"}, 0, {"a.up: info: a.cls exists, kept (--no-clobber)"},
         {"a.up: info: a.cls уже существует, оставлен (--no-clobber)"}},
        {{"--strict", "-n", "a.up"}, 1,
         {"a.up: error: a.cls exists, kept (--no-clobber); not counted as converted (--strict)"},
         {"a.up: error: a.cls уже существует, оставлен (--no-clobber); не считается преобразованным (--strict)"}},
        {{"a.up"}, 1,
         {"a.up: error: Файл [ a.cls ] уже существует Перезаписать существующий ? — not overwritten; use --yes to "
          "overwrite"},
         {"a.up: error: Файл [ a.cls ] уже существует Перезаписать существующий ? — не перезаписан; для перезаписи "
          "укажите --yes"}},
        {{"-q", "-n", "a.up", "b.up", "nothing"}, 1,
         {"nothing: error: Файл Данных [ nothing ] не найден ! (No such file or directory)"},
         {"nothing: error: Файл Данных [ nothing ] не найден ! (Нет такого файла или каталога)"}},
        {{"-n", "a.up", "b.up", "nothing"}, 1,
         {"a.up: info: a.cls exists, kept (--no-clobber)",
          "b.up: info: Файл [ b.cls ] записан на диск Преобразование завершено",
          "nothing: error: Файл Данных [ nothing ] не найден ! (No such file or directory)",
          "morvex: 1 converted, 1 kept, 1 failed in T s"},
         {"a.up: info: a.cls уже существует, оставлен (--no-clobber)",
          "b.up: info: Файл [ b.cls ] записан на диск Преобразование завершено",
          "nothing: error: Файл Данных [ nothing ] не найден ! (Нет такого файла или каталога)",
          "morvex: преобразовано 1, оставлено 1, не преобразовано 1 за T с"}},
        {{"-j", "0", "a.up"}, 2,
         {"morvex: --jobs needs a whole number from 1 to 1024: '0'", "Usage: morvex [options] FILE|DIR...",
          "Try 'morvex --help' for more information."},
         {"morvex: --jobs требует целое число от 1 до 1024: '0'", "Использование: morvex [параметры] FILE|DIR...",
          "Подробнее: 'morvex --help'."}},
        {{"-y", "-n", "a.up"}, 2,
         {"morvex: --yes and --no-clobber exclude each other", "Usage: morvex [options] FILE|DIR...",
          "Try 'morvex --help' for more information."},
         {"morvex: --yes и --no-clobber исключают друг друга", "Использование: morvex [параметры] FILE|DIR...",
          "Подробнее: 'morvex --help'."}},
        {{"--bogus", "a.up"}, 2,
         {"morvex: unknown option --bogus", "Usage: morvex [options] FILE|DIR...",
          "Try 'morvex --help' for more information."},
         {"morvex: неизвестный параметр --bogus", "Использование: morvex [параметры] FILE|DIR...",
          "Подробнее: 'morvex --help'."}},
    };
    const bool libcRussian = fs::exists("/usr/share/locale/ru/LC_MESSAGES/libc.mo");
    for (const Case& c : cases) {
        for (const bool russian : {false, true}) {
            std::string what = russian ? "ru_RU:" : "C:";
            for (const std::string& a : c.args) what += " " + a;
            WriteAll(dir / "a.cls", "KEPT");
            fs::remove(dir / "b.cls");
            const Outcome o = Morvex(dir, c.args, false, "", russian ? kRussian : kEnglish);
            EXPECT_EQ(o.status, c.status) << what;
            std::vector<std::string> expected = russian ? c.russian : c.english;
            if (russian && !libcRussian) {
                // Without Debian's libc-l10n the system gives its reasons in English.
                for (std::string& line : expected) {
                    line = std::regex_replace(line, std::regex("Нет такого файла или каталога"),
                                              "No such file or directory");
                }
            }
            EXPECT_EQ(o.ErrLines(), expected) << what;
            EXPECT_EQ(ReadAll(dir / "a.cls"), "KEPT") << what;
        }
    }

    // The question on the terminal, answered in either language.
    for (const auto& [typed, replaced] : {std::pair{"д\n", true}, std::pair{"y\n", true}, std::pair{"\n", false}}) {
        WriteAll(dir / "a.cls", "KEPT");
        const Outcome o = Morvex(dir, {"a.up"}, true, typed, kRussian);
        EXPECT_EQ(o.status, replaced ? 0 : 1) << typed << o.err;
        EXPECT_NE(o.err.find("a.up: Файл [ a.cls ] уже существует Перезаписать существующий ? [д/Н] "),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(ReadAll(dir / "a.cls") == "KEPT", !replaced) << typed;
    }

    // The help in Russian; the CLS the same whatever the language, numbers with a point.
    Outcome o = Morvex(dir, {"--help"}, false, "", kRussian);
    EXPECT_EQ(o.status, 0);
    for (const char* part : {"Использование: morvex [ПАРАМЕТРЫ] FILE|DIR...", "Параметры:",
                             "показать эту справку и выйти", "KIND: info, warning", "Код возврата: 0"}) {
        EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
    }
    o = Morvex(dir, {"-q", "-y", "-s", "1.5,-2.25,3", "b.up"}, false, "", kRussian);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string russianCls = ReadAll(dir / "b.cls");
    EXPECT_NE(russianCls.find("FROM/1.5000,-2.2500,3.0000\r\n"), std::string::npos) << russianCls;
    o = Morvex(dir, {"-q", "-y", "-s", "1.5,-2.25,3", "b.up"});
    EXPECT_EQ(ReadAll(dir / "b.cls"), russianCls);
}

TEST_F(Cli, UsageHelpAndVersion) {
    Outcome o = Morvex(dir, {});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("Usage: morvex"), std::string::npos);
    o = Morvex(dir, {"-y", "-n", "x.up"});
    EXPECT_EQ(o.status, 2);
    o = Morvex(dir, {"--bogus", "x.up"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.ErrLines().at(0).rfind("morvex: ", 0), 0u);
    for (const char* jobs : {"0", "x", "-1", "1025", ""}) {
        o = Morvex(dir, {"-j", jobs, "x.up"});
        EXPECT_EQ(o.status, 2) << jobs;
        EXPECT_EQ(o.err.rfind("morvex: ", 0), 0u) << jobs;
    }
    o = Morvex(dir, {"--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* option : {"--no-clobber", "--start", "--output-dir", "--recursive", "--jobs", "--strict",
                               "standard", "are not followed", "summary line", "KIND is info, warning",
                               "or error (no CLS is written)", "Exit status: 0 every tape converted (warnings allowed)",
                               "(with --strict also one with warnings", "\"12,5;0;-7,25\""}) {
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
    o = Morvex(dir, {"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "morvex 1.0.0.1\n");
}

TEST_F(Cli, OddFileNames) {
    const std::vector<std::string> names = {"with blank.up", "деталь.up", "\xc4\xc5\xd2\xc0\xcb\xdc.up", "-dash.up"};
    for (const std::string& name : names) {
        WriteAll(dir / name, "X100\n");
        const Outcome o = Morvex(dir, {"-q", "--", name});
        EXPECT_EQ(o.status, 0) << name << ": " << o.err;
        const std::string title = name.substr(0, name.size() - 3);
        EXPECT_EQ(ReadAll(dir / (title + ".cls")), EngineCls("X100\n", name)) << name;
    }
}

// An output reached through a descriptor is written where the descriptor
// stands, between what the shell writes before and after it, without a
// question; nothing is truncated or renamed over.
TEST_F(Cli, DescriptorOutputsAreWrittenInPlace) {
    const std::string tape = "G1X1000F4650\r\nX-5Y7\r\n";
    WriteAll(dir / "t.up", tape);
    fs::create_symlink("/dev/stdout", dir / "link.cls");
    const std::string cls = EngineCls(tape, "t.up");
    for (const std::string output : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "link.cls"}) {
        for (const std::string redirect : {">", ">>"}) {
            SCOPED_TRACE(output + " " + redirect);
            WriteAll(dir / "f", "earlier\n");
            const Outcome o = Shell(dir, "( echo before; \"$MORVEX\" -q -o " + output + " t.up; echo after ) " +
                                             redirect + " f");
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(ReadAll(dir / "f"), (redirect == ">>" ? "earlier\n" : "") + ("before\n" + cls + "after\n"));
            EXPECT_TRUE(fs::is_symlink(dir / "link.cls"));
            EXPECT_TRUE(TempFiles(dir).empty());
        }
    }
    // Another process's descriptor can only be opened anew: at its end.
    WriteAll(dir / "f", "");
    Outcome o = Shell(dir, "exec 3>f; echo before >&3; \"$MORVEX\" -q -o /proc/$$/fd/3 t.up");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(dir / "f"), "before\n" + cls);

    // "-" into a pipe, and no file named "-".
    o = Morvex(dir, {"-o", "-", "t.up"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, cls);
    EXPECT_EQ(o.err, "t.up: info: Файл [ - ] записан на диск Преобразование завершено\n");
    EXPECT_FALSE(fs::exists(dir / "-"));
}

// A descriptor that leads to the tape itself is refused like any other name of it.
TEST_F(Cli, DescriptorOutputOntoTheTapeIsRefused) {
    const std::string tape = "G1X1000F4650\r\n";
    for (const std::string output : {"-", "/dev/stdout", "/dev/fd/1"}) {
        WriteAll(dir / "t.up", tape);
        const Outcome o = Shell(dir, "\"$MORVEX\" -q -o " + output + " t.up >> t.up");
        EXPECT_EQ(o.status, 1) << output;
        EXPECT_EQ(o.err.rfind("t.up: error: Выходной файл совпадает с Файлом Данных", 0), 0u) << output << o.err;
        EXPECT_EQ(ReadAll(dir / "t.up"), tape) << output;
    }
}

// Tapes whose CLS files would be one file are found before converting: the
// first in name order is converted, each later one is an error naming it.
TEST_F(Cli, TapesSharingAClsFile) {
    fs::create_directories(dir / "tapes");
    WriteAll(dir / "tapes" / "P.up", "X100\n");
    WriteAll(dir / "tapes" / "P.UP", "X200\n");
    WriteAll(dir / "tapes" / "P.ptp", "X300\n");
    WriteAll(dir / "tapes" / "Q.up", "X400\n");
    Outcome o = Morvex(dir, {"-q", "tapes"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                "tapes/P.ptp: error: tapes/P.cls is the CLS file of tapes/P.UP already; not converted",
                                "tapes/P.up: error: tapes/P.cls is the CLS file of tapes/P.UP already; not converted",
                            }));
    EXPECT_EQ(ReadAll(dir / "tapes" / "P.cls"), EngineCls("X200\n", "P.UP"));
    EXPECT_EQ(ReadAll(dir / "tapes" / "Q.cls"), EngineCls("X400\n", "Q.up"));

    // Across arguments, by the file the names reach.
    fs::create_directory_symlink("tapes", dir / "same");
    o = Morvex(dir, {"-q", "-y", "tapes/Q.up", "same/Q.up", "./tapes/Q.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                "same/Q.up: error: same/Q.cls is the CLS file of tapes/Q.up already; not converted",
                                "./tapes/Q.up: error: ./tapes/Q.cls is the CLS file of tapes/Q.up already; not "
                                "converted",
                            }));
}

// A CLS file that is another tape of the run, through a symbolic or a hard
// link, is refused before anything is converted, naming both, whatever -j: the
// tape stays as it was and the other tapes convert.
TEST_F(Cli, AnOutputOntoAnotherTapeIsRefused) {
    const std::string a = "X100\n", b = "G1X200F4650\n";
    for (const bool hard : {false, true}) {
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string(hard ? "hard link" : "symbolic link") + ", -j " + jobs);
            fs::remove_all(dir / "d");
            fs::create_directories(dir / "d");
            WriteAll(dir / "d" / "A.up", a);
            WriteAll(dir / "d" / "B.up", b);
            if (hard) {
                fs::create_hard_link(dir / "d" / "B.up", dir / "d" / "A.cls");
            } else {
                fs::create_symlink("B.up", dir / "d" / "A.cls");
            }
            const Outcome o = Morvex(dir, {"-y", "-j", jobs, "d"});
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                        "d/A.up: error: d/A.cls is, or links to, the tape d/B.up; not converted",
                                        "d/B.up: info: Файл [ d/B.cls ] записан на диск Преобразование завершено",
                                        "morvex: 1 converted, 0 kept, 1 failed in T s",
                                    }));
            EXPECT_EQ(ReadAll(dir / "d" / "B.up"), b);
            EXPECT_EQ(fs::is_symlink(dir / "d" / "A.cls"), !hard);
            EXPECT_EQ(ReadAll(dir / "d" / "B.cls"), EngineCls(b, "B.up"));
            EXPECT_TRUE(TempFiles(dir / "d").empty());
        }
    }
    // Into an output folder whose CLS file links back to a tape of the run.
    fs::create_directories(dir / "out");
    fs::create_symlink("../d/B.up", dir / "out" / "A.cls");
    const Outcome o = Morvex(dir, {"-q", "-y", "--output-dir", "out", "d/A.up", "d/B.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "d/A.up: error: out/A.cls is, or links to, the tape d/B.up; not converted\n");
    EXPECT_EQ(ReadAll(dir / "d" / "B.up"), b);
}

// plot writes no file over one of its inputs, whatever name reaches it, and
// replaces an existing file only when it is a picture or --yes says so.
TEST_F(Cli, PlotOutputs) {
    const std::string tape = "G1X1000F4650\nY500\n";
    WriteAll(dir / "t.up", tape);
    fs::create_hard_link(dir / "t.up", dir / "hard.svg");
    fs::create_symlink("t.up", dir / "soft.svg");
    for (const std::string output : {"t.up", "./t.up", "hard.svg", "soft.svg"}) {
        for (const bool yes : {false, true}) {
            std::vector<std::string> args = {"plot", "t.up", "-o", output};
            if (yes) args.push_back("--yes");
            const Outcome o = Morvex(dir, args);
            EXPECT_EQ(o.status, 1) << output;
            EXPECT_EQ(o.err, output + ": error: is the input t.up; not overwritten\n");
            EXPECT_EQ(ReadAll(dir / "t.up"), tape) << output;
        }
    }
    const Outcome intoTape = Shell(dir, "\"$MORVEX\" plot t.up -o /dev/stdout >> t.up");
    EXPECT_EQ(intoTape.status, 1) << intoTape.err;
    EXPECT_EQ(ReadAll(dir / "t.up"), tape);

    WriteAll(dir / "notes.svg", "my notes");
    Outcome o = Morvex(dir, {"plot", "t.up", "-o", "notes.svg"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "notes.svg: error: exists already; use --yes to replace it\n");
    EXPECT_EQ(ReadAll(dir / "notes.svg"), "my notes");
    o = Morvex(dir, {"plot", "t.up", "-o", "notes.svg", "-y"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string svg = ReadAll(dir / "notes.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // An earlier picture is drawn anew without --yes.
    WriteAll(dir / "notes.svg", svg.substr(0, 300));
    o = Morvex(dir, {"plot", "t.up", "-o", "notes.svg"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(dir / "notes.svg"), svg);

    o = Morvex(dir, {"plot", "t.up", "-o", "-"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, svg);
    EXPECT_FALSE(fs::exists(dir / "-"));
    EXPECT_TRUE(TempFiles(dir).empty());
}

// A report on standard output never goes into one of the tapes it reports on,
// named as a file or found in a folder.
TEST_F(Cli, CheckOntoItsOwnInputIsRefused) {
    const std::string tape = "G1X1000F4650\nG3X100Y100I100\n";
    fs::create_directories(dir / "d");
    WriteAll(dir / "d" / "q.up", tape);
    for (const std::string args : {"d/q.up", "-r d", "./d/q.up d"}) {
        const Outcome o = Shell(dir, "\"$MORVEX\" check " + args + " >>d/q.up");
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_EQ(o.err.rfind("-: error: standard output is the input ", 0), 0u) << args << ": " << o.err;
        EXPECT_NE(o.err.find("q.up; not written\n"), std::string::npos) << args << ": " << o.err;
        EXPECT_EQ(ReadAll(dir / "d" / "q.up"), tape) << args;
    }
    // Into another file the report is written as before.
    const Outcome o = Shell(dir, "\"$MORVEX\" check d/q.up >>report.txt");
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(ReadAll(dir / "report.txt").find("d/q.up:2: error: "), std::string::npos);
}

// A folder stands for its own tapes; with -r for those of its folders at any
// depth too, each folder's entries in name order, links to folders not
// followed. check takes folders and -r the same way.
TEST_F(Cli, RecursionAndItsOrder) {
    const fs::path arc = dir / "arc";
    fs::create_directories(arc / "a" / "m");
    fs::create_directories(arc / "c");
    fs::create_directories(dir / "elsewhere");
    // A message from every conversion, and a finding of check (the long line).
    const std::string tape = "G18X100\n" + std::string(120, 'N') + "\n";
    for (const char* name : {"b.up", "A.up", "a/z.UP", "a/m/k.ptp", "a/m/notes.txt", "../elsewhere/x.up"}) {
        WriteAll(arc / name, tape);
    }
    fs::create_directory_symlink("../elsewhere", arc / "link");
    const std::vector<std::string> order = {"arc/A.up", "arc/a/m/k.ptp", "arc/a/z.UP", "arc/b.up"};

    const Outcome o = Morvex(dir, {"-r", "-j", "3", "arc"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<std::string> expected;
    for (const std::string& name : order) {
        const std::string cls = name.substr(0, name.rfind('.')) + ".cls";
        expected.push_back(name + ":1: warning: Внимание Перекодировка верна только для INDRAMAT !!!");
        expected.push_back(name + ": info: Файл [ " + cls + " ] записан на диск Преобразование завершено");
        EXPECT_EQ(ReadAll(dir / cls), EngineCls(tape, FileNameOf(name))) << name;
    }
    expected.push_back("morvex: 4 converted, 0 kept, 0 failed in T s");
    EXPECT_EQ(o.ErrLines(), expected);
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "x.cls"));

    // check: the same tapes in the same order; without -r those of the folder only.
    auto checked = [&](std::vector<std::string> args) {
        const Outcome c = Morvex(dir, std::move(args));
        EXPECT_EQ(c.status, 1) << c.err;
        std::vector<std::string> files;
        std::istringstream lines(c.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(": error: ") != std::string::npos) files.push_back(line.substr(0, line.find(':')));
        }
        return files;
    };
    EXPECT_EQ(checked({"check", "-r", "arc"}), order);
    EXPECT_EQ(checked({"check", "arc"}), (std::vector<std::string>{"arc/A.up", "arc/b.up"}));
    const Outcome none = Morvex(dir, {"check", "-r", "arc/c"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "arc/c: error: no *.up or *.ptp files in this folder or below it\n");
}

// --output-dir: every CLS at the place of its tape below the folder argument,
// folders made as needed, the tree of tapes untouched; a file argument's CLS
// directly in the folder; two tapes with one CLS file there are a collision.
TEST_F(Cli, OutputDirMirrorsTheTree) {
    const fs::path arc = dir / "arc";
    fs::create_directories(arc / "a" / "m");
    fs::create_directories(dir / "other");
    WriteAll(arc / "A.up", "X100\n");
    WriteAll(arc / "a" / "z.UP", "X200\n");
    WriteAll(arc / "a" / "m" / "k.ptp", "X300\n");
    WriteAll(dir / "other" / "A.up", "X400\n");
    const auto tapes = Tree(arc);

    Outcome o = Morvex(dir, {"-q", "-r", "--output-dir", "out/new", "arc"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{
                                     {"new/A.cls", EngineCls("X100\n", "A.up")},
                                     {"new/a/m/k.cls", EngineCls("X300\n", "k.ptp")},
                                     {"new/a/z.cls", EngineCls("X200\n", "z.UP")},
                                 }));
    EXPECT_EQ(Tree(arc), tapes);

    o = Morvex(dir, {"-q", "--output-dir", "flat", "arc/a/z.UP", "arc/A.up", "other/A.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "other/A.up: error: flat/A.cls is the CLS file of arc/A.up already; not converted\n");
    EXPECT_EQ(Tree(dir / "flat"), (std::map<std::string, std::string>{
                                      {"A.cls", EngineCls("X100\n", "A.up")},
                                      {"z.cls", EngineCls("X200\n", "z.UP")},
                                  }));

    o = Morvex(dir, {"--output-dir", "x", "-o", "y.cls", "arc/A.up"});
    EXPECT_EQ(o.status, 2);
}

// -j N converts across files and leaves exactly what -j 1 leaves: the bytes of
// every file, the messages grouped per tape in input order, the exit status.
// The tree has messages and warnings, a missing file, a collision, a kept CLS
// file and a folder without tapes; its first tape is the longest, so that later
// ones finish first.
TEST_F(Cli, ParallelRunsMatchOneAtATime) {
    const fs::path arc = dir / "arc";
    std::mt19937 random(7);
    for (int i = 0; i < 36; ++i) {
        const fs::path folder = arc / ("f" + std::to_string(i % 3)) / (i % 2 ? "deep" : "");
        fs::create_directories(folder);
        std::string tape = Moves(i == 0 ? 300000 : 50 + random() % 3000);
        if (i % 4 == 1) tape += "G18X5\r\n";                 // the INDRAMAT reminder
        if (i % 5 == 2) tape += "F4300\r\n";                 // a bad feed code
        if (i % 7 == 3) tape += "G19G2X0\r\n";               // a full circle
        if (i % 6 == 4) tape += std::string(120, 'N') + "\r\n";  // a line in pieces
        WriteAll(folder / ("t" + std::to_string(i) + (i % 3 ? ".up" : ".UP")), tape);
    }
    WriteAll(arc / "f1" / "deep" / "t1.ptp", Moves(10));  // the CLS file of t1.up beside it
    fs::create_directories(dir / "empty");
    WriteAll(dir / "single.up", Moves(20) + "G18\r\n");
    const std::vector<std::string> args = {"-r", "arc", "missing.up", "empty", "single.up"};
    auto reset = [&] {
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (e.path().extension() == ".cls") fs::remove(e.path());
        }
        WriteAll(arc / "f2" / "t2.cls", "KEPT");  // exists: kept without a terminal
    };

    reset();
    const Outcome one = Morvex(dir, [&] {
        auto a = args;
        a.insert(a.begin(), {"-j", "1"});
        return a;
    }());
    EXPECT_EQ(one.status, 1);
    const auto files = Tree(dir);
    EXPECT_EQ(files.at("arc/f2/t2.cls"), "KEPT");
    EXPECT_EQ(files.at("arc/f1/deep/t1.cls"), EngineCls(Moves(10), "t1.ptp"));
    const std::string lines = Untimed(one.err);
    for (const char* part : {"missing.up: error: ", "empty: error: no *.up", "arc/f1/deep/t1.up: error: arc/f1/deep/t1.cls is the CLS",
                             "Неверно задана подача!", "Полная окружность", "INDRAMAT",
                             "morvex: 36 converted, 1 kept, 2 failed in T s"}) {
        EXPECT_NE(lines.find(part), std::string::npos) << part;
    }
    for (const char* jobs : {"2", "4", "4", "16"}) {
        reset();
        auto a = args;
        a.insert(a.begin(), {"-j", jobs});
        const Outcome many = Morvex(dir, a);
        EXPECT_EQ(many.status, one.status) << jobs;
        EXPECT_EQ(Untimed(many.err), lines) << "-j " << jobs;
        EXPECT_TRUE(Tree(dir) == files) << "-j " << jobs;
    }
}

// The summary line: tapes converted, kept and failed, and the time; not for a
// single tape, not with -q. A tape kept by -n fails the run only with --strict.
TEST_F(Cli, SummaryLine) {
    for (const char* name : {"a.up", "b.up", "c.up"}) WriteAll(dir / name, "X100\n");
    WriteAll(dir / "c.cls", "KEPT");
    Outcome o = Morvex(dir, {"-n", "a.up", "b.up", "c.up", "missing.up"});
    EXPECT_EQ(o.status, 1);
    ASSERT_FALSE(o.ErrLines().empty());
    EXPECT_EQ(o.ErrLines().back(), "morvex: 2 converted, 1 kept, 1 failed in T s");

    o = Morvex(dir, {"-n", "a.up", "b.up", "c.up"});
    EXPECT_EQ(o.status, 0) << "a resumed batch";
    EXPECT_EQ(o.ErrLines().back(), "morvex: 0 converted, 3 kept, 0 failed in T s");
    o = Morvex(dir, {"-n", "--strict", "a.up", "b.up", "c.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.ErrLines().back(), "morvex: 0 converted, 3 kept, 0 failed in T s");

    o = Morvex(dir, {"-q", "-y", "a.up", "b.up", "missing.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                "missing.up: error: Файл Данных [ missing.up ] не найден ! (No such file or directory)"}));
    o = Morvex(dir, {"-y", "a.up"});
    EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                "a.up: info: Файл [ a.cls ] записан на диск Преобразование завершено"}));
}

// On a terminal a run longer than a second keeps a progress line below the
// messages and erases it at the end; with standard error on a pipe nothing of
// it is printed. A FIFO that its writer holds open makes the run long: on the
// terminal until the progress line is seen, on a pipe for well over a second.
TEST_F(Cli, ProgressOnlyOnATerminal) {
    WriteAll(dir / "a.up", "X100\n");
    std::string plain;
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        const fs::path fifo = dir / "slow.up";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::mutex mutex;
        std::condition_variable changed;
        bool progressShown = false;
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            const std::string head = "G1X100F4650\n", rest = "X5\n";
            EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
            if (terminal) {
                // The line comes after a second, once a.up is done; the limit only
                // keeps a broken build from hanging the test.
                std::unique_lock lock(mutex);
                EXPECT_TRUE(changed.wait_for(lock, std::chrono::minutes(2), [&] { return progressShown; }))
                    << "no progress line";
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            }
            EXPECT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
            ::close(fd);
        });
        Terminal where{false, terminal, "", [&](const std::string& err) {
            if (err.find("\rmorvex: 1/2 tapes, ") == std::string::npos) return;
            std::lock_guard lock(mutex);
            progressShown = true;
            changed.notify_all();
        }};
        const Outcome o = RunProgram(dir, MORVEX_EXE, {"-y", "-j", "2", "a.up", "slow.up"}, where);
        writer.join();
        fs::remove(fifo);
        EXPECT_EQ(o.status, 0) << o.err;
        if (!terminal) {
            EXPECT_EQ(o.err.find('\r'), std::string::npos) << o.err;
            EXPECT_EQ(o.ErrLines(), (std::vector<std::string>{
                                        "a.up: info: Файл [ a.cls ] записан на диск Преобразование завершено",
                                        "slow.up: info: Файл [ slow.cls ] записан на диск Преобразование завершено",
                                        "morvex: 2 converted, 0 kept, 0 failed in T s",
                                    }));
            plain = Untimed(o.err);
            continue;
        }
        // The terminal shows line ends as CR LF.
        const std::string shown = std::regex_replace(o.err, std::regex("\r\n"), "\n");
        std::smatch progress;
        ASSERT_TRUE(std::regex_search(shown, progress, std::regex("\rmorvex: 1/2 tapes, 0\\.0 MB, (\\d+):(\\d\\d)")))
            << shown;
        EXPECT_GE(std::stoi(progress[1]) * 60 + std::stoi(progress[2]), 1) << "not before a second";
        EXPECT_LT(static_cast<std::size_t>(progress.position(0)), shown.find("slow.up: info:"))
            << "shown while the slow tape is converted";
        // Without the progress lines and their erasing, the same text as on a pipe.
        std::string rest = std::regex_replace(shown, std::regex("\rmorvex: \\d+/\\d+ tapes, [^\r\n]*"), "");
        rest = std::regex_replace(rest, std::regex("\r +\r"), "");
        EXPECT_EQ(Untimed(rest), plain);
    }
}

// With -j the overwrite question of each tape comes on the terminal in the
// order of the tapes, after the messages of the tapes before it; each answer
// goes to its tape, as with -j 1.
TEST_F(Cli, ParallelQuestionsComeInInputOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("t" + std::to_string(i) + ".up");
        WriteAll(dir / names.back(), Moves(i == 0 ? 60000 : 10));
    }
    std::map<std::string, std::string> shown;
    for (const std::string jobs : {"1", "4"}) {
        for (int i = 0; i < 6; ++i) fs::remove(dir / ("t" + std::to_string(i) + ".cls"));
        WriteAll(dir / "t1.cls", "EARLIER");
        WriteAll(dir / "t4.cls", "EARLIER");
        std::vector<std::string> args = {"-j", jobs};
        args.insert(args.end(), names.begin(), names.end());
        const Outcome o = Morvex(dir, args, true, "y\nn\n");
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(ReadAll(dir / "t1.cls"), EngineCls(Moves(10), "t1.up")) << jobs;
        EXPECT_EQ(ReadAll(dir / "t4.cls"), "EARLIER") << jobs;
        shown[jobs] = Untimed(o.err);
    }
    EXPECT_EQ(shown["4"], shown["1"]);
    const std::string& err = shown["1"];
    const std::size_t first = err.find("t0.up: info: Файл [ t0.cls ] записан");
    const std::size_t ask1 = err.find("t1.up: Файл [ t1.cls ] уже существует Перезаписать существующий ? [y/N] ");
    const std::size_t ask4 = err.find("t4.up: Файл [ t4.cls ] уже существует Перезаписать существующий ? [y/N] ");
    EXPECT_LT(first, ask1) << err;
    EXPECT_LT(ask1, ask4) << err;
    EXPECT_NE(ask4, std::string::npos) << err;
}

}  // namespace
