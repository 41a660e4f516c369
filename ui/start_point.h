// The start point fields: their text form and the check of what the user typed.
#pragma once

#include <QString>

inline constexpr double kStartPointMin = -999999.9999;
inline constexpr double kStartPointMax = 999999.9999;

enum class StartPointCheck { Valid, NotANumber, OutOfRange };

// Converts the text of a start point field independently of the C and Qt locales.
// Blanks around the number are allowed; the decimal point may be "." or ",";
// an exponent is allowed; infinities and NaN are not numbers here. Returns false,
// leaving `value` untouched, when the text is not one number.
bool ParseStartCoordinate(const QString& text, double& value);

// Converts and range-checks a field; on Valid, `value` holds the number.
StartPointCheck CheckStartCoordinate(const QString& text, double& value);

// The text a field shows for a value: shortest "%.15g" form with ".".
QString FormatStartCoordinate(double value);

// The validation messages shown when a field fails.
QString NotANumberMessage();
QString OutOfRangeMessage();
