// The Win32 dialog driven through window messages: its templates as compiled,
// the help text, the file choice, the start point check, runs whose CLS bytes
// are the engine's, the message boxes, the system menu, the progress and the
// About box. The platform's own dialogs are replaced by recordings.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "about_dlg.h"
#include "dialog_controls.h"
#include "dialog_template.h"
#include "dialog_logic.h"
#include "folder_report_dlg.h"
#include "folder_run.h"
#include "messages.h"
#include "file_io.h"
#include "recoder.h"
#include "recoder_dlg.h"
#include "win_support.h"

namespace fs = std::filesystem;
using namespace wintest;

namespace {


struct BoxCall {
    std::string text;
    UINT type;
    bool progressShown;  // the progress window was visible while the box waited
};

// The dialog with the platform's boxes, Open dialog, beep, About box, viewer
// and clock recorded instead.
class CTestDlg : public CRecoderDlg {
public:
    std::vector<BoxCall> boxes;
    int answer = IDYES;
    std::string chosen;  // what the Open dialog returns; empty: cancelled
    int beeps = 0;
    int abouts = 0;
    long long clockStepMs = 0;  // how far the clock moves at each look
    std::vector<int> progress;
    bool progressWindowShown = false;
    bool realOpenDialog = false;  // the platform's Open dialog instead of `chosen`
    bool pressCancel = false;     // press the progress window's "Отмена" once it shows
    std::atomic<bool> cancelPressed{false};
    std::atomic<bool> cancelDone{false};  // and its click handled
    std::vector<std::string> filesWhileShown;  // the folder's files when the progress showed
    fs::path folder;

protected:
    int Box(const std::wstring& text, UINT type) override {
        const HWND window = ProgressWindow();
        boxes.push_back({Utf8(text), type, window != nullptr && IsWindowVisible(window)});
        return (type & MB_YESNO) != 0 ? answer : IDOK;
    }
    std::string ChooseFile() override { return realOpenDialog ? CRecoderDlg::ChooseFile() : chosen; }
    void Beep() override { ++beeps; }
    void ShowAbout() override { ++abouts; }

public:
    std::vector<CFolderOutcome> reports;  // the final lists of folder runs, instead of their window
    void ShowFolderReport(const CFolderOutcome& outcome) override { reports.push_back(outcome); }
    // Blocks of the engines, from the threads of a folder's tapes.
    std::function<void()> onBlock;
    bool WantsBlockEvents() const override { return static_cast<bool>(onBlock); }
    void OnBlockDone(const CBlockEvent&) override { onBlock(); }
    std::vector<std::pair<MessageId, UINT>> messageTypes;  // each message's id and the box type it got
    void ShowMessage(const CBoxMessage& message) override {
        CRecoderDlg::ShowMessage(message);
        messageTypes.emplace_back(message.context.id, boxes.back().type);
    }
    long long NowMs() const override { return m_clock += clockStepMs; }
    void ShowProgress(const std::string& text, int permille) override {
        CRecoderDlg::ShowProgress(text, permille);
        progress.push_back(permille);
        progressWindowShown = progressWindowShown || IsWindowVisible(ProgressWindow());
        if (pressCancel && !cancelPressed) {
            cancelPressed = true;
            if (!folder.empty()) filesWhileShown = FileNames(folder);
            SendMessageW(GetDlgItem(ProgressWindow(), IDCANCEL), BM_CLICK, 0, 0);
            cancelDone = true;
        }
    }

private:
    mutable long long m_clock = 0;
};

// Handles what the windows posted to themselves.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dlg.Create(), nullptr);
        hwnd = dlg.Window();
    }
    std::string Text(int id) const {
        const HWND item = GetDlgItem(hwnd, id);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
        return Utf8(text);
    }
    void SetText(int id, const std::string& text) { SetDlgItemTextW(hwnd, id, Wide(text).c_str()); }
    void Click(int id) { SendMessageW(GetDlgItem(hwnd, id), BM_CLICK, 0, 0); }
    // Handles what the window posted to itself.
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void Choose(const std::string& path) {
        dlg.chosen = path;
        Click(CRecoderDlg::IDC_SELECT_FILE);
    }
    void SetStart(const std::string& x, const std::string& y, const std::string& z) {
        SetText(CRecoderDlg::IDC_START_X, x);
        SetText(CRecoderDlg::IDC_START_Y, y);
        SetText(CRecoderDlg::IDC_START_Z, z);
    }

    CTestDlg dlg;
    HWND hwnd = nullptr;
};

// --- the templates as compiled into the program ------------------------------

struct TemplateControl {
    int id;
    std::string className;  // as a name, or the system's class ordinal as its name
    std::string text;
    WORD textResource;  // a picture's resource id, else 0
    short x, y, cx, cy;
    DWORD style, exStyle;
};

struct Template {
    DWORD style = 0, exStyle = 0;
    short cx = 0, cy = 0;
    std::string caption, font;
    WORD pointSize = 0;
    std::vector<TemplateControl> controls;
};

// Reads an extended dialog template (DLGTEMPLATEEX).
Template ParseTemplate(const WORD* p) {
    Template t;
    if (p == nullptr) return t;
    auto dword = [&] {
        DWORD v;
        std::memcpy(&v, p, 4);
        p += 2;
        return v;
    };
    auto string = [&] {
        std::wstring s;
        while (*p != 0) s += static_cast<wchar_t>(*p++);
        ++p;
        return Utf8(s);
    };
    if (p[0] != 1 || p[1] != 0xFFFF) return t;  // not an extended template
    p += 2;
    dword();  // help id
    t.exStyle = dword();
    t.style = dword();
    const WORD count = *p++;
    p += 2;  // x, y
    t.cx = static_cast<short>(*p++);
    t.cy = static_cast<short>(*p++);
    if (*p == 0xFFFF) p += 2; else string();  // menu
    if (*p == 0xFFFF) p += 2; else string();  // class
    t.caption = string();
    t.pointSize = *p++;
    p += 2;  // weight, italic and character set
    t.font = string();
    for (WORD i = 0; i < count; ++i) {
        p = reinterpret_cast<const WORD*>((reinterpret_cast<std::uintptr_t>(p) + 3) & ~std::uintptr_t(3));
        TemplateControl c{};
        dword();  // help id
        c.exStyle = dword();
        c.style = dword();
        c.x = static_cast<short>(*p++);
        c.y = static_cast<short>(*p++);
        c.cx = static_cast<short>(*p++);
        c.cy = static_cast<short>(*p++);
        c.id = static_cast<int>(dword());
        if (*p == 0xFFFF) {
            static const char* const kSystemClasses[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
            c.className = p[1] >= 0x80 && p[1] <= 0x85 ? kSystemClasses[p[1] - 0x80] : "?";
            p += 2;
        } else {
            c.className = string();
            for (char& ch : c.className) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        if (*p == 0xFFFF) {
            c.textResource = p[1];
            p += 2;
        } else {
            c.text = string();
        }
        p += 1 + *p / 2;  // creation data
        t.controls.push_back(c);
    }
    return t;
}

// An extended dialog template from this program's resources.
Template ReadTemplate(int id) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));  // RT_DIALOG
    if (found == nullptr) return Template{};
    return ParseTemplate(static_cast<const WORD*>(LockResource(LoadResource(nullptr, found))));
}

// The main dialog's template as built from the shared control table reads back
// as that table, and the window the system makes of it has every control.
TEST(DialogTemplates, MainDialogIsBuiltFromTheControlTable) {
    const std::vector<WORD> bytes = BuildDialogTemplate(MainDialogTemplate());
    const Template t = ParseTemplate(bytes.data());
    const CDialogTemplate& table = MainDialogTemplate();
    EXPECT_EQ(t.style, 0x90C800C4u);
    EXPECT_EQ(t.exStyle, 0x00040000u);
    EXPECT_EQ(t.cx, 215);
    EXPECT_EQ(t.cy, 191);
    EXPECT_EQ(t.caption, "Dravik Квирон (H33 (up) -> ZORVA(cls))");
    EXPECT_EQ(t.font, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    ASSERT_EQ(t.controls.size(), table.controls.size());
    ASSERT_EQ(t.controls.size(), 18u);
    static const char* const kClass[] = {"button", "button", "static", "edit", "listbox", "static"};
    for (std::size_t i = 0; i < table.controls.size(); ++i) {
        const CDialogControl& e = table.controls[i];
        const TemplateControl& c = t.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + e.text);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.className, kClass[static_cast<int>(e.kind)]);
        EXPECT_EQ(c.text, e.kind == ControlKind::Picture ? std::string() : std::string(e.text));
        EXPECT_EQ(c.textResource, e.picture);
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy}));
        EXPECT_EQ(c.style, e.style);
        EXPECT_EQ(c.exStyle, e.exStyle);
    }
    // The system takes it: every control is there, with its text.
    CRecoderDlg dialog;
    ASSERT_NE(dialog.Create(), nullptr);
    for (const CDialogControl& e : table.controls) {
        if (e.id == -1) continue;
        EXPECT_NE(GetDlgItem(dialog.Window(), e.id), nullptr) << e.id;
    }
    wchar_t caption[128];
    GetWindowTextW(dialog.Window(), caption, 128);
    EXPECT_EQ(Utf8(caption), t.caption);
}

TEST(DialogTemplates, AboutBoxAsDescribed) {
    const Template t = ReadTemplate(100);
    EXPECT_EQ(t.style, 0x80C800C0u);
    EXPECT_EQ(t.cx, 235);
    EXPECT_EQ(t.cy, 50);
    EXPECT_EQ(t.caption, "О Квирон . . . .");
    EXPECT_EQ(t.font, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    ASSERT_EQ(t.controls.size(), 4u);
    EXPECT_EQ(t.controls[0].textResource, 129);
    EXPECT_EQ(t.controls[0].style, 0x50000003u);
    EXPECT_EQ(t.controls[1].text, "Квирон. Version 2.67.56");
    EXPECT_EQ(t.controls[1].style, 0x50020080u);
    EXPECT_EQ(t.controls[2].style, 0x50020000u);
    EXPECT_EQ(t.controls[2].cx, 176);
    EXPECT_EQ(t.controls[3].id, IDOK);
    EXPECT_EQ(t.controls[3].text, "OK");
    EXPECT_EQ(t.controls[3].style, 0x50030001u);
    EXPECT_EQ((std::vector<int>{t.controls[3].x, t.controls[3].y, t.controls[3].cx, t.controls[3].cy}),
              (std::vector<int>{182, 0, 50, 14}));
}

TEST(DialogTemplates, StringsAndPictures) {
    wchar_t text[256];
    ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), 101, text, 256), 0);
    EXPECT_EQ(Utf8(text), "О ПостПроцессоре");
    ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), 103, text, 256), 0);
    EXPECT_EQ(Utf8(text), "Windows sockets initialization failed.");
    for (const int icon : {128, 129}) {
        const HICON handle = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon), IMAGE_ICON, 32, 32, 0));
        EXPECT_NE(handle, nullptr) << icon;
    }
    for (const int bitmap : {132, 136}) {
        const HBITMAP handle = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(bitmap));
        ASSERT_NE(handle, nullptr) << bitmap;
        BITMAP info{};
        GetObjectW(handle, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 32) << bitmap;
        EXPECT_EQ(info.bmHeight, 32) << bitmap;
        DeleteObject(handle);
    }
}

// --- the open dialog ---------------------------------------------------------

