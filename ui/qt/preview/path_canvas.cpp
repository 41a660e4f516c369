/*
 * Draws a path with its grid, values, scale bar, legend and axis indicator, and lets the mouse
 * pan, zoom and pick a move. Setters and mouse handlers change the state and ask for a repaint;
 * paintEvent fits the view first when m_needFit is set, then paints layer over layer. The moves
 * are kept as a picture: a small path is redrawn inside the paint, a large one on a worker thread
 * once the view rests, its old picture being stretched meanwhile. World y grows upward and screen
 * y downward, and m_scale is pixels per world unit.
 */
#include "path_canvas.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Negative, so that they cannot meet the feed class indexes, counted from 0, that LegendRows
// passes as styles.
constexpr int kStyleNoFeed = -1;
constexpr int kStyleFlagged = -3;
constexpr double kHitPx = 6.0;

// A line of the legend: the style's colour, three pixels wide; a flagged arc dashed.
QPen LegendPen(int style) {
    const QColor colour = style == kStyleFlagged ? QColor(kWarningColourText)
                          : style == kStyleNoFeed ? QColor(kNoFeedColourText)
                                                  : QColor(FeedColour(style));
    QPen pen(colour, 3);
    pen.setCapStyle(Qt::RoundCap);
    if (style == kStyleNoFeed || style == kStyleFlagged) pen.setStyle(Qt::DashLine);
    return pen;
}

