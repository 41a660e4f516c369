/*
 * Runs the dialog in which a tape or a folder is chosen, a start point is typed and the conversion
 * is started. Window messages reach the object through DialogProc and are sorted by HandleMessage.
 * The Open dialog, a drop and the command line all end by setting m_choice and m_job together;
 * OnRun then checks the fields into m_job and hands the work to m_run. While it works, the run
 * calls back into this same object for boxes, progress and KeepAlive, which pumps some messages,
 * so commands that choose, start or end test IsRunning first.
 */
#include "recoder_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "about_dlg.h"
#include "dialog_controls.h"
#include "dialog_template.h"
#include "file_io.h"
#include "folder_report_dlg.h"
#include "folder_run.h"
#include "job_inputs.h"
#include "trajectory_wnd.h"

using morvex::Narrow;
using morvex::Widen;

namespace {

// The order X, Y, Z is the index shared with ShowStartPoint and TransferStartPoint: a failure
// reported as 1 is looked up here as the Y field.
constexpr int kStartFields[3] = {CRecoderDlg::IDC_START_X, CRecoderDlg::IDC_START_Y, CRecoderDlg::IDC_START_Z};
// Posted by OnInitDialog to its own window, so that the start file is handled only after
// initialisation has returned.
constexpr UINT kChooseStartFile = WM_APP + 1;

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

std::wstring WindowText(HWND window) {
    // One character more than the length leaves room for the terminator that GetWindowTextW
    // writes. The count it returns leaves the terminator out, so the second resize cuts it off
    // again; an empty field gives an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SetItemText(HWND dialog, int id, const std::string& utf8) { SetDlgItemTextW(dialog, id, Widen(utf8).c_str()); }

constexpr wchar_t kProgressClass[] = L"MorvexProgress";

}  // namespace

// Grows the buffer until the whole path fits. A result equal to the buffer size means the path was
// cut, so the size doubles, 260 to 520 and so on; a smaller one is the true length. A failed call
// returns 0 and ends the loop with an empty title.
std::wstring ApplicationTitle() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).stem().wstring();
}

// The run object takes this dialog twice, once as its progress view and once as its message boxes.
CRecoderDlg::CRecoderDlg() : m_run(*this, *this) {
    m_hIcon = LoadIconW(Module(), MAKEINTRESOURCEW(IDI_APPLICATION_ICON));
}

// The progress and trajectory windows go first because the dialog window owns them and would take
// them down with it, leaving m_progress stale. Only a modeless window is destroyed here;
// DialogBoxIndirectParamW destroys a modal one itself. The dialog's last messages still reach this
// object, whose members are alive until the body ends.
CRecoderDlg::~CRecoderDlg() {
    HideProgress();
    m_preview.reset();
    if (m_hWnd != nullptr && !m_modal) DestroyWindow(m_hWnd);
}

HWND CRecoderDlg::TrajectoryWindow() const { return m_preview ? m_preview->Window() : nullptr; }

INT_PTR CRecoderDlg::DoModal(HWND parent) {
    // Set before the window exists, because End reads it to choose between EndDialog and
    // DestroyWindow.
    m_modal = true;
    const std::vector<WORD> layout = BuildDialogTemplate(MainDialogTemplate());
    return DialogBoxIndirectParamW(Module(), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), parent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

HWND CRecoderDlg::Create(HWND parent) {
    m_modal = false;
    const std::vector<WORD> layout = BuildDialogTemplate(MainDialogTemplate());
    return CreateDialogIndirectParamW(Module(), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), parent, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

// WM_INITDIALOG brings the object in lParam, and it is kept in DWLP_USER for later messages.
// Messages sent before that, such as WM_SETFONT, find null and get default processing.
// WM_NCDESTROY is the window's last message, so the handle is cleared after it has been handled.
INT_PTR CALLBACK CRecoderDlg::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CRecoderDlg*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CRecoderDlg*>(lParam);
        SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        // OnInitDialog, called a few lines below through HandleMessage, already works on m_hWnd.
        self->m_hWnd = hWnd;
    }
    if (self == nullptr) return FALSE;
    const INT_PTR handled = self->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) self->m_hWnd = nullptr;
    return handled;
}

