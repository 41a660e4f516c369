/*
 * Holds the dialogs' logic that needs no window: checking the start point, describing the chosen
 * file or folder, preparing texts and timing the progress window. A choice is first described from
 * its path, then applied to the job, and later gives the folder where the Open dialog starts. The
 * timing classes read no clock themselves; callers pass in the time, which must come from one
 * steady clock throughout a run.
 */
#include "dialog_logic.h"

#include <cstdint>

#include "file_io.h"
#include "folder_run.h"
#include "messages.h"
#include "recoder.h"

std::string StartFieldMessage(CoordinateCheck check) {
    if (check == CoordinateCheck::OutOfRange) {
        return "Введите число от " + FormatStartCoordinate(-kStartPointLimit) + " до " +
               FormatStartCoordinate(kStartPointLimit) + ".";
    }
    return "Введите число.";
}

// Each value is stored as soon as its field passes. If Y fails, the result is 1 and X has already
// changed, so a caller who wants all or nothing must keep a copy.
int TransferStartPoint(const std::string (&fields)[3], CRecoderJob& job, CoordinateCheck& failure) {
    double* const members[3] = {&job.start.x, &job.start.y, &job.start.z};
    for (int i = 0; i < 3; ++i) {
        double value = 0.0;
        const CoordinateCheck check = CheckStartCoordinate(fields[i], value);
        if (check != CoordinateCheck::Valid) {
            failure = check;
            return i;
        }
        *members[i] = value;
    }
    failure = CoordinateCheck::Valid;
    return -1;
}

void ShowStartPoint(const CRecoderJob& job, std::string (&fields)[3]) {
    fields[0] = FormatStartCoordinate(job.start.x);
    fields[1] = FormatStartCoordinate(job.start.y);
    fields[2] = FormatStartCoordinate(job.start.z);
}

CFileChoice DescribeChosenFile(const std::string& path) {
    CFileChoice choice;
    choice.pathName = path;
    choice.fileName = FileNameOf(path);
    choice.fileTitle = FileTitleOf(choice.fileName);
    // Ends one past the last separator, or at 0 without one: "C:\a\b.up" gives 5 and the folder
    // "C:\a". "/b.up" gives 1 and an empty folder, the same as a bare name; OpenDialogFolder tells
    // the two apart.
    std::size_t separator = path.size();
    while (separator > 0 && !morvex::IsPathSeparator(path[separator - 1])) --separator;
    if (separator > 0) choice.folder = path.substr(0, separator - 1);
    return choice;
}

CFileChoice DescribeChosenFolder(const std::string& path, std::size_t tapes) {
    CFileChoice choice;
    choice.pathName = path;
    choice.folder = path;
    choice.fileName = FolderFieldText(tapes);
    choice.isFolder = true;
    return choice;
}

void ApplyFileChoice(const CFileChoice& choice, CRecoderJob& job) {
    // Cleared so that a file chosen earlier does not stay in the job.
    if (choice.isFolder) {
        job.fileName.clear();
        job.fileTitle.clear();
        job.source.clear();
        return;
    }
    job.fileName = choice.fileName;
    job.fileTitle = choice.fileTitle;
    job.source = choice.pathName;
}

std::string OpenDialogFolder(const CFileChoice& last) {
    if (last.isFolder) return last.pathName;
    const std::string& path = last.pathName;
    // The folder's length is also the index of the separator after it. "C:\b.up" has the folder
    // "C:" and gives "C:\"; "/b.up" has an empty one and gives "/"; "b.up" has no separator at 0
    // and gives an empty string.
    const std::size_t n = last.folder.size();
    // A path without any folder part leaves the choice to the system.
    if (path.size() <= n || !morvex::IsPathSeparator(path[n])) return std::string();
    // "/" and "C:\" keep their separator: "C:" alone would be the drive's current folder.
    if (n == 0 || last.folder.back() == ':') return path.substr(0, n + 1);
    return last.folder;
}

