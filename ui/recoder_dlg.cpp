/*
 * Implements the main dialog and acts as host of the conversion engine it holds. A chosen file and
 * the three start point fields are copied into the engine, OnRun calls it, and the engine calls
 * back through the host methods, which pass messages on and keep the window painted. Two flags,
 * m_running and m_choosing, mark the times when events are handled inside a command; the handlers
 * that could disturb that command test them first. After a successful run the output path is
 * remembered for the trajectory window.
 */
#include "recoder_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>

#include "about_dlg.h"
#include "dialog_units.h"
#include "dialog_logic.h"
#include "file_choice.h"
#include "resources.h"

#include "trajectory_wnd.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// A run shows its progress once it has taken this long.
constexpr qint64 kProgressDelayMs = 500;
// While converting, the window is repainted at least this often.
constexpr qint64 kPaintIntervalMs = 40;

// Plain text format keeps QLabel from guessing that a text is markup.
QLabel* MakeStatic(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Strong focus lets Tab and a click reach the field, the read-only ones included, so their text
// can be selected and copied.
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
    // When the picture cannot be loaded, the label still takes up its cell.
    label->setGeometry(QRect(cell.topLeft(), pixmap.isNull() ? cell.size() : pixmap.size()));
    return label;
}

}  // namespace

// Without a host from the caller, messages go to the dialog's own m_boxes. The engine gets the
// dialog itself as host, so its calls pass through here first. The comma expression of m_icon
// registers the resources before the icon path is used; CreateControls needs them too, for its
// pictures.
CRecoderDlg::CRecoderDlg(QWidget* parent, CRecoderHost* messages)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_boxes(this),
      m_messages(messages != nullptr ? messages : &m_boxes),
      m_engine(this),
      m_icon((LoadMorvexResources(), QStringLiteral(":/morvex/icon128.png"))) {
    setObjectName(QStringLiteral("CRecoderDlg"));
    // The engine starts with the start point 0, 0, 0 and no file chosen.
    m_engine.m_startX = m_engine.m_startY = m_engine.m_startZ = 0.0;
    m_engine.m_pathName.clear();
    m_engine.m_fileName.clear();
    m_engine.m_fileTitle.clear();
    // The controls must exist before OnInitDialog, which writes into them through the member
    // pointers.
    CreateControls();
    OnInitDialog();
}

// Members are destroyed after this body, so the engine is detached from its host before the
// dialog's parts go away.
CRecoderDlg::~CRecoderDlg() {
    EndProgress();
    m_engine.m_host = nullptr;
}

QString CRecoderDlg::Caption() { return QStringLiteral("Dravik Квирон (H33 (up) -> ZORVA(cls))"); }

const QStringList& CRecoderDlg::HelpLines() {
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QStringList lines = {
        QStringLiteral("Квирон:morvex"),
        QStringLiteral("Применяется для перекодировки "),
        QStringLiteral("   управляющих программ  системы Н33"),
        QStringLiteral("   в (*.cls) файлы для системы ZORVA"),
        QStringLiteral("Обрабатывает файлы типа: *.up (*.ptp)"),
        QStringLiteral("В процессе перекодировки создается файл *.cls"),
        QStringLiteral("=========Работа с Квирон============= "),
        QStringLiteral("1.Нажмите кнопку 'Файл...' и выберите "),
        QStringLiteral("      ВАШ файл с управляющей программой"),
        QStringLiteral("2.Измените если нужно начальную точку "),
        QStringLiteral("3.Нажмите кнопку 'Запуск ...' "),
        QStringLiteral("          (эта кнопка запускает процесс решения)"),
        QStringLiteral("В процессе перекодировки могут выдаваться собщения:"),
        QStringLiteral("Об ошибках"),
        QStringLiteral("  для того, чтобы ВЫ исправили свои (чужие ошибки)"),
        QStringLiteral("или 'Квирон' выдаст сообщение о том,"),
        QStringLiteral("   что выходной файл записан на диск"),
        QStringLiteral("   в этом случае выходной CLS файл будет находится"),
        QStringLiteral("   в той же самой папке, в которой находится ВАШ"),
        QStringLiteral("   исходный файл данных"),
        QStringLiteral("   "),
        QStringLiteral("МЫ со своей стороны желаем,ВАМ ,"),
        QStringLiteral(" чтобы все было нормально. (Звоните!)"),
    };
    return lines;
}

