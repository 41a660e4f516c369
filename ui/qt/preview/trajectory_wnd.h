// The "Траектория" window: the last converted tool path in the XY, XZ, YZ and
// isometric views, with the CLS line under the cursor in its status line.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFutureWatcher>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "drawing_path.h"

class CStatusLine;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class CPathCanvas;

class CTrajectoryWnd : public QWidget {
    Q_OBJECT

public:
    explicit CTrajectoryWnd(QWidget* parent = nullptr);

    ~CTrajectoryWnd() override;

    // Reads the CLS file in a worker thread, its progress shown, and then shows
    // its path; until then the path of another file before stays. A newer load
    // replaces one under way. The same file again keeps the zoom and position, and
    // is not read again while unchanged; written anew, its old path goes before
    // the new one is read. Another file is fitted to the window. With the tape it was converted from, the status
    // line names the tape line and N number of the move under the cursor once
    // the tape, converted in memory after the path is shown, has told them.
    void LoadCls(const QString& clsPath, const QString& tapePath = QString());
    bool Loading() const { return m_loadStop != nullptr; }

    CPathCanvas* Canvas() const { return m_canvas; }
    // The whole status line (the label may show it elided, the rest in its tooltip).
    QString StatusText() const;
    // What the status line shows as it fits the window.
    QString ShownStatusText() const;
    // The tooltip at the cursor: the whole text of the move under it; empty off the path.
    QString CursorTip() const { return m_tip; }

signals:
    // A load has ended: its path is shown, or the status line says why not.
    void loaded();

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;
    // A closed window stops its load.
    void closeEvent(QCloseEvent* event) override;

private:
    struct LoadOutcome {
        DrawingLoad result = DrawingLoad::Stopped;
        std::shared_ptr<const CDrawingPath> path;  // of the CLS file
        std::string error;
        std::shared_ptr<const CTapeLines> tapeLines;  // of the tape, after the path
    };
    void StartLoad(const std::function<LoadOutcome(const DrawingProgress&)>& work);
    void PathLoaded(const LoadOutcome& outcome);
    void TapeLinesLoaded(const LoadOutcome& outcome);
    void StopLoad();
    void LoadDone();
    void ShowProgress();
    void ShowStatus(bool inside, double x, double y, long move);
    QString Summary() const;        // moves, arcs and flagged arcs
    QString RestingStatus() const;  // the summary and the path's figures

    CPathCanvas* m_canvas;
    QComboBox* m_viewBox;
    QPushButton* m_fitButton;
    QLabel* m_fileLabel;
    CStatusLine* m_status;
    QString m_tip;
    QProgressBar* m_progress;
    std::shared_ptr<const CDrawingPath> m_path;
    std::shared_ptr<const CTapeLines> m_tapeLines;
    QString m_loadedPath;
    QString m_mappedTape;  // the tape m_tapeLines come from

    // The load under way: told to stop through m_loadStop, its progress in
    // thousandths. Loads it replaced are waited for when the window goes.
    QFutureWatcher<LoadOutcome> m_load;
    std::shared_ptr<std::atomic<bool>> m_loadStop;
    std::shared_ptr<std::atomic<int>> m_loadDone;
    QString m_loadingPath, m_loadingTape;
    bool m_mappingTape = false;  // the second part of the load: the tape lines
    QTimer m_progressTimer;
    std::vector<QFuture<LoadOutcome>> m_replaced;
};
