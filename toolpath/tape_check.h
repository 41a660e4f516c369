// Checks a tape for what will not convert as meant, and loads tapes or CLS files
// as tool paths. Conversions here run in memory and write no file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "job_inputs.h"
#include "tool_path.h"

class CTextReader;

struct TapeWarning {
    std::uint64_t line;  // 1-based source line
    std::string text;    // one line
};

struct TapeCheckOptions {
    double tolerance = kDefaultArcTolerance;  // mm, for arc end points
    Vec3 start;                                // start point of the tool, mm
};

// Converts the tape read from `source` and returns the warnings ordered by line.
// `fileName` is the name the TOOL PATH/ record would carry.
std::vector<TapeWarning> CheckTape(CTextReader& source, const std::string& fileName,
                                   const TapeCheckOptions& options);
std::vector<TapeWarning> CheckTapeText(std::string_view tape, const std::string& fileName,
                                       const TapeCheckOptions& options = {});

// The warning for an arc move whose end lies off its circle by more than
// `tolerance`, naming the centres the offsets' other signs give where one of them
// puts the end on the circle; empty when the end is on the circle.
std::string ArcWarning(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance);

// The centres that the offsets' magnitudes give with their other choices of signs
// and that put the end within `tolerance` of the circle, by the angle the arc
// would turn, smallest first; centres the same to four decimals once.
std::vector<Vec3> ArcCentresThatFit(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance);

// Warnings for a CLS file: records that were skipped, arcs whose end is off the circle.
std::vector<TapeWarning> CheckClsPath(const CToolPath& path, double tolerance);

struct CBlockEvent;
// Called after every block a conversion has read.
using BlockObserver = std::function<void(const CBlockEvent&)>;

// Converts the tape into `path` (as ParseCls would read the CLS the conversion
// writes) and appends the conversion's own messages to `messages`.
void ConvertTapeToPath(CTextReader& source, const std::string& fileName, const Vec3& start,
                       CToolPath& path, std::vector<TapeWarning>* messages, const BlockObserver& onBlock = {});

// True when `head` (the first bytes of a file) starts a CLS file: "TOOL PATH/".
bool LooksLikeCls(std::string_view head);

enum class LoadResult { Loaded, CannotOpen, ReadFailed };

// Loads a CLS file, or converts a tape in memory, into `path` and flags its arcs
// whose end lies off the circle by more than `tolerance`. `isTape` tells which it was.
LoadResult LoadToolPath(const std::string& fileName, const Vec3& start, double tolerance, CToolPath& path,
                        bool& isTape, std::vector<TapeWarning>* messages, const BlockObserver& onBlock = {});

// Checks a tape (converting it in memory) or a CLS file into `warnings`.
LoadResult CheckPathFile(const std::string& fileName, const TapeCheckOptions& options,
                         std::vector<TapeWarning>& warnings);