TEST_F(Dialog, OpensWithHelpPlaceholdersAndStartPoint) {
    const HWND help = GetDlgItem(hwnd, CRecoderDlg::IDC_HELP_TEXT);
    ASSERT_EQ(SendMessageW(help, LB_GETCOUNT, 0, 0), 23);
    std::vector<std::string> lines;
    for (int i = 0; i < 23; ++i) {
        std::wstring line(static_cast<std::size_t>(SendMessageW(help, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(help, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(Utf8(line));
    }
    EXPECT_EQ(lines, DialogHelpLines());
    EXPECT_EQ(lines[0], "Квирон:morvex");
    EXPECT_EQ(lines[2], "   управляющих программ  системы Н33");
    EXPECT_EQ(lines[20], "   ");
    EXPECT_EQ(lines[22], " чтобы все было нормально. (Звоните!)");

    EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), "<File>");
    EXPECT_EQ(Text(CRecoderDlg::IDC_FOLDER), "<Dir>");
    for (const int id : {CRecoderDlg::IDC_START_X, CRecoderDlg::IDC_START_Y, CRecoderDlg::IDC_START_Z}) {
        EXPECT_EQ(Text(id), "0") << id;
    }
    EXPECT_TRUE(dlg.Job().source.empty());
    EXPECT_TRUE(dlg.Job().fileName.empty());
    EXPECT_TRUE(dlg.Job().fileTitle.empty());
    EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, IDCANCEL));
    // Big and small icon: the application's.
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0), SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
}

TEST(DialogPainting, MinimisedIconIsCentredWithTruncation) {
    struct Case {
        int width, height, x, y;
    } cases[] = {{0, 0, -15, -15}, {37, 0, 3, -15}, {36, 36, 2, 2}, {160, 31, 64, 0}};
    for (const Case& c : cases) {
        const POINT at = CRecoderDlg::IconPosition(c.width, c.height, 32, 32);
        EXPECT_EQ(at.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(at.y, c.y) << c.width << "x" << c.height;
    }
}

// --- choosing the source -----------------------------------------------------

TEST_F(Dialog, FileChoiceFillsTheJobAndTheFields) {
    struct Case {
        std::string path, name, title, folder;
    } cases[] = {
        {"C:\\Work\\part1.up", "part1.up", "part1", "C:\\Work"},
        {"C:\\part1.up", "part1.up", "part1", "C:"},
        {"D:\\Детали\\корпус.v2.ptp", "корпус.v2.ptp", "корпус.v2", "D:\\Детали"},
    };
    for (const Case& c : cases) {
        Choose(c.path);
        EXPECT_EQ(dlg.Job().source, c.path);
        EXPECT_EQ(dlg.Job().fileName, c.name);
        EXPECT_EQ(dlg.Job().fileTitle, c.title);
        EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), c.name);
        EXPECT_EQ(Text(CRecoderDlg::IDC_FOLDER), c.folder);
    }
    EXPECT_EQ(dlg.beeps, 0);
    // Cancelled: one beep, and the earlier choice stays.
    Choose("");
    EXPECT_EQ(dlg.beeps, 1);
    EXPECT_EQ(dlg.Job().source, "D:\\Детали\\корпус.v2.ptp");
    EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), "корпус.v2.ptp");
    EXPECT_EQ(Text(CRecoderDlg::IDC_FOLDER), "D:\\Детали");
    EXPECT_TRUE(dlg.boxes.empty());
}

