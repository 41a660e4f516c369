// Shows the engine's messages in message boxes, modal over a parent window.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "recoder.h"

// The caption of every message box: the executable's file name without its extension.
QString ApplicationTitle();

class CMessageBoxHost : public CRecoderHost {
public:
    explicit CMessageBoxHost(QWidget* parent = nullptr) : m_parent(parent) {}

    // Information: an OK button and no icon; Error: OK and the critical icon.
    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
    // Yes and No with the question icon; true unless the answer is No.
    bool AskYesNo(std::string_view text) override;

    // Builds the box ShowMessage or AskYesNo runs (exposed for checks of its form);
    // the text's tabs are shown as blanks.
    static void Prepare(QMessageBox& box, const QString& text, QMessageBox::Icon icon,
                        QMessageBox::StandardButtons buttons);

private:
    QPointer<QWidget> m_parent;
};
