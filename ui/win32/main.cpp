// morvex-gui on Windows: starts the sockets layer, then runs the main dialog
// modally as the program's one window; the program ends when it is cancelled.
#include <winsock2.h>
#include <windows.h>

#include "recoder_dlg.h"

namespace {

constexpr UINT IDS_SOCKETS_FAILED = 103;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WSADATA sockets;
    if (WSAStartup(MAKEWORD(1, 1), &sockets) != 0) {
        wchar_t text[256] = L"";
        LoadStringW(instance, IDS_SOCKETS_FAILED, text, 256);
        MessageBoxW(nullptr, text, ApplicationTitle().c_str(), MB_OK);
        return 0;
    }
    {
        CRecoderDlg dialog;
        dialog.DoModal();
    }
    WSACleanup();
    return 0;
}
