#include "batch_job.h"

#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "job_inputs.h"
#include "recoder.h"
#include "user_language.h"

namespace batch {

namespace fs = std::filesystem;

namespace {

// The program's host, with the job's progress and the run's stop added.
class CJobHost final : public CRecoderHost {
public:
    CJobHost(CRecoderHost& host, CJobContext* job) : m_host(host), m_job(job) {}

    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override {
        m_host.ShowMessage(text, kind, context);
    }
    bool AskYesNo(std::string_view text) override { return m_host.AskYesNo(text); }
    bool OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) override {
        const bool goOn = m_host.OnProgress(bytesRead, bytesTotal);
        if (m_job == nullptr) return goOn;
        // Called after every block: the figure changes once a buffer is read, and
        // only then is it handed on (the jobs' figures share cache lines).
        if (bytesRead != m_published) {
            m_job->Read(bytesRead);
            m_published = bytesRead;
        }
        return goOn && !m_job->StopRequested();
    }
    bool WantsBlockEvents() const override { return m_host.WantsBlockEvents(); }
    void OnBlockDone(const CBlockEvent& block) override { m_host.OnBlockDone(block); }

private:
    CRecoderHost& m_host;
    CJobContext* m_job;
    std::uint64_t m_published = 0;
};

JobOutcome OutcomeOf(RunResult result) {
    switch (result) {
        case RunResult::Converted: return JobOutcome::Converted;
        case RunResult::Kept:
        case RunResult::Declined: return JobOutcome::Kept;
        case RunResult::Stopped: return JobOutcome::Stopped;
        default: return JobOutcome::Failed;
    }
}

}  // namespace

CJobReport RunPlannedJob(const CPlan& plan, std::size_t index, const CRunSettings& settings, CRecoderHost& host,
                         CJobContext* job) {
    CJobReport report;
    report.problem = plan.ProblemOf(index);
    if (!report.problem.empty()) {
        report.outcome = JobOutcome::Failed;
        return report;
    }
    const CInputTape& tape = plan.tapes[index];
    const CPlannedJob& planned = plan.jobs[index];
    if (!planned.folder.empty()) {
        const fs::path folder = morvex::ToFsPath(planned.folder);
        std::error_code ec;
        const bool made = fs::create_directories(folder, ec);
        // Another job may have made it meanwhile.
        if (ec && !fs::is_directory(folder)) {
            report.outcome = JobOutcome::Failed;
            report.problem =
                morvex::Fill(morvex::Tr("cannot create the folder %1 (%2)"), {planned.folder, morvex::ReasonText(ec)});
            return report;
        }
        // The job that made the folder looks up the outputs of the jobs after it
        // there, which run beside it: the system then knows that they do not
        // exist yet, and those jobs need not wait for the folder's lock (taken by
        // every output put in place there) to learn it.
        if (made) {
            for (std::size_t next = index + 1; next < plan.jobs.size() && plan.jobs[next].folder == planned.folder;
                 ++next) {
                morvex::IdentityOf(plan.jobs[next].outputPath);
            }
        }
    }
    CJobHost jobHost(host, job);
    CRecoder engine(&jobHost);
    engine.SetJob(MakeJob(tape.path, settings.start, planned.output, settings.policy));
    report.engineRan = true;
    report.result = engine.Run();
    report.outcome = OutcomeOf(report.result);
    return report;
}

void COutcomeCounts::Add(JobOutcome outcome) {
    switch (outcome) {
        case JobOutcome::Converted: ++converted; break;
        case JobOutcome::Kept: ++kept; break;
        case JobOutcome::Failed: ++failed; break;
        case JobOutcome::Stopped:
        case JobOutcome::NotRun: ++stopped; break;
    }
}

}  // namespace batch
