// morvex-gui [FILE]: the dialog that converts Н33 control programs into CLS files,
// with FILE (a tape) chosen when it is given; --help and --version answer
// without opening a window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui_options.h"
#include "output_file.h"
#include "recoder_app.h"
#include "user_language.h"

int main(int argc, char** argv) {
    const CGuiOptions options = ParseGuiOptions(std::vector<std::string>(argv, argv + argc));
    if (options.help) {
        const bool russian = RussianLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
        std::fputs(GuiUsage(russian).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("morvex-gui %s\n", MORVEX_VERSION);
        return 0;
    }
    // A logout's SIGTERM while a message box waits mid-run: the run's temporary
    // output goes with the process.
    RemoveTemporaryFilesOnSignals();
    // The system's reasons in the boxes in the user's language.
    morvex::UseUserLanguage();
    CRecoderApp app(argc, argv);
    app.InitInstance();
    return 0;
}
