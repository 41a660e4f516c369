/*
 * Loads a CLS file in a worker thread, shows its path on the canvas and reports its figures and
 * the move under the cursor in the status line and a tooltip. A load has up to two stages on one
 * watcher: LoadCls starts reading the path, LoadDone passes the result to PathLoaded, which shows
 * it and, if a tape was named, starts the mapping of the tape's lines that ends in
 * TapeLinesLoaded. m_loadStop is set while a load is wanted and null otherwise; the other methods
 * go by that. Workers get copies or shared pointers of what they need and talk back through the
 * stop flag and the progress counter. The signal `loaded` ends each load that was not stopped, a
 * failed one too.
 */
#include "trajectory_wnd.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QToolTip>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "cls_format.h"
#include "path_canvas.h"
#include "path_figures.h"

namespace {

// FormatFixed4 returns the end of what it wrote, so the length is the difference and no
// terminating zero is needed.
QString Fixed4(double value) {
    char buffer[kFixed4MaxChars];
    return QString::fromLatin1(buffer, static_cast<int>(FormatFixed4(buffer, value) - buffer));
}

QString Point(const Vec3& p) { return Fixed4(p.x) + "," + Fixed4(p.y) + "," + Fixed4(p.z); }

// Away from Windows the name gets the bytes Qt itself hands to the file system.
std::string NativePath(const QString& path) {
#ifdef Q_OS_WIN
    return path.toUtf8().toStdString();  // the engine's paths are UTF-8 on Windows
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// A number of the path's figures as the user's locale writes it: its digits
// grouped, its decimal sign.
QString Figure(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }
QString Count(std::size_t value) { return QLocale().toString(static_cast<qulonglong>(value)); }

// The path's figures in one line, as `morvex info` gives them, in the locale's
// notation.
QString FiguresText(const PathFigures& f) {
    QString text = QStringLiteral("длина %1 мм").arg(Figure(f.length, 3));
    if (f.lengthBeforeFeed > 0) text += QStringLiteral(" (до первой подачи %1)").arg(Figure(f.lengthBeforeFeed, 3));
    text += QStringLiteral(", время ") + QString::fromStdString(FormatDuration(f.minutes));
    if (!f.timeComplete) text += QStringLiteral(" (ходы без подачи не в счёт)");
    // An empty box has no extents worth showing, so X, Y and Z are left out then.
    if (!f.extents.empty) {
        const Box3& b = f.extents;
        text += QStringLiteral(", X %1…%2, Y %3…%4, Z %5…%6 мм")
                    .arg(Figure(b.min.x, 3), Figure(b.max.x, 3), Figure(b.min.y, 3), Figure(b.max.y, 3),
                         Figure(b.min.z, 3), Figure(b.max.z, 3));
    }
    return text;
}

}  // namespace

// The status line: one line, elided at its end when the window is too narrow
// for it, the whole text then in its tooltip.
class CStatusLine final : public QLabel {
public:
    explicit CStatusLine(QWidget* parent) : QLabel(parent) {}
    // The whole text is kept beside the label's own, so that each new width can elide it afresh
    // and show more of it again.
    void SetText(const QString& text) {
        m_text = text;
        Elide();
    }
    const QString& Text() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        // Clamped at zero, as margins can exceed the width of a very narrow label.
        const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(0, contentsRect().width()));
        QLabel::setText(shown);
        setToolTip(shown == m_text ? QString() : m_text);
    }
    QString m_text;
};

