// What the converter's dialogs share whatever their window toolkit: the start
// point fields and their messages, and the chosen source file with the job
// inputs it fills. Texts are UTF-8; paths are in the engine's form (UTF-8 on
// Windows, the file system's bytes elsewhere).
#pragma once

#include <string>
#include <string_view>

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
