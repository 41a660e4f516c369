// What the Windows tests share: UTF-8 and UTF-16, temporary folders, files as
// bytes, and morvex.exe run with its standard streams caught.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wintest {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A small tape with a message on line 3 (the XZ plane warning) and an arc.
inline const std::string kTape =
    "N1 G90 X0 Y0 Z0 F0313\r\n"
    "N2 G01 X1000 Y2000 Z-500\r\n"
    "N3 G18\r\n"
    "N4 G17 G02 X1000 Y1000 I1000 J0\r\n"
    "N5 M02\r\n";

// The CLS the engine itself writes for `tape` named `name` from the start point.
std::string EngineCls(const std::string& tape, const std::string& name, double x = 0, double y = 0, double z = 0);

// A fresh folder under the system's temporary folder, removed with the object.
class CTempDir {
public:
    explicit CTempDir(const std::string& name);
    ~CTempDir();
    const std::filesystem::path& Path() const { return m_path; }
    // The folder as the engine takes paths: UTF-8, backslashes.
    std::string Utf8Path() const { return Utf8(m_path.wstring()); }

private:
    std::filesystem::path m_path;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The names in a folder, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

enum class Input { Pipe, NulDevice, Console };

struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out;  // the bytes written to standard output
    std::string err;  // and to standard error
};

// Runs `exe` with `args` (UTF-8) in `dir`: standard output and error into pipes,
// standard input from an empty pipe, the NUL device, or the test's own console
// (Console: then the output goes to that console too and is not caught).
Outcome RunProgram(const std::wstring& exe, const std::vector<std::string>& args, const std::filesystem::path& dir,
            Input input = Input::Pipe);

// Starts `exe` in `dir` on the test's console without waiting; the process handle.
// Its standard streams are the console's, standard error `err` when given.
HANDLE Start(const std::wstring& exe, const std::vector<std::string>& args, const std::filesystem::path& dir,
             DWORD creationFlags, HANDLE err = nullptr);

// A command line that CommandLineToArgvW splits back into exe and args.
std::wstring CommandLine(const std::wstring& exe, const std::vector<std::string>& args);

}  // namespace wintest
