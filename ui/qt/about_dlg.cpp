/*
 * Builds a modal dialog of fixed size with an icon, two lines of text and an OK button, placed by
 * hand in dialog units instead of by a layout.
 */
#include "about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "dialog_units.h"
#include "resources.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // Comes first because the icon below is read from a resource path.
    LoadMorvexResources();
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(Caption());
    setFont(DialogFont());
    setModal(true);
    // The units are taken from the dialog's font, so setFont() must run before this.
    const CDialogUnits du(font());

    // Template order; the icon is shown at the size of its picture.
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("icon129"));
    const QPixmap picture = QIcon(QStringLiteral(":/morvex/icon129.png")).pixmap(32, 32);
    m_icon->setPixmap(picture);
    const QRect iconCell = du.Rect(12, 11, 21, 20);
    // The cell gives the position; its size is used only when the picture could not be loaded,
    // which leaves an empty label of 21 by 20 units.
    m_icon->setGeometry(QRect(iconCell.topLeft(), picture.isNull() ? iconCell.size() : picture.size()));

    m_version = new QLabel(VersionText(), this);
    m_version->setObjectName(QStringLiteral("version"));
    // Plain text keeps Qt from reading markup into the string.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_version->setGeometry(du.Rect(40, 10, 119, 8));

    m_notice = new QLabel(NoticeText(), this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notice->setGeometry(du.Rect(40, 25, 176, 8));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("IDOK"));
    m_ok->setGeometry(du.Rect(182, 0, 50, 14));
    m_ok->setDefault(true);
    m_ok->setFocus();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(du.Size(235, 50));
}
