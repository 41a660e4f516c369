#include "recoder_app.h"

#include <QTimer>

#include "message_box_host.h"
#include "recoder_dlg.h"
#include "resources.h"

CRecoderApp::CRecoderApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The title of message boxes is the executable's name; nothing else is set
    // so that window captions stay exactly as the dialogs give them.
    setApplicationName(ApplicationTitle());
    setApplicationVersion(QStringLiteral(MORVEX_VERSION));
    LoadMorvexResources();
    setWindowIcon(QIcon(QStringLiteral(":/morvex/icon128.png")));
    setQuitOnLastWindowClosed(false);
}

bool CRecoderApp::InitInstance() {
    CRecoderDlg dialog;
    if (m_showAbout) {
        QTimer::singleShot(300, &dialog, [&dialog] { dialog.OnSysCommand(CRecoderDlg::kAboutCommand); });
    }
    dialog.exec();
    return false;
}
