/*
 * Computes an arc's shape from its start, centre, axis and end: a frame with e1 towards the start
 * and e2 a quarter turn further on, the sweep, and the radius and height at both ends. Points and
 * coverage tests are then worked out in that frame. The same construction serves the written
 * centre, the true centre and an end moved onto the circle.
 */
#include "path_geometry.h"

#include <cmath>
#include <numbers>

#include "arc_centres.h"

ArcGeometry MakeArcGeometry(const Vec3& start, const ClsArc& arc, const Vec3& end) {
    ArcGeometry g;
    g.centre = arc.centre;
    const double axisLength = Length(arc.axis);
    if (!(axisLength > 0.5)) {
        g.degenerate = true;
        return g;
    }
    // Clockwise seen from the axis tip is counter-clockwise about its opposite.
    g.normal = arc.axis * (-1.0 / axisLength);
    const Vec3 s = start - arc.centre;
    const Vec3 e = end - arc.centre;
    g.startHeight = Dot(s, g.normal);
    g.endHeight = Dot(e, g.normal);
    const Vec3 sp = s - g.normal * g.startHeight;
    const Vec3 ep = e - g.normal * g.endHeight;
    g.startRadius = Length(sp);
    g.endRadius = Length(ep);
    if (!(g.startRadius > 1e-9)) {
        g.degenerate = true;
        return g;
    }
    g.e1 = sp * (1.0 / g.startRadius);
    g.e2 = Cross(g.normal, g.e1);
    const double ec = Dot(ep, g.e1), es = Dot(ep, g.e2);
    const double el = std::hypot(ec, es);
    if (el > 0) g.endCos = ec / el, g.endSin = es / el;
    // For a start at (10, 0), centre (0, 0), axis +Z and end (0, 10), e2 is (0, -1), so atan2
    // gives -90° and the sweep becomes 270°, the clockwise way round. An end just short of the
    // start likewise gives nearly a full turn.
    double t = std::atan2(es, ec);
    // The move turns from the start towards e2; an end on the start ray is a full turn.
    constexpr double kTwoPi = 2 * std::numbers::pi;
    if (t <= 0) t += kTwoPi;
    if (t > kTwoPi) t = kTwoPi;
    g.sweep = t;
    return g;
}

// Radius and height change evenly with the angle, so the curve meets the end even when the radii
// differ: from 10 to 12, halfway is 11.
Vec3 ArcGeometry::PointAt(double t) const {
    const double f = sweep > 0 ? t / sweep : 1.0;
    const double r = startRadius + (endRadius - startRadius) * f;
    const double h = startHeight + (endHeight - startHeight) * f;
    return centre + normal * h + e1 * (r * std::cos(t)) + e2 * (r * std::sin(t));
}

bool ArcGeometry::Covers(double c, double s) const {
    if (sweep >= 2 * std::numbers::pi) return true;
    // (c, s) is past the start when s >= 0 and before the end when it lies clockwise of it.
    const double beforeEnd = c * endSin - s * endCos;  // cross(direction, end)
    // Up to a half turn, a direction must pass both tests. Beyond that, only the gap between end
    // and start is excluded, where both fail: with a sweep of 270°, the direction at 315° has s
    // and beforeEnd negative.
    if (endSin >= 0 && sweep <= std::numbers::pi) return s >= 0 && beforeEnd >= 0;
    return !(s < 0 && beforeEnd < 0);
}

bool ArcGeometry::Round() const { return std::fabs(endRadius - startRadius) < 1e-6; }

bool ArcGeometry::FlatRound() const { return std::fabs(endHeight - startHeight) < 1e-9 && Round(); }

// Height along the axis is taken out first, so a helix is not judged off for its rise.
double ArcDeviation(const ClsArc& arc, const Vec3& end) {
    const double axisLength = Length(arc.axis);
    const Vec3 e = end - arc.centre;
    if (!(axisLength > 0.5)) return std::fabs(Length(e) - arc.radius);
    const Vec3 n = arc.axis * (1.0 / axisLength);
    const Vec3 ep = e - n * Dot(e, n);
    return std::fabs(Length(ep) - arc.radius);
}

void FlagArc(ClsArc& arc, const Vec3& start, const Vec3& end, double tolerance) {
    arc.flagged = ArcDeviation(arc, end) > tolerance || ArcStartDeviation(arc, start) > tolerance;
    // Cleared first, so that an arc judged before does not keep an old answer.
    arc.trueCentreKnown = false;
    if (!arc.flagged) return;
    const ArcVerdict verdict = JudgeArc(start, arc, end, tolerance);
    if (verdict.fits.size() == 1) {
        arc.trueCentreKnown = true;
        arc.trueCentre = verdict.fits[0].centre;
    }
}

// The drawn end keeps its own height but takes the start's radius, so an end at radius 12 is drawn
// at 10 when the start is at 10.
ArcGeometry WrittenArc(const Vec3& start, const ClsArc& arc, const Vec3& end, Vec3* drawnEnd) {
    const ArcGeometry g = MakeArcGeometry(start, arc, end);
    Vec3 onCircle = end;
    if (!g.degenerate) {
        // The end's direction from the centre, at the start's distance and height.
        onCircle = g.centre + g.normal * g.endHeight + (g.e1 * g.endCos + g.e2 * g.endSin) * g.startRadius;
    }
    if (drawnEnd != nullptr) *drawnEnd = onCircle;
    return g.degenerate ? g : MakeArcGeometry(start, arc, onCircle);
}

ArcGeometry TrueArc(const Vec3& start, const ClsArc& arc, const Vec3& end) {
    ClsArc meant = arc;
    // Without a known true centre, the arc is built about the written one.
    if (arc.trueCentreKnown) meant.centre = arc.trueCentre;
    return MakeArcGeometry(start, meant, end);
}
