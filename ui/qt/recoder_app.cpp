#include "recoder_app.h"

#include <QDir>
#include <QLockFile>
#include <QScreen>
#include <QStandardPaths>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "file_choice.h"
#include "message_box_host.h"
#include "recoder_dlg.h"
#include "resources.h"
#include "window_placement.h"

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
    // A Windows installation carries them in "translations" beside the program;
    // a Linux one uses the system's Qt translations.
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    bool installed = false;
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            installed = true;
            break;
        }
        delete translator;
    }
    if (!installed) return false;
    // What Qt's catalogue lacks (the Open dialog's "Folder"), from the program's own.
    auto* own = new QTranslator(&app);
    if (!own->load(locale, QStringLiteral("morvex"), QStringLiteral("_"), QStringLiteral(":/morvex/translations")) ||
        !QCoreApplication::installTranslator(own)) {
        delete own;
    }
    return true;
}

CGuiOptions ParseGuiArguments(const QStringList& arguments) {
    std::vector<std::string> texts;
    for (const QString& argument : arguments) texts.push_back(ToEngineText(argument));
    return ParseGuiOptions(texts);
}

int TakeWindowSlot(const QString& folder, QLockFile*& lock) {
    lock = nullptr;
    if (folder.isEmpty() || !QDir().mkpath(folder)) return -1;
    constexpr int kSlots = 64;
    for (int slot = 0; slot < kSlots; ++slot) {
        auto* file = new QLockFile(QDir(folder).filePath(QStringLiteral("morvex-gui-%1.lock").arg(slot)));
        // A slot stays taken as long as its program runs; one left by a program
        // that ended without removing it is free again.
        file->setStaleLockTime(0);
        if (file->tryLock(0)) {
            lock = file;
            return slot;
        }
        delete file;
    }
    return -1;
}

CRecoderApp::CRecoderApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The title of message boxes is the executable's name; nothing else is set
    // so that window captions stay exactly as the dialogs give them.
    setApplicationName(ApplicationTitle());
    setApplicationVersion(QStringLiteral(MORVEX_VERSION));
    // The desktop entry (morvex.desktop) the window belongs to, so that docks and
    // task bars match it to its launcher.
    setDesktopFileName(QStringLiteral("morvex"));
    LoadMorvexResources();
    setWindowIcon(QIcon(QStringLiteral(":/morvex/icon128.png")));
    setQuitOnLastWindowClosed(false);
    InstallQtTranslations(*this, QLocale::system());
    m_options = ParseGuiArguments(arguments());
}

void ApplyStartOptions(CRecoderDlg& dialog, const CGuiOptions& options) {
    if (!options.file.empty()) {
        // Once the dialog is up, so that a "not found" box stands over it.
        QTimer::singleShot(0, &dialog, [&dialog, file = FromEngineText(options.file)] { dialog.SelectSource(file); });
    }
    if (options.showAbout) {
        QTimer::singleShot(300, &dialog, [&dialog] { dialog.OnSysCommand(CRecoderDlg::kAboutCommand); });
    }
}

CRecoderApp::~CRecoderApp() { delete m_slotLock; }

bool CRecoderApp::InitInstance() {
    CRecoderDlg dialog;
    ApplyStartOptions(dialog, m_options);
    // A second dialog opens down and to the right of the first one.
    const int slot = TakeWindowSlot(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), m_slotLock);
    if (slot > 0 && dialog.screen() != nullptr) {
        const QRect screen = dialog.screen()->availableGeometry();
        dialog.move(SlotPlace(screen, dialog.size(), slot));
    }
    dialog.exec();
    return false;
}
