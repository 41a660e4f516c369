// The check: what in a tape will not convert as meant, or what in a CLS file is
// not a sound path. A tool of the path's records: a tape's records, block events
// and the converter's messages together with the check's own scan of each
// block's words; a CLS file's records and its unreadable lines.
#pragma once

#include <string>
#include <string_view>

#include "findings.h"
#include "path_follower.h"
#include "path_input.h"

struct TapeCheckOptions {
    double tolerance = kDefaultArcTolerance;  // mm, for the ends of arcs
    Vec3 start;                                // start point of the tool, mm
};

// Checks a tape (converting it in memory) or a CLS file into `findings`.
PathRead CheckPath(const CPathInput& input, const TapeCheckOptions& options, CFindings& findings);

// The findings of a tape in memory.
CFindings CheckTapeText(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options = {});
