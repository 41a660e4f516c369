// The dialog's window menu: the preview and About items, in the Windows system
// menu where there is one, else in a menu of the dialog's own.
#include "recoder_dlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

QMenu* CRecoderDlg::CreateWindowMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("windowMenu"));
    menu->setSeparatorsCollapsible(false);
    auto add = [this, menu](const QString& text, unsigned command) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnSysCommand(command); });
        return action;
    };
    add(PreviewItemText(), kPreviewCommand);
#ifndef Q_OS_WIN
    // The window manager's menu cannot take the About item here, so this menu ends
    // the way the system menu does: Close, a separator and the About item.
    add(QStringLiteral("Закрыть"), kCloseCommand)->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    menu->addSeparator();
    add(AboutItemText(), kAboutCommand);
#endif
    return menu;
}

void CRecoderDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (IsRunning()) return;
    QMenu* menu = CreateWindowMenu(this);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(QPoint(width() / 4, height() / 4));
    menu->exec(at);
    delete menu;
    event->accept();
}

void CRecoderDlg::AddSystemMenuItems() {
#ifdef Q_OS_WIN
    HMENU systemMenu = ::GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    const QString text = AboutItemText();
    if (systemMenu != nullptr && !text.isEmpty()) {
        ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(systemMenu, MF_STRING, kAboutCommand, reinterpret_cast<LPCWSTR>(text.utf16()));
    }
#endif
}

#ifdef Q_OS_WIN
bool CRecoderDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SYSCOMMAND && (static_cast<unsigned>(msg->wParam) & 0xFFF0) == kAboutCommand) {
            OnSysCommand(static_cast<unsigned>(msg->wParam), static_cast<qintptr>(msg->lParam));
            *result = 0;
            return true;
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif
