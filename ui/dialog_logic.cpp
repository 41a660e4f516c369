/*
 * Carries the start point between the dialog's text fields and the engine, and splits a chosen
 * path into the names the engine's job inputs take. It works on plain strings and touches no
 * window, so a dialog copies its fields in and out around these calls.
 */
#include "dialog_logic.h"

#include "file_io.h"
#include "recoder.h"

std::string StartFieldMessage(CoordinateCheck check) {
    if (check == CoordinateCheck::OutOfRange) {
        // Both ends are formatted from kStartPointLimit, so the message follows that constant.
        return "Введите число от " + FormatStartCoordinate(-kStartPointLimit) + " до " +
               FormatStartCoordinate(kStartPointLimit) + ".";
    }
    return "Введите число.";
}

int TransferStartPoint(const std::string (&fields)[3], CRecoder& engine, CoordinateCheck& failure) {
    double* const members[3] = {&engine.m_startX, &engine.m_startY, &engine.m_startZ};
    for (int i = 0; i < 3; ++i) {
        double value = 0.0;
        const CoordinateCheck check = CheckStartCoordinate(fields[i], value);
        if (check != CoordinateCheck::Valid) {
            // Fields before the failing one are already stored: a bad Y returns 1 with the new X
            // in the engine and the old Y and Z.
            failure = check;
            return i;
        }
        *members[i] = value;
    }
    failure = CoordinateCheck::Valid;
    return -1;
}

void ShowStartPoint(const CRecoder& engine, std::string (&fields)[3]) {
    fields[0] = FormatStartCoordinate(engine.m_startX);
    fields[1] = FormatStartCoordinate(engine.m_startY);
    fields[2] = FormatStartCoordinate(engine.m_startZ);
}

CFileChoice DescribeChosenFile(const std::string& path) {
    CFileChoice choice;
    choice.pathName = path;
    choice.fileName = FileNameOf(path);
    choice.fileTitle = FileTitleOf(choice.fileName);
    // Walks back to just behind the last separator. For "/a/b.up" it stops at 3 and the folder is
    // "/a"; without a separator it reaches 0 and the folder stays empty.
    std::size_t separator = path.size();
    while (separator > 0 && !morvex::IsPathSeparator(path[separator - 1])) --separator;
    if (separator > 0) choice.folder = path.substr(0, separator - 1);
    return choice;
}

void ApplyFileChoice(const CFileChoice& choice, CRecoder& engine) {
    engine.m_fileName = choice.fileName;
    engine.m_fileTitle = choice.fileTitle;
    engine.m_pathName = choice.pathName;
}
