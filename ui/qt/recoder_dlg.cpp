// The main dialog: construction, data exchange of the start point and the
// handlers of its buttons, its window menu's commands and dropped files.
#include "recoder_dlg.h"

#include <QApplication>
#include <QDateTime>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <cerrno>
#include <system_error>

#include "about_dlg.h"
#include "dialog_logic.h"
#include "file_choice.h"
#include "folder_run.h"
#include "resources.h"

CRecoderDlg::CRecoderDlg(QWidget* parent, CDialogBoxes* boxes)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_boxHost(this),
      m_boxes(boxes != nullptr ? boxes : &m_boxHost),
      m_run(*this, *m_boxes),
      m_icon((LoadMorvexResources(), QStringLiteral(":/morvex/icon128.png"))) {
    m_clock.start();
    setObjectName(QStringLiteral("CRecoderDlg"));
    // The job starts with the start point 0, 0, 0 and no file chosen.
    m_job = CRecoderJob{};
    CreateControls();
    OnInitDialog();
    // Files are dropped on the whole dialog; the start point fields, which take
    // dropped text, hand a dropped file on to it.
    setAcceptDrops(true);
    for (QLineEdit* edit : {m_startX, m_startY, m_startZ}) edit->installEventFilter(this);
}

CRecoderDlg::~CRecoderDlg() { HideProgress(); }

void CRecoderDlg::OnInitDialog() {
    UpdateData(false);
    AddSystemMenuItems();
    setWindowIcon(m_icon);
    m_help->addItems(HelpLines());
    FitHelpToWholeLines();
    m_fileNameField->setText(QStringLiteral("<File>"));
    m_folderField->setText(QStringLiteral("<Dir>"));
    // The first tab stop has the focus when the dialog opens.
    m_cancel->setFocus(Qt::OtherFocusReason);
}

QWidget* CRecoderDlg::Item(int id) const {
    switch (id) {
    case IDC_CANCEL: return m_cancel;
    case IDC_START_X: return m_startX;
    case IDC_START_Y: return m_startY;
    case IDC_START_Z: return m_startZ;
    case IDC_SELECT_FILE: return m_selectFile;
    case IDC_RUN: return m_runButton;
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
        ShowStartPoint(m_job, fields);
        for (int i = 0; i < 3; ++i) edits[i]->setText(QString::fromStdString(fields[i]));
        return true;
    }
    for (int i = 0; i < 3; ++i) fields[i] = edits[i]->text().toStdString();
    CoordinateCheck failure = CoordinateCheck::Valid;
    const int failed = TransferStartPoint(fields, m_job, failure);
    if (failed < 0) return true;
    Report(StartFieldMessage(failure), MessageKind::Error, Severity::Error);
    edits[failed]->setFocus(Qt::OtherFocusReason);
    edits[failed]->selectAll();
    return false;
}

void CRecoderDlg::Report(const std::string& text, MessageKind kind, Severity severity, std::string_view reason) {
    CMessageContext context;
    context.severity = severity;
    context.systemReason = reason;
    m_boxes->ShowMessage(BoxMessage(text, kind, context));
}

void CRecoderDlg::OnOK() {}

void CRecoderDlg::accept() { OnOK(); }

void CRecoderDlg::reject() {
    // A conversion holds the engine until its last message is closed.
    if (Busy()) return;
    QDialog::reject();
}

void CRecoderDlg::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CRecoderDlg::OnRun() {
    if (Busy()) return;
    if (!UpdateData(true)) return;

    if (m_choice.isFolder) {
        const CFolderOutcome& folder = m_run.RunFolder(m_choice.pathName, m_job.start);
        // The preview follows the folder's last tape converted.
        for (auto tape = folder.tapes.rbegin(); tape != folder.tapes.rend(); ++tape) {
            if (tape->outcome != batch::JobOutcome::Converted) continue;
            m_lastCls = FromEngineText(batch::JoinPath(folder.folder, tape->output));
            m_lastTape = FromEngineText(batch::JoinPath(folder.folder, tape->name));
            ReloadPreview();
            break;
        }
        return;
    }
    const RunResult result = m_run.Run(m_job);
    if (result == RunResult::Converted) {
        m_lastCls = FromEngineText(m_run.Outcome().output);
        m_lastTape = FromEngineText(m_choice.pathName);
        ReloadPreview();
    }
}

namespace {

// The Open dialog, which also takes a folder with tapes as a whole: selected or
// typed, "Открыть" chooses it; a double click, Enter in the list and "Открыть"
// on a folder without tapes open it, as they do in any Open dialog.
class CSourceOpenDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QString ChosenFolder() const { return m_folder; }

