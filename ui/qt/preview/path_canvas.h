// The drawing area of the trajectory window: one view of a tool path, zoomed
// with the wheel around the cursor and panned by dragging. The moves are drawn
// into a picture that is moved and scaled while the view changes and drawn anew
// once it rests: in the paint for a small path, in a worker thread for a large one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QFutureWatcher>
#include <QImage>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "drawing_path.h"
#include "path_render.h"
#include "svg_plot.h"

class CPathCanvas : public QWidget {
    Q_OBJECT

public:
    // Paths of up to this many moves are drawn in the paint itself.
    static constexpr std::size_t kDrawAtOnce = 500000;

    explicit CPathCanvas(QWidget* parent = nullptr);
    ~CPathCanvas() override;

    void SetPath(std::shared_ptr<const CDrawingPath> path, bool keepView);
    // What the canvas says while it has no path.
    void SetEmptyText(const QString& text);
    const CDrawingPath* Path() const { return m_path.get(); }
    void SetView(PathView view);
    PathView View() const { return m_view; }
    // Shows the whole path with a margin.
    void Fit();

    double Scale() const { return m_scale; }  // pixels per mm
    QPointF ToScreen(Vec2 world) const { return Frame().ToScreen(world); }
    QPointF ToScreen(const Vec3& p) const { return ToScreen(Project(m_view, p)); }
    Vec2 ToWorld(QPointF screen) const { return Frame().ToWorld(screen); }
    // The move nearest to `screen` within a few pixels, or -1.
    long MoveAt(QPointF screen) const;
    // Where the cursor was last seen over the canvas.
    QPointF CursorPosition() const { return m_cursor; }
    // Whether a look-up of the move under the cursor waits to be made.
    bool HoverPending() const { return m_hoverTimer.isActive(); }
    // True when the picture of the moves shows the path as the view now stands.
    bool PictureCurrent() const;

    // The axis indicator in the bottom right corner: an arrow for each axis from
    // `from` to `to` (pixels), named at its tip. The 2-D views have their two
    // axes, the iso view all three as the view shows them.
    struct AxisMark {
        QString name;
        QPointF from, to;
    };
    std::vector<AxisMark> AxisMarks() const;

    // What is drawn over the path, on light grounds of their own: the grid's
    // values, the scale bar (bottom left), the legend (top right) and the axis
    // indicator's ground (bottom right); empty rectangles when not drawn.
    struct Label {
        QString text;
        QRectF box;
    };
    std::vector<Label> GridLabels() const;
    QRectF ScaleBarRect() const;
    QRectF LegendRect() const;
    QRectF AxisGround() const;

    // Tells the window what lies under the cursor: its position and the move.
    std::function<void(bool inside, Vec2 world, long move)> m_onHover;

signals:
    // A picture of the moves has been drawn for the view as it stands.
    void pictureReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CanvasFrame Frame() const;
    CanvasFrame WantedFrame() const;  // the frame the picture should have
    bool Large() const { return m_path && m_path->Moves() > kDrawAtOnce; }
    void StartDrawing();
    void PictureDrawn();
    void StopDrawing();
    void PaintPicture(class QPainter& painter);
    void PaintGrid(class QPainter& painter);
    void PaintMarkers(class QPainter& painter);
    void PaintLegend(class QPainter& painter);
    void PaintLabels(class QPainter& painter);
    QFont LabelFont() const;
    QString ScaleBarText() const;
    std::vector<std::pair<QString, int>> LegendRows() const;  // text and style
    void PaintAxes(class QPainter& painter);
    void Hover();

    std::shared_ptr<const CDrawingPath> m_path;
    QString m_emptyText;
    FeedClasses m_classes;
    PathView m_view = PathView::XY;
    double m_scale = 1;
    Vec2 m_centre;          // world point at the middle of the widget
    bool m_needFit = true;  // fit as soon as the widget has its size
    bool m_fitted = false;  // the view is as Fit left it: a resize fits it anew
    bool m_dragging = false;
    QPointF m_dragFrom;
    QPointF m_cursor;
    bool m_cursorInside = false;
    long m_hovered = -1;
    QTimer m_hoverTimer;

    // The picture of the moves and the frame it was drawn for.
    QImage m_picture;
    CanvasFrame m_pictureFrame;
    bool m_pictureValid = false;
    bool m_pictureCurrentPath = false;  // drawn of m_path, not of the one before
    // Drawing in a worker: one at a time, a stale one told to stop; the path is
    // held until it ends.
    QTimer m_restTimer;
    QFutureWatcher<QImage> m_drawing;
    CanvasFrame m_drawingFrame;
    std::shared_ptr<const CDrawingPath> m_drawingPath;
    std::shared_ptr<std::atomic<bool>> m_drawingStop;
};
