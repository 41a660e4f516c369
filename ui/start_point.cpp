/*
 * Turns the typed text of a coordinate into a double and back. ParseStartCoordinate reads the
 * number, and CheckStartCoordinate adds the range test and tells which of the two steps failed.
 * Both write their output only on success, so the caller's old value survives a bad entry.
 */
#include "start_point.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

bool ParseStartCoordinate(const QString& text, double& value) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;

    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const QChar ch : trimmed) {
        // The cast below keeps one byte, so without this test U+0130 would pass as the digit '0'.
        if (ch.unicode() > 0x7F) return false;
        ascii.push_back(static_cast<char>(ch.unicode()));
    }
    // A decimal comma, as typed under a Russian keyboard layout, stands for the point.
    const std::size_t comma = ascii.find(',');
    if (comma != std::string::npos) {
        // "1,5" becomes "1.5", but "1,2,3" and "1,234.5" are refused, not guessed at as digit
        // grouping.
        if (ascii.find(',', comma + 1) != std::string::npos || ascii.find('.') != std::string::npos)
            return false;
        ascii[comma] = '.';
    }

    const char* first = ascii.data();
    const char* last = first + ascii.size();
    bool negative = false;
    // from_chars accepts no leading plus, so the sign is taken off here and put back at the end. A
    // second sign, as in "+-5", then fails the digit test.
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // from_chars would take "inf", "nan" and hex forms in some modes; a field only
    // holds a plain decimal number.
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
        return false;

    double parsed = 0.0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    // Stopping before the end means trailing text, as in "12abc"; a number too large for a double,
    // such as "1e999", comes back as an error.
    if (error != std::errc() || end != last || !std::isfinite(parsed)) return false;
    value = negative ? -parsed : parsed;
    return true;
}

StartPointCheck CheckStartCoordinate(const QString& text, double& value) {
    double parsed = 0.0;
    if (!ParseStartCoordinate(text, parsed)) return StartPointCheck::NotANumber;
    // Both limits are themselves valid values.
    if (parsed < kStartPointMin || parsed > kStartPointMax) return StartPointCheck::OutOfRange;
    value = parsed;
    return StartPointCheck::Valid;
}

QString FormatStartCoordinate(double value) {
    // QString::number always uses the C locale's point.
    return QString::number(value, 'g', 15);
}

QString NotANumberMessage() { return QStringLiteral("Введите число."); }

QString OutOfRangeMessage() {
    return QStringLiteral("Введите число от %1 до %2.")
        .arg(FormatStartCoordinate(kStartPointMin), FormatStartCoordinate(kStartPointMax));
}
