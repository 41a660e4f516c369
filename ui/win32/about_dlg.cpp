/*
 * Shows the About box from its resource template, modally or as a window of its own, with one
 * dialog procedure for both. The creation parameter tells them apart: WM_INITDIALOG turns a
 * nonzero one into a window property, which later decides how the box closes.
 */
#include "about_dlg.h"

namespace {

// Set on the boxes opened without a loop of their own.
constexpr wchar_t kModelessProperty[] = L"MorvexModeless";

}  // namespace

INT_PTR CAboutDlg::DoModal(HWND parent) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), parent, DialogProc, 0);
}

HWND CAboutDlg::Create(HWND parent) {
    const HWND box = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), parent, DialogProc, 1);
    return box;
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            if (lParam != 0) SetPropW(hWnd, kModelessProperty, reinterpret_cast<HANDLE>(1));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // EndDialog would only hide a modeless box, so that one is destroyed, after its
                // property is removed.
                if (GetPropW(hWnd, kModelessProperty) != nullptr) {
                    RemovePropW(hWnd, kModelessProperty);
                    DestroyWindow(hWnd);
                } else {
                    EndDialog(hWnd, LOWORD(wParam));
                }
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}
