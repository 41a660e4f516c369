// The About box (template 100): program name, version, the maker's notice, OK.
#pragma once

#include <windows.h>

class CAboutDlg {
public:
    enum { IDD_ABOUT = 100 };
    // Runs the box modally over `parent`; it ends with OK, Escape or Close.
    INT_PTR DoModal(HWND parent);
    // Opens the box without a loop of its own; it ends by destroying its window.
    HWND Create(HWND parent);

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};
