// Conversions of the number texts of address words, as the C library's "%f" and
// "%d" scan them, without depending on the C locale.
#pragma once

#include <cstddef>

// True for the characters a number text consists of: digits, '+', '-', '.'.
inline bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "%f" into a float: the longest prefix of `text` that forms a decimal number with
// an optional sign, correctly rounded to single precision. Returns false, leaving
// `out` as it was, when no such prefix exists.
bool ScanFloat(const char* text, float& out);
// The same over the first `length` characters of `text`.
bool ScanFloat(const char* text, std::size_t length, float& out);

// "%d" into an int: an optional sign and the digits behind it. A value outside the
// int range is clamped to it. Returns false, leaving `out`, when there is no digit.
bool ScanInt(const char* text, int& out);
bool ScanInt(const char* text, std::size_t length, int& out);
