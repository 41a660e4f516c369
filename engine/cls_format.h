// Number texts of the CLS file, independent of the C locale.
#pragma once

#include <cstddef>

// Longest text FormatFixed4 writes, without terminator (a double's integer part
// has at most 309 digits).
inline constexpr std::size_t kFixed4MaxChars = 320;

// Writes `value` as printf's "%.4f" does in the C locale: the nearest value with
// four decimals (ties to even, as glibc does), a '-' for negative values including
// those that round to zero, no exponent. Returns the end of the text; no terminator.
// `value` must be finite.
char* FormatFixed4(char* out, double value);

// The double that reading the FormatFixed4 text of `value` gives: the nearest
// value with four decimals, negative zero kept. Not finite values are returned
// as they are.
double RoundFixed4(double value);

// Writes `value` as "%i" does. Returns the end of the text; no terminator.
char* FormatInt(char* out, int value);
