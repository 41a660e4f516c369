/*
 * Builds the whole report window in its constructor from one CFolderOutcome: FolderSummary gives
 * the label above and FolderReportText the scrolling list below. The steps depend on each other:
 * the font comes before the dialog units, and the list must hold its text before the width is
 * worked out from its lines.
 */
#include "folder_report_dlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QBoxLayout>
#include <QScreen>

#include "dialog_controls.h"
#include "dialog_units.h"
#include "message_box_host.h"

CFolderReportDlg::CFolderReportDlg(const CFolderOutcome& outcome, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("folderReport"));
    setWindowTitle(ApplicationTitle());
    setFont(DialogFont());
    setModal(true);
    // Must come after setFont, because the units are measured from the font the dialog has at this
    // moment.
    const CDialogUnits du(font());

    m_summary = new QLabel(QString::fromStdString(FolderSummary(outcome)), this);
    m_summary->setObjectName(QStringLiteral("summary"));
    // Plain text keeps a summary containing characters such as < or & from being read as markup.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_list = new QPlainTextEdit(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setReadOnly(true);
    // One line a message, as the command line prints it: long ones scroll.
    m_list->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_list->setPlainText(QString::fromStdString(FolderReportText(outcome)));
    m_list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("IDOK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(7), du.Y(7), du.X(7), du.Y(7));
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    m_ok->setFocus();

    // The template's size, wider for the longest line where the screen has room.
    const CDialogTemplate& form = FolderReportTemplate();
    QSize size = du.Size(form.cx, form.cy);
    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    for (const QString& line : m_list->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The longest line, both side margins and the width of four letters M as slack.
    const int wanted = widest + 2 * du.X(7) + 4 * metrics.horizontalAdvance(QLatin1Char('M'));
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // The upper bound is never below the template's width, since std::clamp needs its low
        // bound not to exceed the high one. With a 600 pixel template and 1200 wanted, a 1000
        // pixel screen gives 900; a 500 pixel screen gives 600.
        size.setWidth(std::clamp(wanted, size.width(), std::max(size.width(), room.width() * 9 / 10)));
    }
    resize(size);
    setMinimumSize(du.Size(form.cx / 2, form.cy / 2));
}
