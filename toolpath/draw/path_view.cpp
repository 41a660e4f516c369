#include "path_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>


namespace {

const double kInvSqrt2 = 1.0 / std::sqrt(2.0);
const double kInvSqrt6 = 1.0 / std::sqrt(6.0);

}  // namespace

bool ParseView(std::string_view name, PathView& view) {
    if (name == "xy" || name == "XY") view = PathView::XY;
    else if (name == "xz" || name == "XZ") view = PathView::XZ;
    else if (name == "yz" || name == "YZ") view = PathView::YZ;
    else if (name == "iso" || name == "ISO") view = PathView::Iso;
    else return false;
    return true;
}

const char* ViewName(PathView view) {
    switch (view) {
        case PathView::XY: return "XY";
        case PathView::XZ: return "XZ";
        case PathView::YZ: return "YZ";
        case PathView::Iso: return "ISO";
    }
    return "";
}

const char* ViewAxisName(PathView view, int axis) {
    switch (view) {
        case PathView::XY: return axis == 0 ? "X" : "Y";
        case PathView::XZ: return axis == 0 ? "X" : "Z";
        case PathView::YZ: return axis == 0 ? "Y" : "Z";
        case PathView::Iso: return "";
    }
    return "";
}

Vec2 ProjectIso(const Vec3& p) { return {(p.x + p.y) * kInvSqrt2, (2 * p.z - p.x + p.y) * kInvSqrt6}; }

ViewArc ProjectArc(PathView view, const ArcGeometry& arc) {
    ViewArc out;
    if (arc.degenerate) return out;
    const Vec2 normal = Project(view, arc.normal);  // linear: the projected direction
    const bool seenAlongAxis = std::hypot(normal.x, normal.y) < 1e-9;
    const bool flat = std::fabs(arc.endHeight - arc.startHeight) < 1e-9;
    const bool round = std::fabs(arc.endRadius - arc.startRadius) < 1e-6;
    if (!round || !(flat || seenAlongAxis)) return out;
    out.ellipse = true;
    out.c = Project(view, arc.centre + arc.normal * arc.startHeight);
    out.u = Project(view, arc.e1 * arc.startRadius);
    out.v = Project(view, arc.e2 * arc.startRadius);
    out.sweep = arc.sweep;
    return out;
}

int ArcChords(const ArcGeometry& arc, double tolerance) {
    if (arc.degenerate) return 1;
    const double r = std::max(arc.startRadius, arc.endRadius);
    if (!(r > tolerance) || !(tolerance > 0)) return 1;
    const double step = 2 * std::acos(1 - tolerance / r);
    double n = std::ceil(arc.sweep / std::max(step, 1e-6));
    // A spiral (end off the circle) curves more sharply than its outer radius says.
    if (std::fabs(arc.endRadius - arc.startRadius) > 1e-6) n *= 4;
    return static_cast<int>(std::clamp(n, 1.0, 4096.0));
}

namespace {

// The extremes of a linear function f(p) = k·p along an arc, where they lie
// inside its sweep: with p(t) = c + n·h(t) + r(t)·(e1 cos t + e2 sin t) and h
// changing evenly, f(t) = f0 + m·t + reach·cos(t − θ) for a round arc, whose
// turning points are t = θ + asin(m / reach) (a maximum) and t = θ + π − asin(m /
// reach) (a minimum). For a flat arc these are the axis crossings; a spiral's
// lie next to them. The arc's ends are the caller's.
template <typename Add>
void AddArcExtremes(const ArcGeometry& g, const Vec3& k, Add add) {
    const double a = Dot(k, g.e1), b = Dot(k, g.e2);
    const double reach = std::hypot(a, b) * std::max(g.startRadius, g.endRadius);
    if (!(reach > 0) || !(g.sweep > 0)) return;
    const double m = Dot(k, g.normal) * (g.endHeight - g.startHeight) / g.sweep;
    if (!(std::fabs(m) < reach)) return;  // no turning point: the ends are the extremes
    const double theta = std::atan2(b, a), shift = std::asin(m / reach);
    constexpr double kTwoPi = 2 * std::numbers::pi;
    for (double t : {theta + shift, theta + std::numbers::pi - shift}) {
        t = std::fmod(t, kTwoPi);
        if (t < 0) t += kTwoPi;
        if (t <= g.sweep) add(Dot(k, g.PointAt(t)));
    }
}

// The arc a move means, for the extents: a flagged arc about its true centre,
// or only its ends when that is not known.
bool MeantArc(const Vec3& start, const ClsArc& arc, const Vec3& end, const ArcGeometry* written, ArcGeometry& g) {
    if (arc.flagged && !arc.trueCentreKnown) return false;
    if (arc.flagged) g = TrueArc(start, arc, end);
    else if (written != nullptr) g = *written;
    else g = MakeArcGeometry(start, arc, end);
    return !g.degenerate;
}

// The view's horizontal and vertical coordinates as linear functions of a point.
void ViewAxes(PathView view, Vec3& u, Vec3& v) {
    const Vec2 x = Project(view, {1, 0, 0}), y = Project(view, {0, 1, 0}), z = Project(view, {0, 0, 1});
    u = {x.x, y.x, z.x};
    v = {x.y, y.y, z.y};
}

}  // namespace