QString CRecoderDlg::AboutItemText() { return QStringLiteral("О ПостПроцессоре"); }
QString CRecoderDlg::PreviewItemText() { return QStringLiteral("Просмотр траектории"); }

QStringList CRecoderDlg::FileTypes() {
    // ChooseFile relies on this order: it preselects the first entry and treats the last one as
    // the type that shows every file.
    return {
        QStringLiteral("Управляющие ленты (*.up)"),
        QStringLiteral("Unigraphics (ptp - файлы) (*.ptp)"),
        QStringLiteral("Все файлы (*.*)"),
    };
}

void CRecoderDlg::CreateControls() {
    setWindowTitle(Caption());
    // The font has to be set before the dialog units are made, because they are derived from it
    // and every rectangle below is scaled by them.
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

    MakeStatic(QStringLiteral("X ="), this)->setGeometry(du.Rect(13, 139, 14, 9));
    MakeStatic(QStringLiteral("Y ="), this)->setGeometry(du.Rect(13, 152, 14, 9));
    MakeStatic(QStringLiteral("Z ="), this)->setGeometry(du.Rect(13, 167, 11, 9));

    m_startX = MakeEdit(this, QStringLiteral("IDC_1000"));
    m_startX->setGeometry(du.Rect(32, 138, 79, 12));
    m_startY = MakeEdit(this, QStringLiteral("IDC_1001"));
    m_startY->setGeometry(du.Rect(32, 151, 79, 12));
    m_startZ = MakeEdit(this, QStringLiteral("IDC_1002"));
    m_startZ->setGeometry(du.Rect(32, 165, 79, 12));

    MakeStatic(QStringLiteral("Выберите источник данных:"), this)->setGeometry(du.Rect(7, 76, 98, 10));

    m_selectFile = new QPushButton(QStringLiteral("Файл . . . . "), this);
    m_selectFile->setObjectName(QStringLiteral("IDC_1004"));
    m_selectFile->setGeometry(du.Rect(157, 76, 51, 15));
    // QDialog clicks the default button on Enter, so Enter in a start point field opens the file
    // choice, not a run.
    m_selectFile->setDefault(true);
    connect(m_selectFile, &QPushButton::clicked, this, &CRecoderDlg::OnSelectFile);

    // This button keeps the autoDefault that QPushButton has inside a dialog, so Enter starts a
    // run while the focus is on it.
    m_run = new QPushButton(QStringLiteral("Запуск . . ."), this);
    m_run->setObjectName(QStringLiteral("IDC_1005"));
    m_run->setGeometry(du.Rect(159, 124, 49, 15));
    connect(m_run, &QPushButton::clicked, this, &CRecoderDlg::OnRun);

    MakeStatic(QStringLiteral("Исходная папка:"), this)->setGeometry(du.Rect(7, 87, 57, 10));
    MakeStatic(QStringLiteral("Выбранный файл:"), this)->setGeometry(du.Rect(7, 110, 61, 10));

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
    m_help->setUniformItemSizes(true);
    m_help->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_help->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_folderField = MakeEdit(this, QStringLiteral("IDC_1013"));
    m_folderField->setReadOnly(true);
    m_folderField->setGeometry(du.Rect(7, 97, 201, 13));

    m_machinePicture = MakePicture(QStringLiteral(":/morvex/bitmap132.png"), du.Rect(172, 142, 21, 20), this);
    m_machinePicture->setObjectName(QStringLiteral("bitmap132"));
    m_tapesPicture = MakePicture(QStringLiteral(":/morvex/bitmap136.png"), du.Rect(132, 75, 21, 20), this);
    m_tapesPicture->setObjectName(QStringLiteral("bitmap136"));

    // Each call puts its second widget right after its first, so the pairs have to follow the
    // chain from front to back. A control inserted in the middle needs both neighbouring calls
    // changed.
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

void CRecoderDlg::OnInitDialog() {
    // Shows the start point the constructor gave the engine; the fields are empty until then.
    UpdateData(false);
    AddSystemMenuItems();
    setWindowIcon(m_icon);
    m_help->addItems(HelpLines());
    // Placeholders that stay until OnSelectFile shows the first chosen file.
    m_fileNameField->setText(QStringLiteral("<File>"));
    m_folderField->setText(QStringLiteral("<Dir>"));
    // The first tab stop has the focus when the dialog opens.
    m_cancel->setFocus(Qt::OtherFocusReason);
}

// The returned widgets remain owned by the dialog. The group box, labels and pictures have no case
// here and give null.
QWidget* CRecoderDlg::Item(int id) const {
    switch (id) {
    case IDC_CANCEL: return m_cancel;
    case IDC_START_X: return m_startX;
    case IDC_START_Y: return m_startY;
    case IDC_START_Z: return m_startZ;
    case IDC_SELECT_FILE: return m_selectFile;
    case IDC_RUN: return m_run;
    case IDC_FILE_NAME: return m_fileNameField;
    case IDC_HELP_TEXT: return m_help;
    case IDC_FOLDER: return m_folderField;
    default: return nullptr;
    }
}

bool CRecoderDlg::UpdateData(bool saveAndValidate) {
    QLineEdit* const edits[3] = {m_startX, m_startY, m_startZ};
    std::string fields[3];
    if (!saveAndValidate) {
        // Engine to fields: the texts are formatted from the engine's values and nothing is
        // checked.
        ShowStartPoint(m_engine, fields);
        for (int i = 0; i < 3; ++i) edits[i]->setText(QString::fromStdString(fields[i]));
        return true;
    }
    for (int i = 0; i < 3; ++i) fields[i] = edits[i]->text().toStdString();
    CoordinateCheck failure = CoordinateCheck::Valid;
    // The result is the index of the field that failed, in the order of edits, or negative when
    // all three were accepted; failure then tells which message to show.
    const int failed = TransferStartPoint(fields, m_engine, failure);
    if (failed < 0) return true;
    m_messages->ShowMessage(StartFieldMessage(failure), MessageKind::Error, CMessageContext{});
    edits[failed]->setFocus(Qt::OtherFocusReason);
    // The bad text is selected so that the next typing replaces it.
    edits[failed]->selectAll();
    return false;
}

void CRecoderDlg::OnOK() {}

// QDialog::accept is not called, so an accept from Qt leaves the dialog open.
void CRecoderDlg::accept() { OnOK(); }

// Escape, the Cancel button and the Close command of the window menu all arrive here, so this one
// test covers them.
void CRecoderDlg::reject() {
    // A conversion holds the engine until its last message is closed.
    if (m_running || m_choosing) return;
    QDialog::reject();
}

void CRecoderDlg::closeEvent(QCloseEvent* event) {
    // Events are still handled during a run, so a close request can arrive while Run is on the
    // stack. Ignoring it keeps the dialog on screen until the engine has returned.
    if (m_running || m_choosing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Runs the engine synchronously on the interface thread: the call returns when the conversion is
// over, and the window stays alive only through the host callbacks in between.
void CRecoderDlg::OnRun() {
    if (m_running || m_choosing) return;
    // A rejected start point ends the command before m_running is set, so nothing has to be
    // undone.
    if (!UpdateData(true)) return;

    // Set before the engine starts, because KeepPainting does nothing without it and the other
    // commands use it to refuse a second entry.
    m_running = true;
    // Both clocks start anew for each run: one measures the delay before the progress window, the
    // other the time since the last repaint.
    m_runClock.start();
    m_paintClock.start();
    const RunResult result = m_engine.Run();
    // The modal progress window goes before the flag is cleared, so the dialog takes commands
    // again without it in front.
    EndProgress();
    m_running = false;

    // Any other result keeps the previous paths, so the preview goes on showing the last
    // conversion that succeeded. m_preview is null when its window has been closed.
    if (result == RunResult::Converted) {
        m_lastCls = FromEngineText(m_engine.OutputPath());
        m_lastTape = FromEngineText(m_engine.m_pathName);
        if (m_preview) static_cast<CTrajectoryWnd*>(m_preview.data())->LoadCls(m_lastCls, m_lastTape);
    }
}

QString CRecoderDlg::ChooseFile() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(FileTypes());
    dialog.selectNameFilter(FileTypes().first());
#ifndef Q_OS_WIN
    // "*.*" matches only names with a dot here; the last type is meant to show
    // every file, as it does on Windows.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        // The other types keep the filters the file dialog sets itself. If no file system model is
        // found among its children, nothing is changed.
        if (filter != FileTypes().last()) return;
        if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({QStringLiteral("*")});
    });
#endif
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void CRecoderDlg::Beep() { QApplication::beep(); }

void CRecoderDlg::OnSelectFile() {
    if (m_running || m_choosing) return;
    // ChooseFile runs a nested event loop; the flag makes OnRun, reject and closeEvent refuse
    // until it returns.
    m_choosing = true;
    const QString path = ChooseFile();
    m_choosing = false;
    // Cancelling leaves the earlier choice, the engine's inputs and both fields as they were.
    if (path.isEmpty()) {
        Beep();
        return;
    }
    // The path is brought to the platform's separators and the engine's text form before it is
    // split. The same m_choice then feeds the engine and the two fields, so what is shown matches
    // what will be converted.
    m_choice = DescribeChosenFile(ToEngineText(QDir::toNativeSeparators(path)));
    ApplyFileChoice(m_choice, m_engine);
    m_fileNameField->setText(FromEngineText(m_choice.fileName));
    // Setting the text leaves the cursor at its end, which would scroll a long name out of view at
    // the left.
    m_fileNameField->setCursorPosition(0);
    m_folderField->setText(FromEngineText(m_choice.folder));
    m_folderField->setCursorPosition(0);
}

void CRecoderDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CRecoderDlg::OnSysCommand(unsigned id, qintptr /*lParam*/) {
    // The low four bits are masked off before comparing: 0xF063 & 0xFFF0 gives 0xF060, the Close
    // command. Ids that match none of the three are ignored.
    if ((id & 0xFFF0) == kAboutCommand) {
        ShowAbout();
    } else if ((id & 0xFFF0) == kPreviewCommand) {
        OpenPreview();
    } else if ((id & 0xFFF0) == kCloseCommand) {
        reject();
    }
}

// The caller gets a new menu on each call and may delete it before its parent does.
QMenu* CRecoderDlg::CreateWindowMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("windowMenu"));
    menu->setSeparatorsCollapsible(false);
    // Each action leads to OnSysCommand, the same entry the Windows system menu uses, so a command
    // behaves alike from either menu. The command is captured by value because the lambda outlives
    // this call.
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
    if (m_running) return;
    QMenu* menu = CreateWindowMenu(this);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // A menu opened from the keyboard has no mouse position to go by, so it appears a quarter of
    // the way into the dialog.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(QPoint(width() / 4, height() / 4));
    // exec blocks until the menu closes, which is why the menu can be deleted right after it.
    menu->exec(at);
    delete menu;
    event->accept();
}

