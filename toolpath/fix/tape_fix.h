// Repairs the arcs of a tape that the converter would get wrong: each arc whose
// true centre is known is split at the quadrant boundaries of its circle, so
// that every piece converts to that centre. Every other byte stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tape_check.h"

struct FixedArc {
    std::uint64_t line = 0;  // tape line of the arc in the original tape
    std::string n;           // its N number as written, without the N
    unsigned pieces = 0;     // blocks it became
};

struct LeftArc {
    std::uint64_t line = 0;
    std::string n;
    std::string block;   // UTF-8, without its line end
    std::string reason;  // one line: why it was left as it was
};

struct TapeFix {
    std::string text;  // the fixed tape
    std::vector<FixedArc> fixed;
    std::vector<LeftArc> left;
    bool readOk = true;  // false when converting the tape failed part way
};

TapeFix FixTape(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options = {});
