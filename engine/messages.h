// The engine's messages: what each one is (its id), how much it weighs (its
// severity) and its text (UTF-8; "%s" marks where a path or a block goes).
#pragma once

#include <string>
#include <string_view>

// How a message weighs, the same in every host: an error ends the run without
// its CLS file; a warning means the CLS differs from what the tape means or
// loses something of it; an info is a success or a mere notice.
enum class Severity { Info, Warning, Error };

// "info", "warning", "error".
const char* SeverityName(Severity severity);

enum class MessageId {
    // Messages of the run as a whole.
    SourceNotFound,  // the source cannot be opened
    OutputExists,    // the question before an existing CLS file is replaced
    CannotCreate,    // the output cannot be created
    Written,         // the CLS file is in place: the run's success
    WriteFailed,     // writing or closing the output failed
    ReadFailed,      // reading the source failed, or it was cut short while read
    SameAsSource,    // the output would be the source itself
    BadNumber,       // a value has no CLS number (not finite)
    // Messages of a block.
    Indramat,        // G18: the XZ plane's arcs are right for INDRAMAT controls only
    BadFeed,         // no row of the feed tables decodes the F code
    UnknownPlane,    // a circular block before any plane was chosen: nothing written
    FullCircle,      // a circular block without a move in its plane: nothing written
};

Severity SeverityOf(MessageId id);

// The message's text as the converter shows it, "%s" where the path or the
// block goes.
std::string_view MessageFormat(MessageId id);

// A message as one line: every run of white space folded into one blank, both
// ends trimmed. Hosts that print messages line by line use it.
std::string FoldWhitespace(std::string_view text);

// The N number of a block as written (its digits): the first N followed by a
// digit outside comments (in parentheses); empty when there is none. The
// converter itself ignores N words; hosts name blocks by them.
std::string BlockNumber(std::string_view block);
// The same digits as a part of `block`.
std::string_view BlockNumberText(std::string_view block);

namespace msg {

inline constexpr std::string_view kSourceNotFound = "Файл Данных\n [ %s ] \n\t не найден !";
inline constexpr std::string_view kOutputExists =
    "Файл [ %s ] \n уже существует \n Перезаписать существующий ?";
inline constexpr std::string_view kCannotCreate = "Ошибка при создании Выходного файла Данных\n [ %s ]";
inline constexpr std::string_view kWritten = "Файл [ %s ] записан на диск\nПреобразование завершено";
inline constexpr std::string_view kWriteFailed = "Ошибка при записи Выходного файла Данных\n [ %s ]";
inline constexpr std::string_view kReadFailed = "Ошибка при чтении Файла Данных\n [ %s ]";
inline constexpr std::string_view kSameAsSource =
    "Выходной файл совпадает с Файлом Данных\n [ %s ]\n Файл Данных не изменен";
inline constexpr std::string_view kBadNumber =
    "Недопустимое число в Выходном файле Данных\n [ %s ]";

inline constexpr std::string_view kIndramat = "Внимание\n\n\t\tПерекодировка верна только для  INDRAMAT !!!";
inline constexpr std::string_view kBadFeed = "Неверно задана подача!";
inline constexpr std::string_view kUnknownPlane = "Неизвестная ошибка\n!!!!!!!\n";
inline constexpr std::string_view kFullCircle =
    "\nОшибка\nПолная окружность:\n %s \nУдалите данный кадр из UP-программы!!!\n";

}  // namespace msg
