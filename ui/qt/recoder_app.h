// The application object: prepares Qt and runs the main dialog until it is cancelled.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "gui_options.h"

class CRecoderDlg;
class QLockFile;

// Each open dialog holds a numbered slot (a lock file in `folder`); a new one
// takes the lowest free slot, so that a second "Open with" opens its dialog
// apart from the first one. The slot's number, -1 when none could be taken;
// `lock` holds it until it is deleted.
int TakeWindowSlot(const QString& folder, QLockFile*& lock);

// Installs Qt's own translations for `locale` (the Open dialog, the buttons of
// message boxes, the fields' context menu), looked for beside the program and
// then in Qt's translations folder. False when none was found for the locale.
bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale);

// The program's start options (ParseGuiOptions), after Qt has taken its own;
// the tape's name in the file system's encoding.
CGuiOptions ParseGuiArguments(const QStringList& arguments);
// Carries the start options into a dialog about to open: the tape is chosen (or
// reported as not found) and the About box opened once the dialog is up.
void ApplyStartOptions(CRecoderDlg& dialog, const CGuiOptions& options);

class CRecoderApp : public QApplication {
    Q_OBJECT
public:
    CRecoderApp(int& argc, char** argv);
    ~CRecoderApp() override;

    // Runs the main dialog modally; when it ends the program ends. Returns false,
    // as there is no message loop to start after the dialog.
    bool InitInstance();

    const CGuiOptions& Options() const { return m_options; }

private:
    CGuiOptions m_options;
    QLockFile* m_slotLock = nullptr;
};
