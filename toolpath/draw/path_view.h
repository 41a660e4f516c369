// Views of a tool path: projections onto XY, XZ, YZ and an isometric plane, arcs
// as projected ellipses, and thinning of polylines below the pixel size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tool_path.h"

enum class PathView { XY, XZ, YZ, Iso };

bool ParseView(std::string_view name, PathView& view);  // "xy", "xz", "yz", "iso"
const char* ViewName(PathView view);                     // "XY", "XZ", "YZ", "ISO"
// Names of the view's horizontal and vertical axes ("X", "Y"...; "" for the iso view).
const char* ViewAxisName(PathView view, int axis);

// Plane coordinates of a view in mm: x to the right, y upwards.
struct Vec2 {
    double x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }

// The iso view looks from (1, −1, 1) towards the origin, Z up.
Vec2 ProjectIso(const Vec3& p);
// Inline: every point of a path is projected.
inline Vec2 Project(PathView view, const Vec3& p) {
    switch (view) {
        case PathView::XY: return {p.x, p.y};
        case PathView::XZ: return {p.x, p.z};
        case PathView::YZ: return {p.y, p.z};
        case PathView::Iso: return ProjectIso(p);
    }
    return {};
}

// An arc move as drawn in a view. When `ellipse` is true the drawing is the
// ellipse arc p(t) = c + u·cos t + v·sin t, t from 0 to `sweep`; otherwise the
// move (a helix seen from the side, or an arc whose end is off its circle) is
// drawn through points of ArcGeometry::PointAt.
struct ViewArc {
    bool ellipse = false;
    Vec2 c, u, v;
    double sweep = 0;
};
ViewArc ProjectArc(PathView view, const ArcGeometry& arc);

// Number of chords that keep the drawing of `arc` within `tolerance` (mm) of it.
int ArcChords(const ArcGeometry& arc, double tolerance);

struct Box2 {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    void Add(Vec2 p) {
        if (empty) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            empty = false;
            return;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    double Width() const { return empty ? 0 : maxX - minX; }
    double Height() const { return empty ? 0 : maxY - minY; }
};

struct Box3 {
    Vec3 min, max;
    bool empty = true;
    void Add(const Vec3& p) {
        if (empty) {
            min = max = p;
            empty = false;
            return;
        }
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

// Bounds of the path in the view (arcs included exactly; a flagged arc as the
// tape means it, about its true centre, or only its ends when that is not
// known), of its start point and, when `withOrigin`, of the origin.
Box2 ViewExtents(const CToolPath& path, PathView view, bool withOrigin);
// What one move from `start` to `end` (on `arc`, or straight when it is null) adds
// to those bounds: its end and an arc's bulge; the start is the caller's.
// `geometry`, when given, is the arc's about its written centre (MakeArcGeometry).
void AddMoveExtents(Box2& box, PathView view, const Vec3& start, const ClsArc* arc, const Vec3& end,
                    const ArcGeometry* geometry = nullptr);
void AddMoveExtents(Box3& box, const Vec3& start, const ClsArc* arc, const Vec3& end,
                    const ArcGeometry* geometry = nullptr);
// Both at once, the path's bounds and the view's: a view along two of the axes
// takes their extremes from the same working out.
void AddMoveExtents(Box3& box, Box2& viewBox, PathView view, const Vec3& start, const ClsArc* arc, const Vec3& end,
                    const ArcGeometry* geometry = nullptr);

// Reduces a polyline as it is drawn: points closer than `minStep` to the last kept
// point, and points within `tolerance` of the straight run they continue, are
// dropped. The first and the last point are always kept.
class CPolylineThinner {
public:
    CPolylineThinner(double tolerance, double minStep) : m_tolerance(tolerance), m_minStep(minStep) {}

    void Begin(Vec2 p, std::vector<Vec2>& out);
    void Add(Vec2 p);
    // Writes the pending last point; the polyline is complete.
    void End();

private:
    std::vector<Vec2>* m_out = nullptr;
    double m_tolerance, m_minStep;
    Vec2 m_anchor, m_dir, m_pending;
    double m_reach = 0;
    bool m_hasDir = false, m_hasPending = false;
};

// Pieces already drawn, on a half-pixel grid of screen coordinates: a later piece
// on the same pixels (a contour repeated a hundredth deeper) is left out. It
// holds the pieces of the last stretch of the drawing only, at most
// kMostSlots / 2 of them, so that its memory stays bounded whatever the path.
class CPieceSet {
public:
    static constexpr std::size_t kMostSlots = std::size_t{1} << 15;

    // True when the straight piece a-b of this style is new (either direction).
    bool AddLine(Vec2 a, Vec2 b, int style);
    // AddLine for every piece of a polyline: fresh[k] tells whether the piece from
    // points[k - 1] to points[k] is new (fresh[0] is unused).
    void AddLines(const std::vector<Vec2>& points, int style, std::vector<std::uint8_t>& fresh);
    // True when an arc from a to b with this radius (pixels), axis and style is new.
    bool AddArc(Vec2 a, Vec2 b, double radius, const Vec3& axis, int style);
    void Clear();

private:
    struct Key {
        std::int32_t x0, y0, x1, y1, kind;
        bool operator==(const Key&) const = default;
    };
    // Open addressing with linear probing in one array: a drawing looks up every
    // piece it draws, and a node per piece would cost an allocation and a cache
    // miss each. A piece is known by a 64-bit hash of its key (two pieces of one
    // hash, about one in 10^19, count as one); 0 marks an empty slot.
    using Slot = std::uint64_t;
    static std::uint64_t HashOf(const Key& k);
    // The key of a line piece, its ends in one order so that both directions meet.
    static Key LineKey(Vec2 a, Vec2 b, int style);
    bool Insert(const Key& key);  // false when it was there
    bool InsertHashed(std::uint64_t hash);
    void Reserve(std::size_t more);  // room for `more` keys without growing
    void Grow();

    std::vector<Slot> m_slots;  // a power of two in size, at most half full
    std::size_t m_size = 0;
};
