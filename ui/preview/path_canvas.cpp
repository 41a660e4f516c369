/*
 * Draws a tool path in a chosen projection, with grid, markers, legend and axes, and lets the
 * mouse zoom, drag and query it. World and screen are tied by m_centre and m_scale, which fitting,
 * the wheel and dragging change and ToScreen and ToWorld read. Setters only note a pending fit and
 * ask for a repaint; paintEvent carries the fit out before it draws. Mouse movement restarts a
 * short timer, after which Hover looks up the nearest move, and PaintMoves highlights the one kept
 * in m_hovered.
 */
#include "path_canvas.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {

// Styles from 0 up are indexes of feed classes; these two are negative to stay apart from them.
constexpr int kStyleNoFeed = -1;
constexpr int kStyleFlagged = -3;
// This tolerance and kHitPx are in pixels; dividing by m_scale gives the world distance, so
// precision follows the zoom.
constexpr double kTolerancePx = 0.3;
constexpr double kMinStepPx = 1.0;
constexpr double kHitPx = 6.0;
// Bounds the work for one arc when a high zoom would ask for far more chords.
constexpr int kMaxChords = 1024;

// Projects p onto the line and clamps the foot to the segment. For a (0,0), b (10,0) and p (13,4),
// t is 1.3, becomes 1, and the distance is 5. A segment of no length takes t = 0, the distance to
// a.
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

// Draws polylines of one style at a time, thinned below the pixel size and cut
// where they leave the visible area.
class CStrokes {
public:
    // The painter and the piece set are held by reference and must outlive this object, whose
    // destructor still draws with them.
    CStrokes(QPainter& painter, QRectF visible, CPieceSet& drawn)
        : m_painter(painter), m_visible(visible), m_drawn(drawn) {}
    ~CStrokes() { Flush(); }

