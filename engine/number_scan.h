// Conversions of the number texts of address words, as the C library's "%f" and
// "%d" scan them, without depending on the C locale.
#pragma once

#include <cstddef>
#include <cstdint>

// True for the characters a number text consists of: digits, '+', '-', '.'.
constexpr bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

namespace number_scan_detail {
// The general conversion of the decimal text [start, end) (digits and at most one
// point, no sign) into a float; used where the fast path cannot be exact.
float ConvertDecimal(const char* start, const char* end);
inline constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
}  // namespace number_scan_detail

// "%f" into a float over the first `length` characters of `text`: the longest
// prefix that forms a decimal number with an optional sign, correctly rounded to
// single precision. Returns false, leaving `out` as it was, when there is none.
inline bool ScanFloat(const char* text, std::size_t length, float& out) {
    const char* p = text;
    const char* const end = text + length;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    const char* const start = p;
    std::size_t digits = 0;
    std::size_t fraction = 0;
    std::uint64_t mantissa = 0;
    while (p < end && static_cast<unsigned>(*p - '0') <= 9) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && static_cast<unsigned>(*p - '0') <= 9) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
            ++fraction;
        }
    }
    if (digits == 0) return false;
    float value;
    if (digits <= 19 && mantissa <= (std::uint64_t{1} << 24) && fraction <= 10) {
        // Clinger's fast path: both operands are exact floats, so one IEEE
        // division rounds correctly.
        value = static_cast<float>(mantissa) / number_scan_detail::kPow10[fraction];
    } else {
        value = number_scan_detail::ConvertDecimal(start, p);
    }
    out = negative ? -value : value;
    return true;
}

// The same over a zero-terminated text.
bool ScanFloat(const char* text, float& out);

// "%d" into an int over the first `length` characters: an optional sign and the
// digits behind it. A value outside the int range is clamped to it. Returns
// false, leaving `out`, when there is no digit.
inline bool ScanInt(const char* text, std::size_t length, int& out) {
    const char* p = text;
    const char* const end = text + length;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    if (!(p < end && static_cast<unsigned>(*p - '0') <= 9)) return false;
    constexpr long long kMaxMagnitude = 2147483648LL;  // -INT_MIN
    const long long limit = negative ? kMaxMagnitude : kMaxMagnitude - 1;
    long long value = 0;
    while (p < end && static_cast<unsigned>(*p - '0') <= 9) {
        if (value < limit) {
            value = value * 10 + (*p - '0');
            if (value > limit) value = limit;
        }
        ++p;
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

bool ScanInt(const char* text, int& out);
