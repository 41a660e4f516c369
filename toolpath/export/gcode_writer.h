// A tool path as RS-274 G-code in the dialect today's controls and simulators
// share: millimetres, absolute positions, feed per minute, G17/G18/G19 arcs with
// I, J, K offsets from the arc's start to its centre, every block followed by a
// comment naming the tape (or CLS) line it comes from. A tool of the path's
// records: it streams. Where the path asks for what no control accepts, it
// writes the nearest form a control does accept and says so in a note.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cls_writer.h"
#include "path_follower.h"
#include "path_input.h"

struct GcodeOptions {
    std::string sourceName;  // the file converted, named in the first comment
    double tolerance = kDefaultArcTolerance;  // mm an arc's end may lie off its circle
    bool asWritten = false;  // arcs off their circle keep the centre the CLS gives, where a control takes it
};

// Something the G-code says otherwise than the path, or cannot say as a control
// would run it; `line` is the tape (or CLS) line, 0 for none.
struct GcodeNote {
    std::uint64_t line;
    std::string text;
};

// The first line of every file the writer makes starts with this.
inline constexpr const char* kGcodeFirstLine = "(G-code of ";
// Every line the writer makes is shorter than this (controls refuse long lines).
inline constexpr std::size_t kGcodeLineLimit = 200;
// Tool numbers a control takes.
inline constexpr int kGcodeLargestTool = 99999;

// Writes the G-code of `input` to `out`. `onNote` is told each note, `onMessage`
// the conversion's messages, `onUnreadable` a CLS file's lines that are no
// record (each may be empty).
PathRead WriteGcode(const CPathInput& input, const GcodeOptions& options, CByteSink& out,
                    const std::function<void(const GcodeNote&)>& onNote = {},
                    const std::function<void(const CPathMessage&)>& onMessage = {},
                    const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable = {});

// The same in memory.
std::string GcodeOf(const CPathInput& input, const GcodeOptions& options, std::vector<GcodeNote>* notes = nullptr);

// A number as the G-code writes it: four decimals at most, no trailing zeros, no "-0".
std::string GcodeNumber(double value);
