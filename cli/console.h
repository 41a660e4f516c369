// The terminal as morvex meets it: arguments, message text, the typed answer and
// Ctrl-C. Elsewhere than on Windows these are plain stdio; on Windows arguments
// arrive as UTF-16 and are taken once as UTF-8, a real console gets its text as
// UTF-16 (files and pipes get the UTF-8 bytes unchanged), and only a console
// counts as a terminal (the NUL device is no terminal).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// On Windows, replaces argc/argv with the process's UTF-16 command line in UTF-8;
// elsewhere leaves them as they are. The replacement lives as long as the object.
class CUtf8Arguments {
public:
    CUtf8Arguments(int& argc, char**& argv);
    CUtf8Arguments(const CUtf8Arguments&) = delete;
    CUtf8Arguments& operator=(const CUtf8Arguments&) = delete;

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_pointers;
};

// Sends std::cout and std::cerr through Write (for the help and version texts).
void UseConsoleStreams();

// Writes UTF-8 text to `stream` and flushes it.
void Write(std::FILE* stream, std::string_view text);

// Whether `stream` is a terminal a user can type at.
bool IsTerminal(std::FILE* stream);

// Reads one typed line (UTF-8, without its line end). False at the end of input
// when nothing was read.
bool ReadLine(std::FILE* stream, std::string& line);

// Ctrl-C or Ctrl-Break in the console, or the console closing, removes the
// temporary outputs of the runs in progress before the process ends; elsewhere
// than on Windows SIGINT, SIGTERM, SIGHUP and SIGQUIT do.
void RemoveTemporaryOnInterrupt();

}  // namespace console