    void Segment(Vec2 from, Vec2 to, int style) {
        const double minX = std::min(from.x, to.x), maxX = std::max(from.x, to.x);
        const double minY = std::min(from.y, to.y), maxY = std::max(from.y, to.y);
        // Compares bounding boxes, so a slanting segment may pass without being visible. A segment
        // outside ends the polyline, and the next visible one starts afresh from its own first
        // point.
        if (maxX < m_visible.left() || minX > m_visible.right() || maxY < m_visible.top() ||
            minY > m_visible.bottom()) {
            Flush();
            return;
        }
        // While a polyline is open, only the end point is added. The caller must therefore pass
        // segments that join, or call Flush before a jump.
        if (!m_open || style != m_style) {
            Flush();
            m_style = style;
            m_thinner.Begin(from, m_points);
            m_open = true;
        }
        m_thinner.Add(to);
        // Long runs are drawn in batches, so the point buffer does not grow with the length of the
        // path.
        if (m_points.size() > 4096) Draw(false);
    }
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
        m_polygon.clear();
        // Fills one flag per point, where m_fresh[k] belongs to the piece from point k-1 to point
        // k.
        m_drawn.AddLines(m_points, m_style, m_fresh);
        for (std::size_t k = 1; k < m_points.size(); ++k) {
            const Vec2 a = m_points[k - 1], b = m_points[k];
            // Neighbouring fresh pieces become one polyline. With flags 1, 1, 0, 1 for pieces 1 to
            // 4, points 0-1-2 are drawn as one line and 3-4 as another.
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
            // The last point stays as the start of the next batch; without it the line would show
            // a gap there.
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

Vec2 V(QPointF p) { return {p.x(), p.y()}; }
double Dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

}  // namespace

CPathCanvas::CPathCanvas(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events come only while a button is held, and hovering would find
    // nothing.
    setMouseTracking(true);
    setMinimumSize(320, 240);
    // Qt does not clear the background for such a widget, so paintEvent has to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setCursor(Qt::CrossCursor);
    // Each start begins the wait again, so the search through the moves runs once the mouse has
    // rested for 25 ms, not at every event.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(25);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { Hover(); });
}

void CPathCanvas::SetPath(std::shared_ptr<const CToolPath> path, bool keepView) {
    m_path = std::move(path);
    m_classes = m_path ? ClassifyFeeds(m_path->m_feeds) : FeedClasses{};
    // The cached extents and the hovered index belong to the old path and mean nothing for the new
    // one.
    for (bool& have : m_haveExtents) have = false;
    m_hovered = -1;
    // Keeping the view does not cancel a fit that is already pending.
    if (!keepView) m_needFit = true;
    update();
}

void CPathCanvas::SetView(PathView view) {
    if (view == m_view) return;
    m_view = view;
    m_hovered = -1;
    m_needFit = true;
    update();
}

// Scales and centres the view so that the whole path shows with a margin of 30 pixels on each
// side. m_scale is in pixels per world unit. Without a path it falls back to scale 10 around the
// world's zero.
void CPathCanvas::Fit() {
    m_needFit = false;
    if (!m_path) {
        m_scale = 10;
        m_centre = {};
        update();
        return;
    }
    const int v = static_cast<int>(m_view);
    // The extents are worked out once for each view and reused until SetPath replaces the path.
    if (!m_haveExtents[v]) {
        m_extents[v] = ViewExtents(*m_path, m_view, true);
        m_haveExtents[v] = true;
    }
    const Box2 box = m_extents[v];
    // The floor keeps a flat path from dividing by zero: for a line along the horizontal axis the
    // height is tiny, its scale huge, and the width decides.
    const double w = std::max(box.Width(), 1e-6), h = std::max(box.Height(), 1e-6);
    const double room = 30;
    // A 660 by 460 widget leaves 600 by 400; a box of 100 by 100 then gives 6 and 4, and the
    // smaller one is taken so that both directions fit.
    const double sx = std::max(width() - 2 * room, 10.0) / w, sy = std::max(height() - 2 * room, 10.0) / h;
    m_scale = std::clamp(std::min(sx, sy), 1e-6, 1e7);
    // A path that is a single point would otherwise end up at the largest scale.
    if (box.Width() < 1e-6 && box.Height() < 1e-6) m_scale = 10;
    m_centre = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    update();
}

// The widget's middle shows m_centre. Vertical signs are turned because screen y grows downwards
// and world y upwards.
QPointF CPathCanvas::ToScreen(Vec2 w) const {
    return {width() / 2.0 + (w.x - m_centre.x) * m_scale, height() / 2.0 - (w.y - m_centre.y) * m_scale};
}

// The inverse of ToScreen, and it must change together with it. The division holds because m_scale
// is kept at 1e-6 or more.
Vec2 CPathCanvas::ToWorld(QPointF s) const {
    return {m_centre.x + (s.x() - width() / 2.0) / m_scale, m_centre.y - (s.y() - height() / 2.0) / m_scale};
}

// Returns the index of the move nearest to a screen point within kHitPx pixels, or -1. Distances
// are measured in world units of the current view, and best shrinks as nearer moves are found. On
// equal distances the later move wins, except that an arc repeated on the same pixels is skipped
// in favour of the earlier one.
long CPathCanvas::MoveAt(QPointF screen) const {
    if (!m_path) return -1;
    const Vec2 p = ToWorld(screen);
    const double tolerance = kHitPx / m_scale;
    double best = tolerance;
    long found = -1;
    CPieceSet tried;  // arcs on the same pixels as one tried already
    Vec2 from = Project(m_view, m_path->m_start);
    for (std::size_t i = 0; i < m_path->m_moves.size(); ++i) {
        const ClsMove& move = m_path->m_moves[i];
        const Vec2 to = Project(m_view, move.end);
        if (move.arc < 0) {
            // A cheap test against the segment's box, widened by the best distance so far, spares
            // most distance computations on a long path.
            if (std::min(from.x, to.x) - best <= p.x && p.x <= std::max(from.x, to.x) + best &&
                std::min(from.y, to.y) - best <= p.y && p.y <= std::max(from.y, to.y) + best) {
                const double d = SegmentDistance(p, from, to);
                if (d <= best) best = d, found = static_cast<long>(i);
            }
        } else {
            const ClsArc& arc = m_path->m_arcs[static_cast<std::size_t>(move.arc)];
            const ArcGeometry g = MakeArcGeometry(m_path->MoveStart(i), arc, move.end);
            // Bounds how far the projected arc can lie from its projected centre: the larger
            // radius plus the change of height along the axis.
            const double reach = std::max(g.startRadius, g.endRadius) + std::fabs(g.endHeight - g.startHeight);
            const Vec2 c = Project(m_view, g.centre);
            // Measured as a straight segment, which is how PaintMoves draws such an arc.
            if (g.degenerate) {
                const double d = SegmentDistance(p, from, to);
                if (d <= best) best = d, found = static_cast<long>(i);
            } else if (std::fabs(p.x - c.x) > reach + best || std::fabs(p.y - c.y) > reach + best) {
                // too far from the whole circle
            } else if (!tried.AddArc(V(ToScreen(from)), V(ToScreen(to)), arc.radius * m_scale, arc.axis, 0)) {
                // the same arc as an earlier move
            } else if (const ViewArc a = ProjectArc(m_view, g);
                       a.ellipse && std::fabs(Dot2(a.u, a.v)) < 1e-9 * (1 + Dot2(a.u, a.u)) &&
                       std::fabs(Dot2(a.u, a.u) - Dot2(a.v, a.v)) < 1e-9 * (1 + Dot2(a.u, a.u))) {
                // Seen as a circle: the distance to it where the arc covers the direction,
                // else to the nearer end.
                const double radius = std::sqrt(Dot2(a.u, a.u));
                const Vec2 w = p - a.c;
                const double length = std::hypot(w.x, w.y);
                // The ends always count. At the exact centre there is no direction to test, so
                // they are then the sole candidates.
                double d = std::min(std::hypot(p.x - from.x, p.y - from.y), std::hypot(p.x - to.x, p.y - to.y));
                if (length > 0) {
                    // The cursor's direction as cosine and sine in the arc's own frame. With
                    // radius 10 and the cursor 10.5 from the centre, the distance is 0.5 if the
                    // arc covers that direction.
                    const double cu = Dot2(w, a.u) / (length * radius), cv = Dot2(w, a.v) / (length * radius);
                    if (g.Covers(cu, cv)) d = std::min(d, std::fabs(length - radius));
                }
                if (d <= best) best = d, found = static_cast<long>(i);
            } else {
                // Seen at a slant or as a helix, the arc is measured along chords within half a
                // pixel, 64 at most. The last chord ends on the move's own end point.
                const int n = std::min(ArcChords(g, 0.5 / m_scale), 64);
                Vec2 q0 = from;
                for (int k = 1; k <= n; ++k) {
                    const Vec2 q1 = k == n ? to : Project(m_view, g.PointAt(g.sweep * k / n));
                    const double d = SegmentDistance(p, q0, q1);
                    if (d <= best) best = d, found = static_cast<long>(i);
                    q0 = q1;
                }
            }
        }
        // Has to run after every kind of move, since the next one starts where this one ended.
        from = to;
    }
    return found;
}

void CPathCanvas::paintEvent(QPaintEvent*) {
    if (m_needFit) Fit();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Smooth lines, except while the drawing is dragged about.
    painter.setRenderHint(QPainter::Antialiasing, !m_dragging);
    if (!m_path) {
        painter.setPen(QColor(120, 120, 120));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Траектория появится после преобразования"));
        return;
    }
    // The order is the stacking: the grid lies beneath the path, and the axis indicator comes last
    // so that it stays readable.
    PaintGrid(painter);
    PaintMoves(painter);
    PaintMarkers(painter);
    PaintLegend(painter);
    PaintAxes(painter);
}

void CPathCanvas::PaintGrid(QPainter& painter) {
    // Asks for grid lines about 60 pixels apart; at scale 4 that is a step near 15 units.
    const double step = NiceStep(60 / m_scale);
    // a is the lower left corner in world units and b the upper right, so both loops below count
    // upwards.
    const Vec2 a = ToWorld(QPointF(0, height())), b = ToWorld(QPointF(width(), 0));
    const bool labelled = m_view != PathView::Iso;
    QFont font = painter.font();
    font.setPointSizeF(8);
    painter.setFont(font);
    const QColor line(228, 228, 228), text(140, 140, 140);
    // Adding steps can leave a tiny remainder in place of zero, which would be printed as a long
    // odd number.
    auto label = [&](double v) { return QString::number(std::fabs(v) < step * 1e-9 ? 0.0 : v, 'g', 10); };
    // Starts at the first multiple of the step inside the view: from -7 with step 5 that is -5.
    for (double x = std::ceil(a.x / step) * step; x <= b.x; x += step) {
        const double sx = ToScreen(Vec2{x, 0}).x();
        painter.setPen(line);
        painter.drawLine(QPointF(sx, 0), QPointF(sx, height()));
        if (labelled) {
            painter.setPen(text);
            painter.drawText(QPointF(sx + 2, height() - 4), label(x));
        }
    }
    for (double y = std::ceil(a.y / step) * step; y <= b.y; y += step) {
        const double sy = ToScreen(Vec2{0, y}).y();
        painter.setPen(line);
        painter.drawLine(QPointF(0, sy), QPointF(width(), sy));
        if (labelled) {
            painter.setPen(text);
            painter.drawText(QPointF(3, sy - 2), label(y));
        }
    }
    // Scale bar, bottom left.
    const double bar = step * m_scale;
    const QPointF at(12, height() - 22);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(at, at + QPointF(bar, 0));
    painter.drawLine(at, at + QPointF(0, -5));
    painter.drawLine(at + QPointF(bar, 0), at + QPointF(bar, -5));
    painter.setPen(Qt::black);
    painter.drawText(at + QPointF(bar + 6, 4), QStringLiteral("%1 мм").arg(QString::number(step, 'g', 10)));
}

void CPathCanvas::PaintMoves(QPainter& painter) {
    const CToolPath& path = *m_path;
    // Four pixels wider than the widget, so a line just outside still shows the part of its width
    // that reaches in.
    const QRectF visible = QRectF(rect()).adjusted(-4, -4, 4, 4);
    std::vector<std::size_t> flagged;
    CPieceSet drawn;
    {
        // The destructor draws what is still pending, so closing this block puts it beneath the
        // flagged arcs and the highlight drawn afterwards.
        CStrokes strokes(painter, visible, drawn);
        Vec2 from = V(ToScreen(path.m_start));
        for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
            const ClsMove& move = path.m_moves[i];
            const Vec2 to = V(ToScreen(move.end));
            // kNoFeed is no index into classOf and has to be sorted out first.
            const int style = move.feed == kNoFeed ? kStyleNoFeed : m_classes.classOf[move.feed];
            if (move.arc < 0) {
                strokes.Segment(from, to, style);
            } else if (path.m_arcs[static_cast<std::size_t>(move.arc)].flagged) {
                // Kept for the overlay below. The flush is needed because the next segment does
                // not start where the open polyline ends.
                flagged.push_back(i);
                strokes.Flush();
            } else if (2 * path.m_arcs[static_cast<std::size_t>(move.arc)].radius * m_scale < kTolerancePx) {
                // A radius of 0.05 at 2 pixels per unit spans 0.2 pixels, under the tolerance of
                // 0.3, so the chord stands in for the arc.
                strokes.Segment(from, to, style);  // never further than its diameter from the chord
            } else if (!drawn.AddArc(from, to, path.m_arcs[static_cast<std::size_t>(move.arc)].radius * m_scale,
                                     path.m_arcs[static_cast<std::size_t>(move.arc)].axis, style)) {
                strokes.Flush();  // the same arc on the same pixels again
            } else {
                const ClsArc& arc = path.m_arcs[static_cast<std::size_t>(move.arc)];
                const ArcGeometry g = MakeArcGeometry(path.MoveStart(i), arc, move.end);
                const QPointF c = ToScreen(g.centre);
                // The same bound as in MoveAt, here in pixels, lets an arc outside the view be
                // skipped before any chord is computed.
                const double r = (std::max(g.startRadius, g.endRadius) + std::fabs(g.endHeight - g.startHeight)) * m_scale;
                if (g.degenerate) {
                    strokes.Segment(from, to, style);
                } else if (c.x() + r < visible.left() || c.x() - r > visible.right() || c.y() + r < visible.top() ||
                           c.y() - r > visible.bottom()) {
                    strokes.Flush();
                } else {
                    // The tolerance is passed in world units, so zooming in yields more chords, up
                    // to the cap.
                    const int n = std::min(ArcChords(g, kTolerancePx / m_scale), kMaxChords);
                    Vec2 a = from;
                    for (int k = 1; k <= n; ++k) {
                        // The last chord takes the move's own end, not a computed point, so the
                        // next move joins without a rounding gap.
                        const Vec2 b = k == n ? to : V(ToScreen(g.PointAt(g.sweep * k / n)));
                        strokes.Segment(a, b, style);
                        a = b;
                    }
                }
            }
            from = to;
        }
    }
    // Flagged arcs and the move under the cursor on top of the rest. A flagged
    // arc is drawn as the CLS says it: its circle from the start to the end's
    // angle, dashed; the tape's end point gets a red mark.
    auto drawMove = [&](std::size_t i, const QPen& pen) {
        const ClsMove& move = path.m_moves[i];
        QPolygonF line;
        line << ToScreen(path.MoveStart(i));
        Vec3 end = move.end;
        if (move.arc >= 0) {
            const ClsArc& arc = path.m_arcs[static_cast<std::size_t>(move.arc)];
            // WrittenArc receives end and may move it, so the line's last point can differ from
            // move.end, where the mark is drawn.
            const ArcGeometry g = arc.flagged ? WrittenArc(path.MoveStart(i), arc, move.end, &end)
                                              : MakeArcGeometry(path.MoveStart(i), arc, move.end);
            if (!g.degenerate) {
                const int n = std::min(ArcChords(g, kTolerancePx / m_scale), kMaxChords);
                for (int k = 1; k < n; ++k) line << ToScreen(g.PointAt(g.sweep * k / n));
            }
        }
        line << ToScreen(end);
        painter.setPen(pen);
        painter.drawPolyline(line);
    };
    QPen flaggedPen = StylePen(kStyleFlagged);
    flaggedPen.setStyle(Qt::DashLine);
    for (const std::size_t i : flagged) {
        drawMove(i, flaggedPen);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(kWarningColourText));
        painter.drawEllipse(ToScreen(path.m_moves[i].end), 4, 4);
        painter.setBrush(Qt::NoBrush);
    }
    // -1 means that no move is hovered; the upper test keeps the index within the current path.
    if (m_hovered >= 0 && static_cast<std::size_t>(m_hovered) < path.m_moves.size()) {
        // Wide and partly transparent, so the move's own colour shows through.
        QPen pen(QColor(0, 0, 0, 160), 3.5);
        pen.setCapStyle(Qt::RoundCap);
        drawMove(static_cast<std::size_t>(m_hovered), pen);
    }
}

