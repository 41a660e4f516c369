// morvex [options] FILE|DIR...: converts tapes into CLS files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_common.h"
#include "cli_host.h"
#include "console.h"
#include "file_io.h"
#include "job_inputs.h"
#include "job_runner.h"
#include "recoder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitConverted = cli::kExitOk;
constexpr int kExitNotConverted = cli::kExitFailed;
constexpr int kExitUsage = cli::kExitUsage;
constexpr unsigned kMaxJobs = 1024;

struct CConvertOptions {
    Vec3 start;
    OverwritePolicy policy = OverwritePolicy::Ask;
    bool quiet = false;
    bool strict = false;
    std::string outputDir;  // --output-dir: the folders below it are made as needed
};

// One tape and where its CLS goes.
struct CTapeJob {
    const cli::CInputTape* tape = nullptr;
    std::string output;                     // the engine's m_outputPath: empty for beside the source
    const std::string* earlier = nullptr;   // a tape before this one with the same CLS file
};

enum class Outcome { Converted, Kept, Failed };

struct CResult {
    Outcome outcome = Outcome::Failed;
    bool failure = true;     // makes the exit status 1
    std::uint64_t bytes = 0;  // of the tape, read
};

// Names under which two outputs are one file: the folder resolved (links, "..")
// and the file's own name, in one letter case where the file system ignores it.
class COutputKeys {
public:
    using Key = fs::path::string_type;

    Key Of(const std::string& output) {
        std::error_code ec;
        if (m_current.empty()) m_current = fs::current_path(ec);
        const fs::path path = m_current / morvex::ToFsPath(output);  // as is when absolute
        const fs::path parent = path.parent_path();
        auto known = m_folders.find(parent.native());
        if (known == m_folders.end()) {
            fs::path resolved = fs::weakly_canonical(parent, ec);
            if (ec) resolved = parent.lexically_normal();
            known = m_folders.emplace(parent.native(), resolved.native()).first;
        }
        Key key = (fs::path(known->second) / path.filename()).native();
#ifdef _WIN32
        for (auto& c : key) {
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        }
#endif
        return key;
    }

private:
    fs::path m_current;
    std::unordered_map<Key, Key> m_folders;
};

CResult ConvertTape(const CTapeJob& job, const CConvertOptions& options, CJobOutput& output) {
    const std::string& source = job.tape->path;
    CCliHost host(source, options.quiet, options.strict, output);
    CRecoder engine(&host);
    engine.SetJob(MakeJob(source, options.start, job.output, options.policy));
    if (job.earlier != nullptr) {
        const std::string text = engine.OutputPath() + " is the CLS file of " + *job.earlier + " already; not converted";
        output.Write(cli::MessageLine(source, 0, "error", text));
        return {};
    }
    if (!options.outputDir.empty()) {
        const std::string made = cli::JoinPath(options.outputDir, job.tape->folder);
        const fs::path folder = morvex::ToFsPath(made);
        std::error_code ec;
        fs::create_directories(folder, ec);
        // Another job may have made it meanwhile.
        if (ec && !fs::is_directory(folder)) {
            output.Write(cli::MessageLine(source, 0, "error",
                                          "cannot create the folder " + made + " (" + ec.message() + ")"));
            return {};
        }
    }
    const RunResult result = engine.Run();
    const bool counted = host.Finish(result, engine.OutputPath());
    const std::uint64_t bytes = host.BytesRead();
    if (result == RunResult::Converted) return {Outcome::Converted, !counted, bytes};
    if (result == RunResult::Kept || result == RunResult::Declined) return {Outcome::Kept, !counted, bytes};
    return {Outcome::Failed, true, bytes};
}

