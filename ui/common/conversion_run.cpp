#include "conversion_run.h"

#include "messages.h"

namespace {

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
    std::string shown = MessageBoxText(text);
    // Messages end in blanks or line breaks of their own: the additions go below.
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
    if (context.sourceLine > 0) shown += "\n\n" + TapePlaceText(context.sourceLine, context.block);
    if (!context.systemReason.empty()) shown += "\n(" + std::string(context.systemReason) + ")";
    return shown;
}

CBoxMessage BoxMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    CBoxMessage box;
    box.text = text;
    box.kind = kind;
    box.severity = context.severity;
    box.context = context;
    box.shown = BoxText(text, context);
    return box;
}

RunResult CConversionRun::Run(const CRecoderJob& job) {
    BeginRun();
    const RunResult result = RunJob(m_engine, job);
    EndRun();
    return result;
}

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
    if (m_outcome.result == RunResult::Stopped) {
        m_view.HideProgress();
        m_progressShown = false;
        ShowDialogMessage(WithPath(kStopped, m_outcome.output), MessageKind::Information, Severity::Info);
    }
    return m_outcome.result;
}

void CConversionRun::EndRun() {
    m_view.HideProgress();
    m_progressShown = false;
    m_policy.RunEnds(m_view.NowMs());
    m_running = false;
    m_stopAsked = false;
}

void CConversionRun::BoxOpens() {
    m_policy.BoxOpens(m_view.NowMs());
    if (m_progressShown) m_view.HideProgress();
    m_progressShown = false;
}

void CConversionRun::BoxCloses() {
    const long long now = m_view.NowMs();
    m_policy.BoxCloses(now);
    m_pacing.Restart(now);
}

void CConversionRun::ShowDialogMessage(std::string_view text, MessageKind kind, Severity severity) {
    CMessageContext context;
    context.severity = severity;
    const CBoxMessage box = BoxMessage(text, kind, context);
    BoxOpens();
    m_boxes.ShowMessage(box);
    BoxCloses();
}

void CConversionRun::ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    CBoxMessage box = BoxMessage(text, kind, context);
    if (context.severity == Severity::Warning) {
        ++m_outcome.warnings;
        if (!m_showWarnings) {
            ++m_outcome.warningsNotShown;
            return;
        }
    }
    if (context.id == MessageId::Written && m_outcome.warningsNotShown > 0)
        box.shown += "\n\n" + std::string(kNotShown) + std::to_string(m_outcome.warningsNotShown);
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
    if (m_stopAsked) return false;
    const long long now = m_view.NowMs();
    if (!m_pacing.Due(now)) return true;
    if (m_policy.Shows(now)) {
        m_view.ShowProgress(ProgressText(m_fileName), ProgressPermille(bytesRead, bytesTotal));
        m_progressShown = true;
    }
    m_view.KeepAlive();
    return !m_stopAsked;
}