std::string SourceNotFoundText(const std::string& path) {
    std::string text(msg::kSourceNotFound);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// Going byte by byte is enough: in UTF-8 a tab byte is never part of a longer character.
std::string MessageBoxText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (c == '\t') c = ' ';
    return shown;
}

void CProgressPolicy::RunStarts(long long now) {
    m_running = true;
    m_boxes = 0;
    m_worked = 0;
    m_since = now;
}

void CProgressPolicy::RunEnds(long long now) {
    // Must come before the flag is cleared, since WorkedMs adds the current stretch only while
    // running.
    m_worked = WorkedMs(now);
    m_running = false;
    m_boxes = 0;
}

void CProgressPolicy::BoxOpens(long long now) {
    // Only the outermost box stops the clock. A run started at 0 with a box open from 300 to 10300
    // has worked 300 ms, so its progress window is due at 10500.
    if (m_running && m_boxes == 0) m_worked += now - m_since;
    ++m_boxes;
}

void CProgressPolicy::BoxCloses(long long now) {
    // A box may close after the run's start or end has set the count to 0; the count must not go
    // negative.
    if (m_boxes == 0) return;
    if (--m_boxes == 0) m_since = now;
}

long long CProgressPolicy::WorkedMs(long long now) const {
    if (!m_running || m_boxes > 0) return m_worked;
    return m_worked + (now - m_since);
}

bool CProgressPolicy::Shows(long long now) const {
    return m_running && m_boxes == 0 && WorkedMs(now) >= kDelayMs;
}

int ProgressPermille(std::uint64_t bytesRead, std::uint64_t bytesTotal) {
    if (bytesTotal == 0) return -1;
    // Also covers a source that grew, or whose size was counted too small.
    if (bytesRead >= bytesTotal) return 1000;
    // Multiplying first keeps the precision, 1500 of 6000 giving 250, and is done only where the
    // product fits 64 bits.
    if (bytesRead <= UINT64_MAX / 1000) return static_cast<int>(bytesRead * 1000 / bytesTotal);
    // The total is larger than bytesRead here, so the divisor cannot be 0.
    return static_cast<int>(bytesRead / (bytesTotal / 1000));  // sizes beyond 18 PB
}

const std::vector<std::string>& DialogHelpLines() {
    // Built at the first call and shared by the later ones, so the returned reference stays valid.
    static const std::vector<std::string> lines = {
        "Квирон:morvex",
        "Применяется для перекодировки ",
        "   управляющих программ  системы Н33",
        "   в (*.cls) файлы для системы ZORVA",
        "Обрабатывает файлы типа: *.up (*.ptp)",
        "В процессе перекодировки создается файл *.cls",
        "=========Работа с Квирон============= ",
        "1.Нажмите кнопку 'Файл...' и выберите ",
        "      ВАШ файл с управляющей программой",
        "2.Измените если нужно начальную точку ",
        "3.Нажмите кнопку 'Запуск ...' ",
        "          (эта кнопка запускает процесс решения)",
        "В процессе перекодировки могут выдаваться собщения:",
        "Об ошибках",
        "  для того, чтобы ВЫ исправили свои (чужие ошибки)",
        "или 'Квирон' выдаст сообщение о том,",
        "   что выходной файл записан на диск",
        "   в этом случае выходной CLS файл будет находится",
        "   в той же самой папке, в которой находится ВАШ",
        "   исходный файл данных",
        "   ",
        "МЫ со своей стороны желаем,ВАМ ,",
        " чтобы все было нормально. (Звоните!)",
    };
    return lines;
}

std::string ProgressText(const std::string& fileName) { return "Преобразование файла " + fileName + " . . ."; }

// A refused call leaves the interval as it is: after a paint at 100, a call at 139 is refused and
// one at 140 is due.
bool CPaintPacing::Due(long long nowMs) {
    if (nowMs - m_lastPaint < kIntervalMs) return false;
    m_lastPaint = nowMs;
    return true;
}
