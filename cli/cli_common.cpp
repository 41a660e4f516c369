#include "cli_common.h"

#include <algorithm>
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
#include "output_file.h"
#include "tape_check.h"

namespace cli {

namespace fs = std::filesystem;

int Parse(CLI::App& app, int argc, char** argv) {
    // "/name" is a path, never an option, also on Windows.
    app.allow_windows_style_options(false);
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
    out += FoldWhitespace(text);
    out += '\n';
    return out;
}

bool ParseStartOption(const std::string& text, Vec3& start, std::string& reason) {
    double values[3] = {0, 0, 0};
    if (!ParseStartPoint(text, values, reason)) return false;
    start = {values[0], values[1], values[2]};
    return true;
}

bool ParseToleranceOption(const std::string& text, double& tolerance, std::string& reason) {
    double value = 0;
    if (!ParseDecimal(text, value) || value < 0) {
        reason = "--tolerance needs a number of millimetres not below 0: '" + text + "'";
        return false;
    }
    tolerance = value;
    return true;
}

bool ParseCheckOptions(const std::string& toleranceText, const std::string& startText, TapeCheckOptions& options,
                       std::string& reason) {
    if (!toleranceText.empty() && !ParseToleranceOption(toleranceText, options.tolerance, reason)) return false;
    if (startText.empty()) return true;
    return ParseStartOption(startText, options.start, reason);
}

std::string CannotOpenText(const std::string& path) {
    std::string text = "cannot open the file";
    std::error_code reason;
    std::error_code ec;
    if (fs::is_directory(morvex::ToFsPath(path), ec)) {
        reason = std::make_error_code(std::errc::is_a_directory);
    } else if (std::FILE* file = morvex::OpenFile(path, "rb")) {
        std::fclose(file);
    } else {
        reason = std::error_code(errno, std::generic_category());
    }
    if (reason) text += " (" + reason.message() + ")";
    return text;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string joined = folder;
    if (!morvex::IsPathSeparator(joined.back())) joined += morvex::PathSeparator();
    return joined + name;
}

bool IsTapeName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == "up" || ext == "ptp";
}

namespace {

// Adds the tapes of `folder` (shown as `shown`, `relative` below its argument)
// to `out`; a folder that cannot be read is a problem entry.
void CollectFolder(const std::string& shown, const std::string& relative, bool recursive,
                   std::vector<CInputTape>& out) {
    struct CEntry {
        std::string name;
        bool folder;
    };
    std::vector<CEntry> entries;
    std::error_code ec;
    for (const morvex::CFolderEntry& entry : morvex::ListFolder(shown, ec)) {
        if (entry.isFolder) {
            // A link to a folder is never followed: no loops, no tapes from elsewhere.
            if (recursive && !entry.isLink) entries.push_back({entry.name, true});
        } else if (IsTapeName(entry.name)) {
            entries.push_back({entry.name, false});
        }
    }
    if (ec) {
        out.push_back({shown, relative, "cannot read the folder (" + ec.message() + ")"});
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const CEntry& a, const CEntry& b) { return a.name < b.name; });
    for (const CEntry& entry : entries) {
        if (entry.folder) {
            CollectFolder(JoinPath(shown, entry.name), JoinPath(relative, entry.name), recursive, out);
        } else {
            out.push_back({JoinPath(shown, entry.name), relative, {}});
        }
    }
}

}  // namespace

std::vector<CInputTape> CollectTapes(const std::vector<std::string>& arguments, bool recursive) {
    std::vector<CInputTape> tapes;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        const fs::path path = morvex::ToFsPath(argument);
        if (!fs::is_directory(path, ec)) {
            tapes.push_back({argument, {}, {}});
            continue;
        }
        const std::size_t first = tapes.size();
        CollectFolder(argument, {}, recursive, tapes);
        if (tapes.size() == first) {
            tapes.push_back({argument, {},
                             recursive ? "no *.up or *.ptp files in this folder or below it"
                                       : "no *.up or *.ptp files in this folder"});
        }
    }
    return tapes;
}

namespace {

std::string Head(const std::string& path) {
    std::string head;
    if (std::FILE* f = morvex::OpenFile(path, "rb")) {
        char buffer[512];
        head.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    return head;
}

}  // namespace

int WriteOutput(const std::string& output, std::string_view bytes, const COutputRules& rules) {
    auto fail = [&](const std::string& why) {
        PrintError(MessageLine(output, 0, "error", why));
        return kExitFailed;
    };
    for (const std::string& input : rules.inputs) {
        if (IsSameFile(input, output)) return fail("is the input " + input + "; not overwritten");
    }
    // What a descriptor reaches is the caller's choice (a shell's redirection).
    if (!COutputFile::WritesInPlace(output)) {
        std::error_code ec;
        const fs::file_status status = fs::status(morvex::ToFsPath(output), ec);
        if (fs::is_regular_file(status) && !rules.replace &&
            !(rules.replaceable && rules.replaceable(Head(output)))) {
            return fail("exists already; use --yes to replace it");
        }
    }
    COutputFile file;
    std::error_code error;
    if (!file.Open(output, error)) return fail("cannot create the file (" + error.message() + ")");
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size()) {
        const std::error_code written(errno, std::generic_category());
        file.Discard();
        return fail("writing the file failed (" + written.message() + ")");
    }
    if (!file.Commit(error)) return fail("writing the file failed (" + error.message() + ")");
    return kExitOk;
}

}  // namespace cli
