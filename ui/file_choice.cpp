/*
 * Splits a path chosen in the Qt dialog into the parts of CFileChoice, and converts text between
 * QString and the engine's path form in both directions.
 */
#include "file_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

CFileChoice DescribeChosenFile(const QString& path) {
    CFileChoice choice;
    choice.pathName = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    choice.fileName = info.fileName();
    // Only the last extension goes: "a.b.up" gives "a.b".
    choice.fileTitle = info.completeBaseName();
    const int separator = choice.pathName.lastIndexOf(QDir::separator());
    if (separator >= 0) choice.folder = choice.pathName.left(separator);
    return choice;
}

std::string ToEngineText(const QString& text) {
#ifdef Q_OS_WIN
    return text.toStdString();
#else
    // Must stay the counterpart of decodeName in FromEngineText, so that a path survives the way
    // there and back.
    return QFile::encodeName(text).toStdString();
#endif
}

QString FromEngineText(const std::string& text) {
#ifdef Q_OS_WIN
    return QString::fromStdString(text);
#else
    return QFile::decodeName(QByteArray::fromStdString(text));
#endif
}