void CPathCanvas::PaintMarkers(QPainter& painter) {
    const QPointF o = ToScreen(Vec2{0, 0});
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(o - QPointF(8, 0), o + QPointF(8, 0));
    painter.drawLine(o - QPointF(0, 8), o + QPointF(0, 8));
    painter.drawText(o + QPointF(5, 15), QStringLiteral("0"));
    const QPointF s = ToScreen(m_path->m_start);
    painter.setPen(QPen(QColor(0, 96, 0), 1));
    painter.setBrush(QColor(0, 160, 0, 150));
    painter.drawEllipse(s, 5, 5);
    // The brush is reset because later shapes would otherwise be filled with it.
    painter.setBrush(Qt::NoBrush);
    painter.drawText(s + QPointF(7, -7), QStringLiteral("S"));
}

void CPathCanvas::PaintLegend(QPainter& painter) {
    // labels and styles grow in pairs, since row k below takes its text from one and its pen from
    // the other.
    QStringList labels;
    std::vector<int> styles;
    bool noFeed = false;
    // One move without a feed is enough for the entry, so the search stops at the first.
    for (const ClsMove& move : m_path->m_moves) {
        if (move.feed == kNoFeed) {
            noFeed = true;
            break;
        }
    }
    if (noFeed) labels << QStringLiteral("без подачи"), styles.push_back(kStyleNoFeed);
    for (std::size_t c = 0; c < m_classes.labels.size(); ++c) {
        labels << QString::fromStdString(m_classes.labels[c]);
        styles.push_back(static_cast<int>(c));
    }
    if (m_path->FlaggedArcs() > 0) labels << QStringLiteral("дуга, как её пишет CLS: конец вне окружности"), styles.push_back(kStyleFlagged);
    if (labels.isEmpty()) return;
    const QFontMetrics metrics(painter.font());
    int textWidth = 0;
    for (const QString& l : labels) textWidth = std::max(textWidth, metrics.horizontalAdvance(l));
    const double rowHeight = metrics.height() + 4;
    // The box ends 10 pixels from the right edge. Its 50 extra pixels hold the line sample and the
    // gap up to 40, where the text starts, plus 10 behind the text.
    const QRectF box(width() - textWidth - 60, 8, textWidth + 50, rowHeight * labels.size() + 8);
    painter.setPen(QColor(200, 200, 200));
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    for (int k = 0; k < labels.size(); ++k) {
        const double y = box.top() + 4 + rowHeight * (k + 0.5);
        QPen pen = StylePen(styles[static_cast<std::size_t>(k)]);
        pen.setWidthF(3);
        if (styles[static_cast<std::size_t>(k)] == kStyleFlagged) pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(QPointF(box.left() + 8, y), QPointF(box.left() + 32, y));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(box.left() + 40, y + metrics.ascent() / 2.0 - 1), labels[k]);
    }
}

