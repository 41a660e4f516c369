// The final list of a folder run, in a window of its own built from the shared
// control table: the folder and the counts above, the whole list below in a
// read-only field that scrolls both ways, OK. The window can be made larger,
// the list taking what it gains.
#pragma once

#include <windows.h>

#include <string>

#include "folder_run.h"

class CFolderReportDlg {
public:
    explicit CFolderReportDlg(const CFolderOutcome& outcome);
    CFolderReportDlg(const CFolderReportDlg&) = delete;
    CFolderReportDlg& operator=(const CFolderReportDlg&) = delete;

    // Runs the window modally over `parent`; it ends with OK, Escape or Close.
    INT_PTR DoModal(HWND parent);
    // Opens it without a loop of its own; it ends by destroying its window.
    HWND Create(HWND parent);

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Layout(HWND hWnd) const;

    std::wstring m_summary;
    std::wstring m_list;  // with CR LF line ends, as a multi-line field takes them
    bool m_modal = false;
    SIZE m_minimum{};    // the window's size as it opened, halved
    int m_margin = 0;    // pixels around the controls
    int m_gap = 0;       // between the summary and the list, and the list and OK
};
