/*
 * Carries a dialog's conversion from start to end: one tape through the dialog's own engine, or a
 * folder's tapes through a job runner. In a single run the engine calls back into the run with
 * messages, a question and progress. In a folder run each job's messages go into its own tape's
 * entry, and the runner's ticks bring progress back to the dialog. BeginRun and EndRun enclose
 * both paths and reset the flags and clocks they share. A box is shown between BoxOpens and
 * BoxCloses, so that the time the user takes is not counted as work.
 */
#include "conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "batch_job.h"
#include "file_io.h"
#include "job_runner.h"
#include "messages.h"
#include "output_plan.h"

namespace {

namespace fs = std::filesystem;

// The host of one tape of a folder run, on the thread its job runs on: the
// messages go into the tape's entry of the list, none into a box.
class CFolderJobHost final : public CRecoderHost {
public:
    CFolderJobHost(CFolderTape& tape, const CFolderPaths& paths, CDialogBoxes& boxes)
        : m_tape(tape), m_paths(paths), m_boxes(boxes) {}

    void ShowMessage(std::string_view text, MessageKind, const CMessageContext& context) override {
        // The success message is the list's "converted".
        if (context.severity == Severity::Info) return;
        // Only warnings count against the limit; errors are listed however many come. The first
        // warning past kListedWarnings still raises m_tape.warnings, so the totals stay right, but
        // it adds no line.
        if (context.severity == Severity::Warning && ++m_tape.warnings > CFolderTape::kListedWarnings) {
            ++m_tape.warningsNotListed;
            return;
        }
        m_tape.lines.push_back(FolderMessageLine(m_tape.name, context.sourceLine, context.severity,
                                                 m_paths.Shorten(text), m_paths.Shorten(context.systemReason)));
    }
    // The run's policy answers before the engine would ask.
    bool AskYesNo(std::string_view) override { return false; }
    bool WantsBlockEvents() const override { return m_boxes.WantsBlockEvents(); }
    void OnBlockDone(const CBlockEvent& block) override { m_boxes.OnBlockDone(block); }

private:
    // Refers to an element of the outcome's tape vector, so that vector must not be resized while
    // a host exists.
    CFolderTape& m_tape;
    const CFolderPaths& m_paths;
    CDialogBoxes& m_boxes;
};

// With the error code, a missing or unreachable path gives false instead of throwing; so does a
// folder with that name.
bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(morvex::ToFsPath(path), ec));
}

// A size that cannot be read counts as 0. The folder's total is then too small, which
// ProgressPermille absorbs by stopping at 1000.
std::uint64_t SizeOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(morvex::ToFsPath(path), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Puts the path in place of the first "%s" only. The path is inserted as plain text, so a percent
// sign in it has no effect.
std::string WithPath(std::string_view format, const std::string& path) {
    std::string text(format);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

}  // namespace

std::string TapePlaceText(std::uint64_t line, std::string_view block) {
    std::string text = "Строка УП " + std::to_string(line);
    const std::string number = BlockNumber(block);
    if (!number.empty()) text += " (N" + number + ")";
    return text;
}

std::string BoxText(std::string_view text, const CMessageContext& context) {
    // Tabs become blanks first, so the trimming below removes trailing tabs as well.
    std::string shown = MessageBoxText(text);
    // Messages end in blanks or line breaks of their own: the additions go below.
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
    if (context.sourceLine > 0) shown += "\n\n" + TapePlaceText(context.sourceLine, context.block);
    if (!context.systemReason.empty()) shown += "\n(" + std::string(context.systemReason) + ")";
    return shown;
}

// The text member stays a view of the caller's characters while shown is a string of its own, so
// the box must not outlive `text`.
CBoxMessage BoxMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    CBoxMessage box;
    box.text = text;
    box.kind = kind;
    box.severity = context.severity;
    box.context = context;
    box.shown = BoxText(text, context);
    return box;
}