INT_PTR CRecoderDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case kChooseStartFile:
            // The name is cleared even when a run blocks the choice, so it is used at most once.
            // Clearing comes after the call because SelectSource holds a reference to the string.
            if (!m_startFile.empty() && !IsRunning()) SelectSource(m_startFile);
            m_startFile.clear();
            return TRUE;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of this wParam itself, so they are masked off
            // before comparing: 0xF063 counts as 0xF060.
            if ((wParam & 0xFFF0) == kAboutCommandId || (wParam & 0xFFF0) == kPreviewCommandId) {
                OnSysCommand(static_cast<UINT>(wParam), lParam);
                return TRUE;
            }
            return FALSE;  // the system's own commands: its default processing
        case WM_PAINT:
            // Only the minimised window draws itself, as an icon; otherwise FALSE leaves painting
            // to the dialog manager.
            if (!IsIconic(m_hWnd)) return FALSE;
            OnPaint();
            return TRUE;
        case WM_QUERYDRAGICON:
            // This is one of the few messages whose answer is the dialog procedure's own return
            // value, so the icon handle needs no DWLP_MSGRESULT.
            return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    OnOK();
                    return TRUE;
                case IDCANCEL:
                    // Escape and the close box arrive here as well. Ending is refused during a
                    // run, since OnRun is still on the stack and goes on using the window and the
                    // object.
                    if (!IsRunning()) End(IDCANCEL);
                    return TRUE;
                case IDC_SELECT_FILE:
                    if (HIWORD(wParam) == BN_CLICKED && !IsRunning()) OnSelectFile();
                    return TRUE;
                case IDC_RUN:
                    if (HIWORD(wParam) == BN_CLICKED && !IsRunning()) OnRun();
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

// The preview is released while its owner window still exists. EndDialog only marks the modal
// dialog as finished, and DoModal returns the result once its loop stops; a modeless dialog is
// destroyed on the spot.
void CRecoderDlg::End(INT_PTR result) {
    m_result = result;
    m_preview.reset();
    if (m_modal) {
        EndDialog(m_hWnd, result);
    } else {
        DestroyWindow(m_hWnd);
    }
}

BOOL CRecoderDlg::OnInitDialog() {
    UpdateData(false);

    // FALSE asks for this window's own copy of the system menu, which may be changed without
    // touching other windows.
    if (HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE)) {
        wchar_t about[256] = L"";
        // The About text decides for both items: if the string resource can't be loaded, the
        // trajectory item isn't added either.
        if (LoadStringW(Module(), IDS_ABOUT_ITEM, about, 256) > 0) {
            // The trajectory view, then the About item last, each behind a separator.
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(systemMenu, MF_STRING, kPreviewCommandId, Widen(kPreviewItemText).c_str());
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(systemMenu, MF_STRING, kAboutCommandId, about);
        }
    }

    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    const HWND help = GetDlgItem(m_hWnd, IDC_HELP_TEXT);
    int widest = 0;
    const HDC dc = GetDC(help);
    // The text must be measured in the list box's own font, as a fresh device context holds the
    // system font. The list box doesn't work out its horizontal extent by itself, hence the search
    // for the widest line.
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(help, WM_GETFONT, 0, 0)));
    for (const std::string& line : DialogHelpLines()) {
        const std::wstring text = Widen(line);
        SendMessageW(help, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        if (size.cx > widest) widest = size.cx;
    }
    // The list's font must be out of the device context before the context is released.
    SelectObject(dc, oldFont);
    ReleaseDC(help, dc);
    // The horizontal scroll bar reaches the end of the longest line.
    SendMessageW(help, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 4), 0);

    SetDlgItemTextW(m_hWnd, IDC_FILE_NAME, L"<File>");
    SetDlgItemTextW(m_hWnd, IDC_FOLDER, L"<Dir>");
    // A tape or a folder dropped anywhere on the dialog is chosen.
    DragAcceptFiles(m_hWnd, TRUE);
    // A tape named on the command line once the dialog is up, so that a "not
    // found" box stands over it.
    if (!m_startFile.empty()) PostMessageW(m_hWnd, kChooseStartFile, 0, 0);
    return TRUE;  // the focus goes to the first tab stop, "Отмена"
}

