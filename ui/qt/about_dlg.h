// The About box: program name, version, the maker's notice and OK.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The three texts are static, so a caller can read them without building a dialog.
    // QStringLiteral lays the characters out at compile time, so a call allocates nothing.
    static QString Caption() { return QStringLiteral("О Квирон . . . ."); }
    static QString VersionText() { return QStringLiteral("Квирон. Version 2.67.56"); }
    static QString NoticeText() { return QStringLiteral("© Квирон. Все права защищены."); }

    QPushButton* OkButton() const { return m_ok; }

private:
    QLabel* m_icon;
    QLabel* m_version;
    QLabel* m_notice;
    QPushButton* m_ok;
};