// The platform's Open dialog over the main dialog, answered from another
// thread: the file types it offers, then a file name typed and Open pressed.
TEST_F(Dialog, OpenDialogOffersTheThreeFileTypes) {
    CTempDir dir("dialog-open");
    const fs::path tape = dir.Path() / L"part1.up";
    WriteBytes(tape, kTape);
    dlg.realOpenDialog = true;
    std::vector<std::string> types;
    int selected = -1;
    bool found = false;
    std::thread user([&] {
        HWND open = nullptr;
        for (int i = 0; i < 200 && open == nullptr; ++i, Sleep(50)) {
            for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w != nullptr;
                 w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
                if (GetWindow(w, GW_OWNER) == hwnd && IsWindowVisible(w)) open = w;
            }
        }
        if (open == nullptr) return;
        found = true;
        Sleep(300);  // let it fill its controls
        // The combo box whose first entry is a file type.
        std::pair<std::vector<std::string>*, int*> into(&types, &selected);
        EnumChildWindows(
            open,
            [](HWND child, LPARAM param) -> BOOL {
                auto& out = *reinterpret_cast<std::pair<std::vector<std::string>*, int*>*>(param);
                wchar_t cls[32];
                GetClassNameW(child, cls, 32);
                if (std::wstring(cls) != L"ComboBox") return TRUE;
                std::vector<std::string> texts;
                const LRESULT n = SendMessageW(child, CB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < n; ++i) {
                    std::wstring text(static_cast<std::size_t>(SendMessageW(child, CB_GETLBTEXTLEN, i, 0)), L'\0');
                    SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
                    texts.push_back(Utf8(text));
                }
                if (texts.empty() || texts[0].find("(*.up)") == std::string::npos) return TRUE;
                *out.first = texts;
                *out.second = static_cast<int>(SendMessageW(child, CB_GETCURSEL, 0, 0));
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&into));
        // The file name field: an edit (edt1) or a combo box (cmb13), as the system has it.
        const std::wstring name = tape.wstring();
        SetDlgItemTextW(open, 0x480, name.c_str());
        SetDlgItemTextW(open, 0x47c, name.c_str());
        PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(CRecoderDlg::IDC_SELECT_FILE);
    user.join();
    ASSERT_TRUE(found) << "no Open dialog appeared";
    EXPECT_EQ(types, (std::vector<std::string>{"Управляющие ленты (*.up)", "Unigraphics (ptp - файлы) (*.ptp)",
                                               "Все файлы (*.*)"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(dlg.beeps, 0);
    EXPECT_EQ(dlg.Job().source, Utf8(tape.wstring()));
    EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), "part1.up");
    EXPECT_EQ(Text(CRecoderDlg::IDC_FOLDER), dir.Utf8Path());
}

// --- runs --------------------------------------------------------------------

TEST_F(Dialog, RunWritesTheEnginesBytesAndReportsInBoxes) {
    CTempDir dir("dialog-run");
    const fs::path tape = dir.Path() / Wide("деталь.up");
    WriteBytes(tape, kTape);
    Choose(Utf8(tape.wstring()));
    SetStart("10.5", "-3,25", " 100 ");
    Click(CRecoderDlg::IDC_RUN);
    EXPECT_EQ(ReadBytes(dir.Path() / Wide("деталь.cls")), EngineCls(kTape, "деталь.up", 10.5, -3.25, 100));
    ASSERT_EQ(dlg.boxes.size(), 2u);
    // A warning: the original's box without an icon, the text with its tabs as blanks, the tape line and N.
    EXPECT_EQ(dlg.boxes[0].text, "Внимание\n\n  Перекодировка верна только для  INDRAMAT !!!\n\nСтрока УП 3 (N3)");
    EXPECT_EQ(dlg.boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_NE(dlg.boxes[1].text.find("деталь.cls"), std::string::npos) << dlg.boxes[1].text;
    EXPECT_EQ(dlg.boxes[1].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(dlg.LastClsPath(), Utf8((dir.Path() / Wide("деталь.cls")).wstring()));

    // Overwriting asks with Yes and No and the question mark; No keeps the file.
    WriteBytes(dir.Path() / Wide("деталь.cls"), "earlier");
    dlg.boxes.clear();
    dlg.answer = IDNO;
    Click(CRecoderDlg::IDC_RUN);
    ASSERT_FALSE(dlg.boxes.empty());
    EXPECT_EQ(dlg.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(ReadBytes(dir.Path() / Wide("деталь.cls")), "earlier");
    dlg.answer = IDYES;
    Click(CRecoderDlg::IDC_RUN);
    EXPECT_EQ(ReadBytes(dir.Path() / Wide("деталь.cls")), EngineCls(kTape, "деталь.up", 10.5, -3.25, 100));
}

TEST_F(Dialog, RunWithoutAFileReportsTheEmptyPath) {
    Click(CRecoderDlg::IDC_RUN);
    ASSERT_EQ(dlg.boxes.size(), 1u);
    // An error (no CLS file), in the original converter's plain box.
    EXPECT_EQ(dlg.boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(dlg.boxes[0].text, "Файл Данных\n [  ] \n  не найден !");
}

// morvex-gui.exe FILE: the tape is chosen once the dialog is up, as after the
// Open dialog (a Cyrillic folder with a blank included), and a folder as a
// whole; a missing one gets the not-found message with the system's reason, and
// nothing is chosen.
TEST(DialogStart, TheTapeOnTheCommandLineIsChosenOrReported) {
    CTempDir dir("dialog-start");
    const fs::path folder = dir.Path() / Wide("Детали 2026");
    fs::create_directories(folder);
    const fs::path tape = folder / Wide("фланец.up");
    WriteBytes(tape, kTape);
    {
        CTestDlg dlg;
        dlg.SetStartFile(Utf8(tape.wstring()));
        ASSERT_NE(dlg.Create(), nullptr);
        PumpMessages();
        EXPECT_TRUE(dlg.boxes.empty());
        EXPECT_EQ(dlg.Job().source, Utf8(tape.wstring()));
        EXPECT_EQ(dlg.Job().fileName, "фланец.up");
        EXPECT_EQ(dlg.Job().fileTitle, "фланец");
        SendMessageW(GetDlgItem(dlg.Window(), CRecoderDlg::IDC_RUN), BM_CLICK, 0, 0);
        EXPECT_EQ(ReadBytes(folder / Wide("фланец.cls")), EngineCls(kTape, "фланец.up"));
    }
    {
        // A folder is chosen as a whole.
        CTestDlg dlg;
        dlg.SetStartFile(Utf8(folder.wstring()) + "\\");
        ASSERT_NE(dlg.Create(), nullptr);
        PumpMessages();
        EXPECT_TRUE(dlg.boxes.empty());
        EXPECT_EQ(dlg.Job().source, "");
        wchar_t text[512];
        GetDlgItemTextW(dlg.Window(), CRecoderDlg::IDC_FOLDER, text, 512);
        EXPECT_EQ(Utf8(text), Utf8(folder.wstring()));
        GetDlgItemTextW(dlg.Window(), CRecoderDlg::IDC_FILE_NAME, text, 512);
        EXPECT_EQ(Utf8(text), "<1 лента>");
    }
    for (const fs::path& bad : {folder / Wide("нет.up")}) {
        CTestDlg dlg;
        dlg.SetStartFile(Utf8(bad.wstring()));
        ASSERT_NE(dlg.Create(), nullptr);
        PumpMessages();
        ASSERT_EQ(dlg.boxes.size(), 1u);
        EXPECT_EQ(dlg.boxes[0].type, static_cast<UINT>(MB_OK));
        EXPECT_EQ(dlg.boxes[0].text.rfind("Файл Данных\n [ " + Utf8(bad.wstring()) + " ] \n  не найден !\n(", 0), 0u)
            << dlg.boxes[0].text;
        EXPECT_TRUE(dlg.Job().source.empty());
    }
}

TEST_F(Dialog, StartPointIsCheckedFieldByField) {
    CTempDir dir("dialog-check");
    const fs::path tape = dir.Path() / L"part.up";
    WriteBytes(tape, kTape);
    Choose(Utf8(tape.wstring()));
    struct Case {
        std::string x, y, z;
        int failing;  // the field that fails, or 0
    } cases[] = {
        {"999999.9999", "-999999.9999", "0", 0},
        {"1000000", "0", "0", CRecoderDlg::IDC_START_X},
        {"0", "-1000000", "0", CRecoderDlg::IDC_START_Y},
        {"0", "0", "abc", CRecoderDlg::IDC_START_Z},
        {"", "0", "0", CRecoderDlg::IDC_START_X},
        {"1e3", "0", "1.2.3", CRecoderDlg::IDC_START_Z},
    };
    for (const Case& c : cases) {
        const std::string label = c.x + " " + c.y + " " + c.z;
        DeleteFileW((dir.Path() / L"part.cls").c_str());
        dlg.boxes.clear();
        SetStart(c.x, c.y, c.z);
        Click(CRecoderDlg::IDC_RUN);
        EXPECT_EQ(fs::exists(dir.Path() / L"part.cls"), c.failing == 0) << label;
        if (c.failing == 0) continue;
        ASSERT_EQ(dlg.boxes.size(), 1u) << label;
        EXPECT_EQ(dlg.boxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION)) << label;
        EXPECT_EQ(dlg.boxes[0].text, c.z == "abc" || c.z == "1.2.3" || c.x.empty()
                                         ? "Введите число."
                                         : "Введите число от -999999.9999 до 999999.9999.")
            << label;
        EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, c.failing)) << label;
    }
}

TEST_F(Dialog, OkDoesNothingCancelEnds) {
    CTempDir dir("dialog-cancel");
    WriteBytes(dir.Path() / L"part.up", kTape);
    Choose(Utf8((dir.Path() / L"part.up").wstring()));
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(dlg.Result(), 0);
    SetText(CRecoderDlg::IDC_START_X, "oops");
    Click(IDCANCEL);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_TRUE(dlg.boxes.empty());
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"part.up"}));
}

