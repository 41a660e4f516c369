// morvex [options] FILE|DIR...: converts tapes into CLS files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch_job.h"
#include "cli_common.h"
#include "cli_host.h"
#include "console.h"
#include "job_inputs.h"
#include "job_runner.h"
#include "output_plan.h"
#include "terminal_events.h"
#include "user_language.h"

namespace {

using morvex::Fill;
using morvex::Tr;

constexpr int kExitConverted = cli::kExitOk;
constexpr int kExitNotConverted = cli::kExitFailed;
constexpr int kExitUsage = cli::kExitUsage;
// Upper limit for --jobs only; the default taken from the processor count is not checked against
// it.
constexpr unsigned kMaxJobs = 1024;

// Filled once from the command line, then shared read-only by all the jobs.
struct CConvertOptions {
    batch::CRunSettings settings;
    bool quiet = false;
    bool strict = false;
};

// Starts as a failure, so an entry whose job never stored a result still makes the exit status 1.
struct CResult {
    batch::JobOutcome outcome = batch::JobOutcome::NotRun;
    bool failure = true;  // makes the exit status 1
};

// One entry of the plan: its problem, or its conversion with the command
// line's host.
CResult ConvertEntry(const batch::CPlan& plan, const CConvertOptions& options, batch::CJobContext& job) {
    // One index serves for plan.tapes, plan.jobs and the results of the run.
    const std::size_t i = job.Index();
    const std::string& source = plan.tapes[i].path;
    CCliHost host(source, options.quiet, options.strict, job);
    const batch::CJobReport report = batch::RunPlannedJob(plan, i, options.settings, host, &job);
    // Without an engine run there is no result for Finish to judge, so the plan's or the job's
    // problem is printed here instead.
    if (!report.engineRan) {
        job.Write(cli::MessageLine(source, 0, "error", report.problem));
        return {report.outcome, true};
    }
    // The outcome stays as the report gives it while Finish decides the failure: under --strict a
    // tape with warnings can be counted as converted in the summary and still make the exit status
    // 1.
    const bool counted = host.Finish(report.result, plan.jobs[i].outputPath);
    return {report.outcome, !counted};
}

// Seconds with one decimal, cut off and not rounded: 1990 ms are 19 tenths and give "1.9".
std::string Elapsed(std::chrono::steady_clock::duration time) {
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(time).count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

// Runs in a fixed order: parse, check the option values, collect the tapes, plan the outputs,
// convert, sum up. Usage errors return before the first conversion starts, so a refused command
// line leaves no run half done.
int RunConvertCommand(int argc, char** argv) {
    // Taken before parsing, so the time in the summary includes searching the folders and
    // planning.
    const auto started = std::chrono::steady_clock::now();

    CLI::App app{Tr("Converts Н33 control programs (UP tapes) into CLS files for ZORVA.\n"
                    "Each TAPE.up gives TAPE.cls in the same folder."),
                 "morvex"};
    std::vector<std::string> inputs;
    std::string startText, output, outputDir, jobsText;
    bool yes = false, noClobber = false, quiet = false, strict = false, recursive = false;
    app.add_option("FILE|DIR", inputs,
                   Tr("tape files, or folders whose *.up and *.ptp files are converted\n"
                      "(any letter case, in name order)"))
        ->required();
    // Read as text, since CLI11 would not know the ';' form with decimal commas; ParseStartOption
    // takes it apart below.
    app.add_option("-s,--start", startText,
                   Tr("start point of the tool in mm (default 0,0,0); each value\n"
                      "within -999999.9999..999999.9999; values with a decimal comma\n"
                      "are separated by ';' (\"12,5;0;-7,25\")"))
        ->type_name("X,Y,Z");
    auto* yesFlag = app.add_flag("-y,--yes", yes, Tr("overwrite existing .cls files without asking"));
    auto* noFlag = app.add_flag("-n,--no-clobber", noClobber, Tr("never overwrite; report and skip"));
    // In CLI11 the exclusion holds both ways, whichever of the two options comes first.
    yesFlag->excludes(noFlag);
    app.add_flag("--strict", strict,
                 Tr("a tape with warnings, or skipped by --no-clobber, counts as not\nconverted"));
    auto* outputOption = app.add_option("-o,--output", output,
                                        Tr("with one input file only: write the CLS there, - for standard\n"
                                           "output (TOOL PATH/ still names the source)"))
                             ->type_name("PATH");
    auto* outputDirOption =
        app.add_option("--output-dir", outputDir,
                       Tr("write every CLS under DIR, at the place of its tape below its folder\n"
                          "argument (folders made as needed); that of a file argument in DIR"))
            ->type_name("DIR")
            ->excludes(outputOption);
    app.add_flag("-r,--recursive", recursive,
                 Tr("convert the tapes of the folders' folders too, at any depth;\n"
                    "symbolic links to folders are not followed"));
    // Taken as text so that a bad number gets the translated message below and not CLI11's own.
    auto* jobsOption = app.add_option("-j,--jobs", jobsText,
                                      Tr("convert N tapes at a time (default: one per processor); the\n"
                                         "CLS files, messages and exit status are those of -j 1"))
                           ->type_name("N");
    app.add_flag("-q,--quiet", quiet, Tr("do not print the success messages nor the summary line"));
    app.set_version_flag("--version", std::string("morvex ") + MORVEX_VERSION);
    app.footer(Tr("Messages go to standard error as FILE:LINE: KIND: TEXT, grouped per tape in the\n"
                  "order of the tapes. KIND is info, warning (the CLS is written but differs from\n"
                  "what the tape means: a full circle left out, a bad feed code, an arc without a\n"
                  "plane, the XZ plane) or error (no CLS is written). With more than one tape a\n"
                  "summary line follows, and on a terminal a run longer than a second shows its\n"
                  "progress on one line.\n"
                  "Tapes whose CLS files would be one file (P.UP, P.up and P.ptp in one folder) are\n"
                  "found first: the first in name order is converted, each later one is an error;\n"
                  "so is a tape whose CLS file is, or links to, another tape of the run.\n"
                  "Also: morvex check FILE|DIR...           report what will not convert as meant\n"
                  "      morvex fix TAPE -o FIXED.up        split the arcs the converter gets wrong\n"
                  "      morvex plot FILE -o OUT.svg        draw the tool path [--view xy|xz|yz|iso]\n"
                  "      morvex gcode FILE -o OUT.ngc       the tool path as RS-274 G-code\n"
                  "      morvex info FILE...                length, time, extents, tools\n"
                  "      morvex tape FILE.cls -o PROG.up    a tape from a CLS file (the way back)\n"
                  "      (morvex COMMAND --help tells more)\n"
                  "Exit status: 0 every tape converted (warnings allowed), 1 any not converted\n"
                  "(with --strict also one with warnings or kept by --no-clobber), 2 usage error."));

    // Shows a short usage hint where cli::UsageError would print the whole help.
    auto usageError = [&](const std::string& reason) {
        cli::PrintError("morvex: " + reason + "\n" +
                        Tr("Usage: morvex [options] FILE|DIR...\n"
                           "Try 'morvex --help' for more information.\n"));
        return kExitUsage;
    };
    // The set-up steps of cli::Parse are repeated here because this command words some parse
    // errors itself. This call must follow the last option and the version flag, or their texts
    // would stay untranslated.
    cli::TranslateHelp(app);
    app.allow_windows_style_options(false);  // "/name" is a path on Windows too
    // Unknown options, a missing FILE|DIR and options that exclude each other
    // are told in the user's language; CLI11's other reasons as it gives them.
    app.allow_extras();
    // The specific exceptions derive from ParseError, so the general handler has to come last.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError&) {
        // FILE|DIR is the only required option, so nothing else can be missing here.
        return usageError(Tr("no FILE|DIR to convert"));
    } catch (const CLI::ExcludesError& e) {
        // The option counts tell which pair clashed, without reading CLI11's English text.
        if (yesFlag->count() > 0 && noFlag->count() > 0) {
            return usageError(Tr("--yes and --no-clobber exclude each other"));
        }
        if (outputOption->count() > 0 && outputDirOption->count() > 0) {
            return usageError(Tr("--output and --output-dir exclude each other"));
        }
        return usageError(e.what());
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    // allow_extras lets unknown options through the parser, so they must be refused here. The
    // first one found ends the command; a "--" left in the list is no option and is passed over.
    for (const std::string& extra : app.remaining()) {
        if (extra != "--") return usageError(Fill(Tr("unknown option %1"), {extra}));
    }

    CConvertOptions options;
    // When --start is not given, the start point already in the settings stays.
    if (!startText.empty()) {
        std::string reason;
        if (!cli::ParseStartOption(startText, options.settings.start, reason)) return usageError(reason);
    }
    // hardware_concurrency may return 0 when the number is not known; at least one job is needed.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (jobsOption->count() > 0) {
        // At most four digits, so stoul can neither throw nor overflow. "0016" gives 16, "9999" is
        // read and then refused by the limit, and "-4", "2x" or an empty text become 0, which the
        // range test refuses as well.
        const bool digits = !jobsText.empty() && jobsText.size() <= 4 &&
                            std::all_of(jobsText.begin(), jobsText.end(), [](char c) { return c >= '0' && c <= '9'; });
        jobs = digits ? static_cast<unsigned>(std::stoul(jobsText)) : 0;
        if (jobs < 1 || jobs > kMaxJobs) {
            return usageError(
                Fill(Tr("--jobs needs a whole number from 1 to %1: '%2'"), {std::to_string(kMaxJobs), jobsText}));
        }
    }
    // The two flags exclude each other, so the order of the tests does not matter; with neither,
    // the host asks before overwriting.
    options.settings.policy =
        yes ? OverwritePolicy::Always : (noClobber ? OverwritePolicy::Never : OverwritePolicy::Ask);
    options.quiet = quiet;
    options.strict = strict;

    std::vector<batch::CInputTape> tapes = batch::CollectTapes(inputs, recursive);
    // The size is tested first, so tapes[0] is not read from an empty list. Two arguments are
    // refused even when they yield a single tape between them.
    if (!output.empty() && (tapes.size() != 1 || !tapes[0].problem.empty() || inputs.size() != 1)) {
        return usageError(Tr("--output takes exactly one input file"));
    }

    // Where each CLS goes, and which tapes would write one file: found before any
    // is converted, so that the first in order is the one converted.
    const batch::CPlan plan = batch::PlanRun(std::move(tapes), {output, outputDir, jobs});
    // Marks the entries that are tapes; the others get a job and a result too, but stay out of the
    // summary's counts.
    std::vector<bool> counted(plan.tapes.size());
    for (std::size_t i = 0; i < plan.tapes.size(); ++i) counted[i] = plan.IsTape(i);

    // Sized before the run and not resized during it: each job writes the element of its own
    // index, so parallel jobs need no lock here.
    std::vector<CResult> results(plan.tapes.size());
    CTerminalEvents terminal(console::IsTerminal(stderr));
    batch::CJobRunner runner(std::move(counted), jobs, terminal);
    // The lambda holds references to locals of this function, so Run must have finished all the
    // jobs when it returns; the results are read right after it.
    runner.Run([&](batch::CJobContext& job) { results[job.Index()] = ConvertEntry(plan, options, job); });

    int status = kExitConverted;
    batch::COutcomeCounts counts;
    for (std::size_t i = 0; i < plan.tapes.size(); ++i) {
        // One failure is enough, and entries that are not tapes count here too, so the status can
        // be 1 while the summary shows 0 failed.
        if (results[i].failure) status = kExitNotConverted;
        if (plan.IsTape(i)) counts.Add(results[i].outcome);
    }
    // A single tape has its own messages and gets no summary line.
    if (plan.TapeCount() > 1 && !quiet) {
        cli::PrintError(Fill(Tr("morvex: %1 converted, %2 kept, %3 failed in %4 s"),
                             {std::to_string(counts.converted), std::to_string(counts.kept),
                              std::to_string(counts.failed), Elapsed(std::chrono::steady_clock::now() - started)}) +
                        "\n");
    }
    return status;
}