// The message kind stays Information whatever the severity, so BoxTypeOf gives these boxes no
// icon; the severity and the reason travel only in the context.
void CRecoderDlg::Report(const std::string& text, Severity severity, std::string_view reason) {
    CMessageContext context;
    context.severity = severity;
    context.systemReason = reason;
    ShowMessage(BoxMessage(text, MessageKind::Information, context));
}

// Loading always succeeds. When saving, TransferStartPoint returns a negative number if all three
// fields are good, otherwise the index of the field that failed.
bool CRecoderDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        std::string fields[3];
        ShowStartPoint(m_job, fields);
        for (int i = 0; i < 3; ++i) SetItemText(m_hWnd, kStartFields[i], fields[i]);
        return true;
    }
    std::string fields[3];
    for (int i = 0; i < 3; ++i) fields[i] = Narrow(WindowText(GetDlgItem(m_hWnd, kStartFields[i])));
    CoordinateCheck failure = CoordinateCheck::Valid;
    const int failed = TransferStartPoint(fields, m_job, failure);
    if (failed < 0) return true;
    Box(Widen(StartFieldMessage(failure)), MB_ICONEXCLAMATION);
    const HWND field = GetDlgItem(m_hWnd, kStartFields[failed]);
    // The focus is set after the box has closed, because a closing message box gives the focus
    // back to the control that had it before. Selecting from 0 to -1 marks the whole text, so
    // typing replaces it.
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
    return false;
}

void CRecoderDlg::OnOK() {}

// Nothing starts until the fields pass. Then m_choice decides between a folder run and a single
// run, and `converted` stays empty unless a tape was really converted; in that case m_lastCls and
// the preview keep the earlier file.
void CRecoderDlg::OnRun() {
    if (!UpdateData(true)) return;
    RunResult result = RunResult::Declined;
    std::string converted;
    if (m_choice.isFolder) {
        // The preview follows the folder's last tape converted.
        const CFolderOutcome& folder = m_run.RunFolder(m_choice.pathName, m_job.start);
        // Each converted tape overwrites the one before, so failed tapes at the end of the list
        // don't hide an earlier success.
        for (const CFolderTape& tape : folder.tapes)
            if (tape.outcome == batch::JobOutcome::Converted) converted = batch::JoinPath(folder.folder, tape.output);
    } else {
        result = m_run.Run(m_job);
        if (result == RunResult::Converted) converted = m_run.Outcome().output;
    }
    // Clicks and keys given while the run held the window would act now, on a
    // finished run (a second run, say): they are dropped.
    MSG msg;
    // PM_QS_INPUT takes only input messages, and the null window covers every window of this
    // thread, the preview included. Posted messages of other kinds stay in the queue.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
    }
    if (!converted.empty()) {
        m_lastCls = converted;
        if (m_preview) m_preview->Load(m_lastCls);
    }
}

void CRecoderDlg::OnSelectFile() {
    const std::string path = ChooseFile();
    if (path.empty()) {
        // A cancelled Open dialog gives an empty path; the beep answers it and the earlier choice
        // stays in force.
        Beep();
        return;
    }
    // m_choice and m_job must change together: OnRun takes the folder flag and folder path from
    // the first and a single tape from the second.
    m_choice = DescribeChosenFile(path);
    ApplyFileChoice(m_choice, m_job);
    ShowChoice();
}

void CRecoderDlg::ShowChoice() {
    SetItemText(m_hWnd, IDC_FILE_NAME, m_choice.fileName);
    SetItemText(m_hWnd, IDC_FOLDER, m_choice.folder);
}