// The runner's calls on the thread that runs the dialog: its progress, and the
// windows kept alive meanwhile. Nothing is printed nor asked through it.
class CFolderProgress final : public batch::CRunnerEvents {
public:
    explicit CFolderProgress(CConversionRun& run) : m_run(run) {}
    void Print(std::string_view) override {}
    std::string Ask(std::string_view) override { return {}; }
    std::chrono::milliseconds TickEvery() const override {
        // Half of the 40 ms paint interval, so 20 ms: a tick that comes at 39 ms and is turned
        // down by the pacing is followed by one near 59 ms, not near 79.
        return std::chrono::milliseconds(CPaintPacing::kIntervalMs / 2);
    }
    void Tick(const batch::CProgress& progress) override {
        m_run.FolderTick(progress.tapesDone, progress.tapesTotal, progress.bytesRead);
    }

private:
    CConversionRun& m_run;
};

RunResult CConversionRun::Run(const CRecoderJob& job) {
    BeginRun();
    m_arcs.Begin(job);
    m_engine.SetRecordsObserver(&m_arcs.Records());
    // True only around RunJob. The engine's success message comes through ShowMessage within that
    // span, and the arc count is added to it there.
    m_countingArcs = true;
    const RunResult result = RunJob(m_engine, job);
    m_countingArcs = false;
    m_engine.SetRecordsObserver(nullptr);
    EndRun();
    return result;
}

// Outside a run the flag stays false. A single run sees it in OnProgress, which then returns false
// to the engine; a folder run is told through its runner, while there is one.
void CConversionRun::Stop() {
    m_stopAsked = m_running;
    if (m_runner != nullptr) m_runner->Stop();
}

const CFolderOutcome& CConversionRun::RunFolder(const std::string& folder, const Vec3& start) {
    BeginRun();
    m_folderRun = CFolderOutcome{};
    CFolderOutcome& out = m_folderRun;
    out.folder = folder;
    m_fileName = FileNameOf(folder);
    const CFolderPaths paths(folder);
    // Where each CLS goes, and which tapes would write one file: found before
    // any is converted, so that the first in name order is the one converted.
    const batch::CPlan plan = batch::PlanRun(FolderTapes(folder), {});
    const std::size_t count = plan.tapes.size();
    // Sized once, before the jobs start, because their hosts keep references to these elements.
    out.tapes.resize(count);
    std::vector<bool> counted(count);
    m_folderBytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        CFolderTape& tape = out.tapes[i];
        tape.name = paths.Name(plan.tapes[i].path);
        counted[i] = plan.IsTape(i);
        if (!plan.IsTape(i)) continue;
        tape.output = paths.Name(plan.jobs[i].outputPath);
        // A tape the plan found a problem with has its output name in the list, but adds nothing
        // to the progress total and is not named in the question.
        if (!plan.ProblemOf(i).empty()) continue;
        m_folderBytes += SizeOf(plan.tapes[i].path);
        if (IsExistingFile(plan.jobs[i].outputPath)) out.existing.push_back(tape.output);
    }

    // One question for every existing CLS file of the folder: --yes or --no-clobber.
    batch::CRunSettings settings{start, OverwritePolicy::Never};
    // Without existing files nothing is asked and the policy stays Never; only a Yes turns it into
    // Always.
    if (!out.existing.empty()) {
        const std::string text = ReplaceAllQuestion(out.existing, plan.TapeCount());
        CBoxMessage question;
        question.text = text;
        question.shown = MessageBoxText(text);
        question.context.id = MessageId::OutputExists;
        BoxOpens();
        settings.policy = m_boxes.AskYesNo(question) ? OverwritePolicy::Always : OverwritePolicy::Never;
        BoxCloses();
    }
    out.policy = settings.policy;

    // Each job writes only the report and the tape entry at its own index, so the jobs need no
    // lock for them. Both are read after the runner's Run has returned.
    std::vector<batch::CJobReport> reports(count);
    CFolderProgress progress(*this);
    // hardware_concurrency may return 0 when the number is not known, hence the minimum of one
    // job.
    const unsigned jobs = m_folderJobs > 0 ? m_folderJobs : std::max(1u, std::thread::hardware_concurrency());
    {
        batch::CJobRunner runner(counted, jobs, progress);
        // Lets Stop reach the jobs in hand. It is cleared once Run returns, before the runner is
        // destroyed, so a later Stop does not call a dead object.
        m_runner = &runner;
        runner.Run([&](batch::CJobContext& job) {
            const std::size_t i = job.Index();
            CFolderJobHost host(out.tapes[i], paths, m_boxes);
            reports[i] = batch::RunPlannedJob(plan, i, settings, host, &job);
        });
        m_runner = nullptr;
        for (std::size_t i = 0; i < count; ++i) out.tapes[i].started = runner.Started(i);
    }

    for (std::size_t i = 0; i < count; ++i) {
        CFolderTape& tape = out.tapes[i];
        const batch::CJobReport& report = reports[i];
        // A tape that was not started has only a default report, whose outcome means nothing.
        tape.outcome = tape.started ? report.outcome : batch::JobOutcome::NotRun;
        // When the engine ran, its messages came through the host. A problem reported without the
        // engine gets its line here, with 0 for no place on the tape.
        if (tape.started && !report.engineRan && !report.problem.empty())
            tape.lines.push_back(FolderMessageLine(tape.name, 0, Severity::Error, paths.Shorten(report.problem), {}));
        if (plan.IsTape(i)) out.counts.Add(tape.outcome);
        out.warnings += tape.warnings;
    }
    // Taken from the tapes' outcomes and not from m_stopAsked: a Cancel that comes after the last
    // tape is done does not make the run a stopped one.
    out.stopped = out.counts.stopped > 0;
    // The list stands while the run still holds the dialog, as a run's last box does.
    BoxOpens();
    m_boxes.ShowFolderReport(out);
    BoxCloses();
    EndRun();
    return out;
}