CTrajectoryWnd::CTrajectoryWnd(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Траектория"));
    setObjectName(QStringLiteral("trajectoryWindow"));

    m_viewBox = new QComboBox(this);
    m_viewBox->setObjectName(QStringLiteral("view"));
    m_viewBox->addItem(QStringLiteral("XY"), static_cast<int>(PathView::XY));
    m_viewBox->addItem(QStringLiteral("XZ"), static_cast<int>(PathView::XZ));
    m_viewBox->addItem(QStringLiteral("YZ"), static_cast<int>(PathView::YZ));
    m_viewBox->addItem(QStringLiteral("Изометрия"), static_cast<int>(PathView::Iso));
    m_viewBox->setToolTip(QStringLiteral("Вид"));
    m_fitButton = new QPushButton(QStringLiteral("Вписать"), this);
    m_fitButton->setObjectName(QStringLiteral("fit"));
    m_fitButton->setToolTip(QStringLiteral("Показать всю траекторию"));
    m_fileLabel = new QLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("file"));
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_canvas = new CPathCanvas(this);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    m_status = new CStatusLine(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setMinimumWidth(100);
    // With this policy a long text does not widen the window; the label takes the width it is
    // given and elides.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // Thousandths, the unit in which StartLoad's worker stores its progress: a part of 0.25 is
    // shown as 250.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(160);
    m_progress->hide();

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Вид:"), this));
    bar->addWidget(m_viewBox);
    bar->addWidget(m_fitButton);
    bar->addSpacing(12);
    bar->addWidget(m_fileLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addLayout(bar);
    layout->addWidget(m_canvas, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_progress);
    layout->addLayout(bottom);

    connect(m_viewBox, &QComboBox::currentIndexChanged, this, [this](int) {
        // The view is read from the item's data, so the order of the entries does not matter here.
        m_canvas->SetView(static_cast<PathView>(m_viewBox->currentData().toInt()));
    });
    connect(m_fitButton, &QPushButton::clicked, this, [this] { m_canvas->Fit(); });
    // The callback captures the window, which owns the canvas as its child.
    m_canvas->m_onHover = [this](bool inside, Vec2 world, long move) { ShowStatus(inside, world.x, world.y, move); };

    connect(&m_load, &QFutureWatcher<LoadOutcome>::finished, this, [this] { LoadDone(); });
    // Progress shows once a load takes longer than a glance.
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });

    m_status->SetText(QStringLiteral("Нет траектории: преобразуйте файл"));
    resize(900, 680);
}

CTrajectoryWnd::~CTrajectoryWnd() {
    // The workers hold their own data; they stop at the next piece they read.
    StopLoad();
    // A load that was still running has been moved to m_replaced by StopLoad, so it is the loop
    // below that waits for it, along with others stopped earlier and not yet ended.
    m_load.waitForFinished();
    for (QFuture<LoadOutcome>& f : m_replaced) f.waitForFinished();
}

void CTrajectoryWnd::LoadCls(const QString& clsPath, const QString& tapePath) {
    // Comes first, so that at most one load is wanted at a time and the members below are free to
    // be set anew.
    StopLoad();
    // The path held is one copy: the file unchanged since it was read is not read
    // again, and a file written anew lets go of the old path before the new one is read.
    if (m_path && clsPath == m_loadedPath) {
        if (DrawingPathIsCurrent(*m_path, NativePath(clsPath)) && (tapePath.isEmpty() || tapePath == m_mappedTape)) {
            if (tapePath.isEmpty()) m_tapeLines.reset();
            m_fileLabel->setText(QFileInfo(clsPath).fileName() + "   " + Summary());
            m_status->setText(RestingStatus());
            // Told as a load's end is: once the caller is back in the event loop.
            QMetaObject::invokeMethod(this, [this] { emit loaded(); }, Qt::QueuedConnection);
            return;
        }
        // m_loadedPath stays as it is: PathLoaded then recognises the same file and has the canvas
        // keep its view.
        m_path.reset();
        m_tapeLines.reset();
        m_canvas->SetPath(nullptr, true);
    }
    // Kept apart from m_loadedPath, which changes only when the load ends; until then another
    // file's path stays on show.
    m_loadingPath = clsPath;
    m_loadingTape = tapePath;
    m_mappingTape = false;
    // The worker captures the name by value and fills a path of its own, touching nothing of the
    // window. Only a complete path is put into the outcome; after a failure outcome.path stays
    // null.
    StartLoad([cls = NativePath(clsPath)](const DrawingProgress& progress) {
        LoadOutcome outcome;
        auto path = std::make_shared<CDrawingPath>();
        outcome.result = LoadDrawingPath(cls, kDefaultArcTolerance, progress, *path, outcome.error);
        if (outcome.result == DrawingLoad::Loaded) outcome.path = std::move(path);
        return outcome;
    });
    m_fileLabel->setText(QFileInfo(clsPath).fileName());
    m_status->SetText(QStringLiteral("Чтение траектории %1…").arg(QFileInfo(clsPath).fileName()));
    m_canvas->SetEmptyText(QStringLiteral("Чтение траектории…"));
}