void CRecoderDlg::AddSystemMenuItems() {
#ifdef Q_OS_WIN
    // FALSE asks for this window's own copy of the system menu, which may be changed without
    // affecting other windows. winId() creates the native window if there is none yet, so this
    // works from the constructor.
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
        // Only the About command is taken here. Other system commands, such as move or close, go
        // on to QDialog, and returning true stops further handling of the message.
        if (msg->message == WM_SYSCOMMAND && (static_cast<unsigned>(msg->wParam) & 0xFFF0) == kAboutCommand) {
            OnSysCommand(static_cast<unsigned>(msg->wParam), static_cast<qintptr>(msg->lParam));
            *result = 0;
            return true;
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

void CRecoderDlg::OpenPreview() {
    // WA_DeleteOnClose destroys the window when the user closes it and the QPointer then turns
    // null, so the next call makes a new one. While it is open, the same window is reused and
    // brought to the front.
    if (!m_preview) {
        // A child of the dialog, so that the dialog's modality does not block it,
        // but a window of its own.
        auto* window = new CTrajectoryWnd(this);
        window->setWindowFlag(Qt::Window, true);
        window->setAttribute(Qt::WA_DeleteOnClose, true);
        m_preview = window;
    }
    auto* window = static_cast<CTrajectoryWnd*>(m_preview.data());
    // Before the first successful run there is nothing to load, and the window opens without a
    // file.
    if (!m_lastCls.isEmpty()) window->LoadCls(m_lastCls, m_lastTape);
    window->show();
    window->raise();
    window->activateWindow();
}

// --- the engine's host --------------------------------------------------------

void CRecoderDlg::ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    m_messages->ShowMessage(text, kind, context);
}

bool CRecoderDlg::AskYesNo(std::string_view text) { return m_messages->AskYesNo(text); }

// Every report is passed on, but repainting is limited to once in 40 ms, so that frequent reports
// do not slow the conversion down.
void CRecoderDlg::OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) {
    m_messages->OnProgress(bytesRead, bytesTotal);
    if (m_paintClock.elapsed() >= kPaintIntervalMs) KeepPainting(bytesRead, bytesTotal);
}

