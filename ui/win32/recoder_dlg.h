// The main dialog of morvex-gui on Windows (template 102): help text, the chosen
// source, the start point and the buttons that choose a file, run a conversion
// and end the program. It owns the one conversion engine of the program and is
// that engine's host: messages go to message boxes, progress keeps it painted.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "dialog_logic.h"
#include "recoder.h"

class CRecoderDlg : public CRecoderHost {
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

    // The job the next run gives the engine: the chosen file and the start point.
    const CRecoderJob& Job() const { return m_job; }
    // The CLS file of the last run that converted (UTF-8), empty before one.
    const std::string& LastClsPath() const { return m_lastCls; }
    HWND ProgressWindow() const { return m_progress; }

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

    // CRecoderHost
    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
    bool AskYesNo(std::string_view text) override;
    bool OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) override;

protected:
    // What the platform does; the tests put their own in place.
    virtual int Box(const std::wstring& text, UINT type);  // a message box over the dialog
    virtual std::string ChooseFile();                       // the Open dialog; empty when cancelled
    virtual void Beep();
    virtual void ShowAbout();
    virtual void ShowFile(const std::wstring& path);         // opens a file in its viewer
    virtual std::uint64_t NowMs() const;
    // Shows the progress of a long run (thousandths, -1 for unknown) and paints.
    virtual void ShowProgress(int permille);

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void End(INT_PTR result);
    void OpenPreview();
    void HideProgress();
    void PaintPending();

    CRecoder m_engine;
    CRecoderJob m_job;
    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    bool m_modal = false;
    INT_PTR m_result = 0;
    bool m_running = false;
    std::string m_lastCls;
    CPaintPacing m_pacing;
    CProgressPolicy m_progressPolicy;  // when the progress window shows
    CFileChoice m_choice;              // the source chosen last
    HWND m_progress = nullptr;
    HWND m_progressBar = nullptr;
};

// The caption of every message box: the executable's file name without its extension.
std::wstring ApplicationTitle();