TEST_F(Dialog, CloseFromTheSystemMenuEnds) {
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(dlg.Result(), IDCANCEL);
}

// --- the system menu ---------------------------------------------------------

TEST_F(Dialog, SystemMenuEndsWithTheAboutItem) {
    const HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 4);
    auto item = [&](int position, UINT& id) {
        wchar_t text[128] = L"";
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 128;
        GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
        id = info.wID;
        return (info.fType & MFT_SEPARATOR) != 0 ? std::string("-") : Utf8(text);
    };
    UINT id = 0;
    EXPECT_EQ(item(count - 1, id), "О ПостПроцессоре");
    EXPECT_EQ(id, 0x0010u);
    EXPECT_EQ(item(count - 2, id), "-");
    EXPECT_EQ(item(count - 3, id), "Просмотр траектории");
    EXPECT_EQ(id, 0x0020u);
    EXPECT_EQ(item(count - 4, id), "-");

    // The low four bits belong to the system: every command from 0x10 to 0x1F is About.
    for (WPARAM command = 0x10; command <= 0x1F; ++command) SendMessageW(hwnd, WM_SYSCOMMAND, command, 0);
    EXPECT_EQ(dlg.abouts, 16);
}

// "Просмотр траектории" opens the dialog's own window, which draws the last
// path converted and follows the runs after it.
TEST_F(Dialog, TrajectoryShowsThePathOfTheLastRun) {
    SendMessageW(hwnd, WM_SYSCOMMAND, 0x0020, 0);
    const HWND window = dlg.TrajectoryWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(dlg.boxes.empty());
    wchar_t title[64];
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(Utf8(title), "Траектория");

    CTempDir dir("dialog-preview");
    WriteBytes(dir.Path() / L"part.up", kTape);
    Choose(Utf8((dir.Path() / L"part.up").wstring()));
    Click(CRecoderDlg::IDC_RUN);
    // The open window follows the run: the path's moves are drawn.
    Pump();
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE);
    RECT client;
    GetClientRect(window, &client);
    const HDC screen = GetDC(window);
    int drawn = 0;
    for (int y = client.top; y < client.bottom; y += 2)
        for (int x = client.left; x < client.right; x += 2)
            if (GetPixel(screen, x, y) == RGB(31, 119, 180)) ++drawn;
    ReleaseDC(window, screen);
    EXPECT_GT(drawn, 20);
    // Closing hides it; the menu opens it again, with the same path.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    SendMessageW(hwnd, WM_SYSCOMMAND, 0x0020, 0);
    EXPECT_TRUE(IsWindowVisible(dlg.TrajectoryWindow()));
}

// --- a long run --------------------------------------------------------------

TEST_F(Dialog, LongRunShowsProgressButNotWhileABoxWaits) {
    CTempDir dir("dialog-progress");
    std::string tape;
    for (int i = 0; i < 20000; ++i) {
        tape += "N" + std::to_string(i) + " G01 X100 Y-200 Z5 F0313\r\n";
        if (i == 10000) tape += "G18\r\n";  // a message half-way
    }
    WriteBytes(dir.Path() / L"long.up", tape);
    Choose(Utf8((dir.Path() / L"long.up").wstring()));
    dlg.clockStepMs = 1;  // each block takes a millisecond
    dlg.onBlock = [] {};  // a host that watches the blocks hears of progress after each
    Click(CRecoderDlg::IDC_RUN);
    EXPECT_EQ(ReadBytes(dir.Path() / L"long.cls"), EngineCls(tape, "long.up", 0, 0, 0));
    ASSERT_FALSE(dlg.progress.empty());
    EXPECT_TRUE(dlg.progressWindowShown);
    for (std::size_t i = 1; i < dlg.progress.size(); ++i) EXPECT_GE(dlg.progress[i], dlg.progress[i - 1]);
    EXPECT_GT(dlg.progress.back(), 900);
    EXPECT_LE(dlg.progress.back(), 1000);
    // Not before half a second of work, and not at every block.
    EXPECT_LT(dlg.progress.size(), 20000u / 40u + 2u);
    ASSERT_EQ(dlg.boxes.size(), 2u);
    EXPECT_FALSE(dlg.boxes[0].progressShown);  // the INDRAMAT box
    EXPECT_FALSE(dlg.boxes[1].progressShown);  // the result
    EXPECT_EQ(dlg.ProgressWindow(), nullptr);
}

