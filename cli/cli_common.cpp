/*
 * Turns command lines and option texts into values, and failures into one-line errors and exit
 * codes. Parse sets up the help texts before CLI11 reads the arguments, and sends a refused
 * command line to UsageError. The option parsers print nothing: they return false with a
 * translated reason, which is left to the caller to report. The output helpers at the end do print
 * their own failures, through MessageLine and PrintError. No state is kept between calls.
 */
#include "cli_common.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <CLI/CLI.hpp>

#include "console.h"
#include "file_io.h"
#include "job_inputs.h"
#include "messages.h"
#include "tape_check.h"
#include "user_language.h"

namespace cli {

using morvex::Fill;
using morvex::Tr;

namespace fs = std::filesystem;

// Works on the options that exist at the time of the call, so it must run after a command has
// added them all and before parsing, which may print the help.
void TranslateHelp(CLI::App& app) {
    const auto formatter = app.get_formatter();
    formatter->label("Usage", Tr("Usage"));
    formatter->label("OPTIONS", Tr("OPTIONS"));
    formatter->label("Positionals", Tr("Positionals"));
    formatter->label("REQUIRED", Tr("REQUIRED"));
    formatter->label("Needs", Tr("Needs"));
    formatter->label("Excludes", Tr("Excludes"));
    if (CLI::Option* help = app.get_help_ptr()) help->description(Tr("Print this help message and exit"));
    if (CLI::Option* version = app.get_version_ptr()) {
        version->description(Tr("Display program version information and exit"));
    }
    for (CLI::Option* option : app.get_options()) {
        // Options that a command put in a group of another name keep that group.
        if (option->get_group() == "Options") option->group(Tr("Options"));
    }
}

int Parse(CLI::App& app, int argc, char** argv) {
    TranslateHelp(app);
    // "/name" is a path, never an option, also on Windows.
    app.allow_windows_style_options(false);
    // The help and version exceptions derive from ParseError in CLI11, so their handlers must
    // stand before that one; otherwise --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return UsageError(app, e.what());
    }
    // Not 0, because app.exit gives 0 after printing the help, and the command must stop then.
    return -1;
}

int UsageError(const CLI::App& app, const std::string& reason) {
    PrintError(app.get_name() + ": " + reason + "\n" + app.help());
    return kExitUsage;
}

void PrintError(std::string_view text) { console::Write(stderr, text); }

std::string MessageLine(std::string_view file, std::uint64_t line, std::string_view kind, std::string_view text) {
    std::string out(file);
    if (line != 0) {
        out += ':';
        out += std::to_string(line);
    }
    out += ": ";
    out += kind;
    out += ": ";
    // Folding keeps a text with line breaks in it on one line; the file name goes in unchanged.
    out += FoldWhitespace(text);
    out += '\n';
    return out;
}

bool ParseStartOption(const std::string& text, Vec3& start, std::string& reason) {
    // The values are separated by ';' when there is one (then each may have a
    // decimal comma, as a Russian keyboard gives it), else by ','.
    const char separator = text.find(';') != std::string::npos ? ';' : ',';
    std::vector<std::string> items;
    // Empty items are kept: "1,,3" gives "1", "" and "3", and an empty text gives one empty item.
    for (std::size_t pos = 0;;) {
        const std::size_t end = text.find(separator, pos);
        items.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (items.size() != 3) {
        // Four to six values between commas are three with decimal commas, read
        // in more than one way: say how to write them.
        if (separator == ',' && items.size() > 3 && items.size() <= 6) {
            // For example "12,5,0,-7,25" has no ';' and splits into five items.
            reason = Fill(Tr("--start: '%1' is not three values X,Y,Z; write decimals with '.' (12.5,0,-7.25), "
                             "or separate values that have decimal commas with ';' (\"12,5;0;-7,25\")"),
                          {text});
        } else {
            reason = Fill(Tr("--start needs three values X,Y,Z: '%1'"), {text});
        }
        return false;
    }
    double values[3];
    for (int i = 0; i < 3; ++i) {
        switch (CheckStartCoordinate(items[i], values[i])) {
            case CoordinateCheck::Valid:
                break;
            case CoordinateCheck::NotANumber:
                reason = Fill(Tr("--start: '%1' is not a number"), {items[i]});
                return false;
            case CoordinateCheck::OutOfRange:
                reason = Fill(Tr("--start: %1 lies outside -999999.9999..999999.9999"), {items[i]});
                return false;
        }
    }
    // Reached only when all three values are valid, so a failure leaves start as it was.
    start = {values[0], values[1], values[2]};
    return true;
}

bool ParseToleranceOption(const std::string& text, double& tolerance, std::string& reason) {
    double value = 0;
    if (!ParseDecimal(text, value) || value < 0) {
        reason = Fill(Tr("--tolerance needs a number of millimetres not below 0: '%1'"), {text});
        return false;
    }
    tolerance = value;
    return true;
}

bool ParseCheckOptions(const std::string& toleranceText, const std::string& startText, TapeCheckOptions& options,
                       std::string& reason) {
    // The tolerance is stored before the start is read, so a false return may leave options with
    // the new tolerance and the old start.
    if (!toleranceText.empty() && !ParseToleranceOption(toleranceText, options.tolerance, reason)) return false;
    if (startText.empty()) return true;
    return ParseStartOption(startText, options.start, reason);
}

std::string CannotOpenText(const std::string& path) {
    std::string text = Tr("cannot open the file");
    std::error_code reason;
    std::error_code ec;
    // Tested first because opening a directory for reading succeeds on some systems, which would
    // leave no reason to show.
    if (fs::is_directory(morvex::ToFsPath(path), ec)) {
        reason = std::make_error_code(std::errc::is_a_directory);
    } else if (std::FILE* file = morvex::OpenFile(path, "rb")) {
        // The file can be opened now, so the text goes out without a reason.
        std::fclose(file);
    } else {
        // errno must be read right after the failed open, before another call can change it.
        reason = std::error_code(errno, std::generic_category());
    }
    if (reason) text += " (" + morvex::ReasonText(reason) + ")";
    return text;
}

bool StandardOutputIsAnInput(const std::vector<std::string>& arguments, bool recursive) {
    const morvex::CFileIdentity out = morvex::IdentityOf("-");
    if (!out.known) return false;
    for (const CInputTape& tape : CollectTapes(arguments, recursive)) {
        // The first match ends the search, so at most one error line is printed.
        if (!tape.problem.empty() || !(morvex::IdentityOf(tape.path) == out)) continue;
        PrintError(MessageLine("-", 0, "error", Fill(Tr("standard output is the input %1; not written"), {tape.path})));
        return true;
    }
    return false;
}

int WriteOutput(const std::string& output, std::string_view bytes, const COutputRules& rules) {
    const batch::CWriteResult result = batch::WriteOutput(output, bytes, rules);
    if (result.written) return kExitOk;
    PrintError(MessageLine(output, 0, "error", result.error));
    return kExitFailed;
}

}  // namespace cli
