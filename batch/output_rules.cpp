#include "output_rules.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "output_file.h"
#include "user_language.h"

namespace batch {

using morvex::Fill;
using morvex::Tr;

namespace fs = std::filesystem;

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

// The first of `inputs` that `output` names or reaches ("-" for standard
// output), or null.
const std::string* InputReachedBy(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        if (IsSameFile(input, output)) return &input;
    }
    return nullptr;
}

}  // namespace

CWriteResult WriteOutput(const std::string& output, std::string_view bytes, const COutputRules& rules) {
    auto fail = [](std::string why) { return CWriteResult{false, std::move(why)}; };
    if (const std::string* input = InputReachedBy(output, rules.inputs)) {
        return fail(Fill(Tr("is the input %1; not overwritten"), {*input}));
    }
    // What a descriptor reaches is the caller's choice (a shell's redirection).
    if (!COutputFile::WritesInPlace(output)) {
        std::error_code ec;
        const fs::file_status status = fs::status(morvex::ToFsPath(output), ec);
        if (fs::is_regular_file(status) && !rules.replace &&
            !(rules.replaceable && rules.replaceable(Head(output)))) {
            return fail(Tr("exists already; use --yes to replace it"));
        }
    }
    COutputFile file;
    std::error_code error;
    if (!file.Open(output, error)) return fail(Fill(Tr("cannot create the file (%1)"), {morvex::ReasonText(error)}));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size()) {
        const std::error_code written(errno, std::generic_category());
        file.Discard();
        return fail(Fill(Tr("writing the file failed (%1)"), {morvex::ReasonText(written)}));
    }
    if (!file.Commit(error)) return fail(Fill(Tr("writing the file failed (%1)"), {morvex::ReasonText(error)}));
    return {true, {}};
}

}  // namespace batch
