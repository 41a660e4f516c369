// The tool path a CLS file describes: start point, moves, arcs and machine events,
// each tied to the CLS line it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "path_records.h"



// A CIRCLE/ record: the move that follows it (its GOTO/) runs on this circle.
// The rotation is clockwise seen from the tip of `axis`, as the converter writes
// it: G3 (counter-clockwise in the plane's first/second axes) carries the negative
// cross product of those axes, G2 the positive one.
struct ClsArc {
    Vec3 centre;
    Vec3 axis;            // unit vector as written
    double radius = 0;    // as written
    std::uint64_t line = 0;  // CLS line of the CIRCLE/ record
    bool flagged = false; // the end point is off the circle (see ArcDeviation)
    // For a flagged arc: the one centre that another choice of the offsets' signs
    // gives and that puts the end on the circle, when there is exactly one.
    bool trueCentreKnown = false;
    Vec3 trueCentre;
    // The tape line and N number of the block, for a path converted from a tape.
    std::uint64_t tapeLine = 0;
    std::int64_t tapeN = -1;  // -1: no N number
};

inline constexpr std::uint32_t kNoFeed = 0xffffffffu;

struct ClsMove {
    Vec3 end;
    std::uint64_t line = 0;       // CLS line of the GOTO/ record
    std::uint32_t feed = kNoFeed; // index into CToolPath::m_feeds; kNoFeed before any FEDRAT/
    std::int32_t arc = -1;        // index into CToolPath::m_arcs; -1 for a straight move
};

enum class ClsEventKind {
    ToolLoad,     // LOAD/TOOL,n,ADJUST,n: value = n
    Start,        // FROM/: the start point
    Feed,         // FEDRAT/: value = feed
    SpindleOn,    // SPINDL/RPM,...: value = speed
    SpindleOff,
    CoolantOn,    // COOLNT/MIST (or another coolant mode)
    CoolantOff,
    Stop,         // STOP
    OptionalStop, // OPSTOP
    CutcomLeft,   // CUTCOM/LEFT,n: value = n
    CutcomRight,  // CUTCOM/RIGHT,n
    CutcomOff,
};

const char* EventName(ClsEventKind kind);

struct ClsEvent {
    ClsEventKind kind;
    std::uint64_t line;   // CLS line of the record
    std::size_t moveIndex; // number of moves before it
    double value;
};

// A record that was not understood and was skipped.
struct ClsDiagnostic {
    std::uint64_t line;
    std::string text;
};

// The tape block that wrote CLS lines up to `clsLine` (after the block before it).
struct TapeSpan {
    std::uint64_t clsLine;
    std::uint64_t tapeLine;
    std::int64_t tapeN;  // -1: no N number
};

class CToolPath {
public:
    std::string m_name;        // TOOL PATH/ name
    Vec3 m_start;              // FROM/ point (origin when the file has none)
    bool m_hasStart = false;
    std::vector<ClsMove> m_moves;
    std::vector<ClsArc> m_arcs;
    std::vector<double> m_feeds; // distinct feeds in order of appearance
    std::vector<ClsEvent> m_events;
    std::vector<ClsDiagnostic> m_diagnostics;
    bool m_ended = false;         // END-OF-PATH seen
    std::uint64_t m_lineCount = 0;
    // For a CLS file whose tape has been mapped (MapTapeLines): in order of clsLine.
    std::vector<TapeSpan> m_tapeSpans;

    void Clear() { *this = CToolPath(); }
    // The tape block that wrote CLS line `clsLine`; null when unknown.
    const TapeSpan* TapeSpanOf(std::uint64_t clsLine) const;
    // Start point of move i: the end of the move before it, or the start point.
    const Vec3& MoveStart(std::size_t i) const { return i == 0 ? m_start : m_moves[i - 1].end; }
    std::size_t FlaggedArcs() const;
};

// Geometry of one arc move, worked out from its start, CIRCLE/ record and end.
struct ArcGeometry {
    Vec3 centre;
    Vec3 normal;      // unit rotation vector: the move turns counter-clockwise about it
    Vec3 e1, e2;      // in-plane unit vectors: e1 towards the start, e2 = normal × e1
    double startRadius = 0; // in-plane distance of the start from the centre
    double endRadius = 0;   // in-plane distance of the end from the centre
    double startHeight = 0; // start's offset from the centre along `normal`
    double endHeight = 0;   // end's offset along `normal` (helical moves differ)
    double sweep = 0;       // angle turned, in (0, 2π]
    double endCos = 1, endSin = 0; // cos and sin of the sweep, from the end point's direction
    bool degenerate = false; // start on the centre or no usable axis: draw as a line

    // Point at angle t (0..sweep); radius and height change evenly along the move.
    Vec3 PointAt(double t) const;
    // True when the direction cos t·e1 + sin t·e2 given as (c, s) lies within the sweep.
    bool Covers(double c, double s) const;
    // A plain circular arc: radius and height the same at both ends.
    bool FlatRound() const;
};

ArcGeometry MakeArcGeometry(const Vec3& start, const ClsArc& arc, const Vec3& end);

// How far the end point lies off the circle: |distance(end, centre) − radius|,
// the distance measured in the circle's plane.
double ArcDeviation(const ClsArc& arc, const Vec3& end);

// The default tolerance for ArcDeviation: the most that rounding the end point and
// the centre to the tape's 0.01 mm grid can explain (0.02 · √2).
inline constexpr double kDefaultArcTolerance = 0.0283;

// Marks every arc whose end lies off its circle by more than `tolerance`, and
// notes the true centre of those that have one.
void FlagArcs(CToolPath& path, double tolerance);
// The same for one arc move from `start` to `end`.
void FlagArc(ClsArc& arc, const Vec3& start, const Vec3& end, double tolerance);

// The circle the CLS writes for a flagged arc, as it is drawn: from the start
// (which lies on it) to the end's angle. `drawnEnd` is that point on the circle.
ArcGeometry WrittenArc(const Vec3& start, const ClsArc& arc, const Vec3& end, Vec3* drawnEnd = nullptr);

// The arc the tape means for a flagged arc with a known true centre.
ArcGeometry TrueArc(const Vec3& start, const ClsArc& arc, const Vec3& end);