// "Отмена" in the progress window stops the run through the engine: the CLS
// written before stays, no temporary file is left, and the box says so.
TEST_F(Dialog, CancelStopsTheRunAndKeepsTheEarlierFile) {
    CTempDir dir("dialog-cancel-run");
    std::string tape;
    for (int i = 0; i < 20000; ++i) tape += "G01 X100 Y-200 Z5 F0313\r\n";
    WriteBytes(dir.Path() / L"long.up", tape);
    WriteBytes(dir.Path() / L"long.cls", "earlier");
    Choose(Utf8((dir.Path() / L"long.up").wstring()));
    dlg.clockStepMs = 1;  // each block takes a millisecond
    dlg.onBlock = [] {};  // a host that watches the blocks hears of progress after each
    dlg.pressCancel = true;
    dlg.folder = dir.Path();
    dlg.answer = IDYES;  // replace it: the run writes its temporary file
    Click(CRecoderDlg::IDC_RUN);
    ASSERT_TRUE(dlg.cancelPressed);
    EXPECT_EQ(dlg.filesWhileShown.size(), 3u);  // the tape, the earlier CLS and the run's temporary file
    EXPECT_EQ(dlg.LastRun().result, RunResult::Stopped);
    EXPECT_EQ(ReadBytes(dir.Path() / L"long.cls"), "earlier");
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"long.cls", "long.up"}));
    ASSERT_FALSE(dlg.boxes.empty());
    EXPECT_EQ(dlg.boxes.back().text.rfind("Преобразование остановлено\nФайл [ ", 0), 0u) << dlg.boxes.back().text;
    EXPECT_EQ(dlg.ProgressWindow(), nullptr);
    EXPECT_TRUE(dlg.LastClsPath().empty());
}

TEST_F(Dialog, ShortRunShowsNoProgress) {
    CTempDir dir("dialog-short");
    WriteBytes(dir.Path() / L"part.up", kTape);
    Choose(Utf8((dir.Path() / L"part.up").wstring()));
    dlg.clockStepMs = 1;
    Click(CRecoderDlg::IDC_RUN);
    EXPECT_TRUE(dlg.progress.empty());
}

// --- a folder at once ----------------------------------------------------------

// Every file of a folder (not below it) with its bytes.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[Utf8(entry.path().filename().wstring())] = ReadBytes(entry.path());
    return files;
}

std::wstring MorvexExe() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (fs::path(self).parent_path() / MORVEX_EXE_FROM_TESTS).lexically_normal().wstring();
}

// A drop of `paths` from Explorer, as the dialog receives it.
void Drop(HWND window, const std::vector<fs::path>& paths) {
    std::wstring names;
    for (const fs::path& path : paths) names += path.wstring() + L'\0';
    names += L'\0';
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(files) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);  // the dialog frees it
}

// Tapes with warnings and a collision (P.UP and P.ptp), a file that is none.
void MakeTapes(const fs::path& folder) {
    fs::create_directories(folder / L"sub");
    WriteBytes(folder / L"A.up", kTape);
    WriteBytes(folder / L"B.UP", "N10 G17 G01 X100 F300\r\nN20 G18 X5 Z5 F520\r\nN30 G17 X1 Y1\r\n");
    WriteBytes(folder / L"P.UP", "G01 X100 Y100 F520\r\n");
    WriteBytes(folder / L"P.ptp", "G01 X300 F520\r\n");
    WriteBytes(folder / L"notes.txt", "no tape\r\n");
    WriteBytes(folder / L"sub" / L"C.up", kTape);
}

// A dropped folder converts as `morvex -y DIR` (or -n, for a No to the one
// question) converts a copy of it: the same files, byte for byte, and the same
// warning and error lines; no box per warning.
TEST_F(Dialog, FolderRunGivesTheCommandLinesFiles) {
    struct Case {
        const char* name;
        int answer;
        const char* option;
        unsigned jobs;
    } cases[] = {{"yes", IDYES, "-y", 0}, {"no", IDNO, "-n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir("dialog-folder");
        const fs::path source = dir.Path() / Wide("Детали 2026"), copy = dir.Path() / L"cli";
        MakeTapes(source);
        WriteBytes(source / L"A.cls", "earlier");
        fs::create_directories(copy);
        for (const auto& [name, bytes] : FolderFiles(source)) WriteBytes(copy / Wide(name), bytes);

        dlg.boxes.clear();
        dlg.reports.clear();
        dlg.answer = c.answer;
        dlg.SetFolderJobs(c.jobs);
        Drop(hwnd, {source});
        EXPECT_EQ(Text(CRecoderDlg::IDC_FOLDER), Utf8(source.wstring()));
        EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), "<4 ленты>");
        SetStart("1.5", "-2", "30");
        Click(CRecoderDlg::IDC_RUN);

        const Outcome cli = RunProgram(MorvexExe(), {c.option, "-s", "1.5,-2,30", "cli"}, dir.Path());
        const auto fromDialog = FolderFiles(source), fromCli = FolderFiles(copy);
        std::vector<std::string> names, cliNames;
        for (const auto& [name, bytes] : fromDialog) names.push_back(name);
        for (const auto& [name, bytes] : fromCli) cliNames.push_back(name);
        ASSERT_EQ(names, cliNames);
        for (const auto& [name, bytes] : fromDialog) EXPECT_EQ(bytes, fromCli.at(name)) << name;
        EXPECT_EQ(fromDialog.count("B.cls"), 1u);
        EXPECT_FALSE(fs::exists(source / L"sub" / L"C.cls"));

        // The command line's warnings and errors, the folder left out of their paths.
        std::vector<std::string> expected;
        std::size_t from = 0;
        for (std::size_t end = cli.err.find('\n'); end != std::string::npos; from = end + 1, end = cli.err.find('\n', from)) {
            std::string line = cli.err.substr(from, end - from);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find(": warning: ") == std::string::npos && line.find(": error: ") == std::string::npos) continue;
            for (std::size_t at = line.find("cli\\"); at != std::string::npos; at = line.find("cli\\")) line.erase(at, 4);
            expected.push_back(line);
        }
        ASSERT_EQ(dlg.reports.size(), 1u);
        std::vector<std::string> lines;
        for (const CFolderTape& tape : dlg.reports[0].tapes) lines.insert(lines.end(), tape.lines.begin(), tape.lines.end());
        EXPECT_EQ(lines, expected);
        EXPECT_GE(expected.size(), 3u) << cli.err;  // two warnings of B, the collision

        // The one question, and no other box.
        ASSERT_EQ(dlg.boxes.size(), 1u);
        EXPECT_EQ(dlg.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        EXPECT_NE(dlg.boxes[0].text.find("A.cls"), std::string::npos);
        const CFolderOutcome& outcome = dlg.reports[0];
        EXPECT_EQ(outcome.counts.converted, c.answer == IDYES ? 3u : 2u);
        EXPECT_EQ(outcome.counts.kept, c.answer == IDYES ? 0u : 1u);
        EXPECT_EQ(outcome.counts.failed, 1u);
        EXPECT_EQ(outcome.warnings, c.answer == IDYES ? 3 : 2);  // A's XZ plane, when it runs
        const std::string list = FolderReportText(outcome);
        EXPECT_NE(list.find("Не преобразованы (1):\n   P.ptp\n      P.ptp: error: "), std::string::npos) << list;
    }
}

