/*
 * Carries text between Qt and the engine; both functions must pick the same encoding, or a path
 * changes on its way back.
 */
#include "file_choice.h"

#include <QFile>

std::string ToEngineText(const QString& text) {
#ifdef Q_OS_WIN
    return text.toStdString();
#else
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
