// Texts the engine shows to the user (UTF-8). "%s" marks where a path or a block goes.
#pragma once

#include <string>
#include <string_view>

// A message as one line: every run of white space folded into one blank, both
// ends trimmed. Hosts that print messages line by line use it.
std::string FoldWhitespace(std::string_view text);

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