void CTrajectoryWnd::StartLoad(const std::function<LoadOutcome(const DrawingProgress&)>& work) {
    // The tape stage starts with the flag of the path stage still in place and goes on using it,
    // so one StopLoad ends whichever stage is running.
    if (!m_loadStop) {
        m_loadStop = std::make_shared<std::atomic<bool>>(false);
        m_loadDone = std::make_shared<std::atomic<int>>(0);
    }
    // The tape stage counts from zero again.
    m_loadDone->store(0);
    // The worker holds its own flag and counter: the window may be gone before it ends.
    m_load.setFuture(QtConcurrent::run([work, stop = m_loadStop, done = m_loadDone] {
        return work([&](double part) {
            // A negative part means that the share done is unknown and is passed on as -1.
            // Otherwise 0 to 1 becomes 0 to 1000.
            done->store(part < 0 ? -1 : static_cast<int>(part * 1000), std::memory_order_relaxed);
            // False tells the loader to give up; this is how a stop reaches the worker.
            return !stop->load(std::memory_order_relaxed);
        });
    }));
    m_progress->setFormat(m_mappingTape ? QStringLiteral("строки УП: %p%") : QStringLiteral("%p%"));
    m_progressTimer.start();
}

void CTrajectoryWnd::StopLoad() {
    m_progressTimer.stop();
    m_progress->hide();
    m_canvas->SetEmptyText(QStringLiteral("Траектория появится после преобразования"));
    // With no load wanted there is nothing to stop, so a repeated call does no harm.
    if (!m_loadStop) return;
    // Set before the pointer is dropped; the worker sees it through its own copy of the shared
    // pointer.
    m_loadStop->store(true);
    m_loadStop.reset();
    m_loadDone.reset();
    // Finished or not, its result is not wanted; the window waits for it when it goes.
    std::erase_if(m_replaced, [](const QFuture<LoadOutcome>& f) { return f.isFinished(); });
    // The future is kept for the destructor to wait on, and the watcher gets an empty one in its
    // place.
    m_replaced.push_back(m_load.future());
    m_load.setFuture(QFuture<LoadOutcome>());
}

void CTrajectoryWnd::ShowProgress() {
    if (!m_loadDone) return;
    const int done = m_loadDone->load(std::memory_order_relaxed);
    if (done < 0) {
        // An equal minimum and maximum make Qt show a busy bar; the other branch puts the range
        // back as soon as a share is known.
        m_progress->setRange(0, 0);  // busy: the file's size is not known
    } else {
        m_progress->setRange(0, 1000);
        m_progress->setValue(done);
    }
    m_progress->setTextVisible(done >= 0);
    m_progress->show();
}

void CTrajectoryWnd::LoadDone() {
    if (!m_loadStop) return;  // replaced or stopped meanwhile
    m_progressTimer.stop();
    m_progress->hide();
    m_canvas->SetEmptyText(QStringLiteral("Траектория появится после преобразования"));
    // Stopped loads that have ended since need no waiting for and are let go here.
    std::erase_if(m_replaced, [](const QFuture<LoadOutcome>& f) { return f.isFinished(); });
    const LoadOutcome outcome = m_load.future().result();
    // Both stages end in this slot; the flag tells which one it was.
    if (m_mappingTape) {
        TapeLinesLoaded(outcome);
    } else {
        PathLoaded(outcome);
    }
}

