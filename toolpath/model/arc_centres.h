// Where the centre of an arc lies: the centre the converter writes, the centres
// the offsets could have meant, and the rule by which the converter chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "path_geometry.h"

// The plane of an arc: its first and second axis and the axis along its normal
// (0 X, 1 Y, 2 Z), the letters of its moves and offsets, and its direction.
struct ArcPlane {
    int first = 0, second = 1, normal = 2;
    bool clockwise = false;  // G2; G3 turns from the first axis towards the second
    char axisLetter[3] = {'X', 'Y', 'Z'};
    char offsetLetter[2] = {'I', 'J'};
};

// The plane and direction of a CIRCLE/ record by its axis vector; false when the
// axis lies along none of X, Y, Z.
bool PlaneOfArc(const ClsArc& arc, ArcPlane& plane);

// One coordinate of a point by its axis (0 X, 1 Y, 2 Z).
inline double Coordinate(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
inline void SetCoordinate(Vec3& p, int axis, double value) { (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = value; }

// The converter's centre, relative to an arc's start, for offsets of magnitude
// a and b (first and second axis) and a chord (du, dv) from the start to the end
// in the plane: the side of the start on which the centre lies comes from the
// chord's direction, G3 turning counter-clockwise. False when the chord is zero
// (the converter takes that for a full circle and writes nothing).
template <typename T>
bool ConverterCentre(T a, T b, T du, T dv, bool clockwise, T& cu, T& cv) {
    if (clockwise) a = -a, b = -b;
    if (du == 0 && dv == 0) return false;
    if ((du < 0 && dv >= 0) || (du == 0 && dv > 0)) {
        cu = -a, cv = -b;  // chord towards 90° to 180°
    } else if (du <= 0 && dv < 0) {
        cu = a, cv = -b;   // above 180° up to 270°
    } else if (du > 0 && dv <= 0) {
        cu = a, cv = b;    // above 270° up to 360°
    } else {
        cu = -a, cv = b;   // between 0° and 90°
    }
    return true;
}

// A centre that puts the end of an arc on its circle, and the angle the arc then
// turns through in its direction.
struct CentreFit {
    Vec3 centre;
    double sweep = 0;  // radians, in (0, 2π]
};

// What an arc move is: how far its ends lie off the written circle, and the
// centres that would put both on one circle.
struct ArcVerdict {
    bool planeKnown = false;
    ArcPlane plane;
    double deviation = 0;       // how far the end lies off the written circle, mm
    double startDeviation = 0;  // how far the start does
    bool endOff = false;        // more than the tolerance
    bool startOff = false;
    bool off = false;           // either end
    // The centres that put both ends on one circle within the tolerance, by
    // sweep; empty when `off` is false. With the start on the written circle,
    // the centres another choice of the offsets' signs gives (the converter's
    // centre rule is right within one quadrant only); with the start off it (a
    // path that has moved between the arc's start and the CLS's), the centres at
    // the written radius from both ends.
    std::vector<CentreFit> fits;
};

ArcVerdict JudgeArc(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance);

// Degrees of a sweep, rounded for a message: "90°".
std::string SweepText(double sweep);
