/*
 * Prepares the inputs of a run: splits paths into name and title, fills a job, and turns typed
 * coordinates into numbers and back. OutputPathOf needs the title that MakeJob stores. For a
 * coordinate, CheckStartCoordinate tidies the text, ParseDecimal reads it and CheckRange compares
 * it with the limit; the caller's value changes on success alone.
 */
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
    // The last extension alone is cut: a.b.mpf gives a.b. A leading dot starts no extension, so
    // .mpf stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

CRecoderJob MakeJob(const std::string& source, const Vec3& start, const std::string& output,
                    OverwritePolicy overwrite) {
    CRecoderJob job;
    job.source = source;
    job.fileName = FileNameOf(source);
    job.fileTitle = FileTitleOf(job.fileName);
    job.output = output;
    job.start = start;
    job.overwrite = overwrite;
    return job;
}

std::string OutputPathOf(const CRecoderJob& job) {
    if (!job.output.empty()) return job.output;
    std::size_t sep = job.source.size();
    while (sep > 0 && !morvex::IsPathSeparator(job.source[sep - 1])) --sep;
    // A source named without a folder lies in the current folder, and so does its output.
    if (sep == 0) return job.fileTitle + ".cls";
    // With / as the separator, /nc/part.mpf gives /nc/part.cls. A source in the root leaves an
    // empty folder part here and still gives /part.cls.
    std::string path = job.source.substr(0, sep - 1);
    path += morvex::PathSeparator();
    path += job.fileTitle;
    path += ".cls";
    return path;
}

bool ParseDecimal(std::string_view text, double& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    bool negative = false;
    // from_chars takes no plus sign, so the sign is read here; a second one, as in +-5, fails the
    // test below.
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // from_chars takes "inf", "nan" and, in some modes, hexadecimal forms; a
    // number here starts with a digit or a point.
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.')) return false;
    double parsed = 0.0;
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    // Refuses text with a rest, such as 5mm, and values beyond a double, such as 1e999.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
    value = negative ? -parsed : parsed;
    return true;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

CoordinateCheck CheckRange(double parsed, double& value) {
    // Both limits are allowed: 999999.9999 passes, 1000000 does not.
    if (parsed < -kStartPointLimit || parsed > kStartPointLimit) return CoordinateCheck::OutOfRange;
    value = parsed;
    return CoordinateCheck::Valid;
}

}  // namespace

CoordinateCheck CheckStartCoordinate(std::string_view text, double& value) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    std::string number(text);
    const std::size_t comma = number.find(',');
    if (comma != std::string::npos) {
        // Beside a decimal comma, a second comma or a point would be ambiguous: 1,5 is read as
        // 1.5, while 1.234,5 is refused.
        if (number.find(',', comma + 1) != std::string::npos || number.find('.') != std::string::npos)
            return CoordinateCheck::NotANumber;
        number[comma] = '.';
    }
    double parsed = 0.0;
    if (!ParseDecimal(number, parsed)) return CoordinateCheck::NotANumber;
    return CheckRange(parsed, value);
}

std::string FormatStartCoordinate(double value) {
    char buffer[64];
    // 15 digits hide binary rounding: the sum of 0.1 and 0.2 shows as 0.3.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}