void CPathCanvas::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel, and finer devices give fractions. One notch
    // scales by 1.25, two by 1.5625.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const QPointF at = event->position();
    // Taken before the scale changes, because the new centre is worked out from this world point.
    const Vec2 w = ToWorld(at);
    m_scale = std::clamp(m_scale * std::pow(1.25, steps), 1e-6, 1e7);
    // The point under the cursor stays where it is.
    m_centre = {w.x - (at.x() - width() / 2.0) / m_scale, w.y + (at.y() - height() / 2.0) / m_scale};
    // A view set by hand takes the place of a pending fit.
    m_needFit = false;
    update();
    event->accept();
    // The hit tolerance in world units changes with the scale, so a different move may now be
    // nearest to a cursor that has not moved.
    m_hoverTimer.start();
}

void CPathCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        m_dragging = true;
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void CPathCanvas::mouseMoveEvent(QMouseEvent* event) {
    m_cursor = event->position();
    m_cursorInside = true;
    if (m_dragging) {
        const QPointF delta = m_cursor - m_dragFrom;
        // The reference point follows the cursor, so each event adds just its own movement.
        m_dragFrom = m_cursor;
        // The centre moves against the drag: 8 pixels to the right at scale 4 lower its x by 2.
        // The vertical sign is opposite because of the turned screen axis.
        m_centre.x -= delta.x() / m_scale;
        m_centre.y += delta.y() / m_scale;
        m_needFit = false;
        update();
    }
    m_hoverTimer.start();
}

void CPathCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
        m_dragging = false;
        setCursor(Qt::CrossCursor);
        // Repaints with the smooth lines that were switched off while dragging.
        update();
    }
}

void CPathCanvas::leaveEvent(QEvent*) {
    m_cursorInside = false;
    // Stops a pending lookup, which would otherwise fire after the cursor has gone.
    m_hoverTimer.stop();
    if (m_hovered != -1) {
        m_hovered = -1;
        update();
    }
    if (m_onHover) m_onHover(false, {}, -1);
}

void CPathCanvas::resizeEvent(QResizeEvent*) {
    if (m_needFit) update();
}

void CPathCanvas::Hover() {
    if (!m_cursorInside) return;
    // During a drag the search is skipped and the last move stays marked, while the position is
    // still reported.
    const long move = m_dragging ? m_hovered : MoveAt(m_cursor);
    if (move != m_hovered) {
        m_hovered = move;
        update();
    }
    // Called even when the move is unchanged, because the coordinates under the cursor may have
    // changed.
    if (m_onHover) m_onHover(true, ToWorld(m_cursor), move);
}

// Lays out the axis arrows in the lower right corner, in screen pixels, so they do not depend on
// zoom or centre.
std::vector<CPathCanvas::AxisMark> CPathCanvas::AxisMarks() const {
    constexpr double kArrowPx = 34;
    const QPointF origin(width() - 62, height() - 30);
    std::vector<AxisMark> marks;
    if (m_view != PathView::Iso) {
        marks.push_back({QString::fromLatin1(ViewAxisName(m_view, 0)), origin, origin + QPointF(kArrowPx, 0)});
        marks.push_back({QString::fromLatin1(ViewAxisName(m_view, 1)), origin, origin + QPointF(0, -kArrowPx)});
        return marks;
    }
    // Each axis as the view projects it, the longest at full length.
    const Vec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec2 seen[3];
    double longest = 0;
    for (int i = 0; i < 3; ++i) {
        // Taking off the projected origin leaves the pure direction of the axis in the view.
        seen[i] = Project(m_view, units[i]) - Project(m_view, Vec3{});
        longest = std::max(longest, std::hypot(seen[i].x, seen[i].y));
    }
    const char* const names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        // One factor serves all three axes, which keeps their relative foreshortening.
        const double k = longest > 0 ? kArrowPx / longest : 0;
        marks.push_back({QString::fromLatin1(names[i]), origin, origin + QPointF(seen[i].x * k, -seen[i].y * k)});
    }
    return marks;
}