void CTrajectoryWnd::PathLoaded(const LoadOutcome& outcome) {
    const QString clsPath = m_loadingPath;
    const bool same = clsPath == m_loadedPath;
    // The tape lines were mapped for the path before and would give wrong lines for the new one,
    // so they go whatever the result.
    m_tapeLines.reset();
    m_mappedTape.clear();
    if (outcome.result != DrawingLoad::Loaded) {
        // Cleared before `loaded` is emitted, so that a slot that calls LoadCls at once finds no
        // load to stop.
        m_loadStop.reset();
        m_loadDone.reset();
        m_path.reset();
        m_loadedPath.clear();
        m_canvas->SetPath(nullptr, false);
        m_fileLabel->setText(QFileInfo(clsPath).fileName());
        // Both texts go into one arg call, so a percent sign followed by a digit in the path is
        // not taken for a place marker.
        m_status->SetText(QStringLiteral("Не удалось прочитать файл %1: %2")
                              .arg(QDir::toNativeSeparators(clsPath), QString::fromLocal8Bit(outcome.error.c_str())));
        emit loaded();
        return;
    }
    m_path = outcome.path;
    m_loadedPath = clsPath;
    // Reading the same file again keeps the view the user has set; another file does not.
    m_canvas->SetPath(m_path, same);
    m_fileLabel->setText(QFileInfo(clsPath).fileName() + "   " + Summary());
    m_status->SetText(RestingStatus());
    if (!m_path->m_diagnostics.empty()) {
        const ClsDiagnostic& first = m_path->m_diagnostics.front();
        // Replaces the resting status until the cursor next gives the line another text.
        m_status->SetText(QStringLiteral("Пропущено записей: %1; первая — строка %2: %3")
                              .arg(m_path->m_diagnostics.size())
                              .arg(first.line)
                              .arg(QString::fromStdString(first.text)));
    }
    if (m_loadingTape.isEmpty()) {
        m_loadStop.reset();
        m_loadDone.reset();
        emit loaded();
        return;
    }
    // The path is shown; the tape's lines follow from its conversion in memory.
    m_mappingTape = true;
    // Holding the path by shared pointer keeps it alive for this worker even if the window drops
    // it for another file.
    StartLoad([tape = NativePath(m_loadingTape), path = m_path](const DrawingProgress& progress) {
        LoadOutcome outcome;
        auto lines = std::make_shared<CTapeLines>();
        outcome.result = MapDrawingTapeLines(tape, *path, progress, *lines);
        outcome.tapeLines = std::move(lines);
        return outcome;
    });
}

void CTrajectoryWnd::TapeLinesLoaded(const LoadOutcome& outcome) {
    m_loadStop.reset();
    m_loadDone.reset();
    m_mappingTape = false;
    // A failed or empty mapping is no error for the user: the path stays on show and the status
    // names CLS lines only.
    if (outcome.result == DrawingLoad::Loaded && !outcome.tapeLines->Empty()) {
        m_tapeLines = outcome.tapeLines;
        // Noted only on success. With m_mappedTape left empty, a later LoadCls that names this
        // tape loads again instead of taking the short way.
        m_mappedTape = m_loadingTape;
    }
    emit loaded();
}

// The whole text as it was set, even where the label shows it elided.
QString CTrajectoryWnd::StatusText() const { return m_status->Text(); }

QString CTrajectoryWnd::Summary() const {
    if (!m_path) return {};
    QString text = QStringLiteral("ходов: %1, дуг: %2").arg(Count(m_path->Moves()), Count(m_path->Arcs()));
    if (m_path->m_flaggedArcs > 0)
        text += QStringLiteral(", с концом вне окружности: %1").arg(Count(m_path->m_flaggedArcs));
    return text;
}

QString CTrajectoryWnd::RestingStatus() const {
    if (!m_path) return {};
    // The figures `morvex info` gives for the file.
    return Summary() + QStringLiteral("   │   ") + FiguresText(m_path->m_figures);
}

