// The main dialog's template: its caption, size, font and style, and its 18
// controls with their ids, texts, rectangles (dialog units) and styles, in
// template order, which is also the tab order. The Qt dialog lays itself out
// from this table and the Win32 dialog builds its template from it at run time.
#pragma once

#include <cstdint>
#include <span>

enum class ControlKind { PushButton, GroupBox, Static, Edit, ListBox, Picture };

struct CDialogControl {
    int id;             // -1: a control nothing addresses by id
    ControlKind kind;
    const char* text;   // UTF-8; empty for edits, list boxes and pictures
    int picture;        // a picture's bitmap resource, else 0
    short x, y, cx, cy; // dialog units
    std::uint32_t style;
    std::uint32_t exStyle;
};

struct CDialogTemplate {
    const char* caption;
    short cx, cy;
    std::uint32_t style;
    std::uint32_t exStyle;
    const char* font;
    int pointSize;
    int fontWeight;
    bool fontItalic;
    int fontCharset;
    std::span<const CDialogControl> controls;
};

// The window and control styles the dialogs read from the table.
namespace control_style {
inline constexpr std::uint32_t kTabStop = 0x00010000;      // WS_TABSTOP
inline constexpr std::uint32_t kDefaultButton = 0x0001;    // BS_DEFPUSHBUTTON
inline constexpr std::uint32_t kReadOnly = 0x0800;         // ES_READONLY
inline constexpr std::uint32_t kExtendedSelection = 0x0800;  // LBS_EXTENDEDSEL
}  // namespace control_style

// Template 102, the main dialog.
const CDialogTemplate& MainDialogTemplate();

// The window with a folder run's final list: the summary, the list (read-only,
// both scroll bars) and OK; resizable, the list taking what it gains. Its
// caption is the program's name, set when it opens.
enum FolderReportControlId : int {
    IDC_REPORT_OK = 1,
    IDC_REPORT_SUMMARY = 1101,
    IDC_REPORT_LIST = 1102,
};
const CDialogTemplate& FolderReportTemplate();

// The control with `id` in the main dialog's table, or null.
const CDialogControl* FindMainDialogControl(int id);
