// morvex check FILE|DIR...: tells what in a tape will not convert as meant.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli_common.h"
#include "console.h"
#include "cls_format.h"
#include "tape_check.h"

namespace {

// Checks tapes in memory and prints what it finds as text or as one JSON object a line.
// RunCheckCommand reads the options, collects the tapes and passes each through CheckPath, which
// fills a CFindings. CReport prints those findings, while their counts add up in Totals, from
// which both the summary and the exit status come. A tape that cannot be read does not stop the
// run, but it decides the exit status. Summary has to be called last, because it depends on
// whether anything was printed before.
constexpr int kExitClean = cli::kExitOk;
constexpr int kExitFound = cli::kExitFailed;
constexpr int kExitUsage = cli::kExitUsage;

// FormatFixed4 returns the end of what it wrote, so the string is built from the range and needs
// no terminating null.
std::string Fixed4(double value) {
    char buffer[kFixed4MaxChars];
    return std::string(buffer, FormatFixed4(buffer, value));
}

// A block's text on one line: control characters as '?'.
std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Without the cast, bytes from 128 up would be negative where char is signed and turn into
        // '?'; with it they pass unchanged. "X1\tY2\r" becomes "X1 Y2?".
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = c == '\t' ? ' ' : '?';
    }
    return out;
}

// Zero takes the plural: "0 errors", "1 error", "2 errors".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `files` counts the tapes that could be opened, including one whose reading broke off later.
struct Totals {
    std::uint64_t files = 0, errors = 0, warnings = 0, notes = 0;
};

class CReport {
public:
    CReport(bool json, bool verbose) : m_json(json), m_verbose(verbose) {}

    // Prints the single findings in sorted order, then one line for each kind that had more than
    // are listed. Notes left out here still count in the totals, which the caller takes from the
    // findings.
    void File(const std::string& name, const CFindings& findings) {
        for (const Finding& f : findings.Sorted()) {
            if (f.severity == FindingSeverity::Note && !m_verbose) continue;
            m_json ? Json(name, f) : Text(name, f);
        }
        for (const FindingOverflow& o : findings.Overflow()) {
            if (o.severity == FindingSeverity::Note && !m_verbose) continue;
            if (m_json) {
                Print(nlohmann::json{{"file", name}, {"code", o.code}, {"severity", FindingSeverityName(o.severity)},
                                     {"more", o.more}});
            } else {
                Print(name + ": " + FindingSeverityName(o.severity) + ": … and " + std::to_string(o.more) +
                      " more of this kind [" + o.code + "]\n");
            }
        }
    }

    // JSON output ends with a summary in every case. Text output stays silent when nothing was
    // printed, so a run whose only findings are hidden notes prints nothing without --verbose.
    void Summary(const Totals& t) {
        if (m_json) {
            Print(nlohmann::json{{"summary",
                                  {{"files", t.files}, {"errors", t.errors}, {"warnings", t.warnings}, {"notes", t.notes}}}});
            return;
        }
        if (!m_printed && !m_verbose) return;
        std::string line = "morvex check: " + Plural(t.files, "file", "files") + ", " +
                           Plural(t.errors, "error", "errors") + ", " + Plural(t.warnings, "warning", "warnings") +
                           ", " + Plural(t.notes, "note", "notes");
        if (!m_verbose && t.notes > 0) line += " (shown with --verbose)";
        Print(line + "\n");
    }

private:
    void Text(const std::string& name, const Finding& f) {
        std::string head = f.message;
        if (!f.n.empty()) head = "N" + f.n + ": " + head;
        if (f.count > 1) head += " (" + std::to_string(f.count) + " times on this line)";
        std::string out = cli::MessageLine(name, f.line, FindingSeverityName(f.severity), head + " [" + f.code + "]");
        if (!f.block.empty()) out += "    | " + Printable(f.block) + "\n";
        Print(out);
    }

    void Json(const std::string& name, const Finding& f) {
        // Every object has the same keys: `n` and `suggested_centre` stay null unless the finding
        // has a value for them.
        nlohmann::json j{{"file", name},
                         {"line", f.line},
                         {"n", nullptr},
                         {"severity", FindingSeverityName(f.severity)},
                         {"code", f.code},
                         {"message", f.message},
                         {"block", f.block},
                         {"count", f.count},
                         {"suggested_centre", nullptr}};
        // 18 digits always fit into 64 bits; a longer number is cut there, since stoull throws
        // when the value is too large.
        if (!f.n.empty()) j["n"] = std::stoull(f.n.substr(0, 18));
        if (f.hasCentre) {
            // As the CLS writes numbers: four decimals.
            j["suggested_centre"] = {{"x", std::stod(Fixed4(f.centre.x))},
                                     {"y", std::stod(Fixed4(f.centre.y))},
                                     {"z", std::stod(Fixed4(f.centre.z))}};
        }
        Print(j);
    }

