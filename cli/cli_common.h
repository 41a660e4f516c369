// What the subcommands of morvex share: exit codes, usage errors, message lines,
// option values and writing what they generate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}
struct TapeCheckOptions;
struct Vec3;

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Parses the command line into `app`. Returns -1 when the command is to go on,
// else the exit status to return at once (help, version, or a usage error, whose
// one-line reason and the usage have been printed).
int Parse(CLI::App& app, int argc, char** argv);

// Prints "morvex COMMAND: REASON" and the command's help to standard error;
// returns kExitUsage.
int UsageError(const CLI::App& app, const std::string& reason);

// Writes bytes to standard error as they are.
void PrintError(std::string_view text);

// "FILE:LINE: KIND: TEXT" (LINE and its colon left out when 0), TEXT with its
// white space folded into blanks, and a line end.
std::string MessageLine(std::string_view file, std::uint64_t line, std::string_view kind, std::string_view text);

// Option values: a start point "X,Y,Z" (each within the dialog's limits) and a
// number of millimetres not below 0. False with `reason` set on failure.
bool ParseStartOption(const std::string& text, Vec3& start, std::string& reason);
bool ParseToleranceOption(const std::string& text, double& tolerance, std::string& reason);
// Both into the options of a check, each only when given (its text not empty);
// the others keep their values.
bool ParseCheckOptions(const std::string& toleranceText, const std::string& startText, TapeCheckOptions& options,
                       std::string& reason);

// "cannot open the file" and the system's reason why `path` cannot be opened
// for reading, such as " (No such file or directory)".
std::string CannotOpenText(const std::string& path);

// `folder` and `name` joined by the platform's separator; `name` alone when
// `folder` is empty.
std::string JoinPath(const std::string& folder, const std::string& name);

// Whether a file name is a tape's: its extension .up or .ptp in any letter case.
bool IsTapeName(std::string_view name);

// One of the tapes that the FILE|DIR arguments of a command stand for.
struct CInputTape {
    // The file as named on the command line, or its folder argument joined with
    // the names below it.
    std::string path;
    // The folders between the folder argument and the file, joined by the
    // platform's separator; empty for a file argument or a tape directly in it.
    std::string folder;
    // Not empty: no tape but what is to be said about `path` instead (a folder
    // without tapes, one that cannot be read).
    std::string problem;
};

// A file argument stands for itself. A folder stands for the *.up and *.ptp
// files in it, in name order, and with `recursive` for those in its folders at
// any depth too, each folder's entries in name order; symbolic links to folders
// are not followed below a folder argument.
std::vector<CInputTape> CollectTapes(const std::vector<std::string>& arguments, bool recursive);

// Where a command writes what it generates (an SVG picture, a fixed tape, G-code).
struct COutputRules {
    // The files the command reads: none of them may be the output, by name or by
    // identity (a hard link, a symbolic link, /dev/stdout redirected to it).
    std::vector<std::string> inputs;
    // Replace an existing file without asking.
    bool replace = false;
    // Whether an existing file may be replaced without `replace`, judged by its
    // first bytes (for example: it is an SVG picture). Null: never.
    std::function<bool(std::string_view head)> replaceable;
};

// Writes `bytes` to `output` under `rules`, through a temporary file renamed
// into place; "-" (standard output) and names that reach a descriptor
// (/dev/stdout) are written in place. Returns kExitOk, or kExitFailed after an
// "OUTPUT: error: ..." line on standard error.
int WriteOutput(const std::string& output, std::string_view bytes, const COutputRules& rules);

}  // namespace cli
