// What the subcommands of morvex share: exit codes, usage errors, message lines,
// option values and writing what they generate.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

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
bool ParseStartOption(const std::string& text, double (&start)[3], std::string& reason);
bool ParseToleranceOption(const std::string& text, double& tolerance, std::string& reason);
// Both, each only when given (its text not empty); the others keep their values.
bool ParseToleranceAndStart(const std::string& toleranceText, const std::string& startText, double& tolerance,
                            double (&start)[3], std::string& reason);

// "cannot open the file" and the system's reason why `path` cannot be opened
// for reading, such as " (No such file or directory)".
std::string CannotOpenText(const std::string& path);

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