// "Отмена" in the middle of a folder: the tape in hand keeps its earlier CLS
// file, leaves no temporary file, and no later tape starts.
TEST_F(Dialog, CancelStopsTheFolderAtTheTapeInHand) {
    CTempDir dir("dialog-folder-cancel");
    std::string big;
    for (int i = 0; i < 3000; ++i) big += "G01 X100 Y-200 Z5 F0313\r\n";
    const std::string small = "G01 X100 F0313\r\nX5\r\n";
    WriteBytes(dir.Path() / L"A.up", small);
    WriteBytes(dir.Path() / L"B.up", big);
    WriteBytes(dir.Path() / L"C.up", small);
    WriteBytes(dir.Path() / L"D.ptp", small);
    for (const wchar_t* name : {L"A.cls", L"B.cls", L"C.cls"}) WriteBytes(dir.Path() / name, "earlier");
    dlg.answer = IDYES;
    dlg.SetFolderJobs(1);
    dlg.clockStepMs = 100;  // the progress shows at once
    dlg.pressCancel = true;
    dlg.folder = dir.Path();
    // The job's thread waits in B's tenth block until "Отмена" is pressed.
    std::atomic<int> blocks{0}, afterPress{0};
    std::atomic<bool> gaveUp{false};
    dlg.onBlock = [&] {
        const int n = ++blocks;
        if (dlg.cancelDone) ++afterPress;
        if (n != 2 + 10) return;
        for (int i = 0; i < 3000 && !dlg.cancelDone; ++i) Sleep(10);
        if (!dlg.cancelDone) gaveUp = true;
    };
    Drop(hwnd, {dir.Path()});
    Click(CRecoderDlg::IDC_RUN);
    ASSERT_TRUE(dlg.cancelPressed);
    EXPECT_FALSE(gaveUp);
    EXPECT_LE(afterPress, 1);
    EXPECT_EQ(dlg.filesWhileShown.size(), 8u);  // B's temporary file among them
    EXPECT_EQ(ReadBytes(dir.Path() / L"A.cls"), EngineCls(small, "A.up"));
    EXPECT_EQ(ReadBytes(dir.Path() / L"B.cls"), "earlier");
    EXPECT_EQ(ReadBytes(dir.Path() / L"C.cls"), "earlier");
    EXPECT_EQ(FileNames(dir.Path()),
              (std::vector<std::string>{"A.cls", "A.up", "B.cls", "B.up", "C.cls", "C.up", "D.ptp"}));
    ASSERT_EQ(dlg.reports.size(), 1u);
    const CFolderOutcome& outcome = dlg.reports[0];
    ASSERT_EQ(outcome.tapes.size(), 4u);
    EXPECT_EQ(outcome.tapes[0].outcome, batch::JobOutcome::Converted);
    EXPECT_EQ(outcome.tapes[1].outcome, batch::JobOutcome::Stopped);
    EXPECT_EQ(outcome.tapes[2].outcome, batch::JobOutcome::NotRun);
    EXPECT_EQ(outcome.tapes[3].outcome, batch::JobOutcome::NotRun);
    EXPECT_EQ(dlg.ProgressWindow(), nullptr);
    EXPECT_FALSE(dlg.IsRunning());
}

// A drop of one folder without tapes is reported and changes nothing; a drop of
// two is not taken.
TEST_F(Dialog, DropsOfAFileOrAFolder) {
    CTempDir dir("dialog-drop");
    WriteBytes(dir.Path() / L"part.up", kTape);
    fs::create_directories(dir.Path() / L"empty");
    WriteBytes(dir.Path() / L"empty" / L"notes.txt", "no tape");
    Drop(hwnd, {dir.Path() / L"part.up"});
    EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), "part.up");
    EXPECT_EQ(dlg.Job().fileTitle, "part");
    Drop(hwnd, {dir.Path() / L"part.up", dir.Path() / L"empty"});
    EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), "part.up");
    EXPECT_TRUE(dlg.boxes.empty());
    Drop(hwnd, {dir.Path() / L"empty"});
    ASSERT_EQ(dlg.boxes.size(), 1u);
    EXPECT_EQ(dlg.boxes[0].text, NoTapesText(Utf8((dir.Path() / L"empty").wstring())));
    EXPECT_EQ(dlg.boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(Text(CRecoderDlg::IDC_FILE_NAME), "part.up");
    EXPECT_EQ(Text(CRecoderDlg::IDC_FOLDER), dir.Utf8Path());
}

