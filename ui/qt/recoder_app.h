// The application object: prepares Qt and runs the main dialog until it is cancelled.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QString>
#include <QStringList>

class CRecoderDlg;

// Installs Qt's own translations for `locale` (the Open dialog, the buttons of
// message boxes, the fields' context menu), looked for beside the program and
// then in Qt's translations folder. False when none was found for the locale.
bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale);

// The program's start options, after Qt has taken its own.
struct CGuiOptions {
    bool showAbout = false;  // hidden aid for screenshots: the About box at start
    QString file;            // the tape to choose at start (a file manager's "Open with")
};
// `arguments` with the program's name first: "--show-about", "--" (the end of the
// options) and the first other argument as the tape; further ones are ignored.
CGuiOptions ParseGuiArguments(const QStringList& arguments);
// Carries the start options into a dialog about to open: the tape is chosen (or
// reported as not found) and the About box opened once the dialog is up.
void ApplyStartOptions(CRecoderDlg& dialog, const CGuiOptions& options);

class CRecoderApp : public QApplication {
    Q_OBJECT
public:
    CRecoderApp(int& argc, char** argv);

    // Runs the main dialog modally; when it ends the program ends. Returns false,
    // as there is no message loop to start after the dialog.
    bool InitInstance();

    const CGuiOptions& Options() const { return m_options; }

private:
    CGuiOptions m_options;
};
