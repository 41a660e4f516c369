// The dialog's part in a run: the progress window with its Cancel button, shown
// while the engine works (the run object decides when), and the repainting.
#include "recoder_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressDialog>

#include "file_choice.h"

namespace {

// The progress of a long run, over the dialog: the tape's name, a bar and
// "Отмена", which stops the run; so do Escape and closing the window, where a
// window manager gives it a close box all the same.
class CRunProgressWnd final : public QProgressDialog {
public:
    CRunProgressWnd(const QString& text, QWidget* parent)
        : QProgressDialog(text, QStringLiteral("Отмена"), 0, 1000, parent,
                          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QStringLiteral("progress"));
        setWindowTitle(ApplicationTitle());
        setWindowModality(Qt::WindowModal);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        cancel();
    }
};

}  // namespace

QWidget* CRecoderDlg::ProgressWindow() const {
    return m_progress != nullptr && m_progress->isVisible() ? m_progress : nullptr;
}

void CRecoderDlg::ShowProgress(const std::string& text, int permille) {
    if (m_progress == nullptr) {
        m_progress = new CRunProgressWnd(FromEngineText(text), this);
        connect(m_progress, &QProgressDialog::canceled, this, [this] { m_run.Stop(); });
    }
    if (permille < 0) {
        m_progress->setRange(0, 0);  // size unknown: a busy indicator
    } else {
        m_progress->setValue(permille);
    }
    if (!m_progress->isVisible()) m_progress->show();
}

void CRecoderDlg::HideProgress() {
    delete m_progress;
    m_progress = nullptr;
}

void CRecoderDlg::KeepAlive() {
    // Every event, so that "Отмена" can be pressed; the dialog's own commands
    // wait for the run's end (they check that it is busy).
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

long long CRecoderDlg::NowMs() const { return m_clock.elapsed(); }
