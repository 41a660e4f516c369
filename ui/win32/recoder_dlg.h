// The main dialog of morvex-gui on Windows (template 102, built from the shared
// control table): help text, the chosen source, the start point and the buttons
// that choose a file, run a conversion and end the program. Its run object owns
// the one conversion engine of the program; the dialog gives that run its
// message boxes and its progress window.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <string>

#include "conversion_run.h"
#include "dialog_logic.h"

class CTrajectoryWnd;

class CRecoderDlg : public CRunView, public CDialogBoxes {
public:
    using enum DialogControlId;
    // The resources' ids.
    enum ResourceId {
        IDI_APPLICATION_ICON = 128,
        IDS_ABOUT_ITEM = 101,
    };

    CRecoderDlg();
    ~CRecoderDlg() override;
    CRecoderDlg(const CRecoderDlg&) = delete;
    CRecoderDlg& operator=(const CRecoderDlg&) = delete;

    // Runs the dialog modally until it is cancelled; returns IDCANCEL.
    INT_PTR DoModal(HWND parent = nullptr);
    // Opens the dialog without a loop of its own (the caller pumps messages);
    // it ends by destroying its window.
    HWND Create(HWND parent = nullptr);
    HWND Window() const { return m_hWnd; }
    // The result the dialog ended with; 0 while it is open.
    INT_PTR Result() const { return m_result; }

    // The tape (or folder) named on the command line: chosen once the dialog is
    // up, or reported as not found.
    void SetStartFile(const std::string& path) { m_startFile = path; }
    // Chooses the tape at `path` (UTF-8) as a choice in the Open dialog does. A
    // folder is chosen as a whole: its tapes convert at once, field 1013 shows it
    // and field 1008 how many tapes it holds. A path that is neither an existing
    // file nor a folder with tapes is reported and changes nothing (false).
    bool SelectSource(const std::string& path);

    // The job the next run gives the engine: the chosen file and the start point.
    const CRecoderJob& Job() const { return m_job; }
    // The CLS file of the last run that converted (UTF-8), empty before one.
    const std::string& LastClsPath() const { return m_lastCls; }
    const CRunOutcome& LastRun() const { return m_run.Outcome(); }
    // The last folder run's outcome.
    const CFolderOutcome& LastFolderRun() const { return m_run.FolderOutcome(); }
    // How many tapes of a folder convert at a time; 0: one per processor.
    void SetFolderJobs(unsigned jobs) { m_run.SetFolderJobs(jobs); }
    bool IsRunning() const { return m_run.Running(); }
    HWND ProgressWindow() const { return m_progress; }
    // The trajectory window, while it is open.
    HWND TrajectoryWindow() const;

    // Moves the start point fields into the engine (true) or the engine's start
    // point into the fields (false). Saving stops at the first field that fails,
    // with its message shown and the focus on it.
    bool UpdateData(bool saveAndValidate = true);

    BOOL OnInitDialog();
    void OnOK();  // the Enter key's command: nothing
    void OnRun();
    void OnSelectFile();
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HICON OnQueryDragIcon() const { return m_hIcon; }

    // Where the minimised window draws its icon: centred, halves truncated toward zero.
    static POINT IconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight);
    // The message box type for a message of this severity: no icon for info,
    // the warning icon for a warning, the error icon for an error.
    static UINT BoxTypeOf(MessageKind kind);

    // CDialogBoxes
    void ShowMessage(const CBoxMessage& message) override;
    bool AskYesNo(const CBoxMessage& question) override;
    // The folder run's list in its window (CFolderReportDlg), modal over the dialog.
    void ShowFolderReport(const CFolderOutcome& outcome) override;
    // CRunView
    void ShowProgress(const std::string& text, int permille) override;
    void HideProgress() override;
    void KeepAlive() override;
    long long NowMs() const override;

protected:
    // What the platform does; the tests put their own in place.
    virtual int Box(const std::wstring& text, UINT type);  // a message box over the dialog
    virtual std::string ChooseFile();                       // the Open dialog; empty when cancelled
    virtual void Beep();
    virtual void ShowAbout();

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ProgressProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void End(INT_PTR result);
    void OpenPreview();
    void PaintPending();
    bool SelectFolder(const std::wstring& path);
    void ShowChoice();
    void OnDropFiles(HDROP drop);
    void Report(const std::string& text, Severity severity, std::string_view reason = {});

    CRecoderJob m_job;
    CConversionRun m_run;
    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    bool m_modal = false;
    INT_PTR m_result = 0;
    std::string m_lastCls;
    std::string m_startFile;
    CFileChoice m_choice;  // the source chosen last
    HWND m_progress = nullptr;
    HWND m_progressBar = nullptr;
    std::unique_ptr<CTrajectoryWnd> m_preview;
};

// The caption of every message box: the executable's file name without its extension.
std::wstring ApplicationTitle();
