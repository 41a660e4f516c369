// morvex fix TAPE -o FIXED.up: a copy of the tape whose arcs over more than one
// quadrant are split at the quadrant boundaries, so that they convert as meant.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli_common.h"
#include "file_io.h"
#include "job_inputs.h"
#include "tape_fix.h"

namespace {

// The whole file; false when it cannot be opened or read.
bool ReadWhole(const std::string& name, std::string& bytes, std::string& why) {
    std::error_code ec;
    if (std::filesystem::is_directory(morvex::ToFsPath(name), ec)) {
        why = "is a folder";
        return false;
    }
    std::FILE* file = morvex::OpenFile(name, "rb");
    if (file == nullptr) {
        why = cli::CannotOpenText(name);
        return false;
    }
    constexpr std::size_t kChunk = 1 << 16;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::size_t n = 0;
    while ((n = std::fread(buffer.get(), 1, kChunk, file)) > 0) bytes.append(buffer.get(), n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) why = "reading the file failed";
    return !failed;
}

}  // namespace

int RunFixCommand(int argc, char** argv) {
    CLI::App app{"Writes a copy of the tape in which every arc the converter would get wrong, and whose centre\n"
                 "is certain, is split at the quadrant boundaries of its circle into blocks that convert to that\n"
                 "centre. Every other byte stays as it was; a split block keeps its N number on its first piece.\n"
                 "Arcs that two centres fit are left and reported.",
                 "morvex fix"};
    std::string input, output, toleranceText, startText;
    bool yes = false;
    app.add_option("TAPE", input, "the tape to repair")->required();
    app.add_option("-o,--output", output, "the fixed tape; - for standard output")->required()->type_name("FIXED.up");
    app.add_flag("-y,--yes", yes, "replace an existing output file");
    app.add_option("--tolerance", toleranceText, "how far an arc's end may lie off its circle, mm (default 0.0283)")
        ->type_name("MM");
    app.add_option("-s,--start", startText, "start point of the tool in mm (default 0,0,0)")->type_name("X,Y,Z");
    app.footer("Exit status: 0 written and no arc left, 1 arcs left as they were or the output not written,\n"
               "2 usage error or a tape that cannot be read.");

    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;
    auto usageError = [&](const std::string& reason) { return cli::UsageError(app, reason); };

    TapeCheckOptions options;
    std::string reason;
    if (!cli::ParseCheckOptions(toleranceText, startText, options, reason)) return usageError(reason);

    std::string tape;
    if (!ReadWhole(input, tape, reason)) {
        cli::PrintError(cli::MessageLine(input, 0, "error", reason));
        return cli::kExitUsage;
    }
    const TapeFix fix = FixTape(tape, FileNameOf(input), options);
    if (!fix.readOk) {
        cli::PrintError(cli::MessageLine(input, 0, "error", "the tape could not be read to its end"));
        return cli::kExitUsage;
    }

    cli::COutputRules rules;
    rules.inputs = {input};
    rules.replace = yes;
    const int written = cli::WriteOutput(output, fix.text, rules);
    if (written != cli::kExitOk) return written;

    for (const FixedArc& a : fix.fixed) {
        cli::PrintError(cli::MessageLine(input, a.line, "info",
                                         (a.n.empty() ? std::string() : "N" + a.n + ": ") + "arc split into " +
                                             std::to_string(a.pieces) + " arcs at its quadrant boundaries"));
    }
    for (const LeftArc& a : fix.left) {
        cli::PrintError(cli::MessageLine(input, a.line, "warning",
                                         (a.n.empty() ? std::string() : "N" + a.n + ": ") +
                                             "arc left as it was: " + a.reason));
    }
    return fix.left.empty() ? cli::kExitOk : cli::kExitFailed;
}
