// File access with paths held as UTF-8 (Windows) or native bytes (elsewhere).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace morvex {

char PathSeparator();
bool IsPathSeparator(char c);
std::filesystem::path ToFsPath(const std::string& path);
// fopen with a path in the program's narrow encoding.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The temporary output of the file run in progress, so that a host can remove it
// when the process is interrupted (a terminal's Ctrl-C). PendingTemporaryFile may
// be called from a signal handler: null when no run holds one.
void NoteTemporaryFile(const std::string& path);
void ForgetTemporaryFile();
const char* PendingTemporaryFile();

}  // namespace morvex