// The moves drawn on a transparent picture; a null image when told to stop.
QImage DrawMoves(const CDrawingPath& path, const FeedClasses& classes, const CanvasFrame& frame, qreal ratio,
                 const std::atomic<bool>* stop) {
    // The image is sized in device pixels, while the painter keeps working in widget coordinates
    // through setDevicePixelRatio. Rounding up saves the last partial column: 801 at a ratio of
    // 1.25 is 1001.25, so 1002.
    QImage image(QSize(static_cast<int>(std::ceil(frame.width * ratio)), static_cast<int>(std::ceil(frame.height * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, and the grid painted earlier has to show through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, frame.antialiased);
    if (!PaintPathMoves(painter, path, classes, frame, stop)) return {};
    return image;
}

}  // namespace

CPathCanvas::CPathCanvas(QWidget* parent)
    : QWidget(parent), m_emptyText(QStringLiteral("Траектория появится после преобразования")) {
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not work.
    setMouseTracking(true);
    setMinimumSize(320, 240);
    // Qt no longer clears the background, so paintEvent has to fill the entire widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setCursor(Qt::CrossCursor);
    m_hoverTimer.setSingleShot(true);
    // Each mouse move restarts this timer, so the search for the move under the cursor runs only
    // after a pause of 25 ms.
    m_hoverTimer.setInterval(25);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { Hover(); });
    // A large path is drawn anew once the view has rested this long.
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(120);
    connect(&m_restTimer, &QTimer::timeout, this, [this] { StartDrawing(); });
    connect(&m_drawing, &QFutureWatcher<QImage>::finished, this, [this] { PictureDrawn(); });
}

// The flag is raised before the wait, so that the worker can give up early instead of finishing
// its picture.
CPathCanvas::~CPathCanvas() {
    StopDrawing();
    m_drawing.waitForFinished();
}

void CPathCanvas::SetPath(std::shared_ptr<const CDrawingPath> path, bool keepView) {
    StopDrawing();
    m_path = std::move(path);
    // The classes belong to this path and change together with it: the drawing and the legend both
    // use them.
    m_classes = m_path ? ClassifyFeeds(m_path->m_feeds) : FeedClasses{};
    m_hovered = -1;
    // The same file again keeps its old picture until the new one is drawn.
    if (!keepView || !m_path) m_pictureValid = false;
    // Even a picture that may still be shown no longer counts as current, which makes the next
    // paint ask for a new one.
    m_pictureCurrentPath = false;
    if (!keepView) m_needFit = true;
    update();
}

void CPathCanvas::SetEmptyText(const QString& text) {
    m_emptyText = text;
    // The text is visible only while there is no path, so otherwise nothing needs repainting.
    if (!m_path) update();
}

void CPathCanvas::SetView(PathView view) {
    // Choosing the same view again keeps the user's zoom and position; a different one is fitted
    // anew, as its extents differ.
    if (view == m_view) return;
    m_view = view;
    m_hovered = -1;
    m_needFit = true;
    update();
}

void CPathCanvas::Fit() {
    m_needFit = false;
    m_fitted = true;
    if (!m_path) {
        m_scale = 10;
        m_centre = {};
        update();
        return;
    }
    const Box2 box = m_path->m_extents[static_cast<int>(m_view)];
    // The floor avoids a division by zero when the path is flat in this view; the other direction
    // then decides the scale.
    const double w = std::max(box.Width(), 1e-6), h = std::max(box.Height(), 1e-6);
    const double room = 30;
    // The path is fitted beside the legend or below it, whichever shows it larger,
    // so that the legend never covers the fitted path.
    const QRectF legend = LegendRect();
    // The strip taken from the right, beyond the usual 30 pixel border, with a gap of 8. If the
    // legend starts 160 pixels from the right edge, this is 160 - 30 + 8 = 138, and the fitted
    // path ends 168 pixels from that edge.
    const double besideX = legend.isEmpty() ? 0 : width() - legend.left() - room + 8;
    const double belowY = legend.isEmpty() ? 0 : legend.bottom() - room + 8;
    auto scaleFor = [&](double takenX, double takenY) {
        const double sx = std::max(width() - 2 * room - takenX, 10.0) / w;
        const double sy = std::max(height() - 2 * room - takenY, 10.0) / h;
        return std::clamp(std::min(sx, sy), 1e-6, 1e7);
    };
    const double beside = scaleFor(std::max(besideX, 0.0), 0), below = scaleFor(0, std::max(belowY, 0.0));
    const bool sideways = beside >= below;
    m_scale = sideways ? beside : below;
    // A path that is a single point would otherwise end at the upper limit of the scale.
    if (box.Width() < 1e-6 && box.Height() < 1e-6) m_scale = 10;
    m_centre = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    // Moving the centre by half the taken strip shifts the path by as many pixels the other way:
    // left of the legend, or down below it, since a larger centre.y lowers the drawing on the
    // screen.
    if (sideways) {
        m_centre.x += std::max(besideX, 0.0) / 2 / m_scale;
    } else {
        m_centre.y += std::max(belowY, 0.0) / 2 / m_scale;
    }
    update();
}

CanvasFrame CPathCanvas::Frame() const {
    CanvasFrame frame;
    frame.view = m_view;
    frame.scale = m_scale;
    frame.centre = m_centre;
    frame.width = width();
    frame.height = height();
    return frame;
}

CanvasFrame CPathCanvas::WantedFrame() const {
    CanvasFrame frame = Frame();
    // Smooth lines, except while a small path is dragged about; a large one is
    // only drawn at rest.
    frame.antialiased = Large() || !m_dragging;
    return frame;
}

// True when the picture shows this path in exactly the frame now wanted. A valid picture that
// fails this test can still stand in, stretched, until the next one is ready.
bool CPathCanvas::PictureCurrent() const {
    return m_pictureValid && m_pictureCurrentPath && m_pictureFrame == WantedFrame();
}

long CPathCanvas::MoveAt(QPointF screen) const {
    if (!m_path) return -1;
    return HitMove(*m_path, Frame(), screen, kHitPx);
}

// Starts the worker for the present view unless the picture already fits it. It returns at once;
// PictureDrawn receives the result in the widget's thread.
void CPathCanvas::StartDrawing() {
    if (!m_path || PictureCurrent()) return;
    const CanvasFrame wanted = WantedFrame();
    if (m_drawing.isRunning()) {
        // One drawing at a time: a stale one stops, and its end starts the next.
        if (!(m_drawingFrame == wanted && m_drawingPath == m_path)) StopDrawing();
        return;
    }
    m_drawingFrame = wanted;
    m_drawingPath = m_path;
    // A fresh flag for each run: raising it cannot stop a later drawing, and the worker shares
    // ownership, so it outlives the reset in PictureDrawn.
    m_drawingStop = std::make_shared<std::atomic<bool>>(false);
    // The worker holds its own references: the window may drop the path meanwhile.
    m_drawing.setFuture(QtConcurrent::run([path = m_drawingPath, classes = m_classes, frame = wanted,
                                           ratio = devicePixelRatioF(), stop = m_drawingStop] {
        return DrawMoves(*path, classes, frame, ratio, stop.get());
    }));
}

void CPathCanvas::StopDrawing() {
    if (m_drawingStop) m_drawingStop->store(true);
}

// Runs after every drawing, finished or stopped. A null image or one of a replaced path is
// dropped; one of an outdated frame is still taken, being nearer to the view than the older
// picture, and another drawing follows.
void CPathCanvas::PictureDrawn() {
    QImage image = m_drawing.future().result();
    const bool forPath = m_drawingPath == m_path;
    m_drawingPath.reset();
    m_drawingStop.reset();
    if (!image.isNull() && forPath) {
        m_picture = std::move(image);
        m_pictureFrame = m_drawingFrame;
        m_pictureValid = true;
        m_pictureCurrentPath = true;
        update();
    }
    if (PictureCurrent()) {
        // While the user drags, no new drawing starts here; the repaint on release sets the rest
        // timer going.
        emit pictureReady();
    } else if (!m_dragging) {
        StartDrawing();
    }
}

void CPathCanvas::paintEvent(QPaintEvent*) {
    // First of all, because every later step converts coordinates with the scale and centre set
    // here.
    if (m_needFit) Fit();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_path) {
        painter.setPen(QColor(120, 120, 120));
        painter.drawText(rect(), Qt::AlignCenter, m_emptyText);
        return;
    }
    PaintGrid(painter);
    PaintPicture(painter);
    PaintMarkers(painter);
    if (m_hovered >= 0 && static_cast<std::size_t>(m_hovered) < m_path->Moves()) {
        QPen pen(QColor(0, 0, 0, 160), 3.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawPolyline(MovePolyline(*m_path, static_cast<std::size_t>(m_hovered), Frame()));
    }
    PaintLabels(painter);
    PaintLegend(painter);
    PaintAxes(painter);
}

void CPathCanvas::PaintPicture(QPainter& painter) {
    const CanvasFrame wanted = WantedFrame();
    if (!PictureCurrent()) {
        if (!Large()) {
            m_picture = DrawMoves(*m_path, m_classes, wanted, devicePixelRatioF(), nullptr);
            m_pictureFrame = wanted;
            m_pictureValid = true;
            m_pictureCurrentPath = true;
            emit pictureReady();
        } else if (!m_dragging) {
            // Each paint restarts the timer, so a view that keeps changing puts the drawing off
            // until it has been still for 120 ms.
            m_restTimer.start();
        }
    }
    // A picture of another projection cannot be moved or scaled into this one, so a note takes its
    // place.
    if (!m_pictureValid || m_pictureFrame.view != wanted.view) {
        painter.setPen(QColor(120, 120, 120));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Отрисовка траектории…"));
        return;
    }
    const CanvasFrame& was = m_pictureFrame;
    // Comparing doubles exactly works because an unmoved view hands over the same values.
    // Smoothness is left out: it does not change where the picture lies. Drawing at the origin
    // avoids resampling.
    if (was.scale == wanted.scale && was.width == wanted.width && was.height == wanted.height &&
        was.centre.x == wanted.centre.x && was.centre.y == wanted.centre.y) {
        painter.drawImage(QPointF(0, 0), m_picture);
        return;
    }
    // The picture moved and scaled to where the view now puts its corners.
    const QRectF target(ToScreen(was.ToWorld(QPointF(0, 0))), ToScreen(was.ToWorld(QPointF(was.width, was.height))));
    painter.drawImage(target, m_picture);
}

void CPathCanvas::PaintGrid(QPainter& painter) {
    // 60 / m_scale is the world length of 60 pixels. GridLabels and the scale bar derive their
    // step by the same expression, and must go on doing so, or the values would leave their lines.
    const double step = NiceStep(60 / m_scale);
    const Vec2 a = ToWorld(QPointF(0, height())), b = ToWorld(QPointF(width(), 0));
    painter.setPen(QColor(228, 228, 228));
    // Starts at the first multiple of the step inside the left edge: for a.x = -12.5 and a step of
    // 5, ceil(-2.5) * 5 = -10.
    for (double x = std::ceil(a.x / step) * step; x <= b.x; x += step) {
        const double sx = ToScreen(Vec2{x, 0}).x();
        painter.drawLine(QPointF(sx, 0), QPointF(sx, height()));
    }
    for (double y = std::ceil(a.y / step) * step; y <= b.y; y += step) {
        const double sy = ToScreen(Vec2{0, y}).y();
        painter.drawLine(QPointF(0, sy), QPointF(width(), sy));
    }
}

QFont CPathCanvas::LabelFont() const {
    QFont font = this->font();
    font.setPointSizeF(8);
    return font;
}

QRectF CPathCanvas::ScaleBarRect() const {
    const double step = NiceStep(60 / m_scale);
    const QFontMetricsF metrics(LabelFont());
    const QString text = ScaleBarText();
    const double height = metrics.height() + 8;
    // The 18 pixels are 6 before the bar, 6 between bar and text and 6 after the text, as
    // PaintLabels places them.
    return QRectF(6, this->height() - 6 - height, step * m_scale + 18 + metrics.horizontalAdvance(text), height);
}

QString CPathCanvas::ScaleBarText() const {
    return QStringLiteral("%1 мм").arg(QString::number(NiceStep(60 / m_scale), 'g', 10));
}

// The area PaintAxes covers, worked out beforehand so that the grid's values can keep clear of it.
// The margin of one text height leaves room for the names beyond the arrow tips.
QRectF CPathCanvas::AxisGround() const {
    const std::vector<AxisMark> marks = AxisMarks();
    QFont font = LabelFont();
    font.setBold(true);
    const QFontMetricsF metrics(font);
    QRectF ground;
    for (const AxisMark& mark : marks) ground |= QRectF(mark.from, mark.to).normalized();
    return ground.adjusted(-metrics.height() - 2, -metrics.height() - 2, metrics.height() + 2, metrics.height() + 2);
}

// The grid's values, the scale bar and the legend go over the path, each on a
// light ground of its own, so that they read whatever lies under them; a value
// that would come under the scale bar, the legend or the axis indicator (or
// over the value before it) is left out.
std::vector<CPathCanvas::Label> CPathCanvas::GridLabels() const {
    std::vector<Label> labels;
    // In the Iso view the screen directions are not single program axes, so a value at the edge
    // would mean nothing.
    if (m_view == PathView::Iso || !m_path) return labels;
    const double step = NiceStep(60 / m_scale);
    const Vec2 a = ToWorld(QPointF(0, height())), b = ToWorld(QPointF(width(), 0));
    const QFontMetricsF metrics(LabelFont());
    const std::vector<QRectF> taken = {ScaleBarRect(), LegendRect(), AxisGround()};
    auto free = [&](const QRectF& box) {
        if (!QRectF(rect()).contains(box)) return false;
        for (const QRectF& t : taken)
            if (!t.isEmpty() && t.intersects(box)) return false;
        for (const Label& l : labels)
            if (l.box.intersects(box)) return false;
        return true;
    };
    // Adding the step repeatedly can leave a remainder near 1e-17 where zero is meant; it is
    // printed as 0.
    auto text = [&](double v) { return QString::number(std::fabs(v) < step * 1e-9 ? 0.0 : v, 'g', 10); };
    const double h = metrics.height() + 2;
    // The x values are placed first, so a y value gives way where the two rows meet.
    for (double x = std::ceil(a.x / step) * step; x <= b.x; x += step) {
        const QString t = text(x);
        const QRectF box(ToScreen(Vec2{x, 0}).x() + 2, height() - 3 - h, metrics.horizontalAdvance(t) + 4, h);
        if (free(box)) labels.push_back({t, box});
    }
    for (double y = std::ceil(a.y / step) * step; y <= b.y; y += step) {
        const QString t = text(y);
        const QRectF box(3, ToScreen(Vec2{0, y}).y() - 2 - h, metrics.horizontalAdvance(t) + 4, h);
        if (free(box)) labels.push_back({t, box});
    }
    return labels;
}

void CPathCanvas::PaintLabels(QPainter& painter) {
    painter.setFont(LabelFont());
    const QColor ground(255, 255, 255, 215), text(110, 110, 110);
    for (const Label& label : GridLabels()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRoundedRect(label.box, 3, 3);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(text);
        painter.drawText(label.box, Qt::AlignCenter, label.text);
    }
    // The scale bar, bottom left.
    const QRectF box = ScaleBarRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(box, 4, 4);
    painter.setBrush(Qt::NoBrush);
    const double bar = NiceStep(60 / m_scale) * m_scale;
    const QPointF at(box.left() + 6, box.center().y() + 3);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(at, at + QPointF(bar, 0));
    painter.drawLine(at, at + QPointF(0, -5));
    painter.drawLine(at + QPointF(bar, 0), at + QPointF(bar, -5));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(at.x() + bar + 6, box.top(), box.right() - at.x() - bar - 6, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, ScaleBarText());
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
    painter.setBrush(Qt::NoBrush);
    painter.drawText(s + QPointF(7, -7), QStringLiteral("S"));
}

// The rows in drawing order, each with the style LegendPen takes; a feed class's style is its
// index in m_classes.labels. No rows means an empty LegendRect, and Fit then reserves no room.
std::vector<std::pair<QString, int>> CPathCanvas::LegendRows() const {
    std::vector<std::pair<QString, int>> rows;
    if (!m_path) return rows;
    if (m_path->m_anyNoFeed) rows.emplace_back(QStringLiteral("без подачи"), kStyleNoFeed);
    for (std::size_t c = 0; c < m_classes.labels.size(); ++c)
        rows.emplace_back(QString::fromStdString(m_classes.labels[c]), static_cast<int>(c));
    if (m_path->m_flaggedArcs > 0)
        rows.emplace_back(QStringLiteral("дуга, как её пишет CLS: конец вне окружности"), kStyleFlagged);
    return rows;
}

QRectF CPathCanvas::LegendRect() const {
    const auto rows = LegendRows();
    if (rows.empty()) return {};
    const QFontMetricsF metrics(LabelFont());
    double textWidth = 0;
    for (const auto& row : rows) textWidth = std::max(textWidth, metrics.horizontalAdvance(row.first));
    const double rowHeight = metrics.height() + 4;
    // The box ends 10 pixels from the right edge. Its 50 extra pixels are 40 for the line sample
    // before the text and 10 after it.
    return QRectF(width() - textWidth - 60, 8, textWidth + 50, rowHeight * static_cast<double>(rows.size()) + 8);
}

void CPathCanvas::PaintLegend(QPainter& painter) {
    const auto rows = LegendRows();
    if (rows.empty()) return;
    painter.setFont(LabelFont());
    const QFontMetricsF metrics(LabelFont());
    // Has to equal the row height in LegendRect, or the rows would run out of the box.
    const double rowHeight = metrics.height() + 4;
    const QRectF box = LegendRect();
    painter.setPen(QColor(200, 200, 200));
    painter.setBrush(QColor(255, 255, 255, 215));
    painter.drawRoundedRect(box, 4, 4);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double y = box.top() + 4 + rowHeight * (static_cast<double>(k) + 0.5);
        painter.setPen(LegendPen(rows[k].second));
        painter.drawLine(QPointF(box.left() + 8, y), QPointF(box.left() + 32, y));
        painter.setPen(Qt::black);
        // drawText at a point takes the baseline, so about half the ascent below the row's middle
        // centres the text on its sample line.
        painter.drawText(QPointF(box.left() + 40, y + metrics.ascent() / 2.0 - 1), rows[k].first);
    }
}

