// The user's language for a program's own texts and for the system's reasons
// of failures. Only the language of messages is taken from the user's locale:
// numbers, character classes and everything else stay as the C locale has them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace morvex {

// For a program, once at its start, before its threads: the language of
// messages from the user's locale (LC_ALL, LC_MESSAGES, LANG and LANGUAGE; on
// Windows the user's display language). The program's texts come from its
// message catalogue "morvex" (Linux: share/locale beside the program's folder,
// or where it is installed; Windows: the catalogues built into the program).
void UseUserLanguage();

// The program's text `english` in the user's language; `english` itself when
// the catalogue has no translation for it, or before UseUserLanguage.
const char* Tr(const char* english);

// `pattern` with %1, %2, ... replaced by `args` in that order (a translation
// may put them in another order); "%%" is one "%".
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// The system's reason for `error` ("No such file or directory"), in the user's
// language where the system has it in that language (on Windows, for a user
// whose language is not English, the system's own text of the error).
std::string ReasonText(const std::error_code& error);

}  // namespace morvex