// The list's window: the counts above, the whole list below, scrolled rather
// than cut however long it is; made larger, the list takes the room; OK ends it.
TEST(FolderReport, TheWindowShowsTheWholeList) {
    CFolderOutcome outcome;
    outcome.folder = "C:\\Детали";
    for (int i = 0; i < 300; ++i) {
        CFolderTape tape;
        tape.name = "T" + std::to_string(1000 + i) + ".up";
        tape.output = "T" + std::to_string(1000 + i) + ".cls";
        tape.outcome = i % 3 == 0 ? batch::JobOutcome::Failed : batch::JobOutcome::Converted;
        if (i % 3 == 0) tape.lines.push_back(tape.name + ":7: warning: " + std::string(200, 'x'));
        outcome.counts.Add(tape.outcome);
        outcome.tapes.push_back(tape);
    }
    CFolderReportDlg report(outcome);
    const HWND window = report.Create(nullptr);
    ASSERT_NE(window, nullptr);
    auto text = [&](int id) {
        const HWND item = GetDlgItem(window, id);
        std::wstring t(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
        t.resize(static_cast<std::size_t>(GetWindowTextW(item, t.data(), static_cast<int>(t.size()))));
        std::string utf8 = Utf8(t);
        for (std::size_t at = utf8.find('\r'); at != std::string::npos; at = utf8.find('\r')) utf8.erase(at, 1);
        return utf8;
    };
    EXPECT_EQ(text(IDC_REPORT_SUMMARY), FolderSummary(outcome));
    EXPECT_EQ(text(IDC_REPORT_LIST), FolderReportText(outcome));
    wchar_t caption[64];
    GetWindowTextW(window, caption, 64);
    EXPECT_EQ(std::wstring(caption), ApplicationTitle());
    const HWND list = GetDlgItem(window, IDC_REPORT_LIST);
    SCROLLINFO vertical{sizeof vertical, SIF_RANGE | SIF_PAGE}, horizontal = vertical;
    GetScrollInfo(list, SB_VERT, &vertical);
    GetScrollInfo(list, SB_HORZ, &horizontal);
    EXPECT_GT(vertical.nMax, static_cast<int>(vertical.nPage));
    EXPECT_GT(horizontal.nMax, static_cast<int>(horizontal.nPage));
    RECT before{}, after{};
    GetWindowRect(list, &before);
    RECT frame{};
    GetWindowRect(window, &frame);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 100,
                 SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(list, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left + 200);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 100);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(window));
}

// --- message boxes and the About box ---------------------------------------

// The box keeps the original converter's type, whatever the message's severity.
TEST_F(Dialog, MessagesKeepTheBoxTypeOfTheirKind) {
    struct Case {
        const char* name;
        std::string tape;
        MessageId id;
        UINT type;
    } cases[] = {
        {"full circle", "G17\nG2Z-500I1000\n", MessageId::FullCircle, MB_OK},
        {"bad feed", "G01 X100 F300\n", MessageId::BadFeed, MB_OK},
        {"no plane", "G02 X100 Y100 I100 F4650\n", MessageId::UnknownPlane, MB_OK},
        {"XZ notice", "G18 G01 X100 F4650\n", MessageId::Indramat, MB_OK},
        {"written", "G01 X100 F4650\n", MessageId::Written, MB_OK},
    };
    for (const Case& c : cases) {
        CTestDlg one;
        ASSERT_NE(one.Create(), nullptr);
        CTempDir dir("dialog-severity");
        WriteBytes(dir.Path() / L"t.up", c.tape);
        one.chosen = Utf8((dir.Path() / L"t.up").wstring());
        SendMessageW(GetDlgItem(one.Window(), CRecoderDlg::IDC_SELECT_FILE), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(one.Window(), CRecoderDlg::IDC_RUN), BM_CLICK, 0, 0);
        bool found = false;
        for (const auto& [id, type] : one.messageTypes) {
            if (id != c.id) continue;
            found = true;
            EXPECT_EQ(type, c.type) << c.name;
        }
        EXPECT_TRUE(found) << c.name;
    }
    EXPECT_EQ(CRecoderDlg::BoxTypeOf(MessageKind::Information), static_cast<UINT>(MB_OK));
    EXPECT_EQ(CRecoderDlg::BoxTypeOf(MessageKind::Error), static_cast<UINT>(MB_ICONERROR));
}

TEST_F(Dialog, QuestionsTakeYesAndNo) {
    CDialogBoxes& boxes = dlg;
    CBoxMessage question;
    question.shown = "да?";
    dlg.answer = IDYES;
    EXPECT_TRUE(boxes.AskYesNo(question));
    dlg.answer = IDNO;
    EXPECT_FALSE(boxes.AskYesNo(question));
    ASSERT_EQ(dlg.boxes.size(), 2u);
    EXPECT_EQ(dlg.boxes[0].text, "да?");
    EXPECT_EQ(dlg.boxes[0].type, 0x24u);
    EXPECT_EQ(dlg.boxes[1].type, 0x24u);
    // Captioned with the program's name without its extension.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(ApplicationTitle(), fs::path(self).stem().wstring());
}

TEST(AboutBox, ShowsNameVersionAndEndsWithOkOrEscape) {
    for (const int command : {IDOK, IDCANCEL}) {
        CAboutDlg about;
        const HWND box = about.Create(nullptr);
        ASSERT_NE(box, nullptr);
        wchar_t text[128];
        GetWindowTextW(box, text, 128);
        EXPECT_EQ(Utf8(text), "О Квирон . . . .");
        EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
        SendMessageW(box, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindow(box)) << command;
    }
}

}  // namespace
