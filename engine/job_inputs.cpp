#include "job_inputs.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "file_io.h"

std::string FileNameOf(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !morvex::IsPathSeparator(path[start - 1])) --start;
    return path.substr(start);
}

std::string FileTitleOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool ParseMillimetres(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

bool ParseStartPoint(const std::string& text, double (&values)[3], std::string& reason) {
    constexpr double kLimit = 999999.9999;
    double parsed[3];
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = i < 2 ? text.find(',', pos) : text.size();
        if (comma == std::string::npos) {
            reason = "--start needs three values X,Y,Z: '" + text + "'";
            return false;
        }
        const std::string item = text.substr(pos, comma - pos);
        if (!ParseMillimetres(item, parsed[i])) {
            reason = "--start: '" + item + "' is not a number";
            return false;
        }
        if (parsed[i] < -kLimit || parsed[i] > kLimit) {
            reason = "--start: " + item + " lies outside -999999.9999..999999.9999";
            return false;
        }
        pos = comma + 1;
    }
    for (int i = 0; i < 3; ++i) values[i] = parsed[i];
    return true;
}