namespace {

// The full path, as the Open dialog gives it.
std::wstring FullPath(const std::wstring& path) {
    // With no buffer the call returns the size needed with the terminator, and with one it returns
    // the length without it: for "C:\a.txt" first 9, then 8. If the path can't be resolved, the
    // caller gets back what it passed in.
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), n, full.data(), nullptr));
    return full.empty() ? path : full;
}

}  // namespace

// Sorts the path into a folder, a missing source or a file. The choice is replaced only on
// success, so a rejected path leaves the fields and the job as they were.
bool CRecoderDlg::SelectSource(const std::string& path) {
    if (IsRunning()) return false;
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // before that bit is tested.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return SelectFolder(FullPath(wide));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Report(SourceNotFoundText(path), Severity::Error, std::generic_category().message(ENOENT));
        return false;
    }
    m_choice = DescribeChosenFile(Narrow(FullPath(wide)));
    ApplyFileChoice(m_choice, m_job);
    ShowChoice();
    return true;
}

bool CRecoderDlg::SelectFolder(const std::wstring& full) {
    std::wstring folder = full;
    // "C:\Детали\" as "C:\Детали"; a drive's root keeps its separator.
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    // Trimmed of its trailing separators, the folder gives the same path whether it was typed,
    // dropped or tab-completed.
    const std::string path = Narrow(folder);
    const std::vector<batch::CInputTape> tapes = FolderTapes(path);
    const std::size_t count = TapeCount(tapes);
    if (count == 0) {
        // Nothing to convert there: said now rather than after "Запуск".
        Report(NoTapesText(path), Severity::Error, NoTapesReason(tapes));
        return false;
    }
    m_choice = DescribeChosenFolder(path, count);
    ApplyFileChoice(m_choice, m_job);
    ShowChoice();
    return true;
}

void CRecoderDlg::OnDropFiles(HDROP drop) {
    // One file or folder, while no run holds the dialog.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::wstring path;
    if (count == 1) {
        // The length comes without the terminator, so a path of 8 characters needs a buffer of 9;
        // the second resize brings it back to 8.
        const UINT n = DragQueryFileW(drop, 0, nullptr, 0);
        path.resize(n + 1);
        path.resize(DragQueryFileW(drop, 0, path.data(), n + 1));
    }
    // Releases the drop's memory, also for drops that are ignored. The path has been copied by
    // now, and SelectSource, which may stop at a message box, comes afterwards.
    DragFinish(drop);
    if (count == 1 && !path.empty() && !IsRunning()) SelectSource(Narrow(path));
}

// HandleMessage passes on only the two added commands; the last branch gives any other id from a
// direct caller to the system, with its low bits intact.
void CRecoderDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == kAboutCommandId) {
        ShowAbout();
    } else if ((id & 0xFFF0) == kPreviewCommandId) {
        OpenPreview();
    } else {
        DefWindowProcW(m_hWnd, WM_SYSCOMMAND, id, lParam);
    }
}

