#include "cls_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Writes the decimal digits of n (n > 0 or n == 0) and returns the end.
char* WriteUnsigned(char* out, std::uint64_t n) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

}  // namespace

char* FormatFixed4(char* out, double value) {
    // Fast path: value × 10000 is formed exactly as the pair (product, error) with
    // an FMA, so the rounding to an integer count of ten-thousandths is exact.
    // Beyond 2^52 / 10^4 the general conversion takes over.
    constexpr double kFastLimit = 4.5e11;
    const double magnitude = std::fabs(value);
    if (magnitude < kFastLimit) {
        const double product = magnitude * 10000.0;
        const double error = std::fma(magnitude, 10000.0, -product);  // exact remainder
        double units = std::nearbyint(product);  // ties to even
        // The rounded product may sit exactly halfway while the exact value does not:
        // the remainder decides. Elsewhere the rounded product rounds the same way.
        const double fraction = product - units;  // exact
        if (fraction == 0.5 && error > 0) {
            units += 1.0;
        } else if (fraction == -0.5 && error < 0) {
            units -= 1.0;
        }
        if (std::signbit(value)) *out++ = '-';
        const auto n = static_cast<std::uint64_t>(units);
        out = WriteUnsigned(out, n / 10000);
        *out++ = '.';
        const auto frac = static_cast<unsigned>(n % 10000);
        out[0] = static_cast<char>('0' + frac / 1000);
        out[1] = static_cast<char>('0' + frac / 100 % 10);
        out[2] = static_cast<char>('0' + frac / 10 % 10);
        out[3] = static_cast<char>('0' + frac % 10);
        return out + 4;
    }
    const auto result = std::to_chars(out, out + kFixed4MaxChars, value, std::chars_format::fixed, 4);
    return result.ptr;
}

char* FormatInt(char* out, int value) {
    if (value < 0) {
        *out++ = '-';
        return WriteUnsigned(out, static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)));
    }
    return WriteUnsigned(out, static_cast<std::uint64_t>(value));
}
