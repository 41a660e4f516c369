/*
 * Writes generated bytes to an output and reports the result as a value. WriteOutput wraps bytes
 * already in memory as a maker and hands them to WriteOutputStream, which does the work for both.
 * That function first refuses an output that is one of the inputs, then an existing file the rules
 * protect, and only then opens the output and lets the maker fill it through a watched sink.
 * Commit comes last, after both the sink and the maker have reported success.
 */
#include "output_rules.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cls_writer.h"
#include "file_io.h"
#include "output_file.h"
#include "user_language.h"

namespace batch {

using morvex::Fill;
using morvex::Tr;

namespace fs = std::filesystem;

namespace {

// At most the first 512 bytes, fewer for a shorter file. A file that cannot be opened gives an
// empty head, which `replaceable` then judges like any other.
std::string Head(const std::string& path) {
    std::string head;
    if (std::FILE* f = morvex::OpenFile(path, "rb")) {
        char buffer[512];
        head.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    return head;
}

// A file sink that remembers a failed write, whatever errno said.
class CWatchedSink final : public CByteSink {
public:
    explicit CWatchedSink(std::FILE* file) : m_file(file) {}
    bool Write(const char* data, std::size_t size) override {
        // The first failure sticks: later writes are refused, so a maker may ignore what Write
        // returns and the failure still shows in Failed().
        if (m_failed) return false;
        if (m_file.Write(data, size)) return true;
        m_failed = true;
        return false;
    }
    bool Failed() const { return m_failed; }
    std::error_code Error() const {
        // An error code of 0 would read as success, so EIO stands in for it.
        return std::error_code(m_file.Error() != 0 ? m_file.Error() : EIO, std::generic_category());
    }

private:
    CFileSink m_file;
    bool m_failed = false;
};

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
    return WriteOutputStream(output, rules, [bytes](CByteSink& sink, std::string&) {
        sink.Write(bytes.data(), bytes.size());
        return true;
    });
}

CWriteResult WriteOutputStream(const std::string& output, const COutputRules& rules, const OutputMaker& make) {
    auto fail = [](std::string why) { return CWriteResult{false, std::move(why), false}; };
    // Tested before `replace` is looked at, so even that flag cannot overwrite an input.
    if (const std::string* input = InputReachedBy(output, rules.inputs)) {
        return fail(Fill(Tr("is the input %1; not overwritten"), {*input}));
    }
    // What a descriptor reaches is the caller's choice (a shell's redirection).
    if (!COutputFile::WritesInPlace(output)) {
        std::error_code ec;
        const fs::file_status status = fs::status(morvex::ToFsPath(output), ec);
        // Only regular files are protected; a missing output passes. The head is read only when
        // `replace` is off and a `replaceable` rule is set.
        if (fs::is_regular_file(status) && !rules.replace &&
            !(rules.replaceable && rules.replaceable(Head(output)))) {
            return fail(Tr("exists already; use --yes to replace it"));
        }
    }
    COutputFile file;
    std::error_code error;
    if (!file.Open(output, error)) return fail(Fill(Tr("cannot create the file (%1)"), {morvex::ReasonText(error)}));
    CWatchedSink sink(file.File());
    std::string why;
    const bool made = make(sink, why);
    // Checked before `made`: a maker may return false just because the sink refused its bytes, and
    // that is the output's error, not the input's.
    if (sink.Failed()) {
        file.Discard();
        return fail(Fill(Tr("writing the file failed (%1)"), {morvex::ReasonText(sink.Error())}));
    }
    if (!made) {
        file.Discard();
        return CWriteResult{false, why, true};
    }
    if (!file.Commit(error)) return fail(Fill(Tr("writing the file failed (%1)"), {morvex::ReasonText(error)}));
    return {true, {}, false};
}

}  // namespace batch
