#include "number_scan.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Powers of ten that a float holds exactly.
constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

bool ScanFloat(const char* text, std::size_t length, float& out) {
    // Longest prefix of the form [sign] digits [. digits] or [sign] . digits.
    const char* p = text;
    const char* const end = text + length;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    const char* start = p;
    std::size_t digits = 0;
    std::size_t fraction = 0;
    std::uint64_t mantissa = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (digits < 19) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p >= '0' && *p <= '9') {
            if (digits < 19) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
            ++fraction;
        }
    }
    if (digits == 0) return false;
    float value = 0.0f;
    if (digits <= 19 && mantissa <= (std::uint64_t{1} << 24) && fraction <= 10) {
        // Both operands are exact floats, so one IEEE division rounds correctly.
        value = static_cast<float>(mantissa) / kPow10[fraction];
    } else {
        const auto result = std::from_chars(start, p, value, std::chars_format::fixed);
        if (result.ec == std::errc::result_out_of_range) {
            // Only reachable for texts far longer than any word buffer: overflow gives
            // infinity and underflow zero, as strtof does.
            double wide = 0.0;
            std::from_chars(start, p, wide, std::chars_format::fixed);
            value = wide > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (result.ec != std::errc()) {
            return false;
        }
    }
    out = negative ? -value : value;
    return true;
}

bool ScanFloat(const char* text, float& out) { return ScanFloat(text, std::strlen(text), out); }

bool ScanInt(const char* text, std::size_t length, int& out) {
    const char* p = text;
    const char* const end = text + length;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    if (!(p < end && *p >= '0' && *p <= '9')) return false;
    // Accumulate with saturation: a number outside the int range is clamped to it.
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    while (p < end && *p >= '0' && *p <= '9') {
        if (value < limit) {
            value = value * 10 + (*p - '0');
            if (value > limit) value = limit;
        }
        ++p;
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

bool ScanInt(const char* text, int& out) { return ScanInt(text, std::strlen(text), out); }
