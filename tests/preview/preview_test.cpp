// The trajectory window: loading, the status line under the cursor, zoom about
// the cursor, panning, fitting, views and the warning colour of flagged arcs.
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cls_format.h"
#include "cls_reader.h"
#include "path_canvas.h"
#include "path_figures.h"
#include "svg_plot.h"
#include "job_inputs.h"
#include "recoder.h"
#include "trajectory_wnd.h"

namespace {

class CSilentHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
    bool AskYesNo(std::string_view) override { return true; }
};

QByteArray Convert(const QByteArray& tape) {
    CSilentHost host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob(std::string("T.up")));
    std::string cls;
    engine.ConvertBuffer(std::string_view(tape.constData(), static_cast<std::size_t>(tape.size())), cls);
    return QByteArray(cls.data(), static_cast<qsizetype>(cls.size()));
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Shows the window at this size and waits until it is on the screen.
bool Open(CTrajectoryWnd& window, int width, int height) {
    window.resize(width, height);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Loads a CLS file and waits until the window shows it.
bool Load(CTrajectoryWnd& window, const QString& cls, const QString& tape = QString()) {
    QSignalSpy loaded(&window, &CTrajectoryWnd::loaded);
    window.LoadCls(cls, tape);
    return loaded.wait(60000) && !window.Loading();
}

// Moves the cursor over the canvas and waits for the status line, however
// long the machine takes for it.
void Hover(CPathCanvas* canvas, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QTRY_VERIFY_WITH_TIMEOUT(!canvas->HoverPending(), 20000);
    QCoreApplication::processEvents();
}

// The path of a CLS file as `morvex info` reads it.
CToolPath HeldPath(const QString& cls) {
    const QByteArray bytes = ReadFile(cls);
    CToolPath path = ParseCls(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    FlagArcs(path, kDefaultArcTolerance);
    return path;
}

// A raster of `moves` straight moves at one feed, 200 by about 0.002·moves mm.
QByteArray RasterCls(int moves) {
    QByteArray cls("TOOL PATH/RASTER\r\nFROM/0.0000,0.0000,0.0000\r\nFEDRAT/500.0000,MMPM\r\n");
    cls.reserve(moves * 32);
    // The numbers as the CLS writer writes them, whatever the C locale.
    char line[3 * kFixed4MaxChars + 16];
    for (int i = 0; i < moves; ++i) {
        const int row = i / 400, k = i % 400;
        char* p = line;
        p = std::copy_n("GOTO/", 5, p);
        p = FormatFixed4(p, (row % 2 == 0 ? k : 399 - k) * 0.5);
        *p++ = ',';
        p = FormatFixed4(p, row * 0.8);
        *p++ = ',';
        p = FormatFixed4(p, -(k % 7) * 0.01);
        p = std::copy_n("\r\n", 2, p);
        cls.append(line, static_cast<int>(p - line));
    }
    return cls + "END-OF-PATH\r\n";
}

// Where pixels of one colour lie: how many and their centre.
struct ColourSpot {
    int count = 0;
    QPointF centre;
};
ColourSpot FindColour(const QImage& image, QColor colour) {
    ColourSpot spot;
    double sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++spot.count, sx += x, sy += y;
    if (spot.count > 0) spot.centre = QPointF(sx / spot.count, sy / spot.count);
    return spot;
}

#ifdef Q_OS_UNIX
// Feeds a named pipe with a CLS text: the first `head` bytes at once, the rest
// when told, so that a load stays under way as long as a test needs it.
class CSlowCls {
public:
    CSlowCls(const QString& fifo, QByteArray text, qsizetype head) : m_text(std::move(text)), m_head(head) {
        std::signal(SIGPIPE, SIG_IGN);  // the reader may stop and close its end
        m_ok = mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0;
        if (m_ok) m_writer = std::thread([this, name = QFile::encodeName(fifo)] { Write(name); });
    }
    ~CSlowCls() {
        Release();
        if (m_writer.joinable()) m_writer.join();
    }
    bool Ok() const { return m_ok; }
    void Release() { m_release = true; }

private:
    void Write(const QByteArray& name) {
        const int fd = open(name.constData(), O_WRONLY);
        if (fd < 0) return;
        Put(fd, 0, m_head);
        while (!m_release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Put(fd, m_head, m_text.size());
        close(fd);
    }
    void Put(int fd, qsizetype from, qsizetype to) {
        while (from < to) {
            const ssize_t n = write(fd, m_text.constData() + from, static_cast<std::size_t>(to - from));
            if (n <= 0) return;
            from += n;
        }
    }
    QByteArray m_text;
    qsizetype m_head;
    bool m_ok = false;
    std::atomic<bool> m_release{false};
    std::thread m_writer;
};
#endif

int CountColour(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++n;
    return n;
}

}  // namespace

class TrajectoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The window writes its figures as the user's locale does; the tests that
        // compare them with the command line's choose their locale themselves.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_dir.isValid());
        m_pocket = QStringLiteral(MORVEX_SOURCE_DIR "/tests/data/golden/pocket.cls");
        m_quadrant = m_dir.filePath(QStringLiteral("quadrant.cls"));
        QVERIFY(WriteFile(m_quadrant, Convert(ReadFile(QStringLiteral(MORVEX_SOURCE_DIR "/tests/toolpath/data/quadrant.up")))));
    }

    void isATopLevelWindowCalledTrajectory() {
        QWidget parent;
        CTrajectoryWnd window(&parent);
        QCOMPARE(window.windowTitle(), QStringLiteral("Траектория"));
        QVERIFY(window.isWindow());
        auto* views = window.findChild<QComboBox*>(QStringLiteral("view"));
        QVERIFY(views != nullptr);
        QCOMPARE(views->count(), 4);
    }

    void statusLineNamesTheClsLineUnderTheCursor() {
        CTrajectoryWnd window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, m_pocket));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();
        QVERIFY(window.StatusText().contains(QStringLiteral("ходов: 16, дуг: 4")));

        // Line 10 of pocket.cls: GOTO/20,20,0 from the origin; halfway along it.
        Hover(canvas, canvas->ToScreen(Vec3{10, 10, 0}));
        QVERIFY2(window.StatusText().contains(QStringLiteral("строка CLS 10: GOTO/20.0000,20.0000,0.0000")),
                 qPrintable(window.StatusText()));
        QVERIFY(window.StatusText().startsWith(QStringLiteral("X 10.")));
        QVERIFY(window.StatusText().contains(QStringLiteral("F 9900")));

        // The corner arc about X35 Y15 (lines 17 and 18), at 45° on its circle.
        const double h = 5 / std::sqrt(2.0);
        Hover(canvas, canvas->ToScreen(Vec3{35 + h, 15 + h, -3}));
        QVERIFY2(window.StatusText().contains(QStringLiteral("строки CLS 17–18: CIRCLE/ центр 35.0000,15.0000,-3.0000, R 5.0000")),
                 qPrintable(window.StatusText()));

        // Far from every move: only the position.
        Hover(canvas, canvas->ToScreen(Vec3{30, 5, 0}));
        QVERIFY2(!window.StatusText().contains(QStringLiteral("CLS")), qPrintable(window.StatusText()));
    }

    void wheelZoomsAboutTheCursorAndDragPans() {
        CTrajectoryWnd window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, m_pocket));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();

        const QPointF at(200, 150);
        const Vec2 before = canvas->ToWorld(at);
        const double scale = canvas->Scale();
        QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &wheel);
        QVERIFY(std::fabs(canvas->Scale() - scale * 1.25 * 1.25) < 1e-9 * scale);
        const Vec2 after = canvas->ToWorld(at);
        QVERIFY(std::fabs(after.x - before.x) < 1e-9 && std::fabs(after.y - before.y) < 1e-9);

        // A drag by (60, -40) pixels carries the drawing with it.
        const QPointF from(300, 300), to(360, 260);
        const Vec2 grabbed = canvas->ToWorld(from);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to.toPoint());
        const QPointF now = canvas->ToScreen(grabbed);
        QVERIFY(std::fabs(now.x() - to.x()) < 1e-6 && std::fabs(now.y() - to.y()) < 1e-6);

        // Fit brings the whole path back inside.
        window.findChild<QPushButton*>(QStringLiteral("fit"))->click();
        const QByteArray cls = ReadFile(m_pocket);
        const CToolPath path = ParseCls(std::string_view(cls.constData(), static_cast<std::size_t>(cls.size())));
        for (const ClsMove& m : path.m_moves) QVERIFY(canvas->rect().contains(canvas->ToScreen(m.end).toPoint()));
        QVERIFY(std::fabs(canvas->Scale() - scale) < 1e-9 * scale);
    }

    void viewsProjectOntoTheirPlanes() {
        CTrajectoryWnd window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, m_pocket));
        auto* views = window.findChild<QComboBox*>(QStringLiteral("view"));
        CPathCanvas* canvas = window.Canvas();
        const PathView expected[] = {PathView::XY, PathView::XZ, PathView::YZ, PathView::Iso};
        for (int i = 0; i < 4; ++i) {
            views->setCurrentIndex(i);
            canvas->repaint();
            QCOMPARE(static_cast<int>(canvas->View()), static_cast<int>(expected[i]));
            // Fitted to the window: the deepest point of the pocket is on screen.
            QVERIFY(canvas->rect().contains(canvas->ToScreen(Vec3{40, -5, -3}).toPoint()));
        }
        // In XZ the pocket's depth is vertical: Z -3 lies below Z 0.
        views->setCurrentIndex(1);
        canvas->repaint();
        QVERIFY(canvas->ToScreen(Vec3{20, 0, -3}).y() > canvas->ToScreen(Vec3{20, 0, 0}).y());
    }

    void flaggedArcsAreDrawnInTheWarningColour() {
        CTrajectoryWnd window;
        window.resize(700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, m_pocket));
        window.Canvas()->repaint();
        const QColor warning(kWarningColourText);
        QCOMPARE(CountColour(window.Canvas()->grab().toImage(), warning), 0);

        QVERIFY(Load(window, m_quadrant));
        window.Canvas()->repaint();
        QVERIFY(window.StatusText().contains(QStringLiteral("с концом вне окружности: 1")));
        QVERIFY(CountColour(window.Canvas()->grab().toImage(), warning) > 50);
    }

    // An arc over three quadrants of R40 that the CLS gets about X80: fitted to
    // the tape's arc, not to the circle the CLS writes; the status line names the
    // tape line and N number once the window knows the tape.
    void flaggedArcKeepsTheTapesExtentsAndNamesItsTapeLine() {
        const QByteArray tape("G17G1X4000F4650\nN20G3X-4000Y-4000I4000\n");
        const QString tapeFile = m_dir.filePath(QStringLiteral("r40.up"));
        const QString clsFile = m_dir.filePath(QStringLiteral("r40.cls"));
        QVERIFY(WriteFile(tapeFile, tape));
        QVERIFY(WriteFile(clsFile, Convert(tape)));
        CTrajectoryWnd window;
        window.resize(700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, clsFile, tapeFile));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();
        // (The legend takes its room beside or above the fitted path.)
        QVERIFY(canvas->Scale() > (canvas->height() - 60 - canvas->LegendRect().bottom()) / 80.0 * 0.99);
        QVERIFY(CountColour(canvas->grab().toImage(), QColor(kWarningColourText)) > 50);

        Hover(canvas, canvas->ToScreen(Vec3{0, -40, 0}));
        QVERIFY2(window.StatusText().contains(QStringLiteral("строка УП 2 (N20), строки CLS 11–12")),
                 qPrintable(window.StatusText()));
        QVERIFY(window.StatusText().contains(QStringLiteral("конец дуги вне окружности")));
        // Without the tape only the CLS lines.
        QVERIFY(Load(window, clsFile));
        canvas->repaint();
        Hover(canvas, canvas->ToScreen(Vec3{0, -40, 0}));
        QVERIFY2(window.StatusText().contains(QStringLiteral("строки CLS 11–12")), qPrintable(window.StatusText()));
        QVERIFY(!window.StatusText().contains(QStringLiteral("строка УП")));
    }

    // The flagged arc is hit where it is drawn: along the circle the CLS writes,
    // up to the end's angle, and at the red mark on the tape's end; not along the
    // spiral from the start to the tape's end that the move would make.
    void flaggedArcIsHitWhereItIsDrawn() {
        const QByteArray tape("G17G1X4000F4650\nN20G3X-4000Y-4000I4000\n");
        const QString clsFile = m_dir.filePath(QStringLiteral("r40-hit.cls"));
        QVERIFY(WriteFile(clsFile, Convert(tape)));
        const CToolPath held = HeldPath(clsFile);
        std::size_t i = 0;
        while (i < held.m_moves.size() && held.m_moves[i].arc < 0) ++i;
        QVERIFY(i < held.m_moves.size());
        const ClsArc& arc = held.m_arcs[static_cast<std::size_t>(held.m_moves[i].arc)];
        QVERIFY(arc.flagged);
        const ArcGeometry written = WrittenArc(held.MoveStart(i), arc, held.m_moves[i].end);
        const ArcGeometry spiral = MakeArcGeometry(held.MoveStart(i), arc, held.m_moves[i].end);

        CTrajectoryWnd window;
        QVERIFY(Open(window, 700, 500));
        QVERIFY(Load(window, clsFile));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();
        const QPointF onSpiral = canvas->ToScreen(spiral.PointAt(spiral.sweep / 2));
        // The spiral's middle lies far from everything drawn.
        QPolygonF drawn;
        for (int k = 0; k <= 64; ++k) drawn << canvas->ToScreen(written.PointAt(written.sweep * k / 64));
        for (const QPointF& q : drawn) QVERIFY(std::hypot(q.x() - onSpiral.x(), q.y() - onSpiral.y()) > 30);

        struct Case {
            const char* where;
            QPointF at;
            bool hits;
        };
        const Case cases[] = {
            {"the written circle's middle", canvas->ToScreen(written.PointAt(written.sweep / 2)), true},
            {"near the written circle's end", canvas->ToScreen(written.PointAt(written.sweep * 0.95)), true},
            {"the red mark", canvas->ToScreen(held.m_moves[i].end) + QPointF(2, 1), true},
            {"the spiral's middle", onSpiral, false},
        };
        for (const Case& c : cases) {
            Hover(canvas, c.at);
            QVERIFY2((canvas->MoveAt(c.at) == static_cast<long>(i)) == c.hits, c.where);
            QVERIFY2(window.StatusText().contains(QStringLiteral("строки CLS 11–12")) == c.hits,
                     qPrintable(QString::fromLatin1(c.where) + ": " + window.StatusText()));
        }
    }

    // At rest the status line gives the length, time and extents of the path as
    // `morvex info` computes them.
    void statusLineShowsThePathsFigures() {
        CTrajectoryWnd window;
        QVERIFY(Open(window, 900, 600));
        for (const QString& file : {m_pocket, m_quadrant}) {
            QVERIFY(Load(window, file));
            const QString figures = QString::fromStdString(FiguresLine(ComputePathFigures(HeldPath(file))));
            QVERIFY(figures.startsWith(QStringLiteral("длина ")));
            QVERIFY2(window.StatusText().endsWith(figures), qPrintable(window.StatusText() + " / " + figures));
            // Back after the cursor has left the drawing.
            Hover(window.Canvas(), QPointF(40, 40));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(window.Canvas(), &leave);
            QVERIFY(window.StatusText().endsWith(figures));
        }
    }

    // A path too large to draw in the paint: drawn in a worker, the picture moved
    // while it is dragged, drawn anew once the view rests.
    void largePathIsDrawnFromAPictureThatFollowsTheDrag() {
        const QString file = m_dir.filePath(QStringLiteral("large.cls"));
        QVERIFY(WriteFile(file, RasterCls(static_cast<int>(CPathCanvas::kDrawAtOnce) + 20000)));
        CTrajectoryWnd window;
        QVERIFY(Open(window, 800, 600));
        CPathCanvas* canvas = window.Canvas();
        QSignalSpy drawn(canvas, &CPathCanvas::pictureReady);
        QVERIFY(Load(window, file));
        QVERIFY(canvas->Path()->Moves() > CPathCanvas::kDrawAtOnce);
        QVERIFY(drawn.wait(60000));
        QVERIFY(canvas->PictureCurrent());
        const QColor feed(FeedColour(0));
        const ColourSpot before = FindColour(canvas->grab().toImage(), feed);
        QVERIFY(before.count > 1000);

        const QPointF from(300, 300), to(360, 260);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QVERIFY(!canvas->PictureCurrent());
        const ColourSpot dragged = FindColour(canvas->grab().toImage(), feed);
        // The same picture 60 px right and 40 px up, less what left the window.
        QVERIFY2(dragged.count > before.count / 2, qPrintable(QString::number(dragged.count)));
        const QRect inside = canvas->rect().adjusted(70, 50, -70, -50);
        if (inside.contains(before.centre.toPoint())) {
            QVERIFY(std::fabs(dragged.centre.x() - before.centre.x() - 60) < 25);
            QVERIFY(std::fabs(dragged.centre.y() - before.centre.y() + 40) < 25);
        }
        drawn.clear();
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to.toPoint());
        QVERIFY(drawn.wait(60000));
        QVERIFY(canvas->PictureCurrent());

        // Zoomed: drawn anew at rest, the button never pressed.
        drawn.clear();
        QWheelEvent wheel(to, canvas->mapToGlobal(to), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &wheel);
        QVERIFY(!canvas->PictureCurrent());
        QVERIFY(drawn.wait(60000));
        QVERIFY(canvas->PictureCurrent());
        // Hovering finds its moves as in a small path.
        const Vec3 onPath{100.25, 0.8 * 10, 0};
        Hover(canvas, canvas->ToScreen(onPath));
        QVERIFY2(window.StatusText().contains(QStringLiteral("строка CLS")), qPrintable(window.StatusText()));
    }

    // While a load is under way the window shows its progress and the path before;
    // a newer load replaces it, and the replaced one never reports.
    void loadUnderWayShowsProgressAndIsReplacedByANewerOne() {
#ifdef Q_OS_UNIX
        const QString fifo = m_dir.filePath(QStringLiteral("slow.cls"));
        CSlowCls slow(fifo, RasterCls(200000), 200000);
        QVERIFY(slow.Ok());
        CTrajectoryWnd window;
        QVERIFY(Open(window, 800, 600));
        QVERIFY(Load(window, m_pocket));
        QSignalSpy loaded(&window, &CTrajectoryWnd::loaded);
        window.LoadCls(fifo);
        QVERIFY(window.Loading());
        auto* progress = window.findChild<QProgressBar*>(QStringLiteral("progress"));
        QVERIFY(progress != nullptr);
        QTRY_VERIFY(progress->isVisible());
        QCOMPARE(progress->maximum(), 0);  // a pipe's size is not known: busy
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Чтение траектории slow.cls")));
        QCOMPARE(window.Canvas()->Path()->Moves(), std::size_t{16});  // the path before stays

        window.LoadCls(m_quadrant);
        QVERIFY(loaded.wait(60000));
        QVERIFY(!window.Loading());
        QVERIFY(!progress->isVisible());
        QVERIFY(window.StatusText().contains(QStringLiteral("с концом вне окружности: 1")));
        slow.Release();
        QTest::qWait(300);
        QCOMPARE(loaded.count(), 1);
        QVERIFY(window.StatusText().contains(QStringLiteral("с концом вне окружности: 1")));
#else
        QSKIP("needs a named pipe");
#endif
    }

    // Closing the window during a load stops it; the window goes once its worker has.
    void closingDuringALoadIsSafe() {
#ifdef Q_OS_UNIX
        const QString fifo = m_dir.filePath(QStringLiteral("closed.cls"));
        CSlowCls slow(fifo, RasterCls(200000), 300000);
        QVERIFY(slow.Ok());
        QPointer<CTrajectoryWnd> window = new CTrajectoryWnd;
        window->setAttribute(Qt::WA_DeleteOnClose, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QSignalSpy loaded(window.data(), &CTrajectoryWnd::loaded);
        window->LoadCls(fifo);
        QTest::qWait(150);
        QVERIFY(window->Loading());
        window->close();
        QVERIFY(!window.isNull() && !window->Loading());
        slow.Release();
        QTRY_VERIFY(window.isNull());
        QCOMPARE(loaded.count(), 0);
#else
        QSKIP("needs a named pipe");
#endif
    }

    void reloadingTheSameFileKeepsTheViewAndShowsTheNewPath() {
        const QString file = m_dir.filePath(QStringLiteral("run.cls"));
        QVERIFY(WriteFile(file, Convert("G17G1X1000F4650\nG1Y1000\n")));
        CTrajectoryWnd window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, file));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();
        QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &wheel);
        const double zoomed = canvas->Scale();

        // The next run of the dialog writes the same file anew.
        QVERIFY(WriteFile(file, Convert("G17G1X1000F4650\nG1Y1000\nX-1000\n")));
        QVERIFY(Load(window, file));
        canvas->repaint();
        QCOMPARE(canvas->Scale(), zoomed);
        QVERIFY(window.StatusText().contains(QStringLiteral("ходов: 4")));
    }

    // One copy of a path at a time: an unchanged file opened again is the path
    // held; a file written anew lets go of the old path before the new is read.
    void theSameFileIsHeldOnce() {
        const QString file = m_dir.filePath(QStringLiteral("once.cls"));
        QVERIFY(WriteFile(file, Convert("G17G1X1000F4650\nG1Y1000\n")));
        CTrajectoryWnd window;
        QVERIFY(Open(window, 600, 400));
        QVERIFY(Load(window, file));
        const CDrawingPath* held = window.Canvas()->Path();
        QVERIFY(held != nullptr);
        QVERIFY(Load(window, file));
        QCOMPARE(window.Canvas()->Path(), held);

        const QString written = m_dir.filePath(QStringLiteral("once.tmp"));
        QVERIFY(WriteFile(written, Convert("G17G1X1000F4650\nG1Y1000\nX-1000\n")));
        QVERIFY(QFile::remove(file) && QFile::rename(written, file));
        QSignalSpy loaded(&window, &CTrajectoryWnd::loaded);
        window.LoadCls(file);
        QVERIFY(window.Canvas()->Path() == nullptr);  // the old one is gone while the new one is read
        QVERIFY(loaded.wait(10000));
        QVERIFY(window.StatusText().contains(QStringLiteral("ходов: 4")));
    }

    void unreadableFilesAreReportedNotDrawn() {
        CTrajectoryWnd window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, m_dir.filePath(QStringLiteral("missing.cls"))));
        window.Canvas()->repaint();
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Не удалось прочитать файл")));

        const QString junk = m_dir.filePath(QStringLiteral("junk.cls"));
        QVERIFY(WriteFile(junk, QByteArray("GOTO/1\nCIRCLE/x\n\xff\xfe\nGOTO/1,1,1\n")));
        QVERIFY(Load(window, junk));
        window.Canvas()->repaint();
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Пропущено записей: 3; первая — строка 1")),
                 qPrintable(window.StatusText()));
    }

    // At the window's default width the status line cannot hold a flagged arc's
    // finding: it is elided with the whole text in its tooltip, and the tooltip
    // at the cursor gives the finding whole.
    void flaggedArcsFindingIsShownWhole() {
        CTrajectoryWnd window;
        QVERIFY(Open(window, 637, 480));
        QVERIFY(Load(window, m_quadrant));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();
        const CDrawingPath* path = canvas->Path();
        std::size_t i = 0;
        while (i < path->Moves() && !(path->IsArc(i) && path->ArcOf(i).flagged)) ++i;
        QVERIFY(i < path->Moves());
        const ArcGeometry written = WrittenArc(path->Start(i), path->ArcOf(i), path->End(i));
        const QPointF onArc = canvas->ToScreen(written.PointAt(written.sweep / 2));
        Hover(canvas, onArc);
        const QString full = window.StatusText();
        for (const char* part : {"CIRCLE/ центр", ", R ", "→ GOTO/", "конец дуги вне окружности на 12.3588 мм", "F "})
            QVERIFY2(full.contains(QString::fromUtf8(part)), qPrintable(part + QString(": ") + full));
        auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
        QVERIFY(status != nullptr);
        const QString shown = window.ShownStatusText();
        QVERIFY2(shown.size() < full.size() && shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->contentsRect().width());
        QCOMPARE(status->toolTip(), full);
        const QString tip = window.CursorTip();
        QVERIFY2(tip.contains(QStringLiteral("конец дуги вне окружности на 12.3588 мм")), qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("CIRCLE/ центр")) && tip.contains(QStringLiteral(", R ")));
        // Off the path again: the figures, whole or elided, and no tooltip.
        Hover(canvas, QPointF(5, 5));
        QVERIFY(window.CursorTip().isEmpty());
        // Wide enough, nothing is elided and the status line needs no tooltip.
        window.resize(1600, 480);
        Hover(canvas, onArc);
        if (window.ShownStatusText() == window.StatusText()) QVERIFY(status->toolTip().isEmpty());
    }

    // Zoomed in until the path runs under them, the grid's values and the scale
    // bar stay readable: drawn over the path on their light grounds, apart from
    // one another, the legend and the axis indicator.
    void labelsAndScaleBarStayReadableOverThePath() {
        CTrajectoryWnd window;
        QVERIFY(Open(window, 637, 480));
        QVERIFY(Load(window, m_pocket));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();
        for (int k = 0; k < 4; ++k) {
            const QPointF at(60, canvas->height() - 40);
            QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(canvas, &wheel);
        }
        canvas->repaint();
        const QImage image = canvas->grab().toImage();
        const std::vector<CPathCanvas::Label> labels = canvas->GridLabels();
        QVERIFY(labels.size() >= 3);
        const QRectF bar = canvas->ScaleBarRect();
        QVERIFY(canvas->rect().contains(bar.toRect()));
        for (const CPathCanvas::Label& l : labels) {
            QVERIFY2(!l.box.intersects(bar), qPrintable(l.text));
            QVERIFY2(!l.box.intersects(canvas->AxisGround()), qPrintable(l.text));
            QVERIFY2(!l.box.intersects(canvas->LegendRect()), qPrintable(l.text));
            for (const CPathCanvas::Label& m : labels)
                if (&l != &m) QVERIFY2(!l.box.intersects(m.box), qPrintable(l.text + " / " + m.text));
        }
        // Nothing of the path's own colours shows through them.
        std::vector<QRectF> boxes = {bar};
        for (const CPathCanvas::Label& l : labels) boxes.push_back(l.box);
        int pathPixels = 0, underBoxes = 0;
        for (int c = 0; c < int(canvas->Path()->m_feeds.size()); ++c) {
            const QColor colour(FeedColour(c));
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) != colour) continue;
                    ++pathPixels;
                    for (const QRectF& b : boxes) underBoxes += b.adjusted(1, 1, -1, -1).contains(QPointF(x, y));
                }
        }
        QVERIFY(pathPixels > 100);
        QCOMPARE(underBoxes, 0);
    }

    // A fitted path is never under the legend, at the default size and wider.
    void legendKeepsOffTheFittedPath_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("pocket, 900") << m_pocket << QSize(900, 680);
        QTest::newRow("pocket, 637") << m_pocket << QSize(637, 480);
        QTest::newRow("quadrant, 900") << m_quadrant << QSize(900, 680);
        QTest::newRow("quadrant, tall") << m_quadrant << QSize(420, 900);
    }
    void legendKeepsOffTheFittedPath() {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        CTrajectoryWnd window;
        QVERIFY(Open(window, size.width(), size.height()));
        QVERIFY(Load(window, file));
        CPathCanvas* canvas = window.Canvas();
        for (int view = 0; view < 3; ++view) {
            window.findChild<QComboBox*>(QStringLiteral("view"))->setCurrentIndex(view);
            canvas->repaint();
            const Box2& box = canvas->Path()->m_extents[view];
            const QRectF drawn = QRectF(canvas->ToScreen(Vec2{box.minX, box.maxY}), canvas->ToScreen(Vec2{box.maxX, box.minY}));
            QVERIFY(!canvas->LegendRect().isEmpty());
            QVERIFY2(!canvas->LegendRect().intersects(drawn), qPrintable(QString("view %1").arg(view)));
            QVERIFY(canvas->rect().contains(drawn.toRect()));
        }
    }

    // A fitted view follows the window's size; one the user has zoomed keeps its scale.
    void fittedViewFollowsTheWindowsSize() {
        CTrajectoryWnd window;
        QVERIFY(Open(window, 900, 680));
        QVERIFY(Load(window, m_pocket));
        CPathCanvas* canvas = window.Canvas();
        canvas->repaint();
        const double wide = canvas->Scale();
        window.resize(500, 400);
        QTRY_VERIFY(canvas->width() < 500);
        canvas->repaint();
        QVERIFY(canvas->Scale() < wide);
        const Box2& box = canvas->Path()->m_extents[0];
        QVERIFY(canvas->rect().contains(
            QRectF(canvas->ToScreen(Vec2{box.minX, box.maxY}), canvas->ToScreen(Vec2{box.maxX, box.minY})).toRect()));
        QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &wheel);
        const double zoomed = canvas->Scale();
        window.resize(700, 500);
        QTRY_VERIFY(canvas->width() > 500);
        canvas->repaint();
        QCOMPARE(canvas->Scale(), zoomed);
    }

    // Counts and figures are written as the user's locale writes numbers.
    void numbersAreGroupedAsTheLocaleDoes() {
        const QString file = m_dir.filePath(QStringLiteral("grouped.cls"));
        QVERIFY(WriteFile(file, RasterCls(12000)));
        struct Case {
            QLocale locale;
            QString moves;
            QString length;  // a pattern
        };
        const Case cases[] = {
            {QLocale(QLocale::Russian, QLocale::Russia), QString::fromUtf8("ходов: 12\u00a0000"),
             QString::fromUtf8("длина \\d{1,3}(\u00a0\\d{3})+,\\d{3} мм")},
            {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("ходов: 12,000"),
             QString::fromUtf8("длина \\d{1,3}(,\\d{3})+\\.\\d{3} мм")},
        };
        for (const Case& c : cases) {
            QLocale::setDefault(c.locale);
            CTrajectoryWnd window;
            QVERIFY(Open(window, 900, 600));
            QVERIFY(Load(window, file));
            QVERIFY2(window.StatusText().contains(c.moves), qPrintable(window.StatusText()));
            QVERIFY2(window.StatusText().contains(QRegularExpression(c.length)), qPrintable(window.StatusText()));
        }
        QLocale::setDefault(QLocale::c());
    }

    void escapeClosesTheWindow() {
        CTrajectoryWnd window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(Load(window, m_pocket));
        // From the view box, which leaves Escape to the window while closed.
        auto* views = window.findChild<QComboBox*>(QStringLiteral("view"));
        views->setFocus();
        QTest::keyClick(views, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void axisIndicatorNamesTheViewsAxes() {
        CTrajectoryWnd window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, m_pocket));
        CPathCanvas* canvas = window.Canvas();
        auto* views = window.findChild<QComboBox*>(QStringLiteral("view"));
        struct Case {
            int index;
            QStringList names;
        };
        for (const Case& c : {Case{0, {"X", "Y"}}, Case{1, {"X", "Z"}}, Case{2, {"Y", "Z"}}, Case{3, {"X", "Y", "Z"}}}) {
            views->setCurrentIndex(c.index);
            canvas->repaint();
            const std::vector<CPathCanvas::AxisMark> marks = canvas->AxisMarks();
            QStringList names;
            for (const auto& m : marks) names << m.name;
            QCOMPARE(names, c.names);
            // Each arrow points the way its axis grows on the screen.
            const Vec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            const QImage image = canvas->grab().toImage();
            for (const auto& m : marks) {
                const QString where = views->currentText() + " " + m.name;
                const QPointF axis = canvas->ToScreen(units[m.name.at(0).unicode() - 'X']) - canvas->ToScreen(Vec3{});
                const QPointF arrow = m.to - m.from;
                const double cross = axis.x() * arrow.y() - axis.y() * arrow.x();
                const double dot = axis.x() * arrow.x() + axis.y() * arrow.y();
                QVERIFY2(dot > 0 && std::fabs(cross) < 1e-6 * (1 + std::fabs(dot)), qPrintable(where));
                QVERIFY2(std::hypot(arrow.x(), arrow.y()) > 10, qPrintable(where));
                QVERIFY2(canvas->rect().contains(m.to.toPoint()) && canvas->rect().contains(m.from.toPoint()),
                         qPrintable(where));
                // Drawn: dark pixels along the arrow's middle.
                const QPoint mid = ((m.from + m.to) / 2).toPoint();
                int dark = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) dark += qGray(image.pixel(mid + QPoint(dx, dy))) < 120;
                QVERIFY2(dark > 0, qPrintable(where));
            }
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_pocket;
    QString m_quadrant;
};

QTEST_MAIN(TrajectoryWindowTest)
#include "preview_test.moc"
