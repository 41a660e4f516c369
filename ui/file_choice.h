// What the dialog keeps of a chosen source file, in the engine's and the window's forms.
#pragma once

#include <QString>
#include <string>

struct CFileChoice {
    QString fileName;   // name with its extension, no folder
    QString fileTitle;  // name without its last extension
    QString pathName;   // full path, native separators
    QString folder;     // the path before its last separator; empty when it has none
};

// Describes the file at `path` (as a file dialog returns it); reads nothing from it.
CFileChoice DescribeChosenFile(const QString& path);

// The engine holds paths as UTF-8 on Windows and as the file system's bytes elsewhere.
std::string ToEngineText(const QString& text);
QString FromEngineText(const std::string& text);
