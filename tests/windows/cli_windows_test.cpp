// morvex.exe on Windows: Cyrillic arguments, paths that start with "/", the NUL
// device as input, text in a console, the typed answer, Ctrl-C, a CLS held open
// by another program, long paths, and the resources of the executables.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_io.h"
#include "recoder.h"
#include "win_support.h"

namespace fs = std::filesystem;
using namespace wintest;

namespace {

std::wstring ProgramPath(const wchar_t* relative) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (fs::path(self).parent_path() / relative).lexically_normal().wstring();
}

std::wstring MorvexExe() { return ProgramPath(MORVEX_EXE_FROM_TESTS); }


// A path to `dir` that starts with "/": on Windows the path on the current drive
// without its letter; under Wine, which takes such a path for one of the host's
// own, the host's path.
std::string RootedPath(const fs::path& dir) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName != nullptr) {
        char* name = unixName(dir.c_str());
        const std::string path = name;
        HeapFree(GetProcessHeap(), 0, name);
        return path;
    }
    std::string rooted = Utf8(dir.wstring()).substr(2);
    for (char& c : rooted) {
        if (c == '\\') c = '/';
    }
    return rooted;
}

bool HasTemporary(const fs::path& dir) {
    for (const std::string& name : FileNames(dir)) {
        if (name.find(".tmp") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// The examples convert to the bytes of their golden files, as on Linux, also
// from a start point that no float holds.
TEST(WindowsCli, ExamplesMatchTheirGoldenFiles) {
    CTempDir dir("golden");
    const fs::path data = ProgramPath(L"data");
    struct Case {
        std::vector<std::string> args;
        const char* tape;
        const char* output;
        const char* golden;
    } cases[] = {
        {{"-q", "bracket.up"}, "bracket.up", "bracket.cls", "bracket.cls"},
        {{"-q", "pocket.up"}, "pocket.up", "pocket.cls", "pocket.cls"},
        {{"-q", "flange.up"}, "flange.up", "flange.cls", "flange.cls"},
        {{"-q", "-s", "110.5,-1384.7768,20.00005", "-o", "start.cls", "flange.up"}, "flange.up", "start.cls",
         "flange-start.cls"},
    };
    for (const Case& c : cases) {
        fs::copy_file(data / c.tape, dir.Path() / c.tape, fs::copy_options::overwrite_existing);
        const Outcome o = RunProgram(MorvexExe(), c.args, dir.Path());
        EXPECT_EQ(o.status, 0u) << c.golden << "\n" << o.err;
        const std::string golden = ReadBytes(data / c.golden);
        ASSERT_FALSE(golden.empty()) << c.golden;
        EXPECT_EQ(ReadBytes(dir.Path() / c.output), golden) << c.golden;
    }
}

// Arguments arrive as UTF-16 whatever the ANSI code page: Cyrillic names of
// files and folders are found, and TOOL PATH/ names the file as the engine does.
TEST(WindowsCli, CyrillicNamesOnTheCommandLine) {
    CTempDir dir("cyrillic");
    fs::create_directory(dir.Path() / Wide("папка"));
    const fs::path tape = dir.Path() / Wide("папка") / Wide("деталь.up");
    WriteBytes(tape, kTape);
    const std::string absolute = Utf8(tape.wstring());
    struct Case {
        std::vector<std::string> args;
        const char* what;
    } cases[] = {
        {{"-q", "-s", "10.5,-3.25,100", "папка\\деталь.up"}, "relative path"},
        {{"-q", "-y", "-s", "10.5,-3.25,100", absolute}, "absolute path"},
        {{"-q", "-y", "-s", "10.5,-3.25,100", "папка"}, "folder"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunProgram(MorvexExe(), c.args, dir.Path());
        EXPECT_EQ(o.status, 0u) << c.what << "\n" << o.err;
        EXPECT_EQ(ReadBytes(dir.Path() / Wide("папка") / Wide("деталь.cls")),
                  EngineCls(kTape, "деталь.up", 10.5, -3.25, 100))
            << c.what;
    }
    // Messages name the file as it was given.
    const Outcome o = RunProgram(MorvexExe(), {"-y", "папка\\деталь.up"}, dir.Path());
    EXPECT_NE(o.err.find("папка\\деталь.up:3: warning: "), std::string::npos) << o.err;
}

// A path that starts with "/" (the current drive's root) is a path, not an
// option, in the conversion and in the subcommands.
TEST(WindowsCli, SlashPathsAreNotOptions) {
    CTempDir dir("slash");
    WriteBytes(dir.Path() / L"part.up", kTape);
    const std::string rooted = RootedPath(dir.Path());
    ASSERT_EQ(rooted[0], '/');
    const Outcome convert = RunProgram(MorvexExe(), {"-q", rooted + "/part.up"}, dir.Path());
    EXPECT_EQ(convert.status, 0u) << convert.err;
    EXPECT_EQ(ReadBytes(dir.Path() / L"part.cls"), EngineCls(kTape, "part.up"));
    const Outcome check = RunProgram(MorvexExe(), {"check", rooted + "/part.cls"}, dir.Path());
    EXPECT_EQ(check.status, 0u) << check.err;
    const Outcome info = RunProgram(MorvexExe(), {"info", rooted + "/part.up"}, dir.Path());
    EXPECT_EQ(info.status, 0u) << info.err;
    const Outcome plot = RunProgram(MorvexExe(), {"plot", rooted + "/part.up", "-o", rooted + "/part.svg"}, dir.Path());
    EXPECT_EQ(plot.status, 0u) << plot.err;
    EXPECT_TRUE(fs::exists(dir.Path() / L"part.svg"));
}

// Input from NUL is no terminal: nothing is asked, and the message says what to do.
TEST(WindowsCli, NulInputIsNoTerminal) {
    CTempDir dir("nul");
    WriteBytes(dir.Path() / L"part.up", kTape);
    WriteBytes(dir.Path() / L"part.cls", "earlier");
    for (const Input input : {Input::NulDevice, Input::Pipe}) {
        const Outcome o = RunProgram(MorvexExe(), {"part.up"}, dir.Path(), input);
        EXPECT_EQ(o.status, 1u);
        EXPECT_NE(o.err.find("use --yes to overwrite"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("[y/N]"), std::string::npos) << o.err;
        EXPECT_EQ(ReadBytes(dir.Path() / L"part.cls"), "earlier");
    }
}

namespace {

// The system's text for a Windows error in the user's language, without its
// full stop and line end.
std::string SystemText(DWORD code) {
    wchar_t text[512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   text, 512, nullptr);
    std::wstring wide(text, n);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.')) {
        wide.pop_back();
    }
    return Utf8(wide);
}

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace

// The command line's own texts come from the catalogues built into it, in the
// user's display language, and the system's reason is Windows's own text in
// that language (in English the C runtime's, as before). ctest runs this test twice: in English, and under Wine with
// LC_ALL=ru_RU.UTF-8, which makes Russian the display language.
TEST(WindowsCli, TextsInTheUsersLanguage) {
    const LANGID language = PRIMARYLANGID(GetUserDefaultUILanguage());
    if (language != LANG_RUSSIAN && language != LANG_ENGLISH) {
        GTEST_SKIP() << "the user's display language is neither Russian nor English";
    }
    const bool russian = language == LANG_RUSSIAN;
    CTempDir dir("language");
    WriteBytes(dir.Path() / L"part.up", kTape);
    WriteBytes(dir.Path() / L"part.cls", "earlier");
    // In English the C runtime's reason, as ever; else the system's own text.
    const std::string reason = russian ? SystemText(ERROR_FILE_NOT_FOUND) : std::string(std::strerror(ENOENT));
    ASSERT_FALSE(reason.empty());
    struct Case {
        std::vector<std::string> args;
        std::string english, russian;
    } cases[] = {
        {{"-n", "part.up"}, "part.up: info: part.cls exists, kept (--no-clobber)\n",
         "part.up: info: part.cls уже существует, оставлен (--no-clobber)\n"},
        {{"-j", "0", "part.up"},
         "morvex: --jobs needs a whole number from 1 to 1024: '0'\nUsage: morvex [options] FILE|DIR...\n"
         "Try 'morvex --help' for more information.\n",
         "morvex: --jobs требует целое число от 1 до 1024: '0'\nИспользование: morvex [параметры] FILE|DIR...\n"
         "Подробнее: 'morvex --help'.\n"},
        {{"nosuch.up"}, "nosuch.up: error: Файл Данных [ nosuch.up ] не найден ! (" + reason + ")\n",
         "nosuch.up: error: Файл Данных [ nosuch.up ] не найден ! (" + reason + ")\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunProgram(MorvexExe(), c.args, dir.Path());
        EXPECT_EQ(WithoutCarriageReturns(o.err), russian ? c.russian : c.english) << c.args.front();
        EXPECT_EQ(ReadBytes(dir.Path() / L"part.cls"), "earlier");
    }
    // The reason is the language's own, not the English text.
    if (russian) {
        EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](char ch) { return (ch & 0x80) != 0; })) << reason;
    }
}

// Standard error into a pipe or a file gets the UTF-8 bytes as they are.
TEST(WindowsCli, PipesGetUtf8Bytes) {
    CTempDir dir("pipe");
    WriteBytes(dir.Path() / L"part.up", kTape);
    const Outcome o = RunProgram(MorvexExe(), {"part.up"}, dir.Path());
    EXPECT_EQ(o.status, 0u);
    // Text mode: a line ends with CR LF, as Windows programs read it.
    EXPECT_NE(o.err.find("part.up:3: warning: Внимание Перекодировка верна только для INDRAMAT !!!\r\n"),
              std::string::npos)
        << o.err;
    const Outcome help = RunProgram(MorvexExe(), {"--help"}, dir.Path());
    EXPECT_EQ(help.status, 0u);
    EXPECT_NE(help.out.find("Н33"), std::string::npos) << help.out;
}

// "-o -" into a pipe: the CLS and a fixed tape as their bytes, each line end one
// CR LF (standard output is in text mode, which would double the CR).
TEST(WindowsCli, StandardOutputGetsTheBytes) {
    CTempDir dir("stdout");
    WriteBytes(dir.Path() / L"part.up", kTape);
    const Outcome cls = RunProgram(MorvexExe(), {"-q", "-o", "-", "part.up"}, dir.Path());
    EXPECT_EQ(cls.status, 0u) << cls.err;
    EXPECT_EQ(cls.out, EngineCls(kTape, "part.up"));
    WriteBytes(dir.Path() / L"arc.up", "N1 G17 G1 X1000 F4650\r\nN2 G3 X-1000 Y-1000 I1000\r\nM30\r\n");
    const Outcome fixed = RunProgram(MorvexExe(), {"fix", "arc.up", "-o", "-"}, dir.Path());
    EXPECT_EQ(fixed.status, 0u) << fixed.err;
    EXPECT_EQ(fixed.out, "N1 G17 G1 X1000 F4650\r\nN2 G3 X-1000 Y1000 I1000\r\nX-1000 Y-1000 J1000\r\n"
                         "X1000 Y-1000 I1000\r\nM30\r\n");
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"arc.up", "part.up"}));
}

