// The geometry of the path's moves: an arc as a CIRCLE/ record gives it, its
// shape from the move's start to its end (radius and height at both ends, the
// angle it turns), and how far its ends lie off the written circle.
#pragma once

#include <cstdint>

#include "path_records.h"

// Feed index of moves before the first FEDRAT/.
inline constexpr std::uint32_t kNoFeed = 0xffffffffu;

// A CIRCLE/ record: the move that follows it (its GOTO/) runs on this circle.
// The rotation is clockwise seen from the tip of `axis`, as the converter writes
// it: G3 (counter-clockwise in the plane's first/second axes) carries the negative
// cross product of those axes, G2 the positive one.
struct ClsArc {
    Vec3 centre;
    Vec3 axis;            // unit vector as written
    double radius = 0;    // as written
    std::uint64_t line = 0;  // CLS line of the CIRCLE/ record
    // The start or the end of the move lies off the circle by more than the
    // tolerance (ArcDeviation, ArcStartDeviation).
    bool flagged = false;
    // For a flagged arc: the one centre that puts both ends on a circle, when
    // there is exactly one (JudgeArc).
    bool trueCentreKnown = false;
    Vec3 trueCentre;
    // The tape line and N number of the block, for a path converted from a tape.
    std::uint64_t tapeLine = 0;
    std::int64_t tapeN = -1;  // -1: no N number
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
    // Radius the same at both ends (a circle or a helix, no spiral).
    bool Round() const;
};

ArcGeometry MakeArcGeometry(const Vec3& start, const ClsArc& arc, const Vec3& end);

// How far the end point lies off the circle: |distance(end, centre) − radius|,
// the distance measured in the circle's plane.
double ArcDeviation(const ClsArc& arc, const Vec3& end);
// The same for the move's start.
inline double ArcStartDeviation(const ClsArc& arc, const Vec3& start) { return ArcDeviation(arc, start); }

// The default tolerance for the deviations: the most that rounding the end point
// and the centre to the tape's 0.01 mm grid can explain (0.02 · √2).
inline constexpr double kDefaultArcTolerance = 0.0283;

// Flags one arc move from `start` to `end` whose start or end lies off its
// circle by more than `tolerance`, and notes its true centre when it has one.
void FlagArc(ClsArc& arc, const Vec3& start, const Vec3& end, double tolerance);

// The circle the CLS writes for a flagged arc, as it is drawn: from the start
// at its distance from the centre to the end's angle. `drawnEnd` is that point.
ArcGeometry WrittenArc(const Vec3& start, const ClsArc& arc, const Vec3& end, Vec3* drawnEnd = nullptr);

// The arc the tape means for a flagged arc with a known true centre.
ArcGeometry TrueArc(const Vec3& start, const ClsArc& arc, const Vec3& end);
