// morvex [options] FILE|DIR...: converts tapes into CLS files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_common.h"
#include "cli_host.h"
#include "file_io.h"
#include "job_inputs.h"
#include "recoder.h"

namespace {

constexpr int kExitConverted = cli::kExitOk;
constexpr int kExitNotConverted = cli::kExitFailed;
constexpr int kExitUsage = cli::kExitUsage;
bool IsTapeName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "up" || ext == "ptp";
}

void FillJobInputs(CRecoder& engine, const std::string& source, const double (&start)[3], const std::string& output) {
    engine.m_startX = start[0];
    engine.m_startY = start[1];
    engine.m_startZ = start[2];
    engine.m_pathName = source;
    engine.m_fileName = FileNameOf(source);
    engine.m_fileTitle = FileTitleOf(engine.m_fileName);
    engine.m_outputPath = output;
}

// Names under which two outputs are one file: the folder resolved (links, "..")
// and the file's own name, in one letter case where the file system ignores it.
class COutputKeys {
public:
    using Key = std::filesystem::path::string_type;

    Key Of(const std::string& output) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path path = fs::absolute(morvex::ToFsPath(output), ec);
        if (ec) path = morvex::ToFsPath(output);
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
    std::unordered_map<Key, Key> m_folders;
};

int Convert(const std::string& source, const double (&start)[3], const std::string& output,
            OverwritePolicy policy, bool quiet) {
    CCliHost host(source, policy, quiet);
    CRecoder engine(&host);
    FillJobInputs(engine, source, start, output);
    const RunResult result = engine.Run();
    host.Finish(result);
    return result == RunResult::Converted ? kExitConverted : kExitNotConverted;
}

}  // namespace

int RunConvertCommand(int argc, char** argv) {
    CLI::App app{"Converts Н33 control programs (UP tapes) into CLS files for ZORVA.\n"
                 "Each TAPE.up gives TAPE.cls in the same folder.",
                 "morvex"};
    std::vector<std::string> inputs;
    std::string startText;
    std::string output;
    bool yes = false, noClobber = false, quiet = false;
    app.add_option("FILE|DIR", inputs, "tape files, or folders whose *.up and *.ptp files are converted")
        ->required();
    app.add_option("-s,--start", startText, "start point of the tool in mm (default 0,0,0); each value\n"
                                            "within -999999.9999..999999.9999")
        ->type_name("X,Y,Z");
    auto* yesFlag = app.add_flag("-y,--yes", yes, "overwrite existing .cls files without asking");
    auto* noFlag = app.add_flag("-n,--no-clobber", noClobber, "never overwrite; report and skip");
    yesFlag->excludes(noFlag);
    app.add_option("-o,--output", output, "with one input only: write the CLS there, - for standard\n"
                                          "output (TOOL PATH/ still names the source)")
        ->type_name("PATH");
    app.add_flag("-q,--quiet", quiet, "do not print the success message");
    app.set_version_flag("--version", std::string("morvex ") + MORVEX_VERSION);
    app.footer("Tapes whose CLS files would be one file (P.UP, P.up and P.ptp in one folder) are\n"
               "found first: the first in name order is converted, each later one is an error.\n"
               "Also: morvex check FILE...   report what will not convert as meant\n"
               "      morvex plot FILE -o OUT.svg [--view xy|xz|yz|iso]   draw the tool path\n"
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

    double start[3] = {0, 0, 0};
    if (!startText.empty()) {
        std::string reason;
        if (!cli::ParseStartOption(startText, start, reason)) return usageError(reason);
    }

    // Folders stand for the tapes directly inside them, in name order.
    std::vector<std::string> sources;
    bool missing = false;
    for (const std::string& input : inputs) {
        std::error_code ec;
        const auto path = morvex::ToFsPath(input);
        if (!std::filesystem::is_directory(path, ec)) {
            sources.push_back(input);
            continue;
        }
        std::vector<std::string> tapes;
        for (const morvex::CFolderEntry& entry : morvex::ListFolder(input, ec)) {
            if (entry.isFolder) continue;
            const std::string& name = entry.name;
            if (IsTapeName(name)) {
                std::string joined = input;
                if (!morvex::IsPathSeparator(joined.back())) joined += morvex::PathSeparator();
                tapes.push_back(joined + name);
            }
        }
        if (ec) {
            CCliHost(input, OverwritePolicy::Never, false).Report("error", "cannot read the folder: " + ec.message());
            missing = true;
            continue;
        }
        if (tapes.empty()) {
            CCliHost(input, OverwritePolicy::Never, false).Report("error", "no *.up or *.ptp files in this folder");
            missing = true;
        }
        std::sort(tapes.begin(), tapes.end());
        sources.insert(sources.end(), tapes.begin(), tapes.end());
    }
    if (!output.empty() && (sources.size() != 1 || inputs.size() != 1)) {
        return usageError("--output takes exactly one input file");
    }

    // Tapes that would write one CLS file (P.UP, P.up and P.ptp in one folder)
    // are found before any is converted: the first in order is converted.
    std::vector<std::string> earlier(sources.size());
    if (output.empty()) {
        COutputKeys keys;
        std::unordered_map<COutputKeys::Key, std::size_t> firstWith;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            CRecoder engine;
            FillJobInputs(engine, sources[i], start, output);
            const auto [first, isNew] = firstWith.emplace(keys.Of(engine.OutputPath()), i);
            if (!isNew) earlier[i] = sources[first->second];
        }
    }

    const OverwritePolicy policy =
        yes ? OverwritePolicy::Always : (noClobber ? OverwritePolicy::Never : OverwritePolicy::Ask);
    int status = missing ? kExitNotConverted : kExitConverted;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!earlier[i].empty()) {
            CRecoder engine;
            FillJobInputs(engine, sources[i], start, output);
            CCliHost(sources[i], policy, quiet)
                .Report("error", engine.OutputPath() + " is the CLS file of " + earlier[i] + " already; not converted");
            status = kExitNotConverted;
            continue;
        }
        if (Convert(sources[i], start, output, policy, quiet) != kExitConverted) status = kExitNotConverted;
    }
    return status;
}