void CRecoderDlg::OnBlockDone(const CBlockEvent& block) { m_messages->OnBlockDone(block); }

void CRecoderDlg::KeepPainting(std::uint64_t bytesRead, std::uint64_t bytesTotal) {
    if (!m_running) return;
    // Runs shorter than 500 ms never open the window, which avoids a flash. The test is made only
    // when the engine reports progress, so the window can appear later than that.
    if (m_progress == nullptr && m_runClock.elapsed() >= kProgressDelayMs) {
        const QString name = FromEngineText(m_choice.fileName);
        m_progress = new QProgressDialog(QStringLiteral("Преобразование файла %1 . . .").arg(name), QString(), 0,
                                         1000, this);
        m_progress->setObjectName(QStringLiteral("progress"));
        m_progress->setWindowTitle(ApplicationTitle());
        m_progress->setWindowModality(Qt::WindowModal);
        // Without these two settings the dialog would reset and hide itself on reaching 1000; here
        // EndProgress decides when it goes.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
    }
    if (m_progress != nullptr) {
        if (bytesTotal == 0) {
            m_progress->setRange(0, 0);  // size unknown: a busy indicator
        } else {
            // Thousandths of the file, rounded down: 300 of 1200 bytes give 250. Reading at or
            // past the total is held at 1000, the end of the bar's range.
            const std::uint64_t done = bytesRead >= bytesTotal ? 1000 : bytesRead * 1000 / bytesTotal;
            // On a modal QProgressDialog setValue handles pending events by itself, so the
            // dialog's handlers can be entered from here; their m_running tests matter for that
            // reason.
            m_progress->setValue(static_cast<int>(done));
        }
        if (!m_progress->isVisible()) m_progress->show();
    }
    m_paintClock.restart();
    // Paint and timer events are handled now, while clicks and keys stay queued and are delivered
    // later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Also called when no window was opened, as deleting null does nothing. Resetting the pointer lets
// the next run create its own window.
void CRecoderDlg::EndProgress() {
    delete m_progress;
    m_progress = nullptr;
}
