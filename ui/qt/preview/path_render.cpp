/*
 * Draws a path's moves with a painter and finds the move nearest to a screen point. Both jobs walk
 * the path run by run, pass over runs whose box is out of reach, and carry each move's end on as
 * the next one's start. PaintPathMoves hands lines and arc chords in pixels to CStrokes, which
 * thins them, leaves out pieces drawn on the same pixels before and draws the rest as polylines;
 * flagged arcs are put aside and drawn last along MovePolyline. HitMove measures in mm in the
 * view's plane, so its reach in pixels is divided by the scale first.
 */
#include "path_render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>

namespace {

// These share one int with the feed classes from FeedClasses::classOf, so StyleColour tests for
// them before it asks FeedColour.
constexpr int kStyleNoFeed = -1;
constexpr int kStyleFlagged = -3;
// Serves as the thinning tolerance, as the error allowed to arc chords and as the diameter below
// which an arc is drawn as its chord.
constexpr double kTolerancePx = 0.3;
constexpr double kMinStepPx = 1.0;
constexpr int kMaxChords = 1024;

// Projects p onto the line through a and b and clamps the foot to the segment; a segment of no
// length is measured at a. For p = (5, 3), a = (0, 0), b = (4, 0), t is 20 / 16 = 1.25, clamped to
// 1, and the distance is that to b, about 3.16.
double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double length2 = d.x * d.x + d.y * d.y;
    double t = length2 > 0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + d.x * t), p.y - (a.y + d.y * t));
}

QColor StyleColour(int style) {
    if (style == kStyleFlagged) return QColor(kWarningColourText);
    if (style == kStyleNoFeed) return QColor(kNoFeedColourText);
    return QColor(FeedColour(style));
}

QPen StylePen(int style) {
    QPen pen(StyleColour(style), style == kStyleFlagged ? 2.5 : 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (style == kStyleNoFeed) pen.setStyle(Qt::DashLine);
    return pen;
}

Vec2 V(QPointF p) { return {p.x(), p.y()}; }
double Dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// Draws polylines of one style at a time, thinned below the pixel size and cut
// where they leave the visible area.
class CStrokes {
public:
    // Painter and piece set are held by reference and used once more by the destructor's Flush, so
    // both must outlive this object.
    CStrokes(QPainter& painter, QRectF visible, CPieceSet& drawn)
        : m_painter(painter), m_visible(visible), m_drawn(drawn) {}
    ~CStrokes() { Flush(); }

    // While a polyline is open only `to` is added to it, so `from` must be the end of the segment
    // before. A caller that leaves a gap has to call Flush first.
    void Segment(Vec2 from, Vec2 to, int style) {
        const double minX = std::min(from.x, to.x), maxX = std::max(from.x, to.x);
        const double minY = std::min(from.y, to.y), maxY = std::max(from.y, to.y);
        if (maxX < m_visible.left() || minX > m_visible.right() || maxY < m_visible.top() ||
            minY > m_visible.bottom()) {
            // The next segment in sight starts somewhere else, so the polyline ends here.
            Flush();
            return;
        }
        if (!m_open || style != m_style) {
            Flush();
            m_style = style;
            m_thinner.Begin(from, m_points);
            m_open = true;
        }
        m_thinner.Add(to);
        // Keeps the buffer bounded on long paths; Draw(false) carries the last point over so that
        // the line goes on without a gap.
        if (m_points.size() > 4096) Draw(false);
    }
    // Does nothing when no polyline is open, so callers may flush at each possible gap without
    // asking.
    void Flush() {
        if (!m_open) return;
        m_thinner.End();
        Draw(true);
        m_open = false;
    }

private:
    void Draw(bool all) {
        // Pieces on pixels drawn before are left out; the polyline breaks there.
        m_painter.setPen(StylePen(m_style));
        // m_fresh[k] stands for the piece from point k - 1 to point k. With pieces 1, 2 and 4 new
        // and 3 drawn before, points 0-1-2 become one polyline and points 3-4 another.
        m_polygon.clear();
        m_drawn.AddLines(m_points, m_style, m_fresh);
        for (std::size_t k = 1; k < m_points.size(); ++k) {
            const Vec2 a = m_points[k - 1], b = m_points[k];
            if (m_fresh[k]) {
                if (m_polygon.isEmpty()) m_polygon.append(QPointF(a.x, a.y));
                m_polygon.append(QPointF(b.x, b.y));
            } else if (!m_polygon.isEmpty()) {
                if (m_polygon.size() > 1) m_painter.drawPolyline(m_polygon);
                m_polygon.clear();
            }
        }
        if (m_polygon.size() > 1) m_painter.drawPolyline(m_polygon);
        if (!all) {
            const Vec2 last = m_points.back();
            m_points.clear();
            m_points.push_back(last);
        }
    }

    QPainter& m_painter;
    QRectF m_visible;
    CPieceSet& m_drawn;
    CPolylineThinner m_thinner{kTolerancePx, kMinStepPx};
    std::vector<Vec2> m_points;
    std::vector<std::uint8_t> m_fresh;  // which pieces of m_points are new
    QPolygonF m_polygon;
    int m_style = 0;
    bool m_open = false;
};

// The run's box on the screen.
QRectF RunRect(const CDrawingPath& path, const CanvasFrame& frame, std::size_t run) {
    // The screen's y grows downwards, so the corner with the largest world y is the top left one.
    // Swapped corners would give a rectangle of negative height, and Outside would judge it
    // wrongly.
    const Box2& box = path.RunBox(frame.view, run);
    return QRectF(frame.ToScreen(Vec2{box.minX, box.maxY}), frame.ToScreen(Vec2{box.maxX, box.minY}));
}

// Boxes that only touch count as in sight, and so does a box without width or height, such as that
// of a run along one axis, for which QRectF::intersects would give false.
bool Outside(const QRectF& box, const QRectF& area) {
    return box.right() < area.left() || box.left() > area.right() || box.bottom() < area.top() ||
           box.top() > area.bottom();
}

// The geometry a move on `arc` is drawn along, and the point it is drawn to.
ArcGeometry DrawnArc(const Vec3& start, const ClsArc& arc, const Vec3& end, Vec3& drawnEnd) {
    drawnEnd = end;
    return arc.flagged ? WrittenArc(start, arc, end, &drawnEnd) : MakeArcGeometry(start, arc, end);
}

}  // namespace

