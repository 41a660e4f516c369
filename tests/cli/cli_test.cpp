// The morvex executable run on temporary files: options, message lines,
// the overwrite question and exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recoder.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::istringstream s(err);
        for (std::string line; std::getline(s, line);) lines.push_back(line);
        return lines;
    }
};

// Runs `program args...` in `dir` with standard input from /dev/null, or from a
// terminal that receives `typed` when `terminal` is set; $MORVEX names morvex.
Outcome Run(const fs::path& dir, const std::string& program, std::vector<std::string> args, bool terminal,
            const std::string& typed) {
    int outPipe[2], errPipe[2];
    EXPECT_EQ(::pipe(outPipe), 0);
    EXPECT_EQ(::pipe(errPipe), 0);
    int master = -1;
    std::string slaveName;
    if (terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        slaveName = ::ptsname(master);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = terminal ? ::open(slaveName.c_str(), O_RDWR) : ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::setenv("MORVEX", MORVEX_EXE, 1);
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
    if (terminal && !typed.empty()) {
        EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }
    Outcome o;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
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
               const std::string& typed = "") {
    return Run(dir, MORVEX_EXE, std::move(args), terminal, typed);
}

// Runs a shell command line in `dir`.
Outcome Shell(const fs::path& dir, const std::string& script) { return Run(dir, "/bin/sh", {"-c", script}, false, ""); }

std::vector<std::string> TempFiles(const fs::path& dir) {
    std::vector<std::string> temps;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".tmp")) temps.push_back(name);
    }
    return temps;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// What an engine writes for the tape without any window or process around it.
std::string EngineCls(const std::string& tape, const std::string& name) {
    CRecoder engine;
    engine.m_fileName = name;
    std::string cls;
    engine.ConvertBuffer(tape, cls);
    return cls;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("morvex-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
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
                                "t.up:2: info: Внимание Перекодировка верна только для INDRAMAT !!!",
                                "t.up:3: info: Неверно задана подача!",
                                "t.up:4: info: Ошибка Полная окружность: G19G2X0 Удалите данный кадр из UP-программы!!!",
                            }));
}

// A run that writes no CLS file says so as an error, with the system's reason.
TEST_F(Cli, SourceNotFound) {
    const Outcome o = Morvex(dir, {"missing.up"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "missing.up: error: Файл Данных [ missing.up ] не найден ! (No such file or directory)\n");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Cli, OverwriteWithoutTerminal) {
    WriteAll(dir / "PROG.UP", "X100\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        bool replaced;
        const char* hint;
    } cases[] = {
        {{"PROG.UP"}, 1, false, "use --yes"},
        {{"-n", "PROG.UP"}, 1, false, "--no-clobber"},
        {{"--no-clobber", "PROG.UP"}, 1, false, "--no-clobber"},
        {{"-y", "PROG.UP"}, 0, true, "записан на диск"},
        {{"--yes", "PROG.UP"}, 0, true, "записан на диск"},
    };
    for (const Case& c : cases) {
        WriteAll(dir / "PROG.cls", "earlier output");
        const Outcome o = Morvex(dir, c.args);
        EXPECT_EQ(o.status, c.status) << c.args[0];
        EXPECT_EQ(ReadAll(dir / "PROG.cls") == "earlier output", !c.replaced) << c.args[0];
        EXPECT_NE(o.err.find(c.hint), std::string::npos) << c.args[0] << ": " << o.err;
        if (!c.replaced) {
            EXPECT_EQ(o.ErrLines().size(), 1u) << o.err;
            EXPECT_EQ(o.err.rfind("PROG.UP: error: Файл [ PROG.cls ] уже существует Перезаписать существующий ?", 0),
                      0u)
                << o.err;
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
        {"1,2,3,4", 2, "morvex: --start needs three values"},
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
    EXPECT_EQ(o.err, "b.up:1: info: Неизвестная ошибка !!!!!!!\n");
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

TEST_F(Cli, UsageHelpAndVersion) {
    Outcome o = Morvex(dir, {});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("Usage: morvex"), std::string::npos);
    o = Morvex(dir, {"-y", "-n", "x.up"});
    EXPECT_EQ(o.status, 2);
    o = Morvex(dir, {"--bogus", "x.up"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.ErrLines().at(0).rfind("morvex: ", 0), 0u);
    o = Morvex(dir, {"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("--no-clobber"), std::string::npos);
    EXPECT_NE(o.out.find("--start"), std::string::npos);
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

}  // namespace
