// Texts that hosts turn into the engine's job inputs: file names and the start point.
#pragma once

#include <string>

// The file name part of a path (behind its last folder separator).
std::string FileNameOf(const std::string& path);
// A file name without its last extension, as the Open dialog's file title gives it.
std::string FileTitleOf(const std::string& name);

// A plain decimal number of millimetres ("-1.5", "+2", "0.03"), independent of
// the C locale; false for anything else.
bool ParseMillimetres(const std::string& text, double& value);
// "X,Y,Z": three numbers in millimetres, each within -999999.9999..999999.9999 as
// the dialog allows. On failure `reason` says why, in one line.
bool ParseStartPoint(const std::string& text, double (&values)[3], std::string& reason);
