// morvex: converts Н33 control programs (UP tapes) into CLS files from the command
// line, checks and draws tapes and CLS files, writes their G-code and figures.
#include <cstring>
#include <string>

#include "cli_common.h"
#include "console.h"
#include "user_language.h"

int RunConvertCommand(int argc, char** argv);
int RunCheckCommand(int argc, char** argv);
int RunFixCommand(int argc, char** argv);
int RunPlotCommand(int argc, char** argv);
int RunGcodeCommand(int argc, char** argv);
int RunInfoCommand(int argc, char** argv);
int RunTapeCommand(int argc, char** argv);

namespace {

struct CSubcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

// The subcommands; without one, morvex converts.
constexpr CSubcommand kSubcommands[] = {
    {"check", RunCheckCommand},
    {"fix", RunFixCommand},
    {"plot", RunPlotCommand},
    {"gcode", RunGcodeCommand},
    {"info", RunInfoCommand},
    {"tape", RunTapeCommand},
};

}  // namespace

int main(int argc, char** argv) {
    const console::CUtf8Arguments utf8(argc, argv);
    // Messages in the user's language; numbers stay as the C locale writes them.
    morvex::UseUserLanguage();
    console::UseConsoleStreams();
    console::RemoveTemporaryOnInterrupt();
    if (argc >= 2) {
        for (const CSubcommand& command : kSubcommands) {
            if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
        }
    }
    return RunConvertCommand(argc, argv);
}