void AddMoveExtents(Box2& box, PathView view, const Vec3& start, const ClsArc* arc, const Vec3& endPoint,
                    const ArcGeometry* geometry) {
    const Vec2 end = Project(view, endPoint);
    box.Add(end);
    if (arc == nullptr) return;
    ArcGeometry g;
    if (!MeantArc(start, *arc, endPoint, geometry, g)) return;
    Vec3 u, v;
    ViewAxes(view, u, v);
    AddArcExtremes(g, u, [&](double x) { box.Add({x, end.y}); });
    AddArcExtremes(g, v, [&](double y) { box.Add({end.x, y}); });
}

void AddMoveExtents(Box3& box, const Vec3& start, const ClsArc* arc, const Vec3& e, const ArcGeometry* geometry) {
    box.Add(e);
    if (arc == nullptr) return;
    ArcGeometry g;
    if (!MeantArc(start, *arc, e, geometry, g)) return;
    AddArcExtremes(g, {1, 0, 0}, [&](double x) { box.Add({x, e.y, e.z}); });
    AddArcExtremes(g, {0, 1, 0}, [&](double y) { box.Add({e.x, y, e.z}); });
    AddArcExtremes(g, {0, 0, 1}, [&](double z) { box.Add({e.x, e.y, z}); });
}

void AddMoveExtents(Box3& box, Box2& viewBox, PathView view, const Vec3& start, const ClsArc* arc, const Vec3& e,
                    const ArcGeometry* geometry) {
    if (view == PathView::Iso) {
        AddMoveExtents(viewBox, view, start, arc, e, geometry);
        AddMoveExtents(box, start, arc, e, geometry);
        return;
    }
    const Vec2 end = Project(view, e);
    viewBox.Add(end);
    box.Add(e);
    if (arc == nullptr) return;
    ArcGeometry g;
    if (!MeantArc(start, *arc, e, geometry, g)) return;
    // The view's axes are two of X, Y and Z (ViewAxes): their extremes go into
    // both boxes, in the order each box would take them alone.
    const bool xIsU = view != PathView::YZ, yIsU = view == PathView::YZ, yIsV = view == PathView::XY;
    AddArcExtremes(g, {1, 0, 0}, [&](double x) {
        box.Add({x, e.y, e.z});
        if (xIsU) viewBox.Add({x, end.y});
    });
    AddArcExtremes(g, {0, 1, 0}, [&](double y) {
        box.Add({e.x, y, e.z});
        if (yIsU) viewBox.Add({y, end.y});
        if (yIsV) viewBox.Add({end.x, y});
    });
    AddArcExtremes(g, {0, 0, 1}, [&](double z) {
        box.Add({e.x, e.y, z});
        if (view != PathView::XY) viewBox.Add({end.x, z});
    });
}

namespace {

const ClsArc* ArcOf(const CToolPath& path, const ClsMove& move) {
    return move.arc < 0 ? nullptr : &path.m_arcs[static_cast<std::size_t>(move.arc)];
}

}  // namespace

Box2 ViewExtents(const CToolPath& path, PathView view, bool withOrigin) {
    Box2 box;
    box.Add(Project(view, path.m_start));
    if (withOrigin) box.Add({0, 0});
    for (std::size_t i = 0; i < path.m_moves.size(); ++i)
        AddMoveExtents(box, view, path.MoveStart(i), ArcOf(path, path.m_moves[i]), path.m_moves[i].end);
    return box;
}


void CPolylineThinner::Begin(Vec2 p, std::vector<Vec2>& out) {
    m_out = &out;
    out.clear();
    out.push_back(p);
    m_anchor = p;
    m_hasDir = false;
    m_hasPending = false;
}

void CPolylineThinner::Add(Vec2 p) {
    for (;;) {
        const Vec2 w = p - m_anchor;
        if (!m_hasDir) {
            // Screen coordinates of points within 1e30 mm: the squares stay finite,
            // and sqrt is several times cheaper than hypot on every drawn point.
            const double length = std::sqrt(w.x * w.x + w.y * w.y);
            m_pending = p;
            m_hasPending = true;
            if (length >= m_minStep) {
                m_dir = w * (1.0 / length);
                m_reach = length;
                m_hasDir = true;
            }
            return;
        }
        const double along = w.x * m_dir.x + w.y * m_dir.y;
        const double off = std::fabs(w.x * m_dir.y - w.y * m_dir.x);
        if (off <= m_tolerance && along >= m_reach - m_tolerance) {
            m_reach = std::max(m_reach, along);
            m_pending = p;
            return;
        }
        // The run ends at the last point taken; the new point starts the next one.
        m_out->push_back(m_pending);
        m_anchor = m_pending;
        m_hasDir = false;
        m_hasPending = false;
    }
}

