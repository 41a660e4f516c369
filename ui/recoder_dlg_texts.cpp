// The main dialog's fixed texts: caption, help lines, menu items and file types.
#include "recoder_dlg.h"

// QStringLiteral makes its UTF-16 data at compile time, so the compiler must read this source in
// the encoding it is saved in, or the Cyrillic letters come out wrong.
QString CRecoderDlg::Caption() { return QStringLiteral("Dravik Квирон (H33 (up) -> ZORVA(cls))"); }

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid and all callers share one copy.
const QStringList& CRecoderDlg::HelpLines() {
    // One entry is one line of the help: sentences are broken by hand, and leading blanks indent a
    // continuation. The entry of blanks alone separates the closing words.
    static const QStringList lines = {
        QStringLiteral("Квирон:morvex"),
        QStringLiteral("Применяется для перекодировки "),
        QStringLiteral("   управляющих программ  системы Н33"),
        QStringLiteral("   в (*.cls) файлы для системы ZORVA"),
        QStringLiteral("Обрабатывает файлы типа: *.up (*.ptp)"),
        QStringLiteral("В процессе перекодировки создается файл *.cls"),
        QStringLiteral("=========Работа с Квирон============= "),
        QStringLiteral("1.Нажмите кнопку 'Файл...' и выберите "),
        QStringLiteral("      ВАШ файл с управляющей программой"),
        QStringLiteral("2.Измените если нужно начальную точку "),
        QStringLiteral("3.Нажмите кнопку 'Запуск ...' "),
        QStringLiteral("          (эта кнопка запускает процесс решения)"),
        QStringLiteral("В процессе перекодировки могут выдаваться собщения:"),
        QStringLiteral("Об ошибках"),
        QStringLiteral("  для того, чтобы ВЫ исправили свои (чужие ошибки)"),
        QStringLiteral("или 'Квирон' выдаст сообщение о том,"),
        QStringLiteral("   что выходной файл записан на диск"),
        QStringLiteral("   в этом случае выходной CLS файл будет находится"),
        QStringLiteral("   в той же самой папке, в которой находится ВАШ"),
        QStringLiteral("   исходный файл данных"),
        QStringLiteral("   "),
        QStringLiteral("МЫ со своей стороны желаем,ВАМ ,"),
        QStringLiteral(" чтобы все было нормально. (Звоните!)"),
    };
    return lines;
}

QString CRecoderDlg::AboutItemText() { return QStringLiteral("О ПостПроцессоре"); }
QString CRecoderDlg::PreviewItemText() { return QStringLiteral("Просмотр траектории"); }

// Builds a fresh list on each call, unlike HelpLines. The pattern stands in the last brackets of
// an entry, the form Qt uses for name filters.
QStringList CRecoderDlg::FileTypes() {
    return {
        QStringLiteral("Управляющие ленты (*.up)"),
        QStringLiteral("Unigraphics (ptp - файлы) (*.ptp)"),
        QStringLiteral("Все файлы (*.*)"),
    };
}
