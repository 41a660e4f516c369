// morvex tape FILE.cls -o PROG.up: writes a Н33 tape that the converter turns
// back into the tool path of a CLS file.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli_common.h"
#include "job_inputs.h"
#include "messages.h"
#include "output_stream.h"
#include "tape_writer.h"

namespace {

// The first line of every tape the writer makes.
bool IsOwnTape(std::string_view head) { return head.starts_with("(morvex: convert with -s "); }

}  // namespace

// Lets WriteOutputStream call back into a lambda that runs WriteTape on its sink. The lambda
// leaves its findings in `report` and `notes`, which the code after the call turns into a JSON
// object or a closing line naming the -s option. Usage errors return before WriteOutputStream is
// called; after that, its status is the exit status.
int RunTapeCommand(int argc, char** argv) {
    CLI::App app{"Writes a Н33 tape (UP program) from a CLS file, one the converter turns back into the same\n"
                 "tool path: N-numbered blocks of increments in hundredths, G17/G18/G19 where the plane changes,\n"
                 "G2/G3 arcs with the offsets the converter's centre rule needs (split at the quadrant boundaries\n"
                 "of their circle where one block cannot give the centre), feed codes, T, M0, M1, M5, M8, M9,\n"
                 "G41/G42/G40. The tape converts from the CLS's FROM/ point: the -s X,Y,Z it needs is printed and\n"
                 "written in a comment at the top of the tape. What the tape says otherwise than the CLS file\n"
                 "is reported on standard error as FILE:LINE: warning: TEXT, LINE being the CLS line.",
                 "morvex tape"};
    std::string input, output, startText, format = "text";
    bool replace = false;
    app.add_option("FILE", input, "CLS file to read")->required();
    app.add_option("-o,--output", output, "tape to write; - for standard output")->required()->type_name("PROG.up");
    app.add_option("-s,--start", startText,
                   "start point of the tool where the CLS file has no FROM/, mm; must agree with FROM/")
        ->type_name("X,Y,Z");
    app.add_option("--format", format, "text (default) or json: the report on standard output as one JSON object");
    app.add_flag("-y,--yes", replace, "replace an existing output file that is not a tape from morvex tape");
    app.footer("Exit status: 0 written, 1 failure (file not readable, start point disagrees with FROM/, output not\n"
               "written), 2 usage error.");

    // A status of zero or more ends the command with that value; a negative one means carry on.
    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;
    if (format != "text" && format != "json") return cli::UsageError(app, "--format must be text or json: '" + format + "'");
    const bool json = format == "json";
    if (json && output == "-") return cli::UsageError(app, "--format json writes its report to standard output: -o - cannot be used with it");

    TapeOptions options;
    std::string reason;
    // An empty -s text counts as no start point. startGiven is set only after the text has parsed.
    if (!startText.empty()) {
        if (!cli::ParseStartOption(startText, options.start, reason)) return cli::UsageError(app, reason);
        options.startGiven = true;
    }

    cli::COutputRules rules;
    rules.inputs = {input};
    rules.replace = replace;
    // IsOwnTape compares with fixed text, so the comment WriteTape puts at the top of a tape must
    // keep that beginning, or replacing an earlier tape would need -y.
    rules.replaceable = [](std::string_view head) { return IsOwnTape(head); };

    const CPathInput path = CPathInput::ClsFile(input);
    // These outlive the lambda because the reporting below reads them once WriteOutputStream has
    // returned.
    TapeReport report;
    std::vector<TapeNote> notes;
    PathRead read = PathRead::Read;
    const int status = cli::WriteOutputStream(
        output, rules,
        [&](CByteSink& sink, std::string& why) {
            read = WriteTape(path, options, sink, report, [&](const TapeNote& n) {
                // JSON output is a single object, so its notes are held back until the outcome is
                // known. In text mode each note goes out as soon as WriteTape reports it, even if
                // the tape fails later.
                if (json) {
                    notes.push_back(n);
                } else {
                    cli::PrintError(cli::MessageLine(input, n.line, SeverityName(n.severity), n.text));
                }
            });
            // A false return hands the reason back in `why`. A reading error is checked first, so
            // it takes precedence over a failure noted in `report`.
            if (read != PathRead::Read) {
                why = read == PathRead::CannotOpen ? cli::CannotOpenText(input) : "reading the file failed";
                return false;
            }
            // PathRead::Read covers only the reading of the CLS file; a tape can still fail after
            // that, which `report` tells separately.
            if (report.failed) {
                why = report.failure;
                return false;
            }
            return true;
        },
        input);

    const bool written = status == cli::kExitOk;
    // The object is printed on failure too, with "written" false, so a caller gets a report either
    // way.
    if (json) {
        nlohmann::json j{{"file", input},
                         {"output", output},
                         {"written", written},
                         {"blocks", report.blocks},
                         {"records", report.records},
                         {"warnings", report.warnings}};
        // The start keys exist only for a written tape; a reader of the JSON has to test "written"
        // before using them.
        if (written) {
            j["start"] = {report.start.x, report.start.y, report.start.z};
            j["startOption"] = "-s " + report.startOption;
            j["startFromCls"] = report.startFromCls;
        }
        if (report.failed) j["failure"] = report.failure;
        nlohmann::json list = nlohmann::json::array();
        for (const TapeNote& n : notes)
            list.push_back({{"line", n.line}, {"severity", SeverityName(n.severity)}, {"text", n.text}});
        j["notes"] = list;
        // One line, with non-ASCII text left as it is. The replace handler matters for file names
        // or notes that are not valid UTF-8: by default dump would throw on them, here the bad
        // bytes become U+FFFD.
        const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else if (written) {
        // A tape on standard output has no name: the line names the CLS file it came from.
        if (output == "-") {
            // Goes to standard error, since standard output already carries the tape.
            cli::PrintError(cli::MessageLine(input, 0, "info",
                                             "convert the tape on standard output with -s " + report.startOption));
        } else {
            cli::PrintError(cli::MessageLine(output, 0, "info", "convert the tape with -s " + report.startOption));
        }
    }
    return status;
}
