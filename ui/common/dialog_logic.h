// What the converter's dialogs share whatever their window toolkit: the start
// point fields and their messages, the chosen source file with the job inputs
// it fills, how message boxes show texts and when a run shows its progress.
// Texts are UTF-8; paths are in the engine's form (UTF-8 on Windows, the file
// system's bytes elsewhere).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job_inputs.h"

struct CRecoderJob;

// The message a dialog shows for a start point field that failed its check.
std::string StartFieldMessage(CoordinateCheck check);

// Moves the texts of the X, Y and Z fields into the engine's start point, X then
// Y then Z. Returns the index of the first field that fails its check (its value
// and the later ones stay as they were) with `failure` telling why, or -1.
int TransferStartPoint(const std::string (&fields)[3], CRecoderJob& job, CoordinateCheck& failure);

// The texts the fields show for the engine's start point.
void ShowStartPoint(const CRecoderJob& job, std::string (&fields)[3]);

// A chosen source, as the dialog shows it and the engine's job inputs take it: a
// file, or a folder whose tapes convert at once.
struct CFileChoice {
    std::string fileName;   // name with its extension, no folder; for a folder "<12 лент>"
    std::string fileTitle;  // name without its last extension; empty for a folder
    std::string pathName;   // full path, native separators
    std::string folder;     // the path before its last separator (empty when it has
                            // none); for a folder the folder itself
    bool isFolder = false;
};

// Describes the file at `path` (native separators); reads nothing from it.
CFileChoice DescribeChosenFile(const std::string& path);
// Describes the folder at `path` (full, native separators) holding `tapes` tapes.
CFileChoice DescribeChosenFolder(const std::string& path, std::size_t tapes);

// Fills the engine's job inputs from a choice; a folder leaves them empty, as
// its tapes go each to an engine of its own.
void ApplyFileChoice(const CFileChoice& choice, CRecoderJob& job);

// The folder the Open dialog starts in: that of the file chosen last (a root
// folder with its separator), or the folder chosen last itself; empty before
// any choice, for the system's default.
std::string OpenDialogFolder(const CFileChoice& last);

// The engine's "not found" text for a source path, for a file named at start-up
// that is not there.
std::string SourceNotFoundText(const std::string& path);

// A message as its box shows it: every tab as one blank, as the original boxes
// drew them; the line breaks stay. The message itself is not changed.
std::string MessageBoxText(std::string_view text);

// When a run shows its progress window: once the engine has worked for
// kDelayMs in all, and never while a message box of the run waits for the user
// (the time a box is open does not count). Times are milliseconds of any
// steady clock.
class CProgressPolicy {
public:
    static constexpr long long kDelayMs = 500;

    void RunStarts(long long now);
    void RunEnds(long long now);
    void BoxOpens(long long now);
    void BoxCloses(long long now);

    bool Running() const { return m_running; }
    bool BoxOpen() const { return m_boxes > 0; }
    // Milliseconds the engine has worked in this run so far.
    long long WorkedMs(long long now) const;
    // Whether the progress window is to be seen now.
    bool Shows(long long now) const;

private:
    bool m_running = false;
    int m_boxes = 0;          // boxes open now (a box may open another)
    long long m_worked = 0;   // work before m_since
    long long m_since = 0;    // when the engine last went back to work
};

// How far a run has read its source, in tenths of a percent (0 to 1000); -1 when
// the source's size is not known.
int ProgressPermille(std::uint64_t bytesRead, std::uint64_t bytesTotal);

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

// Control ids of the main dialog (template 102), the same in both dialogs.
enum DialogControlId : int {
    IDC_CANCEL = 2,
    IDC_START_X = 1000,
    IDC_START_Y = 1001,
    IDC_START_Z = 1002,
    IDC_SELECT_FILE = 1004,
    IDC_RUN = 1005,
    IDC_FILE_NAME = 1008,
    IDC_HELP_TEXT = 1012,
    IDC_FOLDER = 1013,
};

// Window-menu commands the dialogs add (multiples of 16 below 0xF000: the
// system keeps the low four bits and the ids from 0xF000 up).
inline constexpr unsigned kAboutCommandId = 0x0010;
inline constexpr unsigned kPreviewCommandId = 0x0020;
inline constexpr const char* kAboutItemText = "О ПостПроцессоре";
inline constexpr const char* kPreviewItemText = "Просмотр траектории";

// The text of the progress window of a long run.
std::string ProgressText(const std::string& fileName);

// How often a long run repaints its windows from the engine's progress calls:
// at most every kIntervalMs.
class CPaintPacing {
public:
    static constexpr long long kIntervalMs = 40;

    void Restart(long long nowMs) { m_lastPaint = nowMs; }
    // Whether to repaint now; a repaint that is due restarts the interval.
    bool Due(long long nowMs);

private:
    long long m_lastPaint = 0;
};
