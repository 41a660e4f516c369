// morvex-preview FILE.cls [xy|xz|yz|iso]: the trajectory window on its own, for
// looking at a CLS file without the dialog and for the screenshot script.
// morvex-preview --measure FILE.cls [TAPE]: loads the file (with its tape) in the
// window, prints how long it took until the path was shown, how long the window
// waited for its events meanwhile, the time of repaints while dragging and the
// peak memory of the process, and quits.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QEventLoop>
#include <QTimer>

#include "path_canvas.h"
#include "trajectory_wnd.h"

namespace {

// Peak resident memory of this process in KiB (VmHWM), -1 where it is not known.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int Measure(QApplication& app, const QString& cls, const QString& tape) {
    CTrajectoryWnd window;
    window.resize(900, 680);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) app.processEvents();
    CPathCanvas* canvas = window.Canvas();
    const long before = PeakKiB();

    // The longest the event loop went without a turn while the window loaded and drew.
    QElapsedTimer clock, tick;
    double longestWait = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestWait = std::max(longestWait, tick.nsecsElapsed() / 1e6);
        tick.restart();
    });
    // Shown: the first picture of the path; loaded: tape lines too. A loop of
    // its own: the application's quit would close the window.
    QEventLoop loop;
    double loadedAt = -1, shownAt = -1;
    const auto stopWhenDone = [&] {
        if (loadedAt >= 0 && shownAt >= 0) loop.quit();
    };
    QObject::connect(&window, &CTrajectoryWnd::loaded, [&] {
        loadedAt = clock.nsecsElapsed() / 1e9;
        stopWhenDone();
    });
    QObject::connect(canvas, &CPathCanvas::pictureReady, [&] {
        if (shownAt < 0 && canvas->Path() != nullptr) shownAt = clock.nsecsElapsed() / 1e9;
        stopWhenDone();
    });
    clock.start();
    tick.start();
    beat.start();
    window.LoadCls(cls, tape);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    beat.stop();
    if (shownAt < 0) {
        std::fprintf(stderr, "morvex-preview: the path was not shown: %s\n", qPrintable(window.StatusText()));
        return 1;
    }

    // Dragging: each step moves the picture drawn at rest.
    const QPointF at(400, 300);
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    constexpr int kSteps = 20;
    double total = 0, worst = 0;
    for (int k = 1; k <= kSteps; ++k) {
        const QPointF to = at + QPointF(5 * k, 3 * k);
        QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QElapsedTimer paint;
        paint.start();
        canvas->repaint();
        const double ms = paint.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
    }
    // Released: the picture drawn anew for where the drag left the view.
    const QPointF end = at + QPointF(5 * kSteps, 3 * kSteps);
    QMouseEvent release(QEvent::MouseButtonRelease, end, canvas->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QElapsedTimer rest;
    rest.start();
    QCoreApplication::sendEvent(canvas, &release);
    QEventLoop drawn;
    QObject::connect(canvas, &CPathCanvas::pictureReady, &drawn, &QEventLoop::quit);
    QTimer::singleShot(600000, &drawn, &QEventLoop::quit);
    if (!canvas->PictureCurrent()) drawn.exec();
    const double restSeconds = rest.nsecsElapsed() / 1e9;

    // Hovering: the move under the cursor, looked up at the middle of the drawing.
    QElapsedTimer hit;
    hit.start();
    const long hovered = canvas->MoveAt(QPointF(canvas->width() / 2.0, canvas->height() / 2.0));
    const double hitMs = hit.nsecsElapsed() / 1e6;

    const CDrawingPath* path = canvas->Path();
    std::printf("moves %zu, held %.1f bytes a move; path shown %.3f s, loaded (the tape's lines too) %.3f s, longest "
                "wait for events %.1f ms; drag repaint mean %.2f ms, worst %.2f ms; drawn anew %.3f s after the release; "
                "move under the cursor found in %.2f ms (move %ld); peak memory %ld KiB (%ld KiB before loading)\n",
                path->Moves(), path->Moves() ? static_cast<double>(path->MemoryBytes()) / path->Moves() : 0.0,
                shownAt, loadedAt, longestWait, total / kSteps, worst, restSeconds, hitMs, hovered, PeakKiB(), before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("--measure")) return Measure(app, args[2], args.value(3));
    if (args.size() < 2) {
        std::fputs("usage: morvex-preview FILE.cls [xy|xz|yz|iso]\n"
                   "       morvex-preview --measure FILE.cls [TAPE]\n",
                   stderr);
        return 2;
    }
    CTrajectoryWnd window;
    if (args.size() > 2) {
        auto* views = window.findChild<QComboBox*>(QStringLiteral("view"));
        const int index = QStringList{"xy", "xz", "yz", "iso"}.indexOf(args[2].toLower());
        if (views != nullptr && index >= 0) views->setCurrentIndex(index);
    }
    window.LoadCls(args[1]);
    window.show();
    return app.exec();
}
