/*
 * Turns the program's arguments into CGuiOptions, supplies the usage text in two languages and
 * picks the language from locale values. Parsing only records what was asked for; it prints
 * nothing and does not end the program. The functions share no state and can be called in any
 * order.
 */
#include "gui_options.h"

CGuiOptions ParseGuiOptions(const std::vector<std::string>& arguments) {
    CGuiOptions options;
    bool optionsEnd = false;
    // Starts past the program's name; an empty list leaves the defaults.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (argument == "--help" || argument == "-h")) {
            options.help = true;
        } else if (!optionsEnd && argument == "--version") {
            options.version = true;
        } else if (!optionsEnd && argument == "--show-about") {
            options.showAbout = true;
        } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            // an option of another version: ignored
        } else if (options.file.empty()) {
            // A lone "-" lands here because an option needs more than one character, and after
            // "--" so does "-x.up". Once a name is stored, later ones are dropped.
            options.file = argument;
        }
    }
    return options;
}

std::string GuiUsage(bool russian) {
    if (russian) {
        return "Использование: morvex-gui [ФАЙЛ|ПАПКА]\n"
               "Открывает окно перекодировки управляющих программ системы Н33 (*.up, *.ptp)\n"
               "в файлы *.cls; с ФАЙЛОМ окно открывается с уже выбранной программой, с ПАПКОЙ -\n"
               "с выбранной папкой, все ленты которой (*.up, *.ptp) преобразуются за один запуск.\n"
               "\n"
               "  -h, --help     показать эту справку и выйти\n"
               "      --version  показать версию и выйти\n"
               "  --             следующий аргумент - ФАЙЛ или ПАПКА, даже если начинается с -\n"
               "\n"
               "Командная строка: morvex --help.\n";
    }
    return "Usage: morvex-gui [FILE|DIR]\n"
           "Opens the dialog that converts H33 control programs (*.up, *.ptp) into\n"
           "*.cls files; with FILE, the dialog opens with that tape chosen, with DIR with\n"
           "that folder chosen, whose tapes (*.up, *.ptp) then convert in one run.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "  --             the next argument is the FILE or DIR, even if it starts with -\n"
           "\n"
           "The command line: morvex --help.\n";
}

bool RussianLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        // Unset and empty values count alike and pass the choice on to the next one.
        if (value == nullptr || *value == '\0') continue;
        const std::string v(value);
        // The first value that is set decides even when it is not Russian: "C" in lcAll gives
        // false with "ru_RU.UTF-8" in lang. Searching back from position 0 tests only the start of
        // the text.
        return v.rfind("ru", 0) == 0;
    }
    return false;
}
