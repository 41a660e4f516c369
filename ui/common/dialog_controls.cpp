/*
 * Holds the layouts of two dialogs as constant tables and hands out references to them, so a
 * toolkit can build its windows from the same data. Each template points to its array of controls,
 * and the lookup by id searches the main dialog's array only. Everything is built at compile time
 * and lives as long as the program, so callers may keep the references and pointers.
 */
#include "dialog_controls.h"

#include "dialog_logic.h"

namespace {

// The meaning of a style bit depends on the kind: 0x0800 makes the edits IDC_FILE_NAME and
// IDC_FOLDER read-only, but gives the list box IDC_HELP_TEXT extended selection.
constexpr CDialogControl kMainControls[] = {
    {IDC_CANCEL, ControlKind::PushButton, "Отмена", 0, 158, 170, 50, 14, 0x50010000, 0},
    {-1, ControlKind::GroupBox, "Введите координаты начальной точки", 0, 7, 123, 145, 62, 0x50000007, 0},
    {-1, ControlKind::Static, "X =", 0, 13, 139, 14, 9, 0x50020000, 0},
    {-1, ControlKind::Static, "Y =", 0, 13, 152, 14, 9, 0x50020000, 0},
    {-1, ControlKind::Static, "Z =", 0, 13, 167, 11, 9, 0x50020000, 0},
    {IDC_START_X, ControlKind::Edit, "", 0, 32, 138, 79, 12, 0x50810080, 0},
    {IDC_START_Y, ControlKind::Edit, "", 0, 32, 151, 79, 12, 0x50810080, 0},
    {IDC_START_Z, ControlKind::Edit, "", 0, 32, 165, 79, 12, 0x50810080, 0},
    {-1, ControlKind::Static, "Выберите источник данных:", 0, 7, 76, 98, 10, 0x50020000, 0},
    {IDC_SELECT_FILE, ControlKind::PushButton, "Файл . . . . ", 0, 157, 76, 51, 15, 0x50010001, 0},
    {IDC_RUN, ControlKind::PushButton, "Запуск . . .", 0, 159, 124, 49, 15, 0x50010000, 0},
    {-1, ControlKind::Static, "Исходная папка:", 0, 7, 87, 57, 10, 0x50020000, 0},
    {-1, ControlKind::Static, "Выбранный файл:", 0, 7, 110, 61, 10, 0x50020000, 0},
    {IDC_FILE_NAME, ControlKind::Edit, "", 0, 70, 111, 138, 12, 0x50810880, 0x00002000},
    {IDC_HELP_TEXT, ControlKind::ListBox, "", 0, 7, 7, 201, 65, 0x50B00900, 0x00000020},
    {IDC_FOLDER, ControlKind::Edit, "", 0, 7, 97, 201, 13, 0x50810880, 0x00006000},
    {-1, ControlKind::Picture, "", 132, 172, 142, 21, 20, 0x5000080E, 0},
    {-1, ControlKind::Picture, "", 136, 132, 75, 21, 20, 0x5000080E, 0},
};

// The controls member is a span over the array above, so its length follows the rows and there is
// no count to keep in step.
constexpr CDialogTemplate kMainDialog = {
    "Dravik Квирон (H33 (up) -> ZORVA(cls))",
    215,
    191,
    0x90C800C4,
    0x00040000,
    "MS Sans Serif",
    8,
    0,
    false,
    1,
    kMainControls,
};

// The margins are 7 units: the list ends at 7 + 326 = 333 of 340 across, as the button does at 283
// + 50, and the button ends at 201 + 14 = 215 of 222 down.
constexpr CDialogControl kReportControls[] = {
    // Left-aligned, no prefix characters ("&" in a folder's name stays).
    {IDC_REPORT_SUMMARY, ControlKind::Static, "", 0, 7, 7, 326, 26, 0x50000080, 0},
    // Multi-line, read-only, auto-scrolled both ways, border, both scroll bars, tab stop.
    {IDC_REPORT_LIST, ControlKind::Edit, "", 0, 7, 36, 326, 160, 0x50B108C4, 0},
    {IDC_REPORT_OK, ControlKind::PushButton, "OK", 0, 283, 201, 50, 14, 0x50010001, 0},
};

// Pop-up, caption, system menu, sizing frame, modal frame, font given, centred.
constexpr CDialogTemplate kReportDialog = {
    "", 340, 222, 0x80CC08C0, 0, "MS Sans Serif", 8, 0, false, 1, kReportControls,
};

}  // namespace

const CDialogTemplate& MainDialogTemplate() { return kMainDialog; }

const CDialogTemplate& FolderReportTemplate() { return kReportDialog; }

const CDialogControl* FindMainDialogControl(int id) {
    // Several labels and pictures share -1, so asking for it gives null and not the group box, the
    // first row that has it.
    for (const CDialogControl& control : kMainControls)
        if (control.id == id && id != -1) return &control;
    return nullptr;
}
