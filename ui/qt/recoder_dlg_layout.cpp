// The main dialog's controls, laid out from the shared control table: kinds,
// texts, places in dialog units and tab order.
#include "recoder_dlg.h"

#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "dialog_controls.h"
#include "dialog_units.h"

namespace {

QString Text(const CDialogControl& control) { return QString::fromUtf8(control.text); }

QString ObjectName(const CDialogControl& control) {
    if (control.kind == ControlKind::Picture) return QStringLiteral("bitmap%1").arg(control.picture);
    if (control.id == CRecoderDlg::IDC_CANCEL) return QStringLiteral("IDCANCEL");
    return control.id > 0 ? QStringLiteral("IDC_%1").arg(control.id) : QString();
}

// A picture shown at the size of its bitmap, its top-left corner at the cell's.
QLabel* MakePicture(int bitmap, const QRect& cell, QWidget* parent) {
    auto* label = new QLabel(parent);
    const QPixmap pixmap(QStringLiteral(":/morvex/bitmap%1.png").arg(bitmap));
    label->setPixmap(pixmap);
    label->setGeometry(QRect(cell.topLeft(), pixmap.isNull() ? cell.size() : pixmap.size()));
    return label;
}

// A static text wider than its cell (the template's widths were measured with
// another font) is widened so that none of it is cut off; a control it would
// then reach on its row starts that much later, so that the two never touch.
void WidenStatics(const std::vector<QLabel*>& statics, const std::vector<QWidget*>& all, int gap) {
    for (QLabel* label : statics) {
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        if (width <= label->width()) continue;
        label->resize(width, label->height());
        const QRect text = label->geometry();
        for (QWidget* other : all) {
            if (other == label || other->isWindow()) continue;
            QRect g = other->geometry();
            const bool sameRow = g.top() <= text.bottom() && g.bottom() >= text.top();
            if (!sameRow || g.left() <= text.left() || g.left() > text.right() + gap) continue;
            g.setLeft(text.right() + 1 + gap);
            other->setGeometry(g);
        }
    }
}

}  // namespace

void CRecoderDlg::CreateControls() {
    const CDialogTemplate& layout = MainDialogTemplate();
    setWindowTitle(Caption());
    setFont(DialogFont());
    const CDialogUnits du(font());

    std::vector<QLabel*> statics;
    std::vector<QWidget*> controls;
    std::vector<QWidget*> tabStops;
    // Template order, which is also the stacking and the tab order.
    for (const CDialogControl& control : layout.controls) {
        const QRect cell = du.Rect(control.x, control.y, control.cx, control.cy);
        QWidget* widget = nullptr;
        switch (control.kind) {
            case ControlKind::PushButton: {
                auto* button = new QPushButton(Text(control), this);
                // Enter reaches only the default button ("Файл").
                button->setAutoDefault(false);
                button->setDefault((control.style & control_style::kDefaultButton) != 0);
                widget = button;
                break;
            }
            case ControlKind::GroupBox:
                m_startGroup = new QGroupBox(Text(control), this);
                widget = m_startGroup;
                break;
            case ControlKind::Static: {
                auto* label = new QLabel(Text(control), this);
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                statics.push_back(label);
                widget = label;
                break;
            }
            case ControlKind::Edit: {
                auto* edit = new QLineEdit(this);
                edit->setReadOnly((control.style & control_style::kReadOnly) != 0);
                widget = edit;
                break;
            }
            case ControlKind::ListBox: {
                auto* list = new QListWidget(this);
                list->setSelectionMode((control.style & control_style::kExtendedSelection) != 0
                                           ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
                widget = list;
                break;
            }
            case ControlKind::Picture:
                widget = MakePicture(control.picture, cell, this);
                break;
        }
        widget->setObjectName(ObjectName(control));
        if (control.kind != ControlKind::Picture) widget->setGeometry(cell);
        const bool tabStop = (control.style & control_style::kTabStop) != 0;
        if (control.kind == ControlKind::PushButton || control.kind == ControlKind::Edit ||
            control.kind == ControlKind::ListBox) {
            widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        }
        if (tabStop) tabStops.push_back(widget);
        controls.push_back(widget);
        switch (control.id) {
            case IDC_CANCEL: m_cancel = static_cast<QPushButton*>(widget); break;
            case IDC_START_X: m_startX = static_cast<QLineEdit*>(widget); break;
            case IDC_START_Y: m_startY = static_cast<QLineEdit*>(widget); break;
            case IDC_START_Z: m_startZ = static_cast<QLineEdit*>(widget); break;
            case IDC_SELECT_FILE: m_selectFile = static_cast<QPushButton*>(widget); break;
            case IDC_RUN: m_runButton = static_cast<QPushButton*>(widget); break;
            case IDC_FILE_NAME: m_fileNameField = static_cast<QLineEdit*>(widget); break;
            case IDC_HELP_TEXT: m_help = static_cast<QListWidget*>(widget); break;
            case IDC_FOLDER: m_folderField = static_cast<QLineEdit*>(widget); break;
            default: break;
        }
    }
    for (std::size_t i = 1; i < tabStops.size(); ++i) setTabOrder(tabStops[i - 1], tabStops[i]);
    WidenStatics(statics, controls, std::max(du.X(2), 4));

    connect(m_cancel, &QPushButton::clicked, this, &CRecoderDlg::reject);
    connect(m_selectFile, &QPushButton::clicked, this, &CRecoderDlg::OnSelectFile);
    connect(m_runButton, &QPushButton::clicked, this, &CRecoderDlg::OnRun);

    m_help->setSortingEnabled(false);
    m_help->setTextElideMode(Qt::ElideNone);
    // Each line keeps its own width, so that the horizontal scroll bar reaches
    // the end of the widest (uniform sizes would take the first line's for all).
    m_help->setUniformItemSizes(false);
    m_help->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_help->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The wheel and the scroll bar move by whole lines.
    m_help->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // A modal frame: the size of the template, neither resizable nor minimisable.
    setFixedSize(du.Size(layout.cx, layout.cy));
    setSizeGripEnabled(false);
}

void CRecoderDlg::FitHelpToWholeLines() {
    if (m_help->count() == 0) return;
    // The list's height shrinks to a whole number of lines, so that no half line
    // shows at its bottom; it never grows beyond its cell.
    const int row = m_help->sizeHintForRow(0);
    if (row <= 0) return;
    const int frame = 2 * m_help->frameWidth();
    int widest = 0;
    for (int i = 0; i < m_help->count(); ++i)
        widest = std::max(widest, m_help->fontMetrics().horizontalAdvance(m_help->item(i)->text()));
    const int inner = m_help->width() - frame - m_help->verticalScrollBar()->sizeHint().width();
    const int bar = widest > inner ? m_help->horizontalScrollBar()->sizeHint().height() : 0;
    const int lines = std::max(1, (m_help->height() - frame - bar) / row);
    m_help->resize(m_help->width(), lines * row + frame + bar);
}
