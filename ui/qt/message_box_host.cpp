#include "message_box_host.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

#include "folder_report_dlg.h"

QString ApplicationTitle() {
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty()) return QCoreApplication::applicationName();
    return QFileInfo(path).completeBaseName();
}

// The box of the original converter: the error icon for its Error messages,
// none for the rest. What a message weighs is its severity, told apart.
QMessageBox::Icon CMessageBoxHost::IconOf(MessageKind kind) {
    return kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
}

int CMessageBoxHost::CaptionWidth(const QString& caption) {
    // Title bars draw their caption in a bold font somewhat larger than the
    // application's, beside the window's icon and its close box.
    QFont title = QApplication::font();
    title.setBold(true);
    if (title.pointSizeF() > 0) title.setPointSizeF(title.pointSizeF() * 1.25);
    constexpr int kTitleBarButtons = 110;
    return QFontMetrics(title).horizontalAdvance(caption) + kTitleBarButtons;
}

void CMessageBoxHost::Prepare(QMessageBox& box, const QString& text, QMessageBox::Icon icon,
                              QMessageBox::StandardButtons buttons) {
    box.setWindowTitle(ApplicationTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(icon);
    box.setStandardButtons(buttons);
    box.setWindowModality(Qt::ApplicationModal);
    // A narrow box would have its caption cut by the window manager.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

void CMessageBoxHost::ShowMessage(const CBoxMessage& message) {
    QMessageBox box(m_parent);
    Prepare(box, QString::fromStdString(message.shown), IconOf(message.kind), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool CMessageBoxHost::AskYesNo(const CBoxMessage& question) {
    QMessageBox box(m_parent);
    Prepare(box, QString::fromStdString(question.shown), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() != QMessageBox::No;
}

void CMessageBoxHost::ShowFolderReport(const CFolderOutcome& outcome) {
    CFolderReportDlg report(outcome, m_parent);
    report.setWindowModality(Qt::ApplicationModal);
    report.exec();
}
