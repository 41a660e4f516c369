// The engine's texts in Qt's form and back: paths are UTF-8 on Windows and the
// file system's bytes elsewhere.
#pragma once

#include <QString>
#include <string>

std::string ToEngineText(const QString& text);
QString FromEngineText(const std::string& text);
