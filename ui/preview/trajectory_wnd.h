// The "Траектория" window: the last converted tool path in the XY, XZ, YZ and
// isometric views, with the CLS line under the cursor in its status line.
#pragma once

#include <memory>

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class CPathCanvas;
class CToolPath;

class CTrajectoryWnd : public QWidget {
    Q_OBJECT

public:
    explicit CTrajectoryWnd(QWidget* parent = nullptr);

    // Reads the CLS file and shows its path. Loading the same file again keeps the
    // zoom and position; another file is fitted to the window. With the tape it
    // was converted from, the status line names the tape line and N number of
    // the move under the cursor.
    void LoadCls(const QString& clsPath, const QString& tapePath = QString());

    CPathCanvas* Canvas() const { return m_canvas; }
    QString StatusText() const;

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowStatus(bool inside, double x, double y, long move);
    QString Summary() const;

    CPathCanvas* m_canvas;
    QComboBox* m_viewBox;
    QPushButton* m_fitButton;
    QLabel* m_fileLabel;
    QLabel* m_status;
    std::shared_ptr<CToolPath> m_path;
    QString m_loadedPath;
};
