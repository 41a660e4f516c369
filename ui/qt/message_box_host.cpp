#include "message_box_host.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "dialog_logic.h"

QString ApplicationTitle() {
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty()) return QCoreApplication::applicationName();
    return QFileInfo(path).completeBaseName();
}

void CMessageBoxHost::Prepare(QMessageBox& box, const QString& text, QMessageBox::Icon icon,
                              QMessageBox::StandardButtons buttons) {
    box.setWindowTitle(ApplicationTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(MessageBoxText(text.toStdString())));
    box.setIcon(icon);
    box.setStandardButtons(buttons);
    box.setWindowModality(Qt::ApplicationModal);
}

void CMessageBoxHost::ShowMessage(std::string_view text, MessageKind kind, const CMessageContext&) {
    QMessageBox box(m_parent);
    Prepare(box, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
            kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
            QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool CMessageBoxHost::AskYesNo(std::string_view text) {
    QMessageBox box(m_parent);
    Prepare(box, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() != QMessageBox::No;
}