std::string Elapsed(std::chrono::steady_clock::duration time) {
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(time).count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace

int RunConvertCommand(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();

    CLI::App app{"Converts Н33 control programs (UP tapes) into CLS files for ZORVA.\n"
                 "Each TAPE.up gives TAPE.cls in the same folder.",
                 "morvex"};
    std::vector<std::string> inputs;
    std::string startText, output, outputDir, jobsText;
    bool yes = false, noClobber = false, quiet = false, strict = false, recursive = false;
    app.add_option("FILE|DIR", inputs, "tape files, or folders whose *.up and *.ptp files are converted\n"
                                       "(any letter case, in name order)")
        ->required();
    app.add_option("-s,--start", startText, "start point of the tool in mm (default 0,0,0); each value\n"
                                            "within -999999.9999..999999.9999")
        ->type_name("X,Y,Z");
    auto* yesFlag = app.add_flag("-y,--yes", yes, "overwrite existing .cls files without asking");
    auto* noFlag = app.add_flag("-n,--no-clobber", noClobber, "never overwrite; report and skip");
    yesFlag->excludes(noFlag);
    app.add_flag("--strict", strict, "a tape skipped by --no-clobber counts as not converted");
    auto* outputOption = app.add_option("-o,--output", output,
                                        "with one input file only: write the CLS there, - for standard\n"
                                        "output (TOOL PATH/ still names the source)")
                             ->type_name("PATH");
    app.add_option("--output-dir", outputDir,
                   "write every CLS under DIR, at the place of its tape below its folder\n"
                   "argument (folders made as needed); that of a file argument in DIR")
        ->type_name("DIR")
        ->excludes(outputOption);
    app.add_flag("-r,--recursive", recursive, "convert the tapes of the folders' folders too, at any depth;\n"
                                              "symbolic links to folders are not followed");
    auto* jobsOption = app.add_option("-j,--jobs", jobsText,
                                      "convert N tapes at a time (default: one per processor); the\n"
                                      "CLS files, messages and exit status are those of -j 1")
                           ->type_name("N");
    app.add_flag("-q,--quiet", quiet, "do not print the success messages nor the summary line");
    app.set_version_flag("--version", std::string("morvex ") + MORVEX_VERSION);
    app.footer("Messages go to standard error as FILE:LINE: KIND: TEXT, grouped per tape in the\n"
               "order of the tapes; with more than one tape a summary line follows, and on a\n"
               "terminal a run longer than a second shows its progress on one line.\n"
               "Tapes whose CLS files would be one file (P.UP, P.up and P.ptp in one folder) are\n"
               "found first: the first in name order is converted, each later one is an error.\n"
               "Also: morvex check FILE|DIR...           report what will not convert as meant\n"
               "      morvex fix TAPE -o FIXED.up        split the arcs the converter gets wrong\n"
               "      morvex plot FILE -o OUT.svg        draw the tool path [--view xy|xz|yz|iso]\n"
               "      morvex gcode FILE -o OUT.ngc       the tool path as RS-274 G-code\n"
               "      morvex info FILE...                length, time, extents, tools\n"
               "      (morvex COMMAND --help tells more)\n"
               "Exit status: 0 all converted, 1 any not converted, 2 usage error.");

    auto usageError = [&](const std::string& reason) {
        cli::PrintError("morvex: " + reason + "\nUsage: morvex [options] FILE|DIR...\n"
                        "Try 'morvex --help' for more information.\n");
        return kExitUsage;
    };
    app.allow_windows_style_options(false);  // "/name" is a path on Windows too
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }

    CConvertOptions options;
    if (!startText.empty()) {
        std::string reason;
        if (!cli::ParseStartOption(startText, options.start, reason)) return usageError(reason);
    }
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (jobsOption->count() > 0) {
        const bool digits = !jobsText.empty() && jobsText.size() <= 4 &&
                            std::all_of(jobsText.begin(), jobsText.end(), [](char c) { return c >= '0' && c <= '9'; });
        jobs = digits ? static_cast<unsigned>(std::stoul(jobsText)) : 0;
        if (jobs < 1 || jobs > kMaxJobs) {
            return usageError("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) + ": '" +
                              jobsText + "'");
        }
    }
    options.policy = yes ? OverwritePolicy::Always : (noClobber ? OverwritePolicy::Never : OverwritePolicy::Ask);
    options.quiet = quiet;
    options.strict = strict;
    options.outputDir = outputDir;

    const std::vector<cli::CInputTape> tapes = cli::CollectTapes(inputs, recursive);
    if (!output.empty() && (tapes.size() != 1 || !tapes[0].problem.empty() || inputs.size() != 1)) {
        return usageError("--output takes exactly one input file");
    }

    // Where each CLS goes, and which tapes would write one file: found before any
    // is converted, so that the first in order is the one converted.
    std::vector<CTapeJob> plan(tapes.size());
    std::vector<bool> counted(tapes.size());
    std::size_t tapeCount = 0;
    {
        COutputKeys keys;
        std::unordered_map<COutputKeys::Key, std::size_t> firstWith;
        for (std::size_t i = 0; i < tapes.size(); ++i) {
            const cli::CInputTape& tape = tapes[i];
            counted[i] = tape.problem.empty();
            if (!tape.problem.empty()) continue;
            ++tapeCount;
            CTapeJob& job = plan[i];
            job.tape = &tape;
            job.output = output;
            if (!outputDir.empty()) {
                const std::string title = FileTitleOf(FileNameOf(tape.path));
                job.output = cli::JoinPath(cli::JoinPath(outputDir, tape.folder), title + ".cls");
            }
            if (!output.empty()) continue;
            const auto [first, isNew] = firstWith.emplace(keys.Of(OutputPathOf(MakeJob(tape.path, {}, job.output))), i);
            if (!isNew) job.earlier = &tapes[first->second].path;
        }
    }

    std::vector<CResult> results(tapes.size());
    CJobRunner runner(std::move(counted), jobs, console::IsTerminal(stderr));
    runner.Run([&](std::size_t i, CJobOutput& out) -> std::uint64_t {
        if (!tapes[i].problem.empty()) {
            out.Write(cli::MessageLine(tapes[i].path, 0, "error", tapes[i].problem));
            return 0;
        }
        results[i] = ConvertTape(plan[i], options, out);
        return results[i].bytes;
    });

    int status = kExitConverted;
    std::size_t converted = 0, kept = 0, failed = 0;
    for (std::size_t i = 0; i < tapes.size(); ++i) {
        if (results[i].failure) status = kExitNotConverted;
        if (!tapes[i].problem.empty()) continue;
        switch (results[i].outcome) {
            case Outcome::Converted: ++converted; break;
            case Outcome::Kept: ++kept; break;
            case Outcome::Failed: ++failed; break;
        }
    }
    if (tapeCount > 1 && !quiet) {
        const std::string summary = "morvex: " + std::to_string(converted) + " converted, " + std::to_string(kept) +
                                    " kept, " + std::to_string(failed) + " failed in " +
                                    Elapsed(std::chrono::steady_clock::now() - started) + "\n";
        cli::PrintError(summary);
    }
    return status;
}
