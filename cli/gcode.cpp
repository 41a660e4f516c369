// morvex gcode FILE -o OUT.ngc: writes the tool path of a tape or a CLS file as
// RS-274 G-code.
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_common.h"
#include "gcode_writer.h"
#include "job_inputs.h"
#include "messages.h"
#include "output_stream.h"

// Checks the options, then lets WriteGcode produce the blocks inside WriteOutputStream, which puts
// nothing in place unless the whole path was read.
int RunGcodeCommand(int argc, char** argv) {
    CLI::App app{"Writes the tool path of a tape (converted in memory) or of a CLS file as RS-274 G-code:\n"
                 "G21 G90 G94, G0/G1 moves, G2/G3 arcs with I, J, K in the plane of each arc, F, T M6, S M3, M5,\n"
                 "M7, M9, M0, M1, G41/G42/G40 D, M2; every block carries the tape line it comes from as a comment.\n"
                 "An arc whose end lies off its circle is written about the one centre that puts it on the\n"
                 "circle, else as a straight move, and reported on standard error.",
                 "morvex gcode"};
    std::string input, output, toleranceText, startText;
    bool asWritten = false, replace = false;
    app.add_option("FILE", input, "tape or CLS file (a CLS file starts with TOOL PATH/)")->required();
    app.add_option("-o,--output", output, "G-code file to write; - for standard output")
        ->required()
        ->type_name("OUT.ngc");
    app.add_flag("--as-written", asWritten, "write arcs off their circle with the centre the CLS gives");
    app.add_option("--tolerance", toleranceText,
                   "how far an arc's end may lie off its circle, mm (default 0.0283)")
        ->type_name("MM");
    app.add_option("-s,--start", startText, "start point of the tool for a tape, mm (default 0,0,0)")
        ->type_name("X,Y,Z");
    app.add_flag("-y,--yes", replace, "replace an existing output file that is not G-code from morvex");
    app.footer("Exit status: 0 written, 1 failure (file not readable, output not written), 2 usage error.");

    // Goes on just for a negative status; 0 is an exit code here, not a sign to continue.
    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;

    GcodeOptions options;
    options.asWritten = asWritten;
    std::string reason;
    // An empty text leaves options.tolerance at the default that GcodeOptions gives it; a refused
    // value ends the command before a file is opened.
    if (!toleranceText.empty() && !cli::ParseToleranceOption(toleranceText, options.tolerance, reason))
        return cli::UsageError(app, reason);
    Vec3 start;
    if (!startText.empty() && !cli::ParseStartOption(startText, start, reason)) return cli::UsageError(app, reason);

    options.sourceName = FileNameOf(input);
    cli::COutputRules rules;
    rules.inputs = {input};
    rules.replace = replace;
    // An earlier run's output may be replaced: its first line is the writer's header.
    rules.replaceable = [](std::string_view head) {
        // Without a line end find gives npos and substr takes the whole head. A " by morvex"
        // further down, say in a later comment, does not count.
        const std::string_view first = head.substr(0, head.find('\n'));
        // Both the opening words and the program's name must be there, so G-code from another
        // program with a like first line is kept unless -y is given.
        return first.starts_with(kGcodeFirstLine) && first.find(" by morvex") != std::string_view::npos;
    };
    const CPathInput path = CPathInput::File(input, start);
    PathRead read = PathRead::Read;
    const int written = cli::WriteOutputStream(
        output, rules,
        [&](CByteSink& sink, std::string& why) {
            // The three callbacks print to standard error while the blocks go to the sink, so with
            // -o - the G-code on standard output is not mixed with messages.
            read = WriteGcode(
                path, options, sink,
                [&](const GcodeNote& n) { cli::PrintError(cli::MessageLine(input, n.line, "warning", n.text)); },
                [&](const CPathMessage& m) {
                    cli::PrintError(cli::MessageLine(input, m.line, SeverityName(m.severity), m.text));
                },
                [&](const CRecordPlace& place, std::string_view reason) {
                    cli::PrintError(cli::MessageLine(input, place.clsLine, "warning", reason));
                });
            // Set on success too, but it counts just when false is returned. A file that does not
            // open and a read that breaks off get different texts.
            why = read == PathRead::CannotOpen ? cli::CannotOpenText(input) : "reading the file failed";
            return read == PathRead::Read;
        },
        input);
    // A path that could not be read and an output that could not be written both end here as
    // kExitFailed; the printed line tells them apart.
    return written;
}
