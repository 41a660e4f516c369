// Number texts of the CLS file, independent of the C locale.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Longest text FormatFixed4 writes, without terminator (a double's integer part
// has at most 309 digits). Its output buffer must have this much room.
inline constexpr std::size_t kFixed4MaxChars = 320;

// The fast path's steps are always inlined: a call costs more than most of them.
#if defined(__GNUC__)
#define MORVEX_FIXED4_INLINE [[gnu::always_inline]] inline
#else
#define MORVEX_FIXED4_INLINE inline
#endif

namespace cls_format_detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Beyond 2^52 / 10^4 the general conversion takes over.
inline constexpr double kFastLimit = 4.5e11;

// Whether a product that lies exactly halfway between `units` and `units` + 1
// as a double rounds up: by the exact remainder of magnitude × 10000, ties to even.
bool TieRoundsUp(double magnitude, double product, std::uint64_t units);

// The magnitude in whole ten-thousandths, rounded as the C library's printf
// rounds: exactly, ties to even. `magnitude` < kFastLimit.
MORVEX_FIXED4_INLINE std::uint64_t TenThousandths(double magnitude) {
    const double product = magnitude * 10000.0;
    // Truncated; below 2^63, so the signed conversion (one instruction) serves.
    const auto truncated = static_cast<std::int64_t>(product);
    const double fraction = product - static_cast<double>(truncated);  // exact
    auto units = static_cast<std::uint64_t>(truncated);
    // Rounding up is as likely as not: added, not branched on. Exact ties are rare.
    units += fraction > 0.5 ? 1 : 0;
    if (fraction == 0.5 && TieRoundsUp(magnitude, product, units)) ++units;
    return units;
}

// Four digits of n < 10000 as they are written, the first in the lowest byte.
MORVEX_FIXED4_INLINE std::uint32_t FourDigits(std::uint32_t n) {
    std::uint16_t high, low;
    std::memcpy(&high, kDigitPairs + (n / 100) * 2, 2);
    std::memcpy(&low, kDigitPairs + (n % 100) * 2, 2);
    return static_cast<std::uint32_t>(high) | static_cast<std::uint32_t>(low) << 16;
}

// The digits of `u` written backwards, two at a time, ending at `end`; returns
// where they begin.
inline char* DigitsBefore(char* end, std::uint64_t u) {
    while (u >= 100) {
        std::memcpy(end -= 2, kDigitPairs + (u % 100) * 2, 2);
        u /= 100;
    }
    if (u >= 10) {
        std::memcpy(end -= 2, kDigitPairs + u * 2, 2);
    } else {
        *--end = static_cast<char>('0' + u);
    }
    return end;
}

// Writes n < 10000 without leading zeros (at least its last digit); returns
// the end. Writes four bytes whatever the length: `out` has room for them.
// Little-endian only.
MORVEX_FIXED4_INLINE char* PutBelow10000(char* out, std::uint32_t n) {
    const std::uint32_t digits = FourDigits(n);
    // The leading zeros are the low bytes that are '0'.
    const auto zeros = static_cast<unsigned>(std::countr_zero((digits - 0x30303030U) | std::uint32_t{1} << 24) / 8);
    const std::uint32_t significant = digits >> (8 * zeros);
    std::memcpy(out, &significant, 4);
    return out + 4 - zeros;
}

// The values FormatFixed4 does not write itself.
char* FormatFixed4General(char* out, double value);

}  // namespace cls_format_detail

// Below this magnitude FormatFixed4Short writes a number: at most eight digits
// before the point, whatever the rounding of the fifth decimal. A NaN is not
// below it.
inline constexpr double kFixed4ShortLimit = 99999999.0;

// FormatFixed4 of a value whose magnitude is below kFixed4ShortLimit (nearly
// every coordinate): the digits go out eight and four at a time.
MORVEX_FIXED4_INLINE char* FormatFixed4Short(char* out, double value) {
    using namespace cls_format_detail;
    if constexpr (std::endian::native != std::endian::little) return FormatFixed4General(out, value);
    const std::uint64_t units = TenThousandths(std::fabs(value));
    const auto whole = static_cast<std::uint32_t>(units / 10000);  // at most 99999999
    *out = '-';
    out += std::signbit(value) ? 1 : 0;
    // The whole part's digits, four or eight (pairs from the table: the
    // arithmetic of digits in lanes takes fewer instructions, but its chain of
    // multiplications makes a record slower), its leading zeros (the low bytes
    // that are '0') dropped; the last digit stays. Most coordinates are below
    // 10000: they take the four, which their tapes make a branch well foreseen.
    if (whole < 10000) {
        out = PutBelow10000(out, whole);
    } else {
        const std::uint64_t digits = FourDigits(whole / 10000) | std::uint64_t{FourDigits(whole % 10000)} << 32;
        const auto zeros = static_cast<unsigned>(
            std::countr_zero((digits - 0x3030303030303030ULL) | std::uint64_t{1} << 56) / 8);
        const std::uint64_t significant = digits >> (8 * zeros);
        std::memcpy(out, &significant, 8);
        out += 8 - zeros;
    }
    *out = '.';
    const std::uint32_t decimals = FourDigits(static_cast<std::uint32_t>(units % 10000));
    std::memcpy(out + 1, &decimals, 4);
    return out + 5;
}

// Writes `value` as printf's "%.4f" does in the C locale: the nearest value with
// four decimals (ties to even, as glibc does), a '-' for negative values including
// those that round to zero, no exponent. Returns the end of the text; no terminator.
// `value` must be finite.
MORVEX_FIXED4_INLINE char* FormatFixed4(char* out, double value) {
    if (std::fabs(value) < kFixed4ShortLimit) return FormatFixed4Short(out, value);
    return cls_format_detail::FormatFixed4General(out, value);
}

#undef MORVEX_FIXED4_INLINE

namespace cls_format_detail {
// RoundFixed4 of the values its inline part does not take.
double RoundFixed4General(double value);
}  // namespace cls_format_detail

// The double that reading the FormatFixed4 text of `value` gives: the nearest
// value with four decimals, negative zero kept. Not finite values are returned
// as they are. Inline for the coordinates of every record a tool follows.
inline double RoundFixed4(double value) {
    using namespace cls_format_detail;
    const double magnitude = std::fabs(value);
    if (magnitude < kFastLimit) {  // not for a NaN or an infinity
        // Both operands are exact, so the one division gives the double nearest to
        // the four-decimal number, which is what reading its text gives.
        return std::copysign(static_cast<double>(TenThousandths(magnitude)) / 10000.0, value);
    }
    return RoundFixed4General(value);
}

// Writes `value` as "%i" does. Returns the end of the text; no terminator.
char* FormatInt(char* out, int value);
