/*
 * Reads option values strictly, so that text with anything left over is refused. ParseStartPoint
 * cuts its text at the commas and passes each piece through ParseMillimetres before checking its
 * range.
 */
#include "path_args.h"

#include <charconv>
#include <cmath>
#include <system_error>

bool ParseMillimetres(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    // The pointer check refuses "1.5mm" and "1e3", where the fixed format stops early; the last
    // check refuses "inf" and "nan", which from_chars reads.
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

bool ParseStartPoint(const std::string& text, Vec3& start, std::string& reason) {
    constexpr double kLimit = 999999.9999;
    double values[3];
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = i < 2 ? text.find(',', pos) : text.size();
        // So "1,2" and "1,2,3,4" both fail here, while "1,,3" fails below on its empty item.
        if (comma == std::string::npos || (i == 2 && text.find(',', pos) != std::string::npos)) {
            reason = "--start needs three values X,Y,Z: '" + text + "'";
            return false;
        }
        const std::string item = text.substr(pos, comma - pos);
        if (!ParseMillimetres(item, values[i])) {
            reason = "--start: '" + item + "' is not a number";
            return false;
        }
        if (values[i] < -kLimit || values[i] > kLimit) {
            reason = "--start: " + item + " lies outside -999999.9999..999999.9999";
            return false;
        }
        pos = comma + 1;
    }
    start = {values[0], values[1], values[2]};
    return true;
}