void CConversionRun::FolderTick(std::size_t done, std::size_t total, std::uint64_t bytesRead) {
    const long long now = m_view.NowMs();
    // Limits both the painting and KeepAlive to once per interval. KeepAlive runs even while the
    // policy still holds the progress window back, so the dialog stays alive in the first half
    // second.
    if (!m_pacing.Due(now)) return;
    if (m_policy.Shows(now)) {
        m_view.ShowProgress(FolderProgressText(m_fileName, done, total), ProgressPermille(bytesRead, m_folderBytes));
        m_progressShown = true;
    }
    m_view.KeepAlive();
}

// Clears what an earlier run left, including the choice not to see warnings. One clock reading
// starts both the policy and the pacing: the first repaint is due after 40 ms, the progress window
// after 500 ms of work.
void CConversionRun::BeginRun() {
    m_running = true;
    m_stopAsked = false;
    m_showWarnings = true;
    m_progressShown = false;
    m_outcome = CRunOutcome{};
    const long long now = m_view.NowMs();
    m_policy.RunStarts(now);
    m_pacing.Restart(now);
}

RunResult CConversionRun::RunJob(CRecoder& engine, const CRecoderJob& job) {
    m_fileName = job.fileName;
    m_outcome.output = OutputPathOf(job);
    engine.SetJob(job);
    m_outcome.result = engine.Run();
    // The notice is shown before EndRun, so it counts as a box of the run and Running() is still
    // true while it is open.
    if (m_outcome.result == RunResult::Stopped) {
        m_view.HideProgress();
        m_progressShown = false;
        ShowDialogMessage(WithPath(kStopped, m_outcome.output), MessageKind::Information, Severity::Info);
    }
    return m_outcome.result;
}

