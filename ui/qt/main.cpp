// morvex-gui [FILE]: the dialog that converts Н33 control programs into CLS files,
// with FILE (a tape) chosen when it is given.
#include <cstdio>
#include <cstring>

#include "output_file.h"
#include "recoder_app.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--version") == 0) {
#ifdef _WIN32
            // A window program has no console of its own: answer in the caller's.
            if (::AttachConsole(ATTACH_PARENT_PROCESS)) std::freopen("CONOUT$", "w", stdout);
#endif
            std::printf("morvex-gui %s\n", MORVEX_VERSION);
            return 0;
        }
    }
    // A logout's SIGTERM while a message box waits mid-run: the run's temporary
    // output goes with the process.
    RemoveTemporaryFilesOnSignals();
    CRecoderApp app(argc, argv);
    app.InitInstance();
    return 0;
}
