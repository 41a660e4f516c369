// The run both dialogs drive: one conversion of the chosen tape through the
// engine, with its messages shown as boxes (their severity, tape line and N
// number, and the system's reason), a progress window that shows only while the
// engine works and can stop the run, and a choice not to see further warnings
// of the run. Toolkit-free: a dialog supplies its boxes and its progress window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arcs_off_circle.h"
#include "dialog_logic.h"
#include "folder_run.h"
#include "recoder.h"

namespace batch {
class CJobRunner;
}

// A message as a box shows it.
struct CBoxMessage {
    std::string_view text;  // the message as the engine (or the dialog) gives it
    std::string shown;      // the box's text: tabs as blanks, the tape line, the reason
    MessageKind kind = MessageKind::Information;  // the engine's box kind
    Severity severity = Severity::Info;           // what the box's icon tells
    CMessageContext context;
};

// The boxes of a dialog, modal over it; each returns when the user has closed it.
class CDialogBoxes {
public:
    virtual ~CDialogBoxes() = default;
    virtual void ShowMessage(const CBoxMessage& message) = 0;
    // True for Yes.
    virtual bool AskYesNo(const CBoxMessage& question) = 0;
    // The final list of a folder run: what was converted, kept, not converted,
    // stopped and not started, with each tape's warnings and errors.
    virtual void ShowFolderReport(const CFolderOutcome& outcome) = 0;
    // For whoever follows a run block by block (the tests); a dialog does not.
    // In a folder run the blocks come from the threads its tapes convert on.
    virtual bool WantsBlockEvents() const { return false; }
    virtual void OnBlockDone(const CBlockEvent& /*block*/) {}
};

// What a dialog does while its run goes on.
class CRunView {
public:
    virtual ~CRunView() = default;
    // Shows the progress window (or updates it): its text and the part done in
    // thousandths, -1 when the size is unknown. Its Cancel button calls Stop.
    virtual void ShowProgress(const std::string& text, int permille) = 0;
    virtual void HideProgress() = 0;
    // Lets the windows paint and the progress window's Cancel button be pressed.
    virtual void KeepAlive() = 0;
    // Milliseconds of a steady clock.
    virtual long long NowMs() const = 0;
};

// The text of a box for a message: tabs as blanks, then the tape line and N
// number of the block it comes from, then the system's reason in parentheses.
std::string BoxText(std::string_view text, const CMessageContext& context);

// A box's message for `text` with its context: its severity the context's,
// its shown text BoxText's.
CBoxMessage BoxMessage(std::string_view text, MessageKind kind, const CMessageContext& context);

// "Строка УП 12 (N120)"; "Строка УП 12" for a block without an N number.
std::string TapePlaceText(std::uint64_t line, std::string_view block);

// How a run ended, for the dialog's final word; a later summary of the run
// (the arcs off their circle, a folder's list) reads it after Run.
struct CRunOutcome {
    RunResult result = RunResult::SourceNotFound;
    std::string output;         // the CLS file of the job
    int warnings = 0;           // warnings the engine gave
    int warningsNotShown = 0;   // of them, those the user chose not to see
    std::uint64_t arcsOffCircle = 0;  // arcs of the CLS file whose start or end is off their circle
    bool stopped() const { return result == RunResult::Stopped; }
};

class CConversionRun : private CRecoderHost {
public:
    // The question before the next warning of a run, after the first was shown.
    static constexpr std::string_view kFurtherWarnings = "Показывать следующие предупреждения этого запуска?";
    // The text of the box after a run stopped with Cancel; %s the CLS file.
    static constexpr std::string_view kStopped = "Преобразование остановлено\nФайл [ %s ] не записан";
    // Added to the success message when warnings were not shown.
    static constexpr std::string_view kNotShown = "Предупреждений не показано: ";
    // Added to the success message when the CLS file has arcs whose start or end
    // lies off their circle: how many, the first one's place, where to look.
    static constexpr std::string_view kArcsOff = "Дуг вне своей окружности: ";
    static constexpr std::string_view kArcsOffFirst = "первая: ";
    static constexpr std::string_view kArcsOffWhere =
        "Их видно в окне \"Просмотр траектории\" (меню окна) и в отчёте morvex check.";

    CConversionRun(CRunView& view, CDialogBoxes& boxes) : m_view(view), m_boxes(boxes), m_engine(this) {}

    // One conversion of `job` by the dialog's engine, whose modal state carries
    // over from run to run while the dialog is open. Every message of it reaches
    // the boxes; the result is also in Outcome().
    RunResult Run(const CRecoderJob& job);

    // Every tape of `folder` (its *.up and *.ptp files) through a fresh engine
    // each, as the command line converts a folder argument: collisions found
    // before any runs, one question before existing CLS files are replaced (Yes
    // replaces them all, No keeps them all), one progress for the folder, and
    // the messages of the tapes gathered into the final list instead of boxes.
    // Cancel stops the tapes in hand (their earlier CLS files stay) and starts
    // no other. The list goes to the boxes' ShowFolderReport before it returns.
    const CFolderOutcome& RunFolder(const std::string& folder, const Vec3& start);
    // How many tapes of a folder convert at a time; 0: one per processor.
    void SetFolderJobs(unsigned jobs) { m_folderJobs = jobs; }
    const CFolderOutcome& FolderOutcome() const { return m_folderRun; }

    // The progress window's Cancel: the engine stops at its next block; no CLS
    // file is written and an earlier one stays as it was. In a folder run no
    // further tape starts.
    void Stop();
    bool Running() const { return m_running; }
    bool BoxOpen() const { return m_policy.BoxOpen(); }
    const CRunOutcome& Outcome() const { return m_outcome; }

    // A message of the dialog's own (outside the engine), shown as a box.
    void ShowDialogMessage(std::string_view text, MessageKind kind, Severity severity);

private:
    // CRecoderHost: the engine's messages, question and progress.
    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
    bool AskYesNo(std::string_view text) override;
    bool OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) override;
    bool WantsBlockEvents() const override { return m_boxes.WantsBlockEvents(); }
    void OnBlockDone(const CBlockEvent& block) override { m_boxes.OnBlockDone(block); }

    // A run is BeginRun, then a job through an engine whose host is this run,
    // then EndRun; a folder run gives each of its jobs a fresh engine between
    // one BeginRun and one EndRun, its progress over the folder's bytes.
    void BeginRun();
    RunResult RunJob(CRecoder& engine, const CRecoderJob& job);
    void EndRun();
    // A folder run's progress, from the thread that runs the dialog.
    friend class CFolderProgress;
    void FolderTick(std::size_t done, std::size_t total, std::uint64_t bytesRead);
    void BoxOpens();
    void BoxCloses();

    CRunView& m_view;
    CDialogBoxes& m_boxes;
    CProgressPolicy m_policy;
    CPaintPacing m_pacing;
    CRunOutcome m_outcome;
    CArcsOffCircle m_arcs;  // of the dialog's own runs (not a folder's)
    bool m_countingArcs = false;
    std::string m_fileName;      // the tape's name, for the progress window
    bool m_running = false;
    bool m_stopAsked = false;
    bool m_showWarnings = true;  // false once the user chose not to see them
    bool m_progressShown = false;
    CFolderOutcome m_folderRun;
    unsigned m_folderJobs = 0;
    std::uint64_t m_folderBytes = 0;        // the folder's tapes' sizes
    batch::CJobRunner* m_runner = nullptr;  // while a folder runs
    CRecoder m_engine;  // the dialog's one engine
};