bool PaintPathMoves(QPainter& painter, const CDrawingPath& path, const FeedClasses& classes, const CanvasFrame& frame,
                    const std::atomic<bool>* stop) {
    // The margin keeps lines whose middle is just off the picture but whose pen still reaches into
    // it.
    const QRectF visible = QRectF(0, 0, frame.width, frame.height).adjusted(-4, -4, 4, 4);
    std::vector<std::size_t> flagged;
    CPieceSet drawn;
    {
        // The scope matters: the destructor draws the last open polyline before the flagged arcs
        // go on top.
        CStrokes strokes(painter, visible, drawn);
        for (std::size_t run = 0; run < path.Runs(); ++run) {
            // Asked once a run, so a stop takes effect within one run's work. Relaxed order is
            // enough, as the flag guards no other data.
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
            if (Outside(RunRect(path, frame, run), visible)) {
                strokes.Flush();
                continue;
            }
            const std::size_t first = run * CDrawingPath::kRun;
            const std::size_t last = std::min(first + CDrawingPath::kRun, path.Moves());
            Vec3 start = path.Start(first);
            Vec2 from = V(frame.ToScreen(start));
            for (CDrawingPath::CWalk walk(path, first); walk.Index() < last; walk.Next()) {
                const Vec3 endPoint = walk.End();
                const Vec2 to = V(frame.ToScreen(endPoint));
                const std::uint32_t feed = walk.Feed();
                // kNoFeed is no index into classOf and has to be tested first.
                const int style = feed == kNoFeed ? kStyleNoFeed : classes.classOf[feed];
                if (!walk.IsArc()) {
                    strokes.Segment(from, to, style);
                    start = endPoint;
                    from = to;
                    continue;
                }
                const ClsArc arc = path.Arc(walk.ArcIndex());
                if (arc.flagged) {
                    // Only the index is kept; the arc is drawn after all strokes, and the flush
                    // breaks the polyline where it is left out.
                    flagged.push_back(walk.Index());
                    strokes.Flush();
                } else if (2 * arc.radius * frame.scale < kTolerancePx) {
                    // At 10 pixels per mm a radius of 0.01 mm gives a diameter of 0.2 pixels,
                    // below 0.3.
                    strokes.Segment(from, to, style);  // never further than its diameter from the chord
                } else if (!drawn.AddArc(from, to, arc.radius * frame.scale, arc.axis, style)) {
                    strokes.Flush();  // the same arc on the same pixels again
                } else {
                    // Worked out only now, after the cheaper tests have sorted out tiny and
                    // repeated arcs.
                    const ArcGeometry g = MakeArcGeometry(start, arc, endPoint);
                    const QPointF c = frame.ToScreen(g.centre);
                    // A bound on how far the arc gets from its centre in whichever view: the
                    // larger of the two radii plus the rise along the axis. Radii of 10 and 10.2
                    // mm with a rise of 5 mm at 2 pixels per mm give 30.4 pixels.
                    const double r =
                        (std::max(g.startRadius, g.endRadius) + std::fabs(g.endHeight - g.startHeight)) * frame.scale;
                    if (g.degenerate) {
                        strokes.Segment(from, to, style);
                    } else if (c.x() + r < visible.left() || c.x() - r > visible.right() || c.y() + r < visible.top() ||
                               c.y() - r > visible.bottom()) {
                        strokes.Flush();
                    } else {
                        // The pixel tolerance becomes mm here: 0.3 pixels at 10 pixels per mm are
                        // 0.03 mm. The cap bounds the work for huge arcs at high zoom.
                        const int n = std::min(ArcChords(g, kTolerancePx / frame.scale), kMaxChords);
                        Vec2 a = from;
                        for (int k = 1; k <= n; ++k) {
                            // The last chord ends at `to` itself, so rounding in PointAt leaves no
                            // gap before the next move.
                            const Vec2 b = k == n ? to : V(frame.ToScreen(g.PointAt(g.sweep * k / n)));
                            strokes.Segment(a, b, style);
                            a = b;
                        }
                    }
                }
                // Reached by skipped and flagged arcs too; without it the next move would start at
                // a stale point.
                start = endPoint;
                from = to;
            }
        }
    }
    QPen flaggedPen = StylePen(kStyleFlagged);
    flaggedPen.setStyle(Qt::DashLine);
    for (const std::size_t i : flagged) {
        painter.setPen(flaggedPen);
        painter.drawPolyline(MovePolyline(path, i, frame));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(kWarningColourText));
        // The mark sits at the tape's end point, which may lie off the circle the dashed line
        // follows.
        painter.drawEllipse(frame.ToScreen(path.End(i)), 4, 4);
        painter.setBrush(Qt::NoBrush);
    }
    return true;
}

