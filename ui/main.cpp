// morvex-gui: the dialog that converts Н33 control programs into CLS files.
#include <cstdio>
#include <cstring>

#include "recoder_app.h"

int main(int argc, char** argv) {
    bool showAbout = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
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
