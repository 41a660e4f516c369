// The dialog as the engine's host: messages through its boxes, and the run's
// progress window and repainting while the engine works.
#include "recoder_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressDialog>

#include "file_choice.h"

namespace {

// The engine offers no way to stop a run half-way, so the progress window has
// no Cancel button nor close box, and Escape leaves it open; it goes by itself
// when a message box opens or the run ends.
class CRunProgressWnd final : public QProgressDialog {
public:
    CRunProgressWnd(const QString& text, QWidget* parent)
        : QProgressDialog(text, QString(), 0, 1000, parent,
                          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QStringLiteral("progress"));
        setWindowTitle(ApplicationTitle());
        setWindowModality(Qt::WindowModal);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
    }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

void CRecoderDlg::ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    BoxOpens();
    m_messages->ShowMessage(text, kind, context);
    BoxCloses();
}

bool CRecoderDlg::AskYesNo(std::string_view text) {
    BoxOpens();
    const bool yes = m_messages->AskYesNo(text);
    BoxCloses();
    return yes;
}

bool CRecoderDlg::OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) {
    const bool goOn = m_messages->OnProgress(bytesRead, bytesTotal);
    if (m_running && m_paintPacing.Due(m_runClock.elapsed())) KeepPainting(bytesRead, bytesTotal);
    return goOn;
}

bool CRecoderDlg::WantsBlockEvents() const { return m_messages->WantsBlockEvents(); }

void CRecoderDlg::OnBlockDone(const CBlockEvent& block) { m_messages->OnBlockDone(block); }

void CRecoderDlg::BeginProgress() {
    m_runClock.start();
    m_paintPacing.Restart(0);
    m_progressPolicy.RunStarts(m_runClock.elapsed());
}

void CRecoderDlg::BoxOpens() {
    m_progressPolicy.BoxOpens(m_runClock.elapsed());
    if (m_progress != nullptr) m_progress->hide();
}

void CRecoderDlg::BoxCloses() {
    m_progressPolicy.BoxCloses(m_runClock.elapsed());
    m_paintPacing.Restart(m_runClock.elapsed());
}

void CRecoderDlg::KeepPainting(std::uint64_t bytesRead, std::uint64_t bytesTotal) {
    if (!m_running) return;
    if (m_progressPolicy.Shows(m_runClock.elapsed())) {
        if (m_progress == nullptr) {
            const QString text = QString::fromStdString(ProgressText("%1")).arg(FromEngineText(m_choice.fileName));
            m_progress = new CRunProgressWnd(text, this);
        }
        const int permille = ProgressPermille(bytesRead, bytesTotal);
        if (permille < 0) {
            m_progress->setRange(0, 0);  // size unknown: a busy indicator
        } else {
            m_progress->setValue(permille);
        }
        if (!m_progress->isVisible()) m_progress->show();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CRecoderDlg::EndProgress() {
    if (m_running) m_progressPolicy.RunEnds(m_runClock.isValid() ? m_runClock.elapsed() : 0);
    delete m_progress;
    m_progress = nullptr;
}
