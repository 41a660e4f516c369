// morvex fix TAPE -o FIXED.up: a copy of the tape whose arcs over more than one
// quadrant are split at the quadrant boundaries, so that they convert as meant.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli_common.h"
#include "cls_reader.h"
#include "file_io.h"
#include "messages.h"
#include "output_stream.h"
#include "tape_fix.h"

namespace {

// Whether `name` can be read as a tape; `why` tells why not.
bool TapeReadable(const std::string& name, std::string& why) {
    // Opens the tape just to judge it, so that a missing file, a folder or a CLS file is refused
    // before the output is touched; FixTape later gets the tape by its name, not this stream.
    const morvex::COpenedFile opened = morvex::OpenForReading(name);
    if (opened.file == nullptr || opened.folder) {
        // A folder can come back with an open stream, which must be closed here: the return below
        // skips the fclose further down.
        if (opened.file != nullptr) std::fclose(opened.file);
        why = opened.folder ? "is a folder" : cli::CannotOpenText(name);
        return false;
    }
    // The view below spans just the `got` bytes read: head has no terminating zero, and a file
    // shorter than 16 bytes fills it in part.
    char head[16];
    const std::size_t got = std::fread(head, 1, sizeof head, opened.file);
    std::fclose(opened.file);
    if (LooksLikeCls(std::string_view(head, got))) {
        why = "is a CLS file (its first line starts with TOOL PATH/): fix repairs tapes";
        return false;
    }
    return true;
}

}  // namespace

// Refuses bad arguments and an unreadable tape first, then writes the copy, and reports the splits
// and the arcs left once the copy is written.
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

    // A status of 0 or more ends the command with that exit code; a negative one means go on.
    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;
    auto usageError = [&](const std::string& reason) { return cli::UsageError(app, reason); };

    TapeCheckOptions options;
    std::string reason;
    if (!cli::ParseCheckOptions(toleranceText, startText, options, reason)) return usageError(reason);

    if (!TapeReadable(input, reason)) {
        cli::PrintError(cli::MessageLine(input, 0, "error", reason));
        return cli::kExitUsage;
    }

    cli::COutputRules rules;
    rules.inputs = {input};
    rules.replace = yes;
    TapeFixReport report;
    // WriteOutputStream returns kExitFailed for a tape that breaks off as well as for an output
    // that cannot be written; this flag keeps the two apart.
    bool readFailed = false;
    const CPathInput tape = CPathInput::File(input, options.start);
    const int written = cli::WriteOutputStream(
        output, rules,
        [&](CByteSink& sink, std::string& why) {
            const PathRead read = FixTape(tape, options, sink, report, [&](const CPathMessage& m) {
                cli::PrintError(cli::MessageLine(input, m.line, SeverityName(m.severity), m.text));
            });
            readFailed = read != PathRead::Read;
            why = "the tape could not be read to its end";
            return !readFailed;
        },
        input);
    // Tested before `written`, which is a failure in this case too: a tape that cannot be read
    // ends with 2, an output that cannot be written with 1.
    if (readFailed) return cli::kExitUsage;
    if (written != cli::kExitOk) return written;

    for (const FixedArc& a : report.fixed) {
        // A block without an N number gets no prefix. With a.n "120" and 3 pieces the text reads
        // N120: arc split into 3 arcs at its quadrant boundaries.
        cli::PrintError(cli::MessageLine(input, a.line, "info",
                                         (a.n.empty() ? std::string() : "N" + a.n + ": ") + "arc split into " +
                                             std::to_string(a.pieces) + " arcs at its quadrant boundaries"));
    }
    if (report.moreFixed > 0) {
        cli::PrintError(cli::MessageLine(input, 0, "info", "… and " + std::to_string(report.moreFixed) + " more arcs split"));
    }
    for (const LeftArc& a : report.left) {
        cli::PrintError(cli::MessageLine(input, a.line, "warning",
                                         (a.n.empty() ? std::string() : "N" + a.n + ": ") +
                                             "arc left as it was: " + a.reason));
    }
    if (report.moreLeft > 0) {
        cli::PrintError(cli::MessageLine(input, 0, "warning", "… and " + std::to_string(report.moreLeft) + " more arcs left"));
    }
    // Arcs left give 1 although the copy has been written; splits alone give 0.
    return report.left.empty() && report.moreLeft == 0 ? cli::kExitOk : cli::kExitFailed;
}
