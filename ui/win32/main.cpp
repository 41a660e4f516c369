// morvex-gui on Windows: starts the sockets layer, then runs the main dialog
// modally as the program's one window; the program ends when it is cancelled.
// `morvex-gui FILE` starts with that tape chosen; --help and --version answer
// in the caller's console.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "file_io.h"
#include "gui_options.h"
#include "recoder_dlg.h"
#include "user_language.h"

namespace {

constexpr UINT IDS_SOCKETS_FAILED = 103;

// A window program has no console of its own: the answer goes to the standard
// output it was given (a file, a pipe), else to the console of its caller.
void Print(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        }
    }
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        std::wstring wide = morvex::Widen(text);
        std::wstring crlf;
        for (wchar_t c : wide) {
            if (c == L'\n') crlf += L'\r';
            crlf += c;
        }
        WriteConsoleW(out, crlf.c_str(), static_cast<DWORD>(crlf.size()), &written, nullptr);
    } else {
        std::string crlf;
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        WriteFile(out, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(morvex::Narrow(wide[i]));
    LocalFree(wide);
    const CGuiOptions options = ParseGuiOptions(arguments);
    if (options.help) {
        Print(GuiUsage(PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN));
        return 0;
    }
    if (options.version) {
        Print("morvex-gui " MORVEX_VERSION "\n");
        return 0;
    }

    // The system's reasons in the boxes in the user's display language.
    morvex::UseUserLanguage();
    WSADATA sockets;
    if (WSAStartup(MAKEWORD(1, 1), &sockets) != 0) {
        wchar_t text[256] = L"";
        LoadStringW(instance, IDS_SOCKETS_FAILED, text, 256);
        MessageBoxW(nullptr, text, ApplicationTitle().c_str(), MB_OK);
        return 0;
    }
    {
        CRecoderDlg dialog;
        dialog.SetStartFile(options.file);
        dialog.DoModal();
    }
    WSACleanup();
    return 0;
}
