/*
 * Flattens tool-path geometry into one of four views, measures it and thins its polylines. Arcs
 * become ellipse arcs where the projection allows it; the others are followed by sample points.
 * The two extent functions walk the moves and grow a box by each end point and by the points where
 * an arc may bulge past its ends. The thinner needs Begin before Add, and End to write the last
 * point.
 */
#include "path_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// With these factors the two isometric directions (1,1,0) and (-1,1,2) have unit length; they are
// perpendicular, so the view is a true orthogonal projection.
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

Vec2 Project(PathView view, const Vec3& p) {
    switch (view) {
        case PathView::XY: return {p.x, p.y};
        case PathView::XZ: return {p.x, p.z};
        case PathView::YZ: return {p.y, p.z};
        case PathView::Iso: return {(p.x + p.y) * kInvSqrt2, (2 * p.z - p.x + p.y) * kInvSqrt6};
    }
    return {};
}

// For an ellipse, the point at angle t is c + u·cos t + v·sin t, with t running from 0 to `sweep`.
// Callers must check `ellipse` first, as the early returns leave the other fields unfilled.
ViewArc ProjectArc(PathView view, const ArcGeometry& arc) {
    ViewArc out;
    if (arc.degenerate) return out;
    const Vec2 normal = Project(view, arc.normal);  // linear: the projected direction
    // Seen along its axis, an arc's change of height vanishes in the projection, so a helix still
    // draws as a circle.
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
    // A chord over the angle `step` strays from the circle by r·(1 - cos(step/2)), solved here for
    // the tolerance. With r = 10 and tolerance 0.1 the step is 0.283, so a full turn takes
    // ceil(22.2) = 23 chords.
    const double step = 2 * std::acos(1 - tolerance / r);
    const double n = std::ceil(arc.sweep / std::max(step, 1e-6));
    return static_cast<int>(std::clamp(n, 1.0, 4096.0));
}

void Box2::Add(Vec2 p) {
    // The first point replaces the bounds, so their initial values never stretch the box.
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

void Box3::Add(const Vec3& p) {
    if (empty) {
        min = max = p;
        empty = false;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

namespace {

// Extreme points of an ellipse arc along one coordinate: where d/dt of
// (u cos t + v sin t) vanishes, t = atan2(v, u) and that + π.
template <typename Add>
void AddEllipseExtremes(const ViewArc& a, double uk, double vk, Add add) {
    const double t0 = std::atan2(vk, uk);
    for (double t : {t0, t0 + std::numbers::pi}) {
        // atan2 may give a negative angle, while the sweep counts from 0. An extreme at -π/2
        // becomes 3π/2 and is rightly left out of a quarter arc.
        t = std::fmod(t + 4 * std::numbers::pi, 2 * std::numbers::pi);
        if (t <= a.sweep) add(a.c + a.u * std::cos(t) + a.v * std::sin(t));
    }
}

}  // namespace

Box2 ViewExtents(const CToolPath& path, PathView view, bool withOrigin) {
    Box2 box;
    box.Add(Project(view, path.m_start));
    if (withOrigin) box.Add({0, 0});
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        box.Add(Project(view, move.end));
        if (move.arc < 0) continue;
        const ArcGeometry g = MakeArcGeometry(path.MoveStart(i), path.m_arcs[static_cast<std::size_t>(move.arc)], move.end);
        if (g.degenerate) continue;
        const ViewArc a = ProjectArc(view, g);
        if (a.ellipse) {
            auto add = [&box](Vec2 p) { box.Add(p); };
            AddEllipseExtremes(a, a.u.x, a.v.x, add);
            AddEllipseExtremes(a, a.u.y, a.v.y, add);
        } else {
            // At this tolerance a full turn gives 71 chords, and 71 / 8 = 8 is raised to 16. The
            // loop stops before k = n because the move's end is in the box already.
            const int n = std::max(16, ArcChords(g, 1e-3 * std::max(g.startRadius, g.endRadius)) / 8);
            for (int k = 1; k < n; ++k) box.Add(Project(view, g.PointAt(g.sweep * k / n)));
        }
    }
    return box;
}

Box3 PathExtents(const CToolPath& path) {
    Box3 box;
    box.Add(path.m_start);
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        box.Add(move.end);
        if (move.arc < 0) continue;
        const ArcGeometry g = MakeArcGeometry(path.MoveStart(i), path.m_arcs[static_cast<std::size_t>(move.arc)], move.end);
        if (g.degenerate) continue;
        const bool flatRound = std::fabs(g.endHeight - g.startHeight) < 1e-9 &&
                               std::fabs(g.endRadius - g.startRadius) < 1e-6;
        // A helix or an arc of changing radius has no such simple extremes in 3D, so 31 inner
        // points stand for it.
        if (!flatRound) {
            for (int k = 1; k < 32; ++k) box.Add(g.PointAt(g.sweep * k / 32));
            continue;
        }
        // Each coordinate of a circle is extreme where e1·cos t + e2·sin t is.
        const double e1[3] = {g.e1.x, g.e1.y, g.e1.z}, e2[3] = {g.e2.x, g.e2.y, g.e2.z};
        for (int k = 0; k < 3; ++k) {
            const double t0 = std::atan2(e2[k], e1[k]);
            for (double t : {t0, t0 + std::numbers::pi}) {
                t = std::fmod(t + 4 * std::numbers::pi, 2 * std::numbers::pi);
                if (t <= g.sweep) box.Add(g.PointAt(t));
            }
        }
    }
    return box;
}

// Keeps a pointer to `out`, which must therefore live until End has run.
void CPolylineThinner::Begin(Vec2 p, std::vector<Vec2>& out) {
    m_out = &out;
    out.clear();
    out.push_back(p);
    m_anchor = p;
    m_hasDir = false;
    m_hasPending = false;
}

// The loop runs at most twice: a point that breaks the run closes it, then becomes the first of
// the next. With tolerance 0.01 and anchor (0,0), the points (1,0) and (2,0.005) share a run;
// (2,1) lies 1 off it, so (2,0.005) is written and becomes the anchor.
void CPolylineThinner::Add(Vec2 p) {
    for (;;) {
        const Vec2 w = p - m_anchor;
        if (!m_hasDir) {
            const double length = std::hypot(w.x, w.y);
            m_pending = p;
            m_hasPending = true;
            // Nearer points only replace the pending one, since so short a step would fix the
            // direction poorly.
            if (length >= m_minStep) {
                m_dir = w * (1.0 / length);
                m_reach = length;
                m_hasDir = true;
            }
            return;
        }
        const double along = w.x * m_dir.x + w.y * m_dir.y;
        const double off = std::fabs(w.x * m_dir.y - w.y * m_dir.x);
        // The second test ends the run when the path turns back on itself, which the sideways
        // distance alone would miss.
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

// Writes the point still held back, so the polyline reaches its last point; a second call adds
// nothing.
void CPolylineThinner::End() {
    if (m_hasPending) m_out->push_back(m_pending);
    m_hasPending = false;
    m_hasDir = false;
    if (m_out != nullptr && !m_out->empty()) m_anchor = m_out->back();
}