void CPolylineThinner::End() {
    if (m_hasPending) m_out->push_back(m_pending);
    m_hasPending = false;
    m_hasDir = false;
    if (m_out != nullptr && !m_out->empty()) m_anchor = m_out->back();
}

namespace {

// Rounds as lround does (halves away from zero), without its library call: four
// of these for every piece drawn.
std::int32_t HalfPixel(double v) {
    const double scaled = std::clamp(v * 2, -2e9, 2e9);
    if (scaled != scaled) return 0;  // NaN
    auto rounded = static_cast<std::int64_t>(scaled);  // towards zero, exact in this range
    const double rest = scaled - static_cast<double>(rounded);
    if (rest >= 0.5) ++rounded;
    else if (rest <= -0.5) --rounded;
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::uint64_t CPieceSet::HashOf(const Key& k) {
    const auto word = [](std::int32_t a, std::int32_t b) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    };
    std::uint64_t h = word(k.x0, k.y0) * 0x9E3779B97F4A7C15ull;
    h ^= word(k.x1, k.y1) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint32_t>(k.kind) * 0x165667B19E3779F9ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 29;
    return h == 0 ? 1 : h;
}

bool CPieceSet::Insert(const Key& key) {
    if (2 * (m_size + 1) > m_slots.size()) Grow();
    return InsertHashed(HashOf(key));
}

bool CPieceSet::InsertHashed(std::uint64_t hash) {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash ^ (hash >> 40)) & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot == hash) return false;
        if (slot == 0) {
            slot = hash;
            ++m_size;
            return true;
        }
    }
}

void CPieceSet::Reserve(std::size_t more) {
    while (2 * (m_size + more) > m_slots.size()) Grow();
}

void CPieceSet::Grow() {
    if (m_slots.size() >= kMostSlots) {
        // Full: the pieces of the stretch drawn so far are forgotten.
        Clear();
        return;
    }
    std::vector<Slot> old(m_slots.empty() ? 1024 : 2 * m_slots.size(), Slot{0});
    old.swap(m_slots);
    m_size = 0;
    for (const Slot slot : old) {
        if (slot != 0) InsertHashed(slot);
    }
}

void CPieceSet::Clear() {
    std::fill(m_slots.begin(), m_slots.end(), Slot{0});
    m_size = 0;
}

CPieceSet::Key CPieceSet::LineKey(Vec2 a, Vec2 b, int style) {
    Key key{HalfPixel(a.x), HalfPixel(a.y), HalfPixel(b.x), HalfPixel(b.y), style};
    if (key.x1 < key.x0 || (key.x1 == key.x0 && key.y1 < key.y0)) {
        std::swap(key.x0, key.x1);
        std::swap(key.y0, key.y1);
    }
    return key;
}

bool CPieceSet::AddLine(Vec2 a, Vec2 b, int style) {
    const Key key = LineKey(a, b, style);
    if (key.x0 == key.x1 && key.y0 == key.y1) return false;  // a dot
    return Insert(key);
}

void CPieceSet::AddLines(const std::vector<Vec2>& points, int style, std::vector<std::uint8_t>& fresh) {
    fresh.assign(points.size(), 0);
    if (points.size() < 2) return;
    Reserve(points.size() - 1);
    for (std::size_t k = 1; k < points.size(); ++k) {
        const Key key = LineKey(points[k - 1], points[k], style);
        if (key.x0 == key.x1 && key.y0 == key.y1) continue;  // a dot
        fresh[k] = InsertHashed(HashOf(key)) ? 1 : 0;
    }
}

bool CPieceSet::AddArc(Vec2 a, Vec2 b, double radius, const Vec3& axis, int style) {
    // Arc kinds lie above every style number, so that they never meet a line's key.
    const int direction = std::fabs(axis.x) > 0.5 ? 0 : std::fabs(axis.y) > 0.5 ? 2 : 4;
    const bool positive = axis.x + axis.y + axis.z > 0;
    const std::int32_t kind = ((std::min(HalfPixel(radius), 1 << 20) * 8 + direction + (positive ? 1 : 0)) * 64) + 32 + style;
    return Insert(Key{HalfPixel(a.x), HalfPixel(a.y), HalfPixel(b.x), HalfPixel(b.y), kind});
}