void CPathCanvas::PaintAxes(QPainter& painter) {
    const std::vector<AxisMark> marks = AxisMarks();
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // A light ground, so that the indicator reads over the path.
    QRectF ground;
    // An arrow that points up or left gives a negative height or width, so the rectangle is
    // normalized before it is joined to the ground.
    for (const AxisMark& mark : marks) ground |= QRectF(mark.from, mark.to).normalized();
    // Widened by the text height, because the names stand beyond the arrow tips.
    ground.adjust(-metrics.height() - 2, -metrics.height() - 2, metrics.height() + 2, metrics.height() + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRoundedRect(ground, 4, 4);
    painter.setBrush(Qt::NoBrush);
    for (const AxisMark& mark : marks) {
        const QPointF d = mark.to - mark.from;
        const double length = std::hypot(d.x(), d.y());
        // An axis seen end-on has no usable direction and would divide by a length near zero; its
        // arrow and name are left out.
        if (length < 1) continue;
        // u runs along the arrow and n across it; the two strokes of the head go 7 pixels back and
        // 3.5 to either side.
        const QPointF u = d / length, n(-u.y(), u.x());
        painter.setPen(QPen(QColor(40, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(mark.from, mark.to);
        painter.drawLine(mark.to, mark.to - u * 7 + n * 3.5);
        painter.drawLine(mark.to, mark.to - u * 7 - n * 3.5);
        // The name just beyond the tip, centred on the arrow's line.
        const QPointF at = mark.to + u * (metrics.height() * 0.6);
        const QRectF box(at.x() - metrics.horizontalAdvance(mark.name) / 2, at.y() - metrics.height() / 2,
                         metrics.horizontalAdvance(mark.name), metrics.height());
        painter.drawText(box, Qt::AlignCenter, mark.name);
    }
}
