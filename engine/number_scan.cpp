#include "number_scan.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace number_scan_detail {

float ConvertDecimal(const char* start, const char* end) {
    float value = 0.0f;
    const auto result = std::from_chars(start, end, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Only reachable for texts far longer than any word buffer: overflow gives
        // infinity and underflow zero, as strtof does.
        double wide = 0.0;
        std::from_chars(start, end, wide, std::chars_format::fixed);
        value = wide > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return value;
}

}  // namespace number_scan_detail

bool ScanFloat(const char* text, float& out) { return ScanFloat(text, std::strlen(text), out); }

bool ScanInt(const char* text, int& out) { return ScanInt(text, std::strlen(text), out); }
