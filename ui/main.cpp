// morvex-gui: the dialog that converts Н33 control programs into CLS files.
#include <cstdio>
#include <cstring>

#include "recoder_app.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

int main(int argc, char** argv) {
    bool showAbout = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
#ifdef _WIN32
            // A window program has no console of its own: answer in the caller's.
            if (::AttachConsole(ATTACH_PARENT_PROCESS)) std::freopen("CONOUT$", "w", stdout);
#endif
            std::printf("morvex-gui %s\n", MORVEX_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--show-about") == 0) showAbout = true;
    }
    CRecoderApp app(argc, argv);
    app.SetShowAboutAtStart(showAbout);
    app.InitInstance();
    return 0;
}