void CPathCanvas::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a usual wheel. Two notches zoom by 1.25 squared, about 1.56,
    // and finer devices give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const QPointF at = event->position();
    // Taken before the scale changes, as the new centre is worked out from this point.
    const Vec2 w = ToWorld(at);
    m_scale = std::clamp(m_scale * std::pow(1.25, steps), 1e-6, 1e7);
    // The point under the cursor stays where it is.
    m_centre = {w.x - (at.x() - width() / 2.0) / m_scale, w.y + (at.y() - height() / 2.0) / m_scale};
    m_needFit = false;
    m_fitted = false;
    update();
    event->accept();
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
        // Moved along with the cursor, so that each event adds only the distance since the last
        // one.
        m_dragFrom = m_cursor;
        // The content follows the cursor: 50 pixels to the right at scale 10 lower centre.x by 5.
        // The sign for y is opposite because the screen's y runs down.
        m_centre.x -= delta.x() / m_scale;
        m_centre.y += delta.y() / m_scale;
        m_needFit = false;
        m_fitted = false;
        update();
    }
    m_hoverTimer.start();
}

void CPathCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
        m_dragging = false;
        setCursor(Qt::CrossCursor);
        // The repaint brings the smooth lines back to a small path and starts the rest timer for a
        // large one.
        update();
    }
}

