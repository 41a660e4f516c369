// The "Траектория" window: the last converted tool path in the XY, XZ, YZ and
// isometric views, with the CLS line under the cursor in its status line.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QFutureWatcher>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "drawing_path.h"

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

    // Reads the CLS file in a worker thread, with its progress in the status
    // line, and then shows its path; until then the path before stays. A newer
    // load replaces one under way. Loading the same file again keeps the zoom
    // and position; another file is fitted to the window. With the tape it was
    // converted from, the status line names the tape line and N number of the
    // move under the cursor.
    void LoadCls(const QString& clsPath, const QString& tapePath = QString());
    bool Loading() const { return m_loadStop != nullptr; }

    CPathCanvas* Canvas() const { return m_canvas; }
    QString StatusText() const;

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
        std::shared_ptr<const CDrawingPath> path;
        DrawingLoad result = DrawingLoad::Stopped;
        std::string error;
    };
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
    QLabel* m_status;
    QProgressBar* m_progress;
    std::shared_ptr<const CDrawingPath> m_path;
    QString m_loadedPath;

    // The load under way: told to stop through m_loadStop, its progress in
    // thousandths. Loads it replaced are waited for when the window goes.
    QFutureWatcher<LoadOutcome> m_load;
    std::shared_ptr<std::atomic<bool>> m_loadStop;
    std::shared_ptr<std::atomic<int>> m_loadDone;
    QString m_loadingPath;
    QTimer m_progressTimer;
    std::vector<QFuture<LoadOutcome>> m_replaced;
};