void CTrajectoryWnd::ShowStatus(bool inside, double x, double y, long move) {
    if (!m_path) return;
    if (!inside) {
        // Forgotten, so that coming back over the same move shows its tooltip again.
        m_tip.clear();
        QToolTip::hideText();
        m_status->SetText(RestingStatus());
        return;
    }
    QString text;
    const PathView view = m_canvas->View();
    // In the iso view a point of the screen does not settle two of the axes' coordinates, so none
    // are shown.
    if (view != PathView::Iso) {
        text = QStringLiteral("%1 %2  %3 %4").arg(ViewAxisName(view, 0), Fixed4(x), ViewAxisName(view, 1), Fixed4(y));
    }
    // The move under the cursor: its parts, each a line of the tooltip.
    QStringList parts;
    // The canvas gives -1 for no move; the upper bound keeps the index within the path held now.
    if (move >= 0 && static_cast<std::size_t>(move) < m_path->Moves()) {
        const auto i = static_cast<std::size_t>(move);
        const std::uint64_t line = m_path->Line(i);
        const Vec3 end = m_path->End(i);
        QString place;
        // The tape's place is added only where the mapping knows this CLS line; without a tape the
        // text starts with the CLS line.
        if (TapeSpan span{}; m_tapeLines && m_tapeLines->Find(line, span)) {
            place = QStringLiteral("строка УП %1").arg(span.tapeLine);
            // A negative N means that there is no block number to show.
            if (span.tapeN >= 0) place += QStringLiteral(" (N%1)").arg(span.tapeN);
            place += QStringLiteral(", ");
        }
        if (!m_path->IsArc(i)) {
            parts << place + QStringLiteral("строка CLS %1: GOTO/%2").arg(line).arg(Point(end));
        } else {
            const ClsArc arc = m_path->ArcOf(i);
            // An arc spans several CLS lines: arc.line is the first one named and the move's own
            // line, with its GOTO, the last.
            parts << place + QStringLiteral("строки CLS %1–%2: CIRCLE/ центр %3, R %4 → GOTO/%5")
                                 .arg(arc.line)
                                 .arg(line)
                                 .arg(Point(arc.centre), Fixed4(arc.radius), Point(end));
            if (arc.flagged)
                parts << QStringLiteral("конец дуги вне окружности на %1 мм").arg(Fixed4(ArcDeviation(arc, end)));
        }
        const std::uint32_t feed = m_path->Feed(i);
        // kNoFeed is no index into m_feeds, so a move without a feed gets no F part.
        if (feed != kNoFeed) parts << QStringLiteral("F %1").arg(m_path->m_feeds[feed], 0, 'g', 10);
    }
    if (!parts.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("   │   ");
        text += parts.join(QStringLiteral("  — "));
    }
    m_status->SetText(text);
    // The whole finding at the cursor, however narrow the window.
    const QString tip = parts.join(QLatin1Char('\n'));
    // Called for each report of the cursor, so the tooltip is touched only when its text changes;
    // it then stays where it came up instead of being shown anew at every step.
    if (tip != m_tip) {
        m_tip = tip;
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(m_canvas->mapToGlobal(m_canvas->CursorPosition().toPoint()) + QPoint(12, 16), tip,
                               m_canvas);
        }
    }
}

void CTrajectoryWnd::closeEvent(QCloseEvent* event) {
    // Closing ends a load under way, and the status must not go on saying that it is reading. A
    // path already shown is kept for when the window is opened again.
    if (Loading()) {
        StopLoad();
        m_status->SetText(m_path ? RestingStatus() : QStringLiteral("Нет траектории: преобразуйте файл"));
    }
    QWidget::closeEvent(event);
}

void CTrajectoryWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through closeEvent, so Escape stops a load as the window's close button does.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// What the label itself shows, with the ellipsis if the text did not fit.
QString CTrajectoryWnd::ShownStatusText() const { return m_status->text(); }
