// The main dialog: help text, the chosen source, the start point and the buttons
// that choose a file, run a conversion and end the program. Its run object owns
// the one conversion engine of the program; the dialog gives that run its boxes
// and its progress window.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "conversion_run.h"
#include "dialog_logic.h"
#include "message_box_host.h"

class QFileDialog;
class QFileInfo;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMimeData;
class QProgressDialog;
class QPushButton;

class CRecoderDlg : public QDialog, public CRunView {
    Q_OBJECT
public:
    // Control ids of the dialog.
    using enum DialogControlId;
    // Window-menu commands. The low four bits of a command belong to the system.
    static constexpr unsigned kAboutCommand = kAboutCommandId;
    static constexpr unsigned kPreviewCommand = kPreviewCommandId;
    static constexpr unsigned kCloseCommand = 0xF060;  // the system's Close

    // `boxes`, when given, shows every message instead of the message boxes (the
    // validation messages of the start point included); it must outlive the dialog.
    explicit CRecoderDlg(QWidget* parent = nullptr, CDialogBoxes* boxes = nullptr);
    ~CRecoderDlg() override;

    static QString Caption();
    static const QStringList& HelpLines();
    static QString AboutItemText();
    static QString PreviewItemText();
    static QStringList FileTypes();  // the Open dialog's file types, in order

    // The job the next run gives the engine: the chosen file and the start point.
    const CRecoderJob& Job() const { return m_job; }
    // The control with the given id, or null.
    QWidget* Item(int id) const;
    // The CLS file of the last run that converted, empty before one.
    QString LastClsPath() const { return m_lastCls; }
    bool IsRunning() const { return m_run.Running(); }
    // The run's outcome, after it has ended.
    const CRunOutcome& LastRun() const { return m_run.Outcome(); }
    // The last folder run's outcome.
    const CFolderOutcome& LastFolderRun() const { return m_run.FolderOutcome(); }
    // How many tapes of a folder convert at a time; 0: one per processor.
    void SetFolderJobs(unsigned jobs) { m_run.SetFolderJobs(jobs); }
    // The progress window of the run under way, while it is shown; null otherwise.
    QWidget* ProgressWindow() const;

    // Chooses the tape at `path` as a choice in the Open dialog does: the engine's
    // job inputs, the name and the folder shown. A folder is chosen as a whole:
    // its tapes convert at once, field 1013 shows it and field 1008 how many
    // tapes it holds. A path that is neither an existing file nor a folder with
    // tapes is reported and changes nothing; false then, and while the dialog is busy.
    bool SelectSource(const QString& path);

    // Moves the start point fields into the engine, X then Y then Z, checking each;
    // false after the first field that fails (its message shown, focus on it).
    // With `saveAndValidate` false the engine's values go into the fields.
    bool UpdateData(bool saveAndValidate = true);

    // Command handlers.
    void OnOK();          // Enter's command: does nothing
    void OnRun();         // "Запуск . . ."
    void OnSelectFile();  // "Файл . . . . "
    void OnSysCommand(unsigned id, qintptr lParam = 0);

    // The dialog's window menu: the preview item, then
    // (where the system menu cannot take them) the Close item, a separator and About.
    QMenu* CreateWindowMenu(QWidget* parent);

    // Enter's command (the OK command) does nothing; Cancel ends the dialog,
    // except while a conversion or the Open dialog runs.
    void accept() override;
    void reject() override;

    // CRunView
    void ShowProgress(const std::string& text, int permille) override;
    void HideProgress() override;
    void KeepAlive() override;
    long long NowMs() const override;

protected:
    // Runs the Open dialog; returns the chosen path, empty when cancelled. A
    // folder with tapes, selected or typed, is taken by "Открыть" as a whole; a
    // double click (or Enter in the list) opens it, and so does "Открыть" for
    // a folder without tapes.
    virtual QString ChooseFile();
    // Opens Qt's Open dialog wide enough for its columns.
    static void FitOpenDialogColumns(QFileDialog& dialog);
    virtual void Beep();
    // Opens the About box modally.
    virtual void ShowAbout();

    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A tape or a folder dropped anywhere on the dialog is chosen.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void CreateControls();
    void FitHelpToWholeLines();
    void OnInitDialog();
    void AddSystemMenuItems();
    bool Busy() const { return m_run.Running() || m_choosing; }
    QString DroppedSource(const QMimeData* data) const;
    bool SelectFolder(const QFileInfo& folder);
    void ShowChoice();
    void OpenPreview();
    void ReloadPreview();  // the open window follows the last run
    void PlacePreview(QWidget* window);
    // A message of the dialog's own, outside a run.
    void Report(const std::string& text, MessageKind kind, Severity severity, std::string_view reason = {});

    CMessageBoxHost m_boxHost;
    CDialogBoxes* m_boxes;
    CConversionRun m_run;
    CRecoderJob m_job;
    QIcon m_icon;

    QPushButton* m_cancel = nullptr;
    QGroupBox* m_startGroup = nullptr;
    QLineEdit* m_startX = nullptr;
    QLineEdit* m_startY = nullptr;
    QLineEdit* m_startZ = nullptr;
    QPushButton* m_selectFile = nullptr;
    QPushButton* m_runButton = nullptr;
    QLineEdit* m_fileNameField = nullptr;
    QListWidget* m_help = nullptr;
    QLineEdit* m_folderField = nullptr;
    QLabel* m_machinePicture = nullptr;
    QLabel* m_tapesPicture = nullptr;

    CFileChoice m_choice;  // the source chosen last
    bool m_choosing = false;
    QString m_lastCls;
    QString m_lastTape;  // the tape m_lastCls was converted from
    QElapsedTimer m_clock;
    QProgressDialog* m_progress = nullptr;
    QPointer<QWidget> m_preview;
};
