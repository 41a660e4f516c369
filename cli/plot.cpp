// morvex plot FILE -o OUT.svg: draws the tool path of a tape or a CLS file.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_common.h"
#include "file_io.h"
#include "job_inputs.h"
#include "messages.h"
#include "output_stream.h"
#include "svg_plot.h"

namespace {

constexpr int kExitDone = cli::kExitOk;
constexpr int kExitFailed = cli::kExitFailed;

void ErrorLine(const std::string& text) { cli::PrintError(text); }

}  // namespace

int RunPlotCommand(int argc, char** argv) {
    CLI::App app{"Draws the tool path of a tape (converted in memory) or of a CLS file as an SVG picture:\n"
                 "arcs and lines coloured by feed, start point, origin, millimetre grid, extents; arcs whose\n"
                 "end lies off their circle in red.",
                 "morvex plot"};
    std::string input, output, viewText = "xy", toleranceText, startText, sizeText;
    app.add_option("FILE", input, "tape or CLS file (a CLS file starts with TOOL PATH/)")->required();
    bool replace = false;
    app.add_option("-o,--output", output, "SVG file to write, - for standard output; never the input")
        ->required()
        ->type_name("OUT.svg");
    app.add_flag("-y,--yes", replace, "replace an existing file that is not an SVG picture\n"
                                             "(an earlier picture is replaced without it)");
    app.add_option("--view", viewText, "projection: xy, xz, yz or iso (default xy)")->type_name("VIEW");
    app.add_option("--tolerance", toleranceText,
                   "how far an arc's end may lie off its circle before it is flagged, mm (default 0.0283)")
        ->type_name("MM");
    app.add_option("-s,--start", startText, "start point of the tool for a tape, mm (default 0,0,0)")
        ->type_name("X,Y,Z");
    app.add_option("--size", sizeText, "pixels of the drawing's longer side (default 1000)")->type_name("PX");
    app.footer("The picture goes through a temporary file renamed into place.\n"
               "Exit status: 0 written, 1 failure (file not readable, SVG not written), 2 usage error.");

    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;
    auto usageError = [&](const std::string& reason) { return cli::UsageError(app, reason); };

    SvgOptions svg;
    // viewText starts as xy, so leaving out --view passes this check with the default.
    if (!ParseView(viewText, svg.view)) return usageError("--view must be xy, xz, yz or iso: '" + viewText + "'");
    double tolerance = kDefaultArcTolerance;
    std::string reason;
    if (!toleranceText.empty() && !cli::ParseToleranceOption(toleranceText, tolerance, reason))
        return usageError(reason);
    Vec3 start;
    if (!startText.empty() && !cli::ParseStartOption(startText, start, reason)) return usageError(reason);
    if (!sizeText.empty()) {
        // The range is tested after ParseDecimal has succeeded; 100 and 20000 themselves pass.
        if (!ParseDecimal(sizeText, svg.size) || svg.size < 100 || svg.size > 20000)
            return usageError("--size needs a number of pixels from 100 to 20000: '" + sizeText + "'");
    }

    svg.title = FileNameOf(input);
    cli::COutputRules rules;
    rules.inputs = {input};
    rules.replace = replace;
    // A picture is drawn anew over an earlier picture; anything else is kept.
    rules.replaceable = [](std::string_view head) {
        // An XML declaration alone does not make a picture: another XML file without <svg in its
        // head is kept unless -y is given. The file must also begin with one of the two marks, so
        // a web page with an <svg inside is kept too.
        return head.find("<svg") != std::string_view::npos &&
               (head.starts_with("<?xml") || head.starts_with("<svg"));
    };
    // The path is read twice; what cannot be read twice (a pipe) is held for it.
    std::string held;
    CPathInput path = CPathInput::File(input, start);
    // Takes the failure of both queries in place of an exception. For a missing file both give
    // false and the block is entered, but without a stream from OpenFile `path` stays the named
    // file, and the failure shows when PlotSvg reads it.
    std::error_code ec;
    // A folder is no regular file either, but it is excluded here so that it is not read as if it
    // were a pipe; it goes on by name.
    if (!std::filesystem::is_regular_file(morvex::ToFsPath(input), ec) &&
        !std::filesystem::is_directory(morvex::ToFsPath(input), ec)) {
        if (std::FILE* file = morvex::OpenFile(input, "rb")) {
            char buffer[1 << 16];
            // Reads pieces of up to 65536 bytes until none come; n bounds the append, as the last
            // piece may be shorter and the data may hold zero bytes.
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) held.append(buffer, n);
            std::fclose(file);
            // The held text has no file name of its own, so the name goes along with it, as does
            // the start point.
            path = CPathInput::Text(held, FileNameOf(input), start);
        }
    }
    PathRead read = PathRead::Read;
    const int written = cli::WriteOutputStream(
        output, rules,
        [&](CByteSink& sink, std::string& why) {
            // Runs inside WriteOutputStream: a result other than Read makes the lambda return
            // false, and then no picture is put in place, so an unreadable input does not cost an
            // earlier one.
            read = PlotSvg(
                path, svg, tolerance, sink, nullptr,
                [&](const CPathMessage& m) {
                    ErrorLine(cli::MessageLine(input, m.line, SeverityName(m.severity), m.text));
                },
                [&](const CRecordPlace& place, std::string_view reason) {
                    ErrorLine(cli::MessageLine(input, place.clsLine, "warning", reason));
                });
            why = read == PathRead::CannotOpen ? cli::CannotOpenText(input) : "reading the file failed";
            return read == PathRead::Read;
        },
        input);
    // A failed read of the input and a failed write of the picture both give 1 here; the line
    // printed before tells which it was.
    return written != cli::kExitOk ? kExitFailed : kExitDone;
}
