// The start options of morvex-gui, the same in both dialogs: a tape or a folder
// to choose at start (a file manager's "Open with"), the help and the version.
#pragma once

#include <string>
#include <vector>

struct CGuiOptions {
    bool help = false;       // -h, --help: print the usage and exit
    bool version = false;    // --version: print the version and exit
    bool showAbout = false;  // hidden aid for screenshots: the About box at start
    std::string file;        // the tape (or folder) to choose at start; empty: none
};

// `arguments` with the program's name first: "--help" or "-h", "--version",
// "--show-about", "--" (the end of the options) and the first other argument
// as the tape; further ones and unknown options are ignored.
CGuiOptions ParseGuiOptions(const std::vector<std::string>& arguments);

// The usage `morvex-gui --help` prints, in Russian or in English.
std::string GuiUsage(bool russian);

// Whether the user's language is Russian, from the values of LC_ALL,
// LC_MESSAGES and LANG in this order (the first one set decides), as the C
// library chooses the language of its messages.
bool RussianLanguage(const char* lcAll, const char* lcMessages, const char* lang);
