/*
 * Shows the outcome of a folder run as two texts and an OK button in a resizable window. The
 * constructor makes both strings, and DoModal and Create pass the object itself as the creation
 * parameter. DialogProc keeps that pointer in the window and hands messages to HandleMessage,
 * which fills the controls, measures the spacing and calls Layout, as each later WM_SIZE does. The
 * object must therefore outlive its window.
 */
#include "folder_report_dlg.h"

#include <algorithm>
#include <vector>

#include "dialog_controls.h"
#include "dialog_template.h"
#include "file_io.h"
#include "recoder_dlg.h"

namespace {

// Expects bare line feeds: "a\nb" becomes "a\r\nb", while a CR already present would be doubled.
std::wstring WithCrLf(const std::string& utf8) {
    std::wstring text;
    for (const wchar_t c : morvex::Widen(utf8)) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    return text;
}

// The rectangle is mapped from screen to client coordinates as two points, the form MoveWindow
// needs for a child.
RECT ChildRect(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

CFolderReportDlg::CFolderReportDlg(const CFolderOutcome& outcome)
    : m_summary(WithCrLf(FolderSummary(outcome))), m_list(WithCrLf(FolderReportText(outcome))) {}

INT_PTR CFolderReportDlg::DoModal(HWND parent) {
    // Set before the window exists, because closing it reads this flag to choose between EndDialog
    // and DestroyWindow.
    m_modal = true;
    const std::vector<WORD> layout = BuildDialogTemplate(FolderReportTemplate());
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), parent,
                                   DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND CFolderReportDlg::Create(HWND parent) {
    m_modal = false;
    const std::vector<WORD> layout = BuildDialogTemplate(FolderReportTemplate());
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()),
                                      parent, DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CFolderReportDlg::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent before WM_INITDIALOG find a null pointer and get FALSE, which leaves them to
    // the default handling.
    if (message == WM_INITDIALOG) SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CFolderReportDlg*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    return self != nullptr ? self->HandleMessage(hWnd, message, wParam, lParam) : FALSE;
}

INT_PTR CFolderReportDlg::HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowTextW(hWnd, ApplicationTitle().c_str());
            SetDlgItemTextW(hWnd, IDC_REPORT_SUMMARY, m_summary.c_str());
            // A long list is longer than a field's default limit.
            SendDlgItemMessageW(hWnd, IDC_REPORT_LIST, EM_SETLIMITTEXT, 0, 0);
            SetDlgItemTextW(hWnd, IDC_REPORT_LIST, m_list.c_str());
            RECT window{};
            GetWindowRect(hWnd, &window);
            // Half the opening size, frame included: a window opening at 600 by 400 pixels can
            // shrink to 300 by 200.
            m_minimum = {(window.right - window.left) / 2, (window.bottom - window.top) / 2};
            // Measured before Layout first moves anything, so the template's spacing, already in
            // pixels, is what later sizes keep.
            const RECT summary = ChildRect(hWnd, IDC_REPORT_SUMMARY), list = ChildRect(hWnd, IDC_REPORT_LIST);
            m_margin = summary.left;
            m_gap = list.top - summary.bottom;
            Layout(hWnd);
            // OK has the focus, so that the list is not shown all selected.
            SetFocus(GetDlgItem(hWnd, IDC_REPORT_OK));
            // FALSE keeps the focus set above; TRUE would let the system give it to its default
            // control.
            return FALSE;
        }
        case WM_SIZE:
            Layout(hWnd);
            return TRUE;
        case WM_GETMINMAXINFO:
            if (m_minimum.cx > 0) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize = {m_minimum.cx, m_minimum.cy};
            }
            return TRUE;
        case WM_COMMAND:
            // Escape and the close box both arrive as IDCANCEL.
            if (LOWORD(wParam) == IDC_REPORT_OK || LOWORD(wParam) == IDCANCEL) {
                if (m_modal) {
                    EndDialog(hWnd, IDOK);
                } else {
                    DestroyWindow(hWnd);
                }
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

void CFolderReportDlg::Layout(HWND hWnd) const {
    if (m_margin == 0) return;  // before WM_INITDIALOG
    RECT client{};
    GetClientRect(hWnd, &client);
    const RECT summary = ChildRect(hWnd, IDC_REPORT_SUMMARY), ok = ChildRect(hWnd, IDC_REPORT_OK);
    const int width = client.right - 2 * m_margin;
    const int okWidth = ok.right - ok.left, okHeight = ok.bottom - ok.top;
    // OK is placed from the bottom up and the summary keeps its top and height, so the list takes
    // the remaining height.
    const int okTop = client.bottom - m_margin - okHeight;
    const int listTop = summary.bottom + m_gap;
    MoveWindow(GetDlgItem(hWnd, IDC_REPORT_SUMMARY), m_margin, summary.top, width, summary.bottom - summary.top, TRUE);
    // With okTop 170, gap 6 and listTop 60 the list is 104 high; in a very low window it stops at
    // 0 instead of going negative.
    MoveWindow(GetDlgItem(hWnd, IDC_REPORT_LIST), m_margin, listTop, width, std::max(0, okTop - m_gap - listTop), TRUE);
    MoveWindow(GetDlgItem(hWnd, IDC_REPORT_OK), client.right - m_margin - okWidth, okTop, okWidth, okHeight, TRUE);
}