QPolygonF MovePolyline(const CDrawingPath& path, std::size_t i, const CanvasFrame& frame) {
    QPolygonF line;
    const Vec3 start = path.Start(i);
    line << frame.ToScreen(start);
    Vec3 end = path.End(i);
    if (path.IsArc(i)) {
        const ArcGeometry g = DrawnArc(start, path.Arc(path.ArcIndex(i)), path.End(i), end);
        if (!g.degenerate) {
            const int n = std::min(ArcChords(g, kTolerancePx / frame.scale), kMaxChords);
            // Inner points only; the drawn end is added below, so a line or a degenerate arc gives
            // just its two ends.
            for (int k = 1; k < n; ++k) line << frame.ToScreen(g.PointAt(g.sweep * k / n));
        }
    }
    line << frame.ToScreen(end);
    return line;
}

long HitMove(const CDrawingPath& path, const CanvasFrame& frame, QPointF screen, double reach) {
    const Vec2 p = frame.ToWorld(screen);
    // For example, a reach of 5 pixels at 10 pixels per mm is 0.5 mm.
    const double tolerance = reach / frame.scale;
    const QRectF around(screen.x() - reach, screen.y() - reach, 2 * reach, 2 * reach);
    double best = tolerance;
    long found = -1;
    const auto consider = [&](double d, std::size_t i) {
        // `best` starts at the reach and shrinks with each find, which also tightens the box tests
        // below. Of two moves equally near, the later one wins.
        if (d <= best) best = d, found = static_cast<long>(i);
    };
    // All arcs go in with style 0, so a repeat counts as the same arc whatever its feed.
    CPieceSet tried;  // arcs on the same pixels as one tried already
    for (std::size_t run = 0; run < path.Runs(); ++run) {
        if (Outside(RunRect(path, frame, run), around)) continue;
        const std::size_t first = run * CDrawingPath::kRun;
        const std::size_t last = std::min(first + CDrawingPath::kRun, path.Moves());
        Vec3 start = path.Start(first);
        Vec2 from = Project(frame.view, start);
        for (CDrawingPath::CWalk walk(path, first); walk.Index() < last; walk.Next()) {
            const std::size_t i = walk.Index();
            const Vec3 endPoint = walk.End();
            const Vec2 to = Project(frame.view, endPoint);
            if (!walk.IsArc()) {
                // The segment's box, widened by the best distance so far, rejects most moves
                // before the costlier distance.
                if (std::min(from.x, to.x) - best <= p.x && p.x <= std::max(from.x, to.x) + best &&
                    std::min(from.y, to.y) - best <= p.y && p.y <= std::max(from.y, to.y) + best)
                    consider(SegmentDistance(p, from, to), i);
                start = endPoint;
                from = to;
                continue;
            }
            const ClsArc arc = path.Arc(walk.ArcIndex());
            Vec3 drawnEnd;
            const ArcGeometry g = DrawnArc(start, arc, endPoint, drawnEnd);
            const Vec2 end = Project(frame.view, drawnEnd);
            if (arc.flagged) consider(std::hypot(p.x - to.x, p.y - to.y), i);  // its red mark
            const double bulge = std::max(g.startRadius, g.endRadius) + std::fabs(g.endHeight - g.startHeight);
            const Vec2 c = Project(frame.view, g.centre);
            if (g.degenerate) {
                consider(SegmentDistance(p, from, end), i);
            } else if (std::fabs(p.x - c.x) > bulge + best || std::fabs(p.y - c.y) > bulge + best) {
                // too far from the whole circle
            } else if (!arc.flagged && !tried.AddArc(V(frame.ToScreen(from)), V(frame.ToScreen(to)),
                                                      arc.radius * frame.scale, arc.axis, 0)) {
                // the same arc as an earlier move
            } else if (const ViewArc a = ProjectArc(frame.view, g);
                       a.ellipse && std::fabs(Dot2(a.u, a.v)) < 1e-9 * (1 + Dot2(a.u, a.u)) &&
                       std::fabs(Dot2(a.u, a.u) - Dot2(a.v, a.v)) < 1e-9 * (1 + Dot2(a.u, a.u))) {
                // Seen as a circle: the distance to it where the arc covers the direction,
                // else to the nearer end.
                const double radius = std::sqrt(Dot2(a.u, a.u));
                // The direction from the centre to p is expressed by its cosine and sine against u
                // and v. With u = (5, 0), v = (0, 5) and w = (6, 8), length is 10, cu 0.6 and cv
                // 0.8; if the arc covers that direction, the distance is 10 - 5 = 5. At the centre
                // itself there is no direction, and the nearer end counts.
                const Vec2 w = p - a.c;
                const double length = std::hypot(w.x, w.y);
                double d = std::min(std::hypot(p.x - from.x, p.y - from.y), std::hypot(p.x - end.x, p.y - end.y));
                if (length > 0) {
                    const double cu = Dot2(w, a.u) / (length * radius), cv = Dot2(w, a.v) / (length * radius);
                    if (g.Covers(cu, cv)) d = std::min(d, std::fabs(length - radius));
                }
                consider(d, i);
            } else {
                // An arc seen at a slant is measured by chords, coarser than the drawn ones, since
                // picking needs less precision.
                const int n = std::min(ArcChords(g, 0.5 / frame.scale), 64);
                Vec2 q0 = from;
                for (int k = 1; k <= n; ++k) {
                    const Vec2 q1 = k == n ? end : Project(frame.view, g.PointAt(g.sweep * k / n));
                    consider(SegmentDistance(p, q0, q1), i);
                    q0 = q1;
                }
            }
            // The next move starts at the tape's end point, not at drawnEnd, where a flagged arc
            // is drawn to.
            start = endPoint;
            from = to;
        }
    }
    return found;
}
