// The "Траектория" window of the dialog: opened from the window menu beside the
// dialog, on the dialog's screen, and reloaded after every run that converted.
#include "recoder_dlg.h"

#include <QScreen>

#include "trajectory_wnd.h"
#include "window_placement.h"

void CRecoderDlg::OpenPreview() {
    const bool opening = !m_preview;
    if (opening) {
        // A child of the dialog, so that the dialog's modality does not block it,
        // but a window of its own.
        auto* window = new CTrajectoryWnd(this);
        window->setWindowFlag(Qt::Window, true);
        window->setAttribute(Qt::WA_DeleteOnClose, true);
        m_preview = window;
    }
    auto* window = static_cast<CTrajectoryWnd*>(m_preview.data());
    if (!m_lastCls.isEmpty()) window->LoadCls(m_lastCls, m_lastTape);
    if (opening) PlacePreview(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void CRecoderDlg::ReloadPreview() {
    if (m_preview && !m_lastCls.isEmpty()) static_cast<CTrajectoryWnd*>(m_preview.data())->LoadCls(m_lastCls, m_lastTape);
}

void CRecoderDlg::PlacePreview(QWidget* window) {
    QScreen* screen = this->screen();
    if (screen == nullptr) return;
    // The window's frame is not known before it is first shown: the dialog's
    // frame tells how much the window manager adds.
    const QRect dialogFrame = frameGeometry();
    const QSize frame = dialogFrame.size() - geometry().size();
    const QRect place = PlaceBeside(dialogFrame, window->size() + frame,
                                    window->minimumSizeHint().expandedTo(window->minimumSize()) + frame,
                                    screen->availableGeometry());
    window->resize(place.size() - frame);
    window->move(place.topLeft());  // the position of a window's frame
}