// The added 1 rounds an odd remainder up: a client width of 35 with a 32-pixel icon gives 4 / 2 =
// 2. If the icon is larger, division toward zero applies: width 30 gives -1 / 2 = 0, and 29 gives
// -2 / 2 = -1.
POINT CRecoderDlg::IconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    return POINT{(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

void CRecoderDlg::OnPaint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(m_hWnd, &paint);
    // The background behind the icon is asked for by message, into the same device context, before
    // the icon is drawn over it.
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const POINT at = IconPosition(client.right - client.left, client.bottom - client.top,
                                  GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    DrawIcon(dc, at.x, at.y, m_hIcon);
    EndPaint(m_hWnd, &paint);
}

// --- the platform -------------------------------------------------------------

int CRecoderDlg::Box(const std::wstring& text, UINT type) {
    // Every message, question and field error passes through here, so overriding this one method
    // replaces them all. The dialog as owner is disabled while the box is up.
    return MessageBoxW(m_hWnd, text.c_str(), ApplicationTitle().c_str(), type);
}

std::string CRecoderDlg::ChooseFile() {
    // The filter is a run of pairs, description and pattern, each ended by a null character, with
    // one more null to close the list. The nulls are appended as characters, since appending them
    // as a string would add nothing.
    std::wstring filter;
    for (const CSourceFileType& type : kSourceFileTypes) {
        filter += Widen(type.description);
        filter += L'\0';
        filter += Widen(type.pattern);
        filter += L'\0';
    }
    filter += L'\0';
    // Room for the longest path the system takes.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 0;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;  // 0x1804
    // Cancelling and failing both return an empty path, and OnSelectFile treats them alike.
    if (!GetOpenFileNameW(&ofn)) return {};
    return Narrow(file.data());
}

void CRecoderDlg::Beep() { MessageBeep(MB_OK); }

void CRecoderDlg::ShowAbout() {
    CAboutDlg about;
    about.DoModal(m_hWnd);
}

// The 64-bit counter doesn't wrap after about 49.7 days as the 32-bit one does. It counts from
// system start, so only differences between two readings mean anything.
long long CRecoderDlg::NowMs() const { return static_cast<long long>(GetTickCount64()); }

// --- the run's boxes and progress ------------------------------------------------

// The box of the original converter: the error icon for its Error messages,
// none for the rest. What a message weighs is its severity, told apart.
UINT CRecoderDlg::BoxTypeOf(MessageKind kind) { return kind == MessageKind::Error ? MB_ICONERROR : MB_OK; }

void CRecoderDlg::ShowMessage(const CBoxMessage& message) { Box(Widen(message.shown), BoxTypeOf(message.kind)); }

bool CRecoderDlg::AskYesNo(const CBoxMessage& question) {
    // Only a clear Yes counts; a box that couldn't be shown returns 0 and is taken as No.
    return Box(Widen(question.shown), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CRecoderDlg::ShowFolderReport(const CFolderOutcome& outcome) {
    CFolderReportDlg report(outcome);
    report.DoModal(m_hWnd);
}

// Cancel and close only ask the run to stop. Returning 0 keeps DefWindowProcW from destroying the
// window on WM_CLOSE, so it goes away in HideProgress, where the handles are cleared too. Messages
// sent during creation find no object yet and get default processing.
LRESULT CALLBACK CRecoderDlg::ProgressProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CRecoderDlg*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self != nullptr && ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE)) {
        self->m_run.Stop();
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

// The first call builds the window and later ones only move the bar; `text` is read when the
// window is built. `permille` runs from 0 to 1000, and a negative value means the size isn't
// known.
void CRecoderDlg::ShowProgress(const std::string& text, int permille) {
    if (m_progress == nullptr) {
        // A static initialiser registers the class once per process, however many progress windows
        // follow.
        static const bool registered = [] {
            INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
            InitCommonControlsEx(&controls);
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = ProgressProc;
            windowClass.hInstance = Module();
            windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));  // IDC_WAIT
            // A system colour is passed as its index plus one, which keeps index 0 apart from a
            // null brush.
            windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            windowClass.lpszClassName = kProgressClass;
            return RegisterClassExW(&windowClass) != 0;
        }();
        (void)registered;
        // A small window over the dialog: the file's name, a bar and "Отмена",
        // which stops the run. It has no close box.
        RECT units{0, 0, 180, 58};
        // The sizes are dialog units, turned into pixels by the main dialog's font. MapDialogRect
        // works only on a dialog box, so it gets m_hWnd and not the progress window.
        MapDialogRect(m_hWnd, &units);
        RECT frame{0, 0, units.right, units.bottom};
        AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
        RECT owner;
        GetWindowRect(m_hWnd, &owner);
        // AdjustWindowRectEx moves the left and top edges below zero, so the outer size has to be
        // taken as a difference.
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        m_progress = CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, ApplicationTitle().c_str(),
                                     WS_POPUP | WS_CAPTION, (owner.left + owner.right - width) / 2,
                                     (owner.top + owner.bottom - height) / 2, width, height, m_hWnd, nullptr, Module(),
                                     nullptr);
        // From here on ProgressProc can find the dialog; this comes before the Cancel button is
        // created.
        SetWindowLongPtrW(m_progress, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Plain windows don't inherit a font, so the label and the button are given the dialog's.
        // It still belongs to the dialog and isn't deleted here.
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
        RECT label{7, 6, 173, 16}, bar{7, 20, 173, 30}, button{123, 37, 173, 51};
        MapDialogRect(m_hWnd, &label);
        MapDialogRect(m_hWnd, &bar);
        MapDialogRect(m_hWnd, &button);
        const HWND textWindow = CreateWindowExW(0, L"STATIC", Widen(text).c_str(),
                                                WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, label.left,
                                                label.top, label.right - label.left, label.bottom - label.top,
                                                m_progress, nullptr, Module(), nullptr);
        SendMessageW(textWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        m_progressBar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, bar.left, bar.top,
                                        bar.right - bar.left, bar.bottom - bar.top, m_progress, nullptr, Module(),
                                        nullptr);
        SendMessageW(m_progressBar, PBM_SETRANGE32, 0, 1000);
        const HWND cancel = CreateWindowExW(0, L"BUTTON", L"Отмена", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                            button.left, button.top, button.right - button.left,
                                            button.bottom - button.top, m_progress,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), Module(), nullptr);
        SendMessageW(cancel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (permille < 0) {
        // The size is unknown: the bar runs back and forth.
        SetWindowLongPtrW(m_progressBar, GWL_STYLE, GetWindowLongPtrW(m_progressBar, GWL_STYLE) | PBS_MARQUEE);
        // The bar animates only if it already has PBS_MARQUEE, so the style is set first; 30 is
        // the time between steps in milliseconds.
        SendMessageW(m_progressBar, PBM_SETMARQUEE, TRUE, 30);
    } else {
        SendMessageW(m_progressBar, PBM_SETPOS, static_cast<WPARAM>(permille), 0);
    }
    // Shown only after its controls are in place, and without activation, so the dialog isn't
    // deactivated by it.
    if (!IsWindowVisible(m_progress)) ShowWindow(m_progress, SW_SHOWNOACTIVATE);
}

// Destroying the window takes its label, bar and button along, so the bar's handle is just
// cleared. A second call finds null and does nothing, and the next ShowProgress builds a new
// window.
void CRecoderDlg::HideProgress() {
    if (m_progress != nullptr) {
        DestroyWindow(m_progress);
        m_progress = nullptr;
        m_progressBar = nullptr;
    }
}

// Must be called on the thread that created the windows, because a thread can read only its own
// message queue.
void CRecoderDlg::KeepAlive() { PaintPending(); }

void CRecoderDlg::PaintPending() {
    // Paints what is due and lets the system see the window answer; the
    // progress window takes its input (its Cancel button), the dialog's waits.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) DispatchMessageW(&msg);
    if (m_progress != nullptr) {
        // The handle is tested on every pass: with null, PeekMessageW would take messages for all
        // the thread's windows and let through the dialog's input, which has to wait. Messages for
        // child windows are included, and so the Cancel button works.
        while (m_progress != nullptr && PeekMessageW(&msg, m_progress, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Without an invalidating flag this repaints only the parts already marked as out of date, at
    // once.
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (m_progress != nullptr) RedrawWindow(m_progress, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// --- the trajectory -----------------------------------------------------------

void CRecoderDlg::OpenPreview() {
    // The object is made on first use and kept, so a view the user has hidden comes back with its
    // plane unchanged. The last converted file is read again each time the view is opened.
    if (!m_preview) m_preview = std::make_unique<CTrajectoryWnd>();
    m_preview->Open(m_hWnd);
    if (!m_lastCls.empty()) m_preview->Load(m_lastCls);
}
