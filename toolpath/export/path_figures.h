// Figures of a tool path: its length in total and at each feed, the machining time
// those give, its extents, and the tools and compensations it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "path_view.h"
#include "tool_path.h"

struct FeedFigures {
    double feed = 0;        // mm/min as FEDRAT/ gives it
    std::size_t moves = 0;  // moves made at this feed
    double length = 0;      // mm
    double minutes = 0;     // length / feed; 0 when the feed is not above 0 (no time)
};

struct CutterCompensation {
    bool left = true;      // CUTCOM/LEFT, else RIGHT
    long long number = 0;  // the number the record gives
    bool operator==(const CutterCompensation&) const = default;
};

struct PathFigures {
    std::size_t moves = 0;  // every move, straight or on an arc
    std::size_t arcs = 0;   // the moves on an arc
    std::size_t offArcs = 0;  // arcs whose start or end lies off their circle
    double length = 0;      // mm, of every move
    // Moves before the first FEDRAT/ run at no known feed: counted apart, with no time.
    std::size_t movesBeforeFeed = 0;
    double lengthBeforeFeed = 0;
    std::vector<FeedFigures> feeds;  // in the order the path first uses them
    double minutes = 0;              // at the feeds above 0
    bool timeComplete = true;        // false when some moves have no time (no feed, or one not above 0)
    Box3 extents;                    // the start point and every point of the path, arcs' bulges included
    std::vector<long long> tools;    // LOAD/TOOL numbers, each once, in order
    std::vector<CutterCompensation> compensations;  // each once, in order
};

// Length of move i of `path`: the arc's (helix or spiral alike) as it turns, else the straight distance.
double MoveLength(const CToolPath& path, std::size_t i);
// The same for a move from `start` to `end` on `arc`, straight when it is null.
double MoveLength(const Vec3& start, const ClsArc* arc, const Vec3& end);
// The same for an arc whose geometry is at hand.
double ArcLength(const ArcGeometry& geometry, const Vec3& start, const Vec3& end);

PathFigures ComputePathFigures(const CToolPath& path);

// The figures of a tape or a CLS file, read as it streams, and what the reading
// told: the blocks of a tape and the CLS lines (read, or those its conversion
// writes).
struct PathFileFigures {
    PathFigures figures;
    bool isTape = false;
    std::uint64_t blocks = 0;
    std::uint64_t records = 0;
};
// `onMessage` and `onUnreadable` (may be empty) are told the conversion's
// messages and the lines of a CLS file that are no record.
PathRead ReadPathFigures(const CPathInput& input, PathFileFigures& out,
                         const std::function<void(const CPathMessage&)>& onMessage = {},
                         const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable = {});

// Minutes as h:mm:ss, rounded to the second.
std::string FormatDuration(double minutes);
// A number with three decimals, '.' whatever the locale.
std::string FormatMillimetres(double value);

// The figures in one line for a status bar: length, time, extents.
std::string FiguresLine(const PathFigures& figures);
