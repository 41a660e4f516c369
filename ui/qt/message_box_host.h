// Shows the dialog's messages in message boxes, modal over a parent window.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "conversion_run.h"

// The caption of every message box: the executable's file name without its extension.
QString ApplicationTitle();

class CMessageBoxHost : public CDialogBoxes {
public:
    explicit CMessageBoxHost(QWidget* parent = nullptr) : m_parent(parent) {}

    // An OK button; the icon tells the severity: none for info, the warning
    // icon for a warning, the critical icon for an error.
    void ShowMessage(const CBoxMessage& message) override;
    // Yes and No with the question icon; true unless the answer is No.
    bool AskYesNo(const CBoxMessage& question) override;
    // The folder run's list in a window of its own (CFolderReportDlg), modal.
    void ShowFolderReport(const CFolderOutcome& outcome) override;

    static QMessageBox::Icon IconOf(MessageKind kind);
    // Builds the box ShowMessage or AskYesNo runs (exposed for checks of its
    // form): captioned with the program's name, never narrower than that caption
    // needs in a title bar, its text shown as plain text.
    static void Prepare(QMessageBox& box, const QString& text, QMessageBox::Icon icon,
                        QMessageBox::StandardButtons buttons);
    // The width a box needs for its caption in the window manager's title bar.
    static int CaptionWidth(const QString& caption);

private:
    QPointer<QWidget> m_parent;
};
