// The trajectory window: loading, the status line under the cursor, zoom about
// the cursor, panning, fitting, views and the warning colour of flagged arcs.
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "cls_reader.h"
#include "path_canvas.h"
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
    engine.m_fileName = std::string("T.up");
    engine.m_fileTitle = std::string("T");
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

// Loads a CLS file and waits until the window shows it.
bool Load(CTrajectoryWnd& window, const QString& cls, const QString& tape = QString()) {
    QSignalSpy loaded(&window, &CTrajectoryWnd::loaded);
    window.LoadCls(cls, tape);
    return loaded.wait(10000) && !window.Loading();
}

// Moves the cursor over the canvas and waits for the status line.
void Hover(CPathCanvas* canvas, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QTest::qWait(80);
}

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
        QVERIFY(canvas->Scale() > (canvas->height() - 60) / 80.0 * 0.99);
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

    void unreadableFilesAreReportedNotDrawn() {
        CTrajectoryWnd window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Load(window, m_dir.filePath(QStringLiteral("missing.cls"))));
        window.Canvas()->repaint();
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Не удалось прочитать файл")));

        const QString junk = m_dir.filePath(QStringLiteral("junk.cls"));
        QVERIFY(WriteFile(junk, QByteArray("GOTO/1,2\nCIRCLE/x\n\xff\xfe\nGOTO/1,1,1\n")));
        QVERIFY(Load(window, junk));
        window.Canvas()->repaint();
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Пропущено записей: 3; первая — строка 1")),
                 qPrintable(window.StatusText()));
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