    void Print(const nlohmann::json& j) {
        // A tape may hold bytes that are not valid UTF-8, on which dump would throw by default;
        // `replace` writes the replacement character for them. The -1 keeps the object on one
        // line.
        Print(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    }
    void Print(const std::string& text) {
        console::Write(stdout, text);
        // Both formats pass through here, so the flag covers every kind of output.
        m_printed = true;
    }

    bool m_json, m_verbose;
    bool m_printed = false;
};

}  // namespace

int RunCheckCommand(int argc, char** argv) {
    CLI::App app{"Converts each tape in memory (no file is written) and tells what will not convert as meant:\n"
                 "errors where the CLS's geometry will differ from the tape, warnings where the CLS loses or\n"
                 "defers something, notes (with --verbose) for marks without effect. A CLS file (first line\n"
                 "TOOL PATH/...) is checked for unreadable records and arcs off their circle.",
                 "morvex check"};
    std::vector<std::string> files;
    // Tolerance and start point stay text until ParseCheckOptions reads them, so a bad value is
    // answered like any other usage error.
    std::string toleranceText, startText, format = "text";
    bool strict = false, verbose = false, recursive = false;
    app.add_option("FILE|DIR", files, "tapes or CLS files, or folders whose *.up and *.ptp files are checked\n"
                                      "(any letter case, in name order)")
        ->required();
    app.add_flag("-r,--recursive", recursive, "check the tapes of the folders' folders too, at any depth;\n"
                                              "symbolic links to folders are not followed");
    app.add_option("--tolerance", toleranceText, "how far an arc's end may lie off its circle, mm (default 0.0283)")
        ->type_name("MM");
    app.add_option("-s,--start", startText, "start point of the tool in mm (default 0,0,0)")->type_name("X,Y,Z");
    app.add_option("--format", format, "text (default) or json: one JSON object a line, then a summary")
        ->type_name("FORMAT");
    app.add_flag("--strict", strict, "fail on warnings too");
    app.add_flag("-v,--verbose", verbose, "show notes: marks without effect");
    app.footer("Exit status: 0 no error (with --strict: no warning either), 1 errors found, 2 usage error, a\n"
               "file that cannot be read or a folder without tapes.");

    // A status of 0 or more ends the command here; a negative one means go on.
    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;
    auto usageError = [&](const std::string& reason) { return cli::UsageError(app, reason); };

    if (format != "text" && format != "json") return usageError("--format must be text or json: '" + format + "'");
    TapeCheckOptions options;
    std::string reason;
    if (!cli::ParseCheckOptions(toleranceText, startText, options, reason)) return usageError(reason);
    if (cli::StandardOutputIsAnInput(files, recursive)) return kExitUsage;

    CReport report(format == "json", verbose);
    Totals totals;
    bool unreadable = false;
    for (const cli::CInputTape& tape : cli::CollectTapes(files, recursive)) {
        const std::string& name = tape.path;
        // Reported and skipped, so that the remaining tapes are still checked.
        if (!tape.problem.empty()) {
            cli::PrintError(cli::MessageLine(name, 0, "error", tape.problem));
            unreadable = true;
            continue;
        }
        CFindings findings;
        const PathRead loaded = CheckPath(CPathInput::File(name, options.start), options, findings);
        // Only a file that could not be opened is left out of the report. One whose reading failed
        // midway still has its findings printed and counted, and the error follows them.
        if (loaded == PathRead::CannotOpen) {
            cli::PrintError(cli::MessageLine(name, 0, "error", cli::CannotOpenText(name)));
            unreadable = true;
            continue;
        }
        ++totals.files;
        report.File(name, findings);
        totals.errors += findings.Count(FindingSeverity::Error);
        totals.warnings += findings.Count(FindingSeverity::Warning);
        totals.notes += findings.Count(FindingSeverity::Note);
        // Puts the findings out before a following error message, which would otherwise overtake
        // them when both streams go to the same place.
        std::fflush(stdout);
        if (loaded != PathRead::Read) {
            cli::PrintError(cli::MessageLine(name, 0, "error", "reading the file failed; the check is incomplete"));
            unreadable = true;
        }
    }
    report.Summary(totals);
    std::fflush(stdout);
    // Comes before the findings because the check is incomplete: three errors and one unreadable
    // tape give 2, not 1.
    if (unreadable) return kExitUsage;
    // Two warnings and no error give 1 with --strict and 0 without.
    if (totals.errors > 0 || (strict && totals.warnings > 0)) return kExitFound;
    return kExitClean;
}
