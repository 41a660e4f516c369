// The main dialog's fixed texts: caption, help lines, menu items and file types,
// in Qt's form; the texts both dialogs show come from dialog_logic.
#include "recoder_dlg.h"

#include "dialog_controls.h"

QString CRecoderDlg::Caption() { return QString::fromUtf8(MainDialogTemplate().caption); }

const QStringList& CRecoderDlg::HelpLines() {
    static const QStringList lines = [] {
        QStringList shown;
        for (const std::string& line : DialogHelpLines()) shown << QString::fromStdString(line);
        return shown;
    }();
    return lines;
}

QString CRecoderDlg::AboutItemText() { return QString::fromUtf8(kAboutItemText); }
QString CRecoderDlg::PreviewItemText() { return QString::fromUtf8(kPreviewItemText); }

QStringList CRecoderDlg::FileTypes() {
    QStringList types;
    for (const CSourceFileType& type : kSourceFileTypes) types << QString::fromUtf8(type.description);
    return types;
}
