// Checks a tape for what will not convert as meant, and loads tapes or CLS files
// as tool paths. Conversions here run in memory and write no file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "arc_centres.h"
#include "findings.h"
#include "job_inputs.h"
#include "tool_path.h"

class CByteSource;
class CTextReader;

struct TapeCheckOptions {
    double tolerance = kDefaultArcTolerance;  // mm, for arc end points
    Vec3 start;                                // start point of the tool, mm
};

// An arc of a tape whose end lies off the circle the converter writes for it.
struct TapeArc {
    std::uint64_t line = 0;    // tape line of its block
    std::string text;          // the block as read, its line end included
    bool wholeLine = false;    // the block is a whole line of the tape, not a piece of a longer one
    Vec3 start, end;           // where the tape puts the arc's ends
    ClsArc arc;                // as the CLS writes it
    ArcVerdict verdict;
};

// Converts the tape read from `source` and adds what it finds to `findings`.
// `fileName` is the name the TOOL PATH/ record would carry. `onArc`, when set, is
// told of every arc whose end lies off its written circle. False when reading
// the tape failed (the findings are then incomplete).
bool CheckTape(CByteSource& source, const std::string& fileName, const TapeCheckOptions& options,
               CFindings& findings, const std::function<void(const TapeArc&)>& onArc = {});
CFindings CheckTapeText(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options = {});

// Findings of a CLS file, on its own lines: records that were skipped, arcs whose
// end is off the circle.
void CheckClsPath(const CToolPath& path, double tolerance, CFindings& findings);

struct CBlockEvent;
// Called after every block a conversion has read.
using BlockObserver = std::function<void(const CBlockEvent&)>;

// Converts the tape into `path` (as ParseCls would read the CLS the conversion
// writes, each arc knowing its tape line and N number) and appends the
// conversion's own messages to `messages`.
void ConvertTapeToPath(CTextReader& source, const std::string& fileName, const Vec3& start,
                       CToolPath& path, std::vector<TapeWarning>* messages, const BlockObserver& onBlock = {});

// Converts the tape `tape` in memory and tells `path` (read from the CLS file
// that tape was converted into) which tape line and N number wrote each of its
// lines. False, leaving `path` as it was, when the tape cannot be read or its
// conversion is not as long as `path`.
bool MapTapeLines(CByteSource& tape, const std::string& fileName, CToolPath& path);
// The same for a path held elsewhere: the conversion from `start` must write
// `clsLines` lines; each span goes to `onSpan` as it is found, so a caller
// drops what it took when the answer is false.
bool MapTapeLines(CByteSource& tape, const std::string& fileName, const Vec3& start, std::uint64_t clsLines,
                  const std::function<void(const TapeSpan&)>& onSpan);

// Checks a tape (converting it in memory) or a CLS file into `findings`.
LoadResult CheckPathFile(const std::string& fileName, const TapeCheckOptions& options, CFindings& findings,
                         const std::function<void(const TapeArc&)>& onArc = {});
