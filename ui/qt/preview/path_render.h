// Drawing and hit-testing the moves of a path for the trajectory window, free of
// widgets so that a worker thread can draw a picture of a huge path into an
// image while the window stays responsive.
#pragma once

#include <atomic>

#include <QPointF>
#include <QPolygonF>

#include "drawing_path.h"
#include "svg_plot.h"

class QPainter;

// How a picture shows the path: the view, pixels per mm, the world point at
// the middle of a picture of width × height pixels, and smooth lines or not.
struct CanvasFrame {
    PathView view = PathView::XY;
    double scale = 1;
    Vec2 centre;
    double width = 0, height = 0;
    bool antialiased = true;

    QPointF ToScreen(Vec2 w) const { return {width / 2 + (w.x - centre.x) * scale, height / 2 - (w.y - centre.y) * scale}; }
    QPointF ToScreen(const Vec3& p) const { return ToScreen(Project(view, p)); }
    Vec2 ToWorld(QPointF s) const { return {centre.x + (s.x() - width / 2) / scale, centre.y - (s.y() - height / 2) / scale}; }
    bool operator==(const CanvasFrame& o) const {
        return view == o.view && scale == o.scale && centre.x == o.centre.x && centre.y == o.centre.y &&
               width == o.width && height == o.height && antialiased == o.antialiased;
    }
};

// Draws the moves as `frame` shows them, coloured by feed class; flagged arcs
// on top, as the CLS writes them (their circle to the end's angle, dashed red),
// with a red mark at the tape's end point. Runs of moves out of sight are
// skipped. Returns false, the drawing unfinished, once `stop` is set.
bool PaintPathMoves(QPainter& painter, const CDrawingPath& path, const FeedClasses& classes, const CanvasFrame& frame,
                    const std::atomic<bool>* stop = nullptr);

// Move i as it is drawn, in screen points: a flagged arc along its written circle.
QPolygonF MovePolyline(const CDrawingPath& path, std::size_t i, const CanvasFrame& frame);

// The move drawn nearest to `screen` within `reach` pixels, or -1; a flagged
// arc is hit where it is drawn, and at its red mark.
long HitMove(const CDrawingPath& path, const CanvasFrame& frame, QPointF screen, double reach);
