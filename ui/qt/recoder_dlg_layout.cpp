// The main dialog's controls: kinds, texts, places in dialog units and tab order.
#include "recoder_dlg.h"

#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dialog_units.h"

namespace {

// A static text in its cell, widened when the font's text is wider than the cell
// (the template's widths were measured with another font), so that none is cut off.
QLabel* MakeStatic(const QString& text, const QRect& cell, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int width = label->fontMetrics().horizontalAdvance(text);
    label->setGeometry(cell.adjusted(0, 0, std::max(0, width - cell.width()), 0));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFocusPolicy(Qt::StrongFocus);
    return edit;
}

// A picture shown at the size of its bitmap, its top-left corner at the cell's.
QLabel* MakePicture(const QString& resource, const QRect& cell, QWidget* parent) {
    auto* label = new QLabel(parent);
    const QPixmap pixmap(resource);
    label->setPixmap(pixmap);
    label->setGeometry(QRect(cell.topLeft(), pixmap.isNull() ? cell.size() : pixmap.size()));
    return label;
}

}  // namespace

void CRecoderDlg::CreateControls() {
    setWindowTitle(Caption());
    setFont(DialogFont());
    const CDialogUnits du(font());

    // Template order, which is also the stacking and the tab order.
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("IDCANCEL"));
    m_cancel->setGeometry(du.Rect(158, 170, 50, 14));
    // Enter never reaches Cancel: it goes to the default button "Файл".
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CRecoderDlg::reject);

    m_startGroup = new QGroupBox(QStringLiteral("Введите координаты начальной точки"), this);
    m_startGroup->setGeometry(du.Rect(7, 123, 145, 62));

    MakeStatic(QStringLiteral("X ="), du.Rect(13, 139, 14, 9), this);
    MakeStatic(QStringLiteral("Y ="), du.Rect(13, 152, 14, 9), this);
    MakeStatic(QStringLiteral("Z ="), du.Rect(13, 167, 11, 9), this);

    m_startX = MakeEdit(this, QStringLiteral("IDC_1000"));
    m_startX->setGeometry(du.Rect(32, 138, 79, 12));
    m_startY = MakeEdit(this, QStringLiteral("IDC_1001"));
    m_startY->setGeometry(du.Rect(32, 151, 79, 12));
    m_startZ = MakeEdit(this, QStringLiteral("IDC_1002"));
    m_startZ->setGeometry(du.Rect(32, 165, 79, 12));

    MakeStatic(QStringLiteral("Выберите источник данных:"), du.Rect(7, 76, 98, 10), this);

    m_selectFile = new QPushButton(QStringLiteral("Файл . . . . "), this);
    m_selectFile->setObjectName(QStringLiteral("IDC_1004"));
    m_selectFile->setGeometry(du.Rect(157, 76, 51, 15));
    m_selectFile->setDefault(true);
    connect(m_selectFile, &QPushButton::clicked, this, &CRecoderDlg::OnSelectFile);

    m_run = new QPushButton(QStringLiteral("Запуск . . ."), this);
    m_run->setObjectName(QStringLiteral("IDC_1005"));
    m_run->setGeometry(du.Rect(159, 124, 49, 15));
    connect(m_run, &QPushButton::clicked, this, &CRecoderDlg::OnRun);

    MakeStatic(QStringLiteral("Исходная папка:"), du.Rect(7, 87, 57, 10), this);
    MakeStatic(QStringLiteral("Выбранный файл:"), du.Rect(7, 110, 61, 10), this);

    m_fileNameField = MakeEdit(this, QStringLiteral("IDC_1008"));
    m_fileNameField->setReadOnly(true);
    m_fileNameField->setGeometry(du.Rect(70, 111, 138, 12));

    m_help = new QListWidget(this);
    m_help->setObjectName(QStringLiteral("IDC_1012"));
    m_help->setGeometry(du.Rect(7, 7, 201, 65));
    m_help->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_help->setSortingEnabled(false);
    m_help->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    m_help->setTextElideMode(Qt::ElideNone);
    // Each line keeps its own width, so that the horizontal scroll bar reaches
    // the end of the widest (uniform sizes would take the first line's for all).
    m_help->setUniformItemSizes(false);
    m_help->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_help->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_folderField = MakeEdit(this, QStringLiteral("IDC_1013"));
    m_folderField->setReadOnly(true);
    m_folderField->setGeometry(du.Rect(7, 97, 201, 13));

    m_machinePicture = MakePicture(QStringLiteral(":/morvex/bitmap132.png"), du.Rect(172, 142, 21, 20), this);
    m_machinePicture->setObjectName(QStringLiteral("bitmap132"));
    m_tapesPicture = MakePicture(QStringLiteral(":/morvex/bitmap136.png"), du.Rect(132, 75, 21, 20), this);
    m_tapesPicture->setObjectName(QStringLiteral("bitmap136"));

    setTabOrder(m_cancel, m_startX);
    setTabOrder(m_startX, m_startY);
    setTabOrder(m_startY, m_startZ);
    setTabOrder(m_startZ, m_selectFile);
    setTabOrder(m_selectFile, m_run);
    setTabOrder(m_run, m_fileNameField);
    setTabOrder(m_fileNameField, m_folderField);

    // A modal frame: the size of the template, neither resizable nor minimisable.
    setFixedSize(du.Size(215, 191));
    setSizeGripEnabled(false);
}
