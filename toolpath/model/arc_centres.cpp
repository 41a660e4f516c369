/*
 * Measures how far an arc's ends lie off its written circle and, when either is off, works out the
 * centres that would put both on one circle. JudgeArc finds the plane first, because both searches
 * work in its two coordinates. It then runs one of them: other signs of the offsets when the start
 * is on the circle, the chord's bisector when it is not. What they find is sorted by sweep before
 * it is returned.
 */
#include "arc_centres.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>


bool PlaneOfArc(const ClsArc& arc, ArcPlane& plane) {
    static const char kAxes[] = "XYZ";
    static const char kOffsets[] = "IJK";
    const Vec3& n = arc.axis;
    // G2 writes the cross product of the plane's first and second axis:
    // X × Y = +Z, X × Z = −Y, Y × Z = +X.
    if (std::fabs(n.z) > 0.5 && std::fabs(n.x) < 0.5 && std::fabs(n.y) < 0.5) {
        plane.first = 0, plane.second = 1, plane.normal = 2, plane.clockwise = n.z > 0;
    } else if (std::fabs(n.y) > 0.5 && std::fabs(n.x) < 0.5 && std::fabs(n.z) < 0.5) {
        plane.first = 0, plane.second = 2, plane.normal = 1, plane.clockwise = n.y < 0;
    } else if (std::fabs(n.x) > 0.5 && std::fabs(n.y) < 0.5 && std::fabs(n.z) < 0.5) {
        plane.first = 1, plane.second = 2, plane.normal = 0, plane.clockwise = n.x > 0;
    } else {
        return false;
    }
    plane.axisLetter[0] = kAxes[plane.first];
    plane.axisLetter[1] = kAxes[plane.second];
    plane.axisLetter[2] = kAxes[plane.normal];
    plane.offsetLetter[0] = kOffsets[plane.first];
    plane.offsetLetter[1] = kOffsets[plane.second];
    return true;
}

namespace {

// The centres another choice of the offsets' signs gives that put the end on
// the circle through the start.
void SignChoices(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance, ArcVerdict& verdict) {
    const ArcPlane& p = verdict.plane;
    const double su = Coordinate(start, p.first), sv = Coordinate(start, p.second);
    const double cu = Coordinate(arc.centre, p.first), cv = Coordinate(arc.centre, p.second);
    const double eu = Coordinate(end, p.first), ev = Coordinate(end, p.second);
    // The offsets' magnitudes, as the converter took them.
    const double a = std::fabs(cu - su), b = std::fabs(cv - sv);
    const double radius = std::hypot(a, b);
    for (const double ka : {1.0, -1.0}) {
        // A zero offset has no second sign; trying it would enter the same centre twice. With the
        // start at (10, 0) and the centre at (0, 0), only (20, 0) is left to try, and an end at
        // (20, 10) fits it.
        if (ka < 0 && a == 0) continue;
        for (const double kb : {1.0, -1.0}) {
            if (kb < 0 && b == 0) continue;
            const double pu = su + ka * a, pv = sv + kb * b;
            // The written centre is not another choice.
            if (std::fabs(pu - cu) < 1e-6 && std::fabs(pv - cv) < 1e-6) continue;
            if (!(std::fabs(std::hypot(eu - pu, ev - pv) - radius) <= tolerance)) continue;
            ClsArc other = arc;
            SetCoordinate(other.centre, p.first, pu);
            SetCoordinate(other.centre, p.second, pv);
            other.radius = radius;
            verdict.fits.push_back({other.centre, MakeArcGeometry(start, other, end).sweep});
        }
    }
}

// The centres at the written radius from both ends: on the chord's bisector.
void BothEnds(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance, ArcVerdict& verdict) {
    const ArcPlane& p = verdict.plane;
    const double su = Coordinate(start, p.first), sv = Coordinate(start, p.second);
    const double du = Coordinate(end, p.first) - su, dv = Coordinate(end, p.second) - sv;
    const double chord = std::hypot(du, dv);
    const double r = arc.radius;
    // A zero chord gives the bisector no direction, and a chord longer than the diameter fits no
    // circle. One too long by no more than the tolerance still passes; h is then zero and the
    // centre is the chord's middle.
    if (!(chord > 0) || !(r > 0) || chord > 2 * r + tolerance) return;
    const double half = chord / 2;
    // With a radius of 5 and a chord from (0, 0) to (6, 0), h is 4 and the centres are (3, 4) and
    // (3, -4).
    const double h = half < r ? std::sqrt(r * r - half * half) : 0.0;
    const double mu = su + du / 2, mv = sv + dv / 2;
    // Unit normal to the chord in the plane.
    const double nu = -dv / chord, nv = du / chord;
    const double sides = h * chord < tolerance * tolerance ? 1 : 2;  // a half circle has one centre
    for (int side = 0; side < sides; ++side) {
        const double k = side == 0 ? h : -h;
        ClsArc other = arc;
        SetCoordinate(other.centre, p.first, mu + k * nu);
        SetCoordinate(other.centre, p.second, mv + k * nv);
        verdict.fits.push_back({other.centre, MakeArcGeometry(start, other, end).sweep});
    }
}

}  // namespace

ArcVerdict JudgeArc(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance) {
    ArcVerdict verdict;
    verdict.deviation = ArcDeviation(arc, end);
    verdict.startDeviation = ArcStartDeviation(arc, start);
    verdict.endOff = verdict.deviation > tolerance;
    verdict.startOff = verdict.startDeviation > tolerance;
    verdict.off = verdict.endOff || verdict.startOff;
    verdict.planeKnown = PlaneOfArc(arc, verdict.plane);
    if (!verdict.off || !verdict.planeKnown) return verdict;
    // SignChoices takes its radius from the start's offsets, so it needs a start that lies on the
    // circle.
    if (verdict.startOff) {
        BothEnds(start, arc, end, tolerance, verdict);
    } else {
        SignChoices(start, arc, end, tolerance, verdict);
    }
    std::stable_sort(verdict.fits.begin(), verdict.fits.end(),
                     [](const CentreFit& x, const CentreFit& y) { return x.sweep < y.sweep; });
    return verdict;
}

std::string SweepText(double sweep) {
    const double degrees = sweep * 180 / std::numbers::pi;
    // An arc of less than half a degree reads "0°".
    return std::to_string(static_cast<long>(std::lround(degrees))) + "°";
}
