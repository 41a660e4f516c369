// A tool path as RS-274 G-code in the dialect today's controls and simulators
// share: millimetres, absolute positions, feed per minute, G17/G18/G19 arcs with
// I, J, K offsets from the arc's start to its centre, every block followed by a
// comment naming the tape (or CLS) line it comes from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "path_source.h"
#include "tool_path.h"

struct GcodeOptions {
    std::string sourceName;  // the file converted, named in the first comment
    bool fromTape = true;    // the line comments name tape lines, else CLS lines
    double tolerance = kDefaultArcTolerance;  // mm an arc's end may lie off its circle
    bool asWritten = false;  // arcs off their circle keep the centre the CLS gives
};

// Something the G-code says otherwise than the path, or cannot say as a control
// would run it; `line` is the tape (or CLS) line, 0 for none.
struct GcodeNote {
    std::uint64_t line;
    std::string text;
};

// The first line of every file WriteGcode makes starts with this.
inline constexpr const char* kGcodeFirstLine = "(G-code of ";

// `lines` maps CLS lines to tape lines (null for a CLS file: the comments name CLS lines).
std::string WriteGcode(const CToolPath& path, const GcodeOptions& options, const CSourceLines* lines,
                       std::vector<GcodeNote>* notes);

// A number as the G-code writes it: four decimals at most, no trailing zeros, no "-0".
std::string GcodeNumber(double value);