// A console of the test's own: morvex writes its text there as characters and
// reads the answer typed there.
class ConsoleCli : public ::testing::Test {
protected:
    void SetUp() override {
        FreeConsole();
        if (!AllocConsole()) GTEST_SKIP() << "no console can be made here";
        m_out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        m_in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        // The code page a console starts with mangles UTF-8 bytes written to it.
        SetConsoleOutputCP(437);
        SetConsoleCP(437);
    }
    void TearDown() override {
        CloseHandle(m_out);
        CloseHandle(m_in);
        FreeConsole();
    }
    // The characters on the console's screen, its lines joined with "\n" and
    // their trailing blanks dropped.
    std::string Screen() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(m_out, &info);
        std::string text;
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(m_out, line.data(), info.dwSize.X, COORD{0, row}, &read);
            line.resize(read);
            while (!line.empty() && line.back() == L' ') line.pop_back();
            text += Utf8(line) + "\n";
        }
        return text;
    }
    void Type(const std::wstring& keys) {
        std::vector<INPUT_RECORD> records;
        for (const wchar_t c : keys) {
            INPUT_RECORD r{};
            r.EventType = KEY_EVENT;
            r.Event.KeyEvent.bKeyDown = TRUE;
            r.Event.KeyEvent.wRepeatCount = 1;
            r.Event.KeyEvent.uChar.UnicodeChar = c;
            r.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
            records.push_back(r);
            r.Event.KeyEvent.bKeyDown = FALSE;
            records.push_back(r);
        }
        DWORD written = 0;
        WriteConsoleInputW(m_in, records.data(), static_cast<DWORD>(records.size()), &written);
    }
    HANDLE m_out = INVALID_HANDLE_VALUE;
    HANDLE m_in = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleCli, MessagesAreShownAsCharacters) {
    CTempDir dir("console");
    WriteBytes(dir.Path() / L"part.up", kTape);
    const Outcome o = RunProgram(MorvexExe(), {"part.up"}, dir.Path(), Input::Console);
    EXPECT_EQ(o.status, 0u);
    const std::string screen = Screen();
    EXPECT_NE(screen.find("part.up:3: warning: Внимание Перекодировка верна только для INDRAMAT !!!"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Файл [ part.cls ] записан на диск"), std::string::npos) << screen;
}

// The overwrite question is asked on a console, and a Russian "да" typed there counts.
TEST_F(ConsoleCli, TypedAnswerIsRead) {
    CTempDir dir("answer");
    WriteBytes(dir.Path() / L"part.up", kTape);
    struct Case {
        std::wstring typed;
        DWORD status;
        bool replaced;
    } cases[] = {{L"да\r", 0, true}, {L"д\r", 0, true}, {L"нет\r", 1, false}, {L"\r", 1, false}};
    for (const Case& c : cases) {
        WriteBytes(dir.Path() / L"part.cls", "earlier");
        FlushConsoleInputBuffer(m_in);
        Type(c.typed);
        const Outcome o = RunProgram(MorvexExe(), {"part.up"}, dir.Path(), Input::Console);
        EXPECT_EQ(o.status, c.status) << Utf8(c.typed);
        EXPECT_EQ(ReadBytes(dir.Path() / L"part.cls") != "earlier", c.replaced) << Utf8(c.typed);
    }
    EXPECT_NE(Screen().find("[y/N]"), std::string::npos);
}

BOOL WINAPI SwallowControlEvent(DWORD) { return TRUE; }

// Ctrl-C in the middle of a run: the earlier CLS stays, and no temporary file is
// left. The run is held mid-way by its messages: standard error is a pipe that
// nobody reads. The test itself lets the Ctrl-C of its console pass.
TEST_F(ConsoleCli, InterruptRemovesTheTemporaryFile) {
    SetConsoleCtrlHandler(SwallowControlEvent, TRUE);
    CTempDir dir("interrupt");
    std::string tape = "N1 G01 X100 Y-200 Z5 F0313\r\n";
    for (int i = 0; i < 20000; ++i) tape += "G18\r\n";
    WriteBytes(dir.Path() / L"long.up", tape);
    WriteBytes(dir.Path() / L"long.cls", "earlier");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE errRead = nullptr, errWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&errRead, &errWrite, &inherit, 0));
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    const HANDLE process = Start(MorvexExe(), {"-y", "long.up"}, dir.Path(), 0, errWrite);
    CloseHandle(errWrite);
    ASSERT_NE(process, nullptr);
    bool seen = false;
    for (int i = 0; i < 5000 && !seen; ++i) {
        seen = HasTemporary(dir.Path());
        if (!seen) Sleep(2);
    }
    EXPECT_TRUE(seen) << "the run made no temporary file";
    // Held by the full pipe, the run still has the file open.
    EXPECT_EQ(WaitForSingleObject(process, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const DWORD waited = WaitForSingleObject(process, 30000);
    SetConsoleCtrlHandler(SwallowControlEvent, FALSE);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process, 1);
    ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    CloseHandle(errRead);
    EXPECT_EQ(status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(ReadBytes(dir.Path() / L"long.cls"), "earlier");
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"long.cls", "long.up"}));
}

