// morvex check FILE...: reports what in a tape will not convert as meant.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "messages.h"
#include "cli_common.h"
#include "tape_check.h"

namespace {

constexpr int kExitClean = cli::kExitOk;
constexpr int kExitWarnings = cli::kExitFailed;
constexpr int kExitUsage = cli::kExitUsage;

void PrintWarning(const std::string& file, std::uint64_t line, const std::string& text) {
    const std::string out = cli::MessageLine(file, line == 0 ? 1 : line, "warning", text);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void ErrorLine(const std::string& text) { cli::PrintError(text); }

}  // namespace

int RunCheckCommand(int argc, char** argv) {
    CLI::App app{"Converts each tape in memory (no file is written) and reports, as FILE:LINE: warning: TEXT,\n"
                 "what will not convert as meant: arcs whose end is off their circle, lines longer than 98\n"
                 "characters, words the converter ignores, and the conversion's own messages.\n"
                 "A CLS file (first line TOOL PATH/...) is checked for unreadable records and arcs off their circle.",
                 "morvex check"};
    std::vector<std::string> files;
    std::string toleranceText, startText;
    app.add_option("FILE", files, "tapes or CLS files")->required();
    app.add_option("--tolerance", toleranceText,
                   "how far an arc's end may lie off its circle, mm (default 0.0283)")
        ->type_name("MM");
    app.add_option("-s,--start", startText, "start point of the tool in mm (default 0,0,0)")->type_name("X,Y,Z");
    app.footer("Exit status: 0 nothing to report, 1 warnings, 2 usage error or unreadable file.");

    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;
    auto usageError = [&](const std::string& reason) { return cli::UsageError(app, reason); };

    TapeCheckOptions options;
    std::string reason;
    if (!toleranceText.empty() && !cli::ParseToleranceOption(toleranceText, options.tolerance, reason))
        return usageError(reason);
    double start[3] = {0, 0, 0};
    if (!startText.empty() && !cli::ParseStartOption(startText, start, reason)) return usageError(reason);
    options.start = {start[0], start[1], start[2]};

    int status = kExitClean;
    for (const std::string& name : files) {
        std::vector<TapeWarning> warnings;
        const LoadResult loaded = CheckPathFile(name, options, warnings);
        if (loaded == LoadResult::CannotOpen) {
            ErrorLine(name + ": error: cannot open the file\n");
            status = kExitUsage;
            continue;
        }
        for (const TapeWarning& w : warnings) PrintWarning(name, w.line, w.text);
        std::fflush(stdout);
        if (loaded == LoadResult::ReadFailed) {
            ErrorLine(name + ": error: reading the file failed; the check is incomplete\n");
            status = kExitUsage;
        } else if (!warnings.empty() && status == kExitClean) {
            status = kExitWarnings;
        }
    }
    return status;
}
