// What the subcommands of morvex share: exit codes, usage errors, message lines,
// option values and writing what they generate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "output_rules.h"
#include "tape_list.h"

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

// The labels of CLI11's help (Usage, Options, Positionals, ...) and the help
// option's text in the user's language; Parse does it for every command.
void TranslateHelp(CLI::App& app);

// Prints "morvex COMMAND: REASON" and the command's help to standard error;
// returns kExitUsage.
int UsageError(const CLI::App& app, const std::string& reason);

// Writes bytes to standard error as they are.
void PrintError(std::string_view text);

// "FILE:LINE: KIND: TEXT" (LINE and its colon left out when 0), TEXT with its
// white space folded into blanks, and a line end.
std::string MessageLine(std::string_view file, std::uint64_t line, std::string_view kind, std::string_view text);

// Option values: a start point "X,Y,Z", or "X;Y;Z" whose values may have a
// decimal comma ("12,5;0;-7,25"), each within the dialog's limits; a number of
// millimetres not below 0. False with `reason` set on failure, in one line.
bool ParseStartOption(const std::string& text, Vec3& start, std::string& reason);
bool ParseToleranceOption(const std::string& text, double& tolerance, std::string& reason);
// Both into the options of a check, each only when given (its text not empty);
// the others keep their values.
bool ParseCheckOptions(const std::string& toleranceText, const std::string& startText, TapeCheckOptions& options,
                       std::string& reason);

// "cannot open the file" and the system's reason why `path` cannot be opened
// for reading, such as " (No such file or directory)".
std::string CannotOpenText(const std::string& path);

// The tapes of FILE|DIR arguments and the rules of a command's outputs live in
// the batch library; the subcommands name them through cli.
using batch::CInputTape;
using batch::CollectTapes;
using batch::COutputRules;
using batch::IsTapeName;
using batch::JoinPath;

// For a command that writes its report to standard output: whether standard
// output is one of the tapes that the FILE|DIR arguments stand for (the shell's
// `>>q.up`); if so, an error line says so on standard error.
bool StandardOutputIsAnInput(const std::vector<std::string>& arguments, bool recursive);

// batch::WriteOutput, with its failure printed: returns kExitOk, or kExitFailed
// after an "OUTPUT: error: ..." line on standard error.
int WriteOutput(const std::string& output, std::string_view bytes, const COutputRules& rules);

}  // namespace cli
