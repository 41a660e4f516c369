#include "number_scan.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

bool ScanFloat(const char* text, float& out) {
    // Longest prefix of the form [sign] digits [. digits] or [sign] . digits.
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    const char* start = p;
    std::size_t digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) return false;
    float value = 0.0f;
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
    out = negative ? -value : value;
    return true;
}

bool ScanInt(const char* text, int& out) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (!(*p >= '0' && *p <= '9')) return false;
    // Accumulate with saturation: a number outside the int range is clamped to it.
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    while (*p >= '0' && *p <= '9') {
        if (value < limit) {
            value = value * 10 + (*p - '0');
            if (value > limit) value = limit;
        }
        ++p;
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}
