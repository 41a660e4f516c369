#include "output_stream.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "output_file.h"

namespace cli {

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

// A file sink that remembers a failed write, whatever errno said.
class CWatchedSink final : public CByteSink {
public:
    explicit CWatchedSink(std::FILE* file) : m_file(file) {}
    bool Write(const char* data, std::size_t size) override {
        if (m_failed) return false;
        if (m_file.Write(data, size)) return true;
        m_failed = true;
        return false;
    }
    bool Failed() const { return m_failed; }
    std::string Reason() const {
        return std::generic_category().message(m_file.Error() != 0 ? m_file.Error() : EIO);
    }

private:
    CFileSink m_file;
    bool m_failed = false;
};

}  // namespace

int WriteOutputStream(const std::string& output, const COutputRules& rules,
                      const std::function<bool(CByteSink& sink, std::string& why)>& write, const std::string& input) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        PrintError(MessageLine(output, 0, "error", why));
        return kExitFailed;
    };
    for (const std::string& in : rules.inputs) {
        if (IsSameFile(in, output)) return fail("is the input " + in + "; not overwritten");
    }
    // What a descriptor reaches is the caller's choice (a shell's redirection).
    if (!COutputFile::WritesInPlace(output)) {
        std::error_code ec;
        const fs::file_status status = fs::status(morvex::ToFsPath(output), ec);
        if (fs::is_regular_file(status) && !rules.replace && !(rules.replaceable && rules.replaceable(Head(output)))) {
            return fail("exists already; use --yes to replace it");
        }
    }
    COutputFile file;
    std::error_code error;
    if (!file.Open(output, error)) return fail("cannot create the file (" + error.message() + ")");
    CWatchedSink sink(file.File());
    std::string why;
    const bool made = write(sink, why);
    if (sink.Failed()) {
        file.Discard();
        return fail("writing the file failed (" + sink.Reason() + ")");
    }
    if (!made) {
        file.Discard();
        PrintError(MessageLine(input.empty() ? output : input, 0, "error", why));
        return kExitFailed;
    }
    if (!file.Commit(error)) return fail("writing the file failed (" + error.message() + ")");
    return kExitOk;
}

}  // namespace cli