void CConversionRun::EndRun() {
    // Called whether or not the window is up, so a view must accept hiding what is already hidden.
    m_view.HideProgress();
    m_progressShown = false;
    m_policy.RunEnds(m_view.NowMs());
    m_running = false;
    m_stopAsked = false;
}

// Stops the work clock, then takes the progress window away from under the box. Clearing the flag
// keeps a nested box from hiding it again.
void CConversionRun::BoxOpens() {
    m_policy.BoxOpens(m_view.NowMs());
    if (m_progressShown) m_view.HideProgress();
    m_progressShown = false;
}

// The progress window is not brought back here: the next progress call that is due does that, a
// full paint interval later at the earliest.
void CConversionRun::BoxCloses() {
    const long long now = m_view.NowMs();
    m_policy.BoxCloses(now);
    m_pacing.Restart(now);
}

void CConversionRun::ShowDialogMessage(std::string_view text, MessageKind kind, Severity severity) {
    CMessageContext context;
    context.severity = severity;
    // Also works outside a run: the policy then only counts the box, so BoxOpen() is true, and
    // adds no work time.
    const CBoxMessage box = BoxMessage(text, kind, context);
    BoxOpens();
    m_boxes.ShowMessage(box);
    BoxCloses();
}

void CConversionRun::ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    CBoxMessage box = BoxMessage(text, kind, context);
    if (context.severity == Severity::Warning) {
        // Counted before the choice is looked at, so the total includes warnings not shown. With
        // five warnings and No at the second, warnings ends at 5 and warningsNotShown at 3, the
        // number the success box gives.
        ++m_outcome.warnings;
        if (!m_showWarnings) {
            ++m_outcome.warningsNotShown;
            return;
        }
    }
    if (context.id == MessageId::Written && m_outcome.warningsNotShown > 0)
        box.shown += "\n\n" + std::string(kNotShown) + std::to_string(m_outcome.warningsNotShown);
    // The outcome takes the count only with the success message, so a run that writes no file
    // leaves arcsOffCircle at 0.
    if (context.id == MessageId::Written && m_countingArcs && m_arcs.Count() > 0) {
        m_outcome.arcsOffCircle = m_arcs.Count();
        box.shown += "\n\n" + std::string(kArcsOff) + std::to_string(m_arcs.Count()) + " (" +
                     std::string(kArcsOffFirst) + TapePlaceText(m_arcs.FirstLine(), m_arcs.FirstBlock()) + ").\n" +
                     std::string(kArcsOffWhere);
    }
    BoxOpens();
    if (context.severity == Severity::Warning && m_outcome.warnings > 1) {
        // From the second warning on, its box asks whether to go on showing them.
        CBoxMessage question = box;
        question.shown += "\n\n" + std::string(kFurtherWarnings);
        m_showWarnings = m_boxes.AskYesNo(question);
    } else {
        m_boxes.ShowMessage(box);
    }
    BoxCloses();
}

// The question arrives as text alone, without a context, so its id is set here for the boxes to
// tell it by.
bool CConversionRun::AskYesNo(std::string_view text) {
    CBoxMessage question;
    question.text = text;
    question.shown = MessageBoxText(text);
    question.context.id = MessageId::OutputExists;
    BoxOpens();
    const bool yes = m_boxes.AskYesNo(question);
    BoxCloses();
    return yes;
}

bool CConversionRun::OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) {
    // Catches a Stop that came since the last call, before the pacing can return true.
    if (m_stopAsked) return false;
    const long long now = m_view.NowMs();
    if (!m_pacing.Due(now)) return true;
    if (m_policy.Shows(now)) {
        m_view.ShowProgress(ProgressText(m_fileName), ProgressPermille(bytesRead, bytesTotal));
        m_progressShown = true;
    }
    m_view.KeepAlive();
    // Read again because KeepAlive may have let the Cancel button call Stop; the engine then
    // learns of it at once and not at its next call.
    return !m_stopAsked;
}
