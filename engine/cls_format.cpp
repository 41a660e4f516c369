/*
 * Does the number conversions that the header's inline functions leave over. Magnitudes below
 * kFastLimit become whole ten-thousandths written digit by digit; others go through std::to_chars,
 * which ignores the locale. The writers return the end of their text and add no terminator.
 */
#include "cls_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

using cls_format_detail::kDigitPairs;
using cls_format_detail::kFastLimit;
using cls_format_detail::TenThousandths;

namespace {

// Writes the decimal digits of n and returns the end.
char* WriteUnsigned(char* out, std::uint64_t n) {
    // Twenty digits hold the largest 64-bit value, 18446744073709551615.
    char digits[20];
    const char* const first = cls_format_detail::DigitsBefore(digits + sizeof digits, n);
    const auto count = static_cast<std::size_t>(digits + sizeof digits - first);
    std::memcpy(out, first, count);
    return out + count;
}

}  // namespace

bool cls_format_detail::TieRoundsUp(double magnitude, double product, std::uint64_t units) {
    // `product` is already rounded, so its half may hide a little more or less; fma recovers the
    // sign of that difference. 0.03125 gives exactly 312.5, and the even 312 stays.
    const double error = std::fma(magnitude, 10000.0, -product);  // exact remainder
    return error > 0 || (error == 0 && (units & 1) != 0);
}

char* cls_format_detail::FormatFixed4General(char* out, double value) {
    const double magnitude = std::fabs(value);
    if (magnitude < kFastLimit) {
        const std::uint64_t units = TenThousandths(magnitude);
        // signbit also catches -0.0, which a comparison with zero would miss.
        if (std::signbit(value)) *out++ = '-';
        out = WriteUnsigned(out, units / 10000);
        const auto frac = static_cast<unsigned>(units % 10000);
        out[0] = '.';
        // Two pairs keep inner zeros: 705 is written as 07 and 05.
        std::memcpy(out + 1, kDigitPairs + (frac / 100) * 2, 2);
        std::memcpy(out + 3, kDigitPairs + (frac % 100) * 2, 2);
        return out + 5;
    }
    const auto result = std::to_chars(out, out + kFixed4MaxChars, value, std::chars_format::fixed, 4);
    return result.ptr;
}

double cls_format_detail::RoundFixed4General(double value) {
    if (!std::isfinite(value)) return value;
    char text[kFixed4MaxChars];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
    double parsed = value;
    std::from_chars(text, end, parsed);
    return parsed;
}

char* FormatInt(char* out, int value) {
    if (value < 0) {
        *out++ = '-';
        // Widened before negating, because the lowest int has no positive counterpart in int.
        return WriteUnsigned(out, static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)));
    }
    return WriteUnsigned(out, static_cast<std::uint64_t>(value));
}
