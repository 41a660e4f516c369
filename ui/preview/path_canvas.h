// The drawing area of the trajectory window: one view of a tool path, zoomed
// with the wheel around the cursor and panned by dragging.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "path_view.h"
#include "svg_plot.h"
#include "tool_path.h"

class CPathCanvas : public QWidget {
    Q_OBJECT

public:
    explicit CPathCanvas(QWidget* parent = nullptr);

    void SetPath(std::shared_ptr<const CToolPath> path, bool keepView);
    void SetView(PathView view);
    PathView View() const { return m_view; }
    // Shows the whole path with a margin.
    void Fit();

    double Scale() const { return m_scale; }  // pixels per mm
    QPointF ToScreen(Vec2 world) const;
    QPointF ToScreen(const Vec3& p) const { return ToScreen(Project(m_view, p)); }
    Vec2 ToWorld(QPointF screen) const;
    // The move nearest to `screen` within a few pixels, or -1.
    long MoveAt(QPointF screen) const;

    // The axis indicator in the bottom right corner: an arrow for each axis from
    // `from` to `to` (pixels), named at its tip. The 2-D views have their two
    // axes, the iso view all three as the view shows them.
    struct AxisMark {
        QString name;
        QPointF from, to;
    };
    std::vector<AxisMark> AxisMarks() const;

    // Tells the window what lies under the cursor: its position and the move.
    std::function<void(bool inside, Vec2 world, long move)> m_onHover;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintGrid(class QPainter& painter);
    void PaintMoves(class QPainter& painter);
    void PaintMarkers(class QPainter& painter);
    void PaintLegend(class QPainter& painter);
    void PaintAxes(class QPainter& painter);
    void Hover();

    std::shared_ptr<const CToolPath> m_path;
    FeedClasses m_classes;
    Box2 m_extents[4];          // by view, worked out when first needed
    bool m_haveExtents[4] = {};
    PathView m_view = PathView::XY;
    double m_scale = 1;
    Vec2 m_centre;          // world point at the middle of the widget
    bool m_needFit = true;  // fit as soon as the widget has its size
    bool m_dragging = false;
    QPointF m_dragFrom;
    QPointF m_cursor;
    bool m_cursorInside = false;
    long m_hovered = -1;
    QTimer m_hoverTimer;
};
