#include "recoder_app.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "message_box_host.h"
#include "recoder_dlg.h"
#include "resources.h"

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
    // A Windows installation carries them in "translations" beside the program;
    // a Linux one uses the system's Qt translations.
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            return true;
        }
        delete translator;
    }
    return false;
}

CGuiOptions ParseGuiArguments(const QStringList& arguments) {
    CGuiOptions options;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && argument == QLatin1String("--show-about")) {
            options.showAbout = true;
        } else if (!optionsEnd && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // an option of another version: ignored
        } else if (options.file.isEmpty()) {
            options.file = argument;
        }
    }
    return options;
}

CRecoderApp::CRecoderApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The title of message boxes is the executable's name; nothing else is set
    // so that window captions stay exactly as the dialogs give them.
    setApplicationName(ApplicationTitle());
    setApplicationVersion(QStringLiteral(MORVEX_VERSION));
    LoadMorvexResources();
    setWindowIcon(QIcon(QStringLiteral(":/morvex/icon128.png")));
    setQuitOnLastWindowClosed(false);
    InstallQtTranslations(*this, QLocale::system());
    m_options = ParseGuiArguments(arguments());
}

void ApplyStartOptions(CRecoderDlg& dialog, const CGuiOptions& options) {
    if (!options.file.isEmpty()) {
        // Once the dialog is up, so that a "not found" box stands over it.
        QTimer::singleShot(0, &dialog, [&dialog, file = options.file] { dialog.SelectSource(file); });
    }
    if (options.showAbout) {
        QTimer::singleShot(300, &dialog, [&dialog] { dialog.OnSysCommand(CRecoderDlg::kAboutCommand); });
    }
}

bool CRecoderApp::InitInstance() {
    CRecoderDlg dialog;
    ApplyStartOptions(dialog, m_options);
    dialog.exec();
    return false;
}
