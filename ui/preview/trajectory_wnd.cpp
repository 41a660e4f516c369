/*
 * Shows a tool path and puts the move under the cursor into words. LoadCls does all its work
 * before it returns: it reads the CLS file into a new CToolPath, flags arcs, maps the tape's lines
 * if a tape is given, and then shares that one object between m_path and the canvas. The canvas
 * reports the cursor through m_onHover with a move index, which ShowStatus looks up in m_path, so
 * the two must change together.
 */
#include "trajectory_wnd.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cls_format.h"
#include "cls_reader.h"
#include "file_io.h"
#include "path_canvas.h"
#include "tape_check.h"
#include "text_reader.h"

namespace {

// FormatFixed4 returns the end of what it wrote, so the length is a pointer difference and no
// terminating zero is relied on.
QString Fixed4(double value) {
    char buffer[kFixed4MaxChars];
    return QString::fromLatin1(buffer, static_cast<int>(FormatFixed4(buffer, value) - buffer));
}

QString Point(const Vec3& p) { return Fixed4(p.x) + "," + Fixed4(p.y) + "," + Fixed4(p.z); }

std::string NativePath(const QString& path) {
#ifdef Q_OS_WIN
    return path.toUtf8().toStdString();  // the engine's paths are UTF-8 on Windows
#else
    return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace

CTrajectoryWnd::CTrajectoryWnd(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Траектория"));
    setObjectName(QStringLiteral("trajectoryWindow"));

    m_viewBox = new QComboBox(this);
    m_viewBox->setObjectName(QStringLiteral("view"));
    // The item data carries the PathView for the handler below, but main() picks a view by index,
    // so the order XY, XZ, YZ, Iso must match its list.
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
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setMinimumWidth(100);
    // With its width hint ignored, a long status text cannot widen the window.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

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
    layout->addWidget(m_status);

    // Connected after the items are added, so filling the box calls nothing; the first item, XY,
    // is also the view the canvas starts with.
    connect(m_viewBox, &QComboBox::currentIndexChanged, this, [this](int) {
        m_canvas->SetView(static_cast<PathView>(m_viewBox->currentData().toInt()));
    });
    connect(m_fitButton, &QPushButton::clicked, this, [this] { m_canvas->Fit(); });
    m_canvas->m_onHover = [this](bool inside, Vec2 world, long move) { ShowStatus(inside, world.x, world.y, move); };

    m_status->setText(QStringLiteral("Нет траектории: преобразуйте файл"));
    resize(900, 680);
}

void CTrajectoryWnd::LoadCls(const QString& clsPath, const QString& tapePath) {
    auto path = std::make_shared<CToolPath>();
    std::string error;
    const bool ok = ReadClsFile(NativePath(clsPath), *path, error);
    // Compared before m_loadedPath is overwritten. The test is on the spelling of the path, and a
    // failed load clears both members, so the load after it is fitted afresh.
    const bool same = clsPath == m_loadedPath && m_path != nullptr;
    if (!ok) {
        m_path.reset();
        m_loadedPath.clear();
        m_canvas->SetPath(nullptr, false);
        m_fileLabel->setText(QFileInfo(clsPath).fileName());
        m_status->setText(QStringLiteral("Не удалось прочитать файл %1: %2")
                              .arg(QDir::toNativeSeparators(clsPath), QString::fromLocal8Bit(error.c_str())));
        return;
    }
    // Has to come before Summary(), which counts the flagged arcs, and while the path can still be
    // modified.
    FlagArcs(*path, kDefaultArcTolerance);
    if (!tapePath.isEmpty()) {
        const std::string tape = NativePath(tapePath);
        if (std::FILE* file = morvex::OpenFile(tape, "rb")) {
            CFileSource bytes(file, 0);
            MapTapeLines(bytes, FileNameOf(tape), *path);
            std::fclose(file);
        }
    }
    m_path = path;
    m_loadedPath = clsPath;
    m_canvas->SetPath(m_path, same);
    m_fileLabel->setText(QFileInfo(clsPath).fileName() + "   " + Summary());
    m_status->setText(Summary());
    if (!m_path->m_diagnostics.empty()) {
        const ClsDiagnostic& first = m_path->m_diagnostics.front();
        // The record's text goes in last, so that no later arg() takes a percent marker in it for
        // its own.
        m_status->setText(QStringLiteral("Пропущено записей: %1; первая — строка %2: %3")
                              .arg(m_path->m_diagnostics.size())
                              .arg(first.line)
                              .arg(QString::fromStdString(first.text)));
    }
}

QString CTrajectoryWnd::StatusText() const { return m_status->text(); }

QString CTrajectoryWnd::Summary() const {
    if (!m_path) return {};
    QString text = QStringLiteral("ходов: %1, дуг: %2").arg(m_path->m_moves.size()).arg(m_path->m_arcs.size());
    const std::size_t flagged = m_path->FlaggedArcs();
    if (flagged > 0) text += QStringLiteral(", с концом вне окружности: %1").arg(flagged);
    return text;
}

// Coordinates come first, then the move. With no move near the cursor the coordinates stand alone,
// and in the iso view the line is then empty.
void CTrajectoryWnd::ShowStatus(bool inside, double x, double y, long move) {
    // After a failed load this return keeps the error message in place while the cursor moves.
    if (!m_path) return;
    if (!inside) {
        m_status->setText(Summary());
        return;
    }
    QString text;
    const PathView view = m_canvas->View();
    // In the iso view x and y are projected values that belong to no single axis, so they are left
    // out.
    if (view != PathView::Iso) {
        text = QStringLiteral("%1 %2  %3 %4").arg(ViewAxisName(view, 0), Fixed4(x), ViewAxisName(view, 1), Fixed4(y));
    }
    if (move >= 0 && static_cast<std::size_t>(move) < m_path->m_moves.size()) {
        const ClsMove& m = m_path->m_moves[static_cast<std::size_t>(move)];
        if (!text.isEmpty()) text += QStringLiteral("   │   ");
        if (const TapeSpan* span = m_path->TapeSpanOf(m.line)) {
            text += QStringLiteral("строка УП %1").arg(span->tapeLine);
            // N0 is shown; a negative tapeN leaves the number out.
            if (span->tapeN >= 0) text += QStringLiteral(" (N%1)").arg(span->tapeN);
            text += QStringLiteral(", ");
        }
        if (m.arc < 0) {
            text += QStringLiteral("строка CLS %1: GOTO/%2").arg(m.line).arg(Point(m.end));
        } else {
            const ClsArc& arc = m_path->m_arcs[static_cast<std::size_t>(m.arc)];
            text += QStringLiteral("строки CLS %1–%2: CIRCLE/ центр %3, R %4 → GOTO/%5")
                        .arg(arc.line)
                        .arg(m.line)
                        .arg(Point(arc.centre), Fixed4(arc.radius), Point(m.end));
            if (arc.flagged)
                text += QStringLiteral("  — конец дуги вне окружности на %1 мм").arg(Fixed4(ArcDeviation(arc, m.end)));
        }
        // The feed is an index into m_feeds. The 'g' format drops trailing zeros: 250.0 gives "F
        // 250" and 0.125 gives "F 0.125".
        if (m.feed != kNoFeed) text += QStringLiteral("  F %1").arg(m_path->m_feeds[m.feed], 0, 'g', 10);
    }
    m_status->setText(text);
}

void CTrajectoryWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
