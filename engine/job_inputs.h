// Texts that hosts turn into the engine's job inputs: file names and the start point.
#pragma once

#include <string>
#include <string_view>

#include "recoder_job.h"

// The file name part of a path (behind its last folder separator).
std::string FileNameOf(const std::string& path);
// A file name without its last extension, as the Open dialog's file title gives it.
std::string FileTitleOf(const std::string& name);

// Each coordinate of the start point lies within -kStartPointLimit..kStartPointLimit mm.
inline constexpr double kStartPointLimit = 999999.9999;

// A plain decimal number ("-1.5", "+2", ".03", "1.5e3"), independent of the C
// locale: an optional sign, digits with at most one point, an optional exponent.
// No blanks, infinities, NaN or hexadecimal forms. False for anything else.
bool ParseDecimal(std::string_view text, double& value);

enum class CoordinateCheck { Valid, NotANumber, OutOfRange };

// One coordinate of the start point as a user types it: a decimal number with
// blanks around it allowed and "." or "," (as a Russian keyboard gives it) as the
// decimal point. On Valid, `value` holds it; otherwise `value` is untouched.
CoordinateCheck CheckStartCoordinate(std::string_view text, double& value);

// The text a start point field shows for a value: "%.15g" with ".".
std::string FormatStartCoordinate(double value);