    void accept() override {
        const QStringList files = selectedFiles();
        const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = name != nullptr ? name->text().trimmed() : QString();
        if (files.size() == 1 && typed != QStringLiteral("..")) {
            const QFileInfo info(files.front());
            const QString folder = QDir::cleanPath(info.absoluteFilePath());
            if (info.isDir() && TapeCount(FolderTapes(ToEngineText(QDir::toNativeSeparators(folder)))) > 0) {
                m_folder = folder;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_folder;
};

}  // namespace

QString CRecoderDlg::ChooseFile() {
    CSourceOpenDialog dialog(this);
    // Qt's own dialog everywhere: a desktop's dialog would not take a folder.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(FileTypes());
    dialog.selectNameFilter(FileTypes().first());
    // It starts in the folder of the tape chosen last.
    const QString folder = FromEngineText(OpenDialogFolder(m_choice));
    if (!folder.isEmpty()) dialog.setDirectory(folder);
#ifndef Q_OS_WIN
    // "*.*" matches only names with a dot here; the last type is meant to show
    // every file, as it does on Windows.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        if (filter != FileTypes().last()) return;
        if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({QStringLiteral("*")});
    });
#endif
    FitOpenDialogColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return QString();
    if (!dialog.ChosenFolder().isEmpty()) return dialog.ChosenFolder();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void CRecoderDlg::FitOpenDialogColumns(QFileDialog& dialog) {
    // Qt's own Open dialog opens too narrow for its size, type and date columns
    // in this font and language: each gets the width of its longest text (a
    // tape's type, a date of this locale), the name what it needs beside them.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) return;  // the desktop's own dialog
    QHeaderView* header = view->header();
    if (header->count() < 4) return;
    const QFontMetrics metrics(view->font());
    const int pad = 3 * metrics.horizontalAdvance(QLatin1Char('M'));
    const QLocale locale;
    const int size = metrics.horizontalAdvance(locale.formattedDataSize(999'900'000)) + pad;
    const int type = std::max(metrics.horizontalAdvance(QStringLiteral("Управляющая программа Н33")),
                              metrics.horizontalAdvance(QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                                                                    "All other platforms"))) +
                     pad;
    const QDateTime late(QDate(2026, 12, 28), QTime(23, 58, 58));
    const int date = metrics.horizontalAdvance(locale.toString(late, QLocale::ShortFormat)) + pad;
    const int name = metrics.horizontalAdvance(QStringLiteral("Управляющие ленты 2026.up")) + pad;
    header->resizeSection(0, name);
    header->resizeSection(1, size);
    header->resizeSection(2, type);
    header->resizeSection(3, date);
    int sidebar = 0;
    if (auto* list = dialog.findChild<QWidget*>(QStringLiteral("sidebar"))) sidebar = list->sizeHint().width();
    const int wanted = sidebar + name + size + type + date + view->verticalScrollBar()->sizeHint().width() + 60;
    dialog.resize(std::max(dialog.sizeHint().width(), wanted), std::max(dialog.sizeHint().height(), 440));
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        splitter->setSizes({sidebar, dialog.width() - sidebar});
}

void CRecoderDlg::Beep() { QApplication::beep(); }

void CRecoderDlg::OnSelectFile() {
    if (Busy()) return;
    m_choosing = true;
    const QString path = ChooseFile();
    m_choosing = false;
    if (path.isEmpty()) {
        Beep();
        return;
    }
    SelectSource(path);
}

bool CRecoderDlg::SelectSource(const QString& path) {
    if (Busy()) return false;
    const QFileInfo file(path);
    if (file.isDir()) return SelectFolder(file);
    if (!file.isFile()) {
        // The reason as the system gives it, as the engine's own message would.
        const std::string reason = std::generic_category().message(ENOENT);
        Report(SourceNotFoundText(ToEngineText(QDir::toNativeSeparators(path))), MessageKind::Information,
               Severity::Error, file.exists() ? std::string_view() : std::string_view(reason));
        return false;
    }
    m_choice = DescribeChosenFile(ToEngineText(QDir::toNativeSeparators(file.absoluteFilePath())));
    ApplyFileChoice(m_choice, m_job);
    ShowChoice();
    return true;
}

bool CRecoderDlg::SelectFolder(const QFileInfo& folder) {
    const std::string path = ToEngineText(QDir::toNativeSeparators(QDir::cleanPath(folder.absoluteFilePath())));
    const std::vector<batch::CInputTape> tapes = FolderTapes(path);
    const std::size_t count = TapeCount(tapes);
    if (count == 0) {
        // Nothing to convert there: said now rather than after "Запуск".
        Report(NoTapesText(path), MessageKind::Information, Severity::Error, NoTapesReason(tapes));
        return false;
    }
    m_choice = DescribeChosenFolder(path, count);
    ApplyFileChoice(m_choice, m_job);
    ShowChoice();
    return true;
}

void CRecoderDlg::ShowChoice() {
    m_fileNameField->setText(FromEngineText(m_choice.fileName));
    m_fileNameField->setCursorPosition(0);
    m_folderField->setText(FromEngineText(m_choice.folder));
    m_folderField->setCursorPosition(0);
}

QString CRecoderDlg::DroppedSource(const QMimeData* data) const {
    // One local file or folder, while nothing else holds the dialog.
    if (Busy() || data == nullptr || !data->hasUrls()) return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return QString();
    const QString path = urls.front().toLocalFile();
    const QFileInfo info(path);
    return info.isFile() || info.isDir() ? path : QString();
}

void CRecoderDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedSource(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void CRecoderDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedSource(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void CRecoderDlg::dropEvent(QDropEvent* event) {
    const QString path = DroppedSource(event->mimeData());
    if (path.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    SelectSource(path);
}

bool CRecoderDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (DroppedSource(drop->mimeData()).isEmpty()) break;
        if (event->type() == QEvent::Drop) dropEvent(drop);
        else drop->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CRecoderDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CRecoderDlg::OnSysCommand(unsigned id, qintptr /*lParam*/) {
    if ((id & 0xFFF0) == kAboutCommand) {
        ShowAbout();
    } else if ((id & 0xFFF0) == kPreviewCommand) {
        OpenPreview();
    } else if ((id & 0xFFF0) == kCloseCommand) {
        reject();
    }
}

