#include "output_plan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "file_io.h"
#include "job_inputs.h"
#include "user_language.h"

namespace batch {

namespace fs = std::filesystem;
using morvex::Fill;
using morvex::Tr;

namespace {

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

// Calls work(i) for each i below `count`, on up to `threads` threads (this one
// among them), in runs of consecutive indices.
void ForEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    constexpr std::size_t kRun = 64;
    const std::size_t useful = (count + kRun - 1) / kRun;
    const std::size_t helpers = std::min<std::size_t>(std::max(1u, threads), useful) - (useful > 0 ? 1 : 0);
    std::atomic<std::size_t> next{0};
    auto loop = [&] {
        for (std::size_t first = next.fetch_add(kRun); first < count; first = next.fetch_add(kRun)) {
            for (std::size_t i = first; i < std::min(count, first + kRun); ++i) work(i);
        }
    };
    std::vector<std::thread> others;
    others.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) others.emplace_back(loop);
    loop();
    for (std::thread& other : others) other.join();
}

}  // namespace

std::size_t CPlan::TapeCount() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < tapes.size(); ++i) count += IsTape(i) ? 1 : 0;
    return count;
}

std::string CPlan::ProblemOf(std::size_t i) const {
    if (!IsTape(i)) return tapes[i].problem;
    const CPlannedJob& job = jobs[i];
    if (job.sameAs != kNoTape) {
        return Fill(Tr("%1 is the CLS file of %2 already; not converted"), {job.outputPath, tapes[job.sameAs].path});
    }
    if (job.ontoTape != kNoTape) {
        return Fill(Tr("%1 is, or links to, the tape %2; not converted"), {job.outputPath, tapes[job.ontoTape].path});
    }
    return {};
}

CPlan PlanRun(std::vector<CInputTape> tapes, const CPlanOptions& options) {
    CPlan plan;
    plan.tapes = std::move(tapes);
    const std::size_t count = plan.tapes.size();
    plan.jobs.resize(count);
    // One output for one tape cannot collide; it may be a descriptor.
    const bool collide = options.output.empty();
    // Each tape's output, and the files the tape and its output are, through
    // every link, as the run would open them.
    std::vector<morvex::CFileIdentity> tapeIds(count), outputIds(count);
    ForEachIndex(count, options.threads, [&](std::size_t i) {
        if (!plan.IsTape(i)) return;
        const CInputTape& tape = plan.tapes[i];
        CPlannedJob& job = plan.jobs[i];
        job.output = options.output;
        if (!options.outputDir.empty()) {
            job.folder = tape.folder.empty() ? options.outputDir : JoinPath(options.outputDir, tape.folder);
            job.output = JoinPath(job.folder, FileTitleOf(FileNameOf(tape.path)) + ".cls");
        }
        job.outputPath = OutputPathOf(MakeJob(tape.path, {}, job.output));
        if (!collide) return;
        tapeIds[i] = morvex::IdentityOf(tape.path);
        outputIds[i] = morvex::IdentityOf(job.outputPath);
    });
    if (!collide) return plan;

    // The tapes by the files they are, to find an output that leads to one.
    struct CIdentityHash {
        std::size_t operator()(const morvex::CFileIdentity& id) const {
            return std::hash<std::uint64_t>()(id.file * 1000003u ^ id.device);
        }
    };
    std::unordered_map<morvex::CFileIdentity, std::size_t, CIdentityHash> tapeWith;
    for (std::size_t i = 0; i < count; ++i) {
        if (tapeIds[i].known) tapeWith.emplace(tapeIds[i], i);
    }
    COutputKeys keys;
    std::unordered_map<COutputKeys::Key, std::size_t> firstWith;
    for (std::size_t i = 0; i < count; ++i) {
        if (!plan.IsTape(i)) continue;
        CPlannedJob& job = plan.jobs[i];
        const auto [first, isNew] = firstWith.emplace(keys.Of(job.outputPath), i);
        if (!isNew) {
            job.sameAs = first->second;
            continue;
        }
        if (!outputIds[i].known) continue;
        const auto onto = tapeWith.find(outputIds[i]);
        if (onto != tapeWith.end() && onto->second != i) job.ontoTape = onto->second;
    }
    return plan;
}

}  // namespace batch