void CPathCanvas::leaveEvent(QEvent*) {
    m_cursorInside = false;
    // Stops a pending Hover, then the listener is told that the cursor is outside, with -1 for no
    // move.
    m_hoverTimer.stop();
    if (m_hovered != -1) {
        m_hovered = -1;
        update();
    }
    if (m_onHover) m_onHover(false, {}, -1);
}

void CPathCanvas::resizeEvent(QResizeEvent*) {
    // A view the user has not moved stays fitted to the window.
    if (m_fitted) m_needFit = true;
    if (m_needFit) update();
}

void CPathCanvas::Hover() {
    if (!m_cursorInside) return;
    // During a drag the highlighted move is kept and the search is skipped, but the listener still
    // gets the new position.
    const long move = m_dragging ? m_hovered : MoveAt(m_cursor);
    if (move != m_hovered) {
        m_hovered = move;
        update();
    }
    if (m_onHover) m_onHover(true, ToWorld(m_cursor), move);
}

// The indicator's arrows in widget coordinates, from a corner point at the bottom right.
// AxisGround and PaintAxes both build on them, so the kept area and the drawing agree.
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
        // Subtracting the projected origin leaves the bare direction, whatever offset the
        // projection may add.
        seen[i] = Project(m_view, units[i]) - Project(m_view, Vec3{});
        longest = std::max(longest, std::hypot(seen[i].x, seen[i].y));
    }
    const char* const names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        // One factor for all three keeps their proportions: seen lengths of 1 and 0.5 become 34
        // and 17 pixels. The test avoids dividing by zero.
        const double k = longest > 0 ? kArrowPx / longest : 0;
        marks.push_back({QString::fromLatin1(names[i]), origin, origin + QPointF(seen[i].x * k, -seen[i].y * k)});
    }
    return marks;
}

void CPathCanvas::PaintAxes(QPainter& painter) {
    const std::vector<AxisMark> marks = AxisMarks();
    // PaintLabels has already set LabelFont() on this painter, so this ground matches
    // AxisGround(); painting the axes earlier would change its size.
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // A light ground, so that the indicator reads over the path.
    QRectF ground;
    for (const AxisMark& mark : marks) ground |= QRectF(mark.from, mark.to).normalized();
    ground.adjust(-metrics.height() - 2, -metrics.height() - 2, metrics.height() + 2, metrics.height() + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRoundedRect(ground, 4, 4);
    painter.setBrush(Qt::NoBrush);
    for (const AxisMark& mark : marks) {
        const QPointF d = mark.to - mark.from;
        const double length = std::hypot(d.x(), d.y());
        // An axis seen end on has no direction to draw, and dividing by its length would fail.
        if (length < 1) continue;
        // u runs along the arrow and n across it; the head goes 7 pixels back and 3.5 to either
        // side.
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
