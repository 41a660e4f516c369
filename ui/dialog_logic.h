// What the converter's dialogs share whatever their window toolkit: the start
// point fields and their messages, and the chosen source file with the job
// inputs it fills. Texts are UTF-8; paths are in the engine's form (UTF-8 on
// Windows, the file system's bytes elsewhere).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job_inputs.h"

class CRecoder;

// The message a dialog shows for a start point field that failed its check.
std::string StartFieldMessage(CoordinateCheck check);

// Moves the texts of the X, Y and Z fields into the engine's start point, X then
// Y then Z. Returns the index of the first field that fails its check (its value
// and the later ones stay as they were) with `failure` telling why, or -1.
int TransferStartPoint(const std::string (&fields)[3], CRecoder& engine, CoordinateCheck& failure);

// The texts the fields show for the engine's start point.
void ShowStartPoint(const CRecoder& engine, std::string (&fields)[3]);

// A chosen source file, as the dialog shows it and the engine's job inputs take it.
struct CFileChoice {
    std::string fileName;   // name with its extension, no folder
    std::string fileTitle;  // name without its last extension
    std::string pathName;   // full path, native separators
    std::string folder;     // the path before its last separator; empty when it has none
};

// Describes the file at `path` (native separators); reads nothing from it.
CFileChoice DescribeChosenFile(const std::string& path);

// Fills the engine's job inputs from a choice.
void ApplyFileChoice(const CFileChoice& choice, CRecoder& engine);

// The help text of the main dialog, line by line (23 lines, blanks as they stand).
const std::vector<std::string>& DialogHelpLines();

// The file types the Open dialog offers, in order; the first one is active.
struct CSourceFileType {
    const char* description;
    const char* pattern;
};
inline constexpr CSourceFileType kSourceFileTypes[] = {
    {"Управляющие ленты (*.up)", "*.up"},
    {"Unigraphics (ptp - файлы) (*.ptp)", "*.ptp"},
    {"Все файлы (*.*)", "*.*"},
};

// Window-menu commands the dialogs add (multiples of 16 below 0xF000: the
// system keeps the low four bits and the ids from 0xF000 up).
inline constexpr unsigned kAboutCommandId = 0x0010;
inline constexpr unsigned kPreviewCommandId = 0x0020;
inline constexpr const char* kAboutItemText = "О ПостПроцессоре";
inline constexpr const char* kPreviewItemText = "Просмотр траектории";

// The text of the progress window of a long run.
std::string ProgressText(const std::string& fileName);

// The pace of a long run's feedback, from the engine's progress calls: the
// window is repainted at most every kPaintIntervalMs, and the progress shows
// only once the run has taken kProgressDelayMs (short runs show none).
class CProgressPacing {
public:
    static constexpr std::uint64_t kPaintIntervalMs = 40;
    static constexpr std::uint64_t kProgressDelayMs = 500;

    void Start(std::uint64_t nowMs) { m_start = m_lastPaint = nowMs; }
    // Whether to repaint now; `showProgress` tells whether the progress is to be shown.
    bool PaintDue(std::uint64_t nowMs, bool& showProgress);
    // Thousandths done, or -1 when the size is unknown.
    static int Permille(std::uint64_t bytesRead, std::uint64_t bytesTotal);

private:
    std::uint64_t m_start = 0;
    std::uint64_t m_lastPaint = 0;
};
