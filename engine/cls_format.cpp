#include "cls_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of n and returns the end.
char* WriteUnsigned(char* out, std::uint64_t n) {
    char digits[20];
    char* p = digits + sizeof digits;
    while (n >= 100) {
        const unsigned pair = static_cast<unsigned>(n % 100) * 2;
        n /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (n >= 10) {
        const unsigned pair = static_cast<unsigned>(n) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    } else {
        *--p = static_cast<char>('0' + n);
    }
    const std::size_t count = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(out, p, count);
    return out + count;
}

}  // namespace

namespace {

// Fast path of the four-decimal rounding: value × 10000 is formed exactly as the
// pair (product, error) with an FMA, so the rounding to a whole number of
// ten-thousandths is exact, ties going to even as the C library's printf does.
// Beyond 2^52 / 10^4 the general conversion takes over.
constexpr double kFastLimit = 4.5e11;

inline std::uint64_t TenThousandths(double magnitude) {
    const double product = magnitude * 10000.0;
    const double error = std::fma(magnitude, 10000.0, -product);  // exact remainder
    auto units = static_cast<std::uint64_t>(product);              // truncated
    const double fraction = product - static_cast<double>(units);  // exact
    if (fraction > 0.5 || (fraction == 0.5 && (error > 0 || (error == 0 && (units & 1) != 0)))) {
        ++units;
    }
    return units;
}

}  // namespace

char* FormatFixed4(char* out, double value) {
    const double magnitude = std::fabs(value);
    if (magnitude < kFastLimit) {
        const std::uint64_t units = TenThousandths(magnitude);
        if (std::signbit(value)) *out++ = '-';
        out = WriteUnsigned(out, units / 10000);
        const auto frac = static_cast<unsigned>(units % 10000);
        out[0] = '.';
        std::memcpy(out + 1, kDigitPairs + (frac / 100) * 2, 2);
        std::memcpy(out + 3, kDigitPairs + (frac % 100) * 2, 2);
        return out + 5;
    }
    const auto result = std::to_chars(out, out + kFixed4MaxChars, value, std::chars_format::fixed, 4);
    return result.ptr;
}

double RoundFixed4(double value) {
    if (!std::isfinite(value)) return value;
    const double magnitude = std::fabs(value);
    if (magnitude < kFastLimit) {
        // Both operands are exact, so the one division gives the double nearest to
        // the four-decimal number, which is what reading its text gives.
        const double rounded = static_cast<double>(TenThousandths(magnitude)) / 10000.0;
        return std::signbit(value) ? -rounded : rounded;
    }
    char text[kFixed4MaxChars];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
    double parsed = value;
    std::from_chars(text, end, parsed);
    return parsed;
}

char* FormatInt(char* out, int value) {
    if (value < 0) {
        *out++ = '-';
        return WriteUnsigned(out, static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)));
    }
    return WriteUnsigned(out, static_cast<std::uint64_t>(value));
}