// A CLS that another program holds open (without letting it be replaced) is
// reported and kept, and the new output goes away.
TEST(WindowsCli, ClsHeldOpenIsKept) {
    CTempDir dir("held");
    WriteBytes(dir.Path() / L"part.up", kTape);
    WriteBytes(dir.Path() / L"part.cls", "earlier");
    const HANDLE held = CreateFileW((dir.Path() / L"part.cls").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Outcome o = RunProgram(MorvexExe(), {"-y", "part.up"}, dir.Path());
    CloseHandle(held);
    EXPECT_EQ(o.status, 1u);
    EXPECT_NE(o.err.find("part.up: error: "), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("записан на диск"), std::string::npos) << o.err;
    EXPECT_EQ(ReadBytes(dir.Path() / L"part.cls"), "earlier");
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"part.cls", "part.up"}));
}

// Paths past 260 characters: a tape deep in long folder names, given as a file
// and as a folder, relative and absolute.
TEST(WindowsCli, PathsPast260Characters) {
    CTempDir dir("long");
    std::string relative;
    fs::path deep = dir.Path();
    for (int i = 0; i < 6; ++i) {
        const std::string part = std::string(60, static_cast<char>('a' + i));
        relative += (relative.empty() ? "" : "\\") + part;
        deep /= Wide(part);
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep.wstring()).c_str(), nullptr)) << GetLastError();
    }
    const std::wstring tape = L"\\\\?\\" + (deep / L"part.up").wstring();
    const HANDLE file = CreateFileW(tape.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, kTape.data(), static_cast<DWORD>(kTape.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_GT(Utf8(deep.wstring()).size(), 300u);
    const std::string absolute = Utf8(deep.wstring());
    for (const std::string& input : {relative + "\\part.up", relative, absolute + "\\part.up", absolute}) {
        const Outcome o = RunProgram(MorvexExe(), {"-q", "-y", input}, dir.Path());
        EXPECT_EQ(o.status, 0u) << input.size() << " characters\n" << o.err;
        const std::wstring cls = L"\\\\?\\" + (deep / L"part.cls").wstring();
        EXPECT_EQ(ReadBytes(cls), EngineCls(kTape, "part.up")) << input;
        DeleteFileW(cls.c_str());
    }
}

// The temporary output is created only when no file of its name exists.
TEST(WindowsFiles, NewFileIsNeverAnExistingOne) {
    CTempDir dir("exclusive");
    const std::string path = dir.Utf8Path() + "\\файл.tmp";
    std::FILE* first = morvex::CreateNewFile(path);
    ASSERT_NE(first, nullptr);
    std::fputs("first", first);
    std::fclose(first);
    errno = 0;
    EXPECT_EQ(morvex::CreateNewFile(path), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadBytes(dir.Path() / Wide("файл.tmp")), "first");
}

// Both executables carry the version resource and a manifest that asks for long paths.
TEST(WindowsResources, VersionAndManifest) {
    for (const wchar_t* relative : {MORVEX_EXE_FROM_TESTS, MORVEX_GUI_EXE_FROM_TESTS}) {
        const std::wstring exe = ProgramPath(relative);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        ASSERT_GT(size, 0u) << Utf8(exe);
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
        EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
        EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
        auto text = [&](const wchar_t* name) {
            wchar_t* value = nullptr;
            UINT chars = 0;
            const std::wstring key = std::wstring(L"\\StringFileInfo\\041904b0\\") + name;
            if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars)) return std::string();
            return Utf8(std::wstring(value));
        };
        EXPECT_EQ(text(L"ProductName"), "Квирон Application");
        EXPECT_EQ(text(L"InternalName"), "morvex");
        EXPECT_EQ(text(L"FileVersion"), "1.0.0.1");

        const HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        ASSERT_NE(manifest, nullptr) << Utf8(exe);
        const std::string xml(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                              SizeofResource(module, manifest));
        EXPECT_NE(xml.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos) << xml;
        FreeLibrary(module);
    }
}
