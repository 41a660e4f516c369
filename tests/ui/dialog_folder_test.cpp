// A folder converted at once from the dialog: chosen by the Open dialog, a drop
// or the command line; its CLS files and messages those of the command line's
// run over the folder; the one overwrite question; Cancel in the middle; the
// final list and its window.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <map>

#include "file_choice.h"
#include "folder_report_dlg.h"
#include "folder_run.h"
#include "message_box_host.h"
#include "messages.h"
#include "recoder_app.h"
#include "ui_test_support.h"

namespace {

using batch::JobOutcome;

// Every file of a folder (not below it) with its bytes.
std::map<QString, QByteArray> FolderFiles(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = ReadBytes(QDir(folder).filePath(name));
    return files;
}

bool CopyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    for (const auto& [name, bytes] : FolderFiles(from))
        if (!WriteBytes(QDir(to).filePath(name), bytes)) return false;
    return true;
}

// The command line's run over `folder` (named relative to `cwd`): its warning and
// error lines, with the folder left out of every path, as the dialog lists them.
QStringList CliLines(const QString& cwd, const QString& folder, const QStringList& options) {
    QProcess cli;
    cli.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The batch library's texts untranslated, as in this test program.
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANGUAGE", "");
    cli.setProcessEnvironment(env);
    cli.start(MORVEX_CLI_PATH, options + QStringList{folder});
    if (!cli.waitForFinished(60000)) return {"the command line did not finish"};
    QStringList lines;
    const QString prefix = folder + "/";
    for (QString line : QString::fromUtf8(cli.readAllStandardError()).split('\n')) {
        if (!line.contains(": warning: ") && !line.contains(": error: ")) continue;
        lines << line.replace(prefix, QString());
    }
    return lines;
}

QStringList DialogLines(const CFolderOutcome& outcome) {
    QStringList lines;
    for (const CFolderTape& tape : outcome.tapes)
        for (const std::string& line : tape.lines) lines << QString::fromStdString(line);
    return lines;
}

QString Field(CRecoderDlg& dlg, int id) { return static_cast<QLineEdit*>(dlg.Item(id))->text(); }

const CFolderTape* TapeNamed(const CFolderOutcome& outcome, const std::string& name) {
    for (const CFolderTape& tape : outcome.tapes)
        if (tape.name == name) return &tape;
    return nullptr;
}

QProgressDialog* VisibleProgress(CRecoderDlg& dlg) { return qobject_cast<QProgressDialog*>(dlg.ProgressWindow()); }

}  // namespace

class DialogFolderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void folderRunGivesTheCommandLinesFiles_data();
    void folderRunGivesTheCommandLinesFiles();
    void cancelStopsTheTapeInHandAndStartsNoOther();
    void aFolderIsChosenByTheOpenDialogADropOrTheCommandLine();
    void theListWindowShowsTheWholeList();
    void aTapeWithManyWarningsListsTheFirstHundred();

private:
    // A folder of tapes: warnings, a collision of three, a file and a folder
    // that are no tapes of it.
    void MakeTapes(const QString& folder);
    QTemporaryDir m_dir;
};

void DialogFolderTest::init() { QVERIFY(m_dir.isValid()); }

void DialogFolderTest::MakeTapes(const QString& folder) {
    QVERIFY(QDir().mkpath(folder + "/sub"));
    const QDir dir(folder);
    QVERIFY(WriteBytes(dir.filePath("A.up"), SampleTape()));
    QVERIFY(WriteBytes(dir.filePath("B.UP"), "N10 G17 G01 X100 F300\nN20 G18 X5 Z5 F520\nN30 G17 X1 Y1\n"));
    QVERIFY(WriteBytes(dir.filePath("P.UP"), "G01 X100 Y100 F520\n"));
    QVERIFY(WriteBytes(dir.filePath("P.up"), "G01 X200 F520\n"));
    QVERIFY(WriteBytes(dir.filePath("P.ptp"), "G01 X300 F520\n"));
    QVERIFY(WriteBytes(dir.filePath("notes.txt"), "no tape\n"));
    QVERIFY(WriteBytes(dir.filePath("sub/C.up"), SampleTape()));  // below the folder: not its tape
}

// The dialog's folder run and the command line's `morvex -y DIR` (or -n, for a
// No to the question) over copies of one folder leave the same files, byte for
// byte, and say the same warnings and errors; the question comes once, only
// when CLS files exist, and no box comes per warning.
void DialogFolderTest::folderRunGivesTheCommandLinesFiles_data() {
    QTest::addColumn<QStringList>("existing");  // CLS files there before the run
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("cliOption");
    QTest::addColumn<unsigned>("jobs");
    QTest::newRow("nothing to replace") << QStringList() << true << "-y" << 0u;
    QTest::newRow("yes replaces them all") << QStringList{"A.cls", "P.cls"} << true << "-y" << 0u;
    QTest::newRow("no keeps them all") << QStringList{"A.cls", "P.cls"} << false << "-n" << 0u;
    QTest::newRow("one at a time") << QStringList{"B.cls"} << true << "-y" << 1u;
}

void DialogFolderTest::folderRunGivesTheCommandLinesFiles() {
    QFETCH(QStringList, existing);
    QFETCH(bool, answer);
    QFETCH(QString, cliOption);
    QFETCH(unsigned, jobs);
    const QString source = m_dir.filePath("Детали 2026"), copy = m_dir.filePath("cli");
    QDir(source).removeRecursively();
    QDir(copy).removeRecursively();
    MakeTapes(source);
    for (const QString& name : existing) QVERIFY(WriteBytes(QDir(source).filePath(name), "earlier " + name.toUtf8()));
    QVERIFY(CopyFolder(source, copy));

    CTestHost host;
    host.answers = {answer};
    CTestDlg dlg(&host);
    dlg.SetFolderJobs(jobs);
    QVERIFY(dlg.SelectSource(source));
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FOLDER), source);
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FILE_NAME), QString("<5 лент>"));
    TypeStartPoint(dlg, "1.5", "-2", "30");
    PressRun(dlg);

    const QStringList cli = CliLines(m_dir.path(), "cli", {cliOption, "-s", "1.5,-2,30"});
    // The files of the two folders, CLS files and all.
    const auto fromDialog = FolderFiles(source), fromCli = FolderFiles(copy);
    QStringList names, cliNames;
    for (const auto& [name, bytes] : fromDialog) names << name;
    for (const auto& [name, bytes] : fromCli) cliNames << name;
    QCOMPARE(names, cliNames);
    QVERIFY(names.contains("A.cls") && names.contains("B.cls") && names.contains("P.cls"));
    for (const auto& [name, bytes] : fromDialog) QVERIFY2(bytes == fromCli.at(name), qPrintable(name));
    QVERIFY(!QFileInfo::exists(QDir(source).filePath("sub/C.cls")));

    // One question, only for existing files; no other box.
    QCOMPARE(host.messages.size(), std::size_t(existing.isEmpty() ? 0 : 1));
    if (!existing.isEmpty()) {
        QVERIFY(host.messages[0].question);
        for (const QString& name : existing) QVERIFY(QString::fromStdString(host.messages[0].shown).contains(name));
    }
    QCOMPARE(host.reports.size(), std::size_t(1));
    const CFolderOutcome& outcome = host.reports[0];
    QCOMPARE(DialogLines(outcome), cli);
    QVERIFY2(cli.size() >= 4, qPrintable(cli.join('\n')));  // two warnings of B, two collisions

    // What came of each tape, in name order.
    struct Expected {
        const char* name;
        JobOutcome outcome;
        int warnings;
    };
    const bool keep = !answer;
    const Expected expected[] = {
        {"A.up", keep && existing.contains("A.cls") ? JobOutcome::Kept : JobOutcome::Converted, 0},
        {"B.UP", JobOutcome::Converted, 2},
        {"P.UP", keep && existing.contains("P.cls") ? JobOutcome::Kept : JobOutcome::Converted, 0},
        {"P.ptp", JobOutcome::Failed, 0},
        {"P.up", JobOutcome::Failed, 0},
    };
    QCOMPARE(outcome.tapes.size(), std::size_t(5));
    for (std::size_t i = 0; i < 5; ++i) {
        QCOMPARE(outcome.tapes[i].name, std::string(expected[i].name));
        QVERIFY2(outcome.tapes[i].outcome == expected[i].outcome, expected[i].name);
        QCOMPARE(outcome.tapes[i].warnings, expected[i].warnings);
    }
    QCOMPARE(outcome.warnings, 2);
    QCOMPARE(outcome.counts.failed, std::size_t(2));
    QCOMPARE(outcome.counts.kept, std::size_t(keep ? existing.size() : 0));
    QVERIFY(!outcome.stopped);
    // The collisions name the tape converted in their place.
    QVERIFY(TapeNamed(outcome, "P.up")->lines.at(0).find("P.cls") != std::string::npos);
    QVERIFY(TapeNamed(outcome, "P.up")->lines.at(0).find("P.UP") != std::string::npos);
    const QString list = QString::fromStdString(FolderReportText(outcome));
    QVERIFY2(list.contains("Не преобразованы (2):\n   P.ptp\n      P.ptp: error: "), qPrintable(list));
    QVERIFY2(list.contains("   B.UP -> B.cls   (предупреждений: 2)\n      B.UP:1: warning: "), qPrintable(list));
    if (keep) QVERIFY2(list.contains("Оставлены прежние файлы CLS (2):\n   A.up -> A.cls\n"), qPrintable(list));
    // The trajectory follows the folder's last tape converted.
    const bool pKept = keep && existing.contains("P.cls");
    QCOMPARE(dlg.LastClsPath(), QDir(source).filePath(pKept ? "B.cls" : "P.cls"));
    // The dialog's own engine took no part: its fields and job stay as chosen.
    QVERIFY(dlg.Job().source.empty());
    QVERIFY(!dlg.IsRunning());
}

// "Отмена" while a folder runs: the tape in hand keeps its earlier CLS file and
// leaves no temporary file, the tapes after it are not started (their earlier
// files stay), the one before is converted; the list says which is which.
void DialogFolderTest::cancelStopsTheTapeInHandAndStartsNoOther() {
    const QString folder = m_dir.filePath("long");
    QVERIFY(QDir().mkpath(folder));
    const QDir dir(folder);
    QByteArray big;
    for (int i = 0; i < 3000; ++i) big += "G01 X100 Y-100 Z5 F520\r\n";
    const QByteArray small("G01 X100 F520\r\nX5\r\n");
    QVERIFY(WriteBytes(dir.filePath("A.up"), small));
    QVERIFY(WriteBytes(dir.filePath("B.up"), big));
    QVERIFY(WriteBytes(dir.filePath("C.up"), small));
    QVERIFY(WriteBytes(dir.filePath("D.ptp"), small));
    for (const char* name : {"A.cls", "B.cls", "C.cls"}) QVERIFY(WriteBytes(dir.filePath(name), QByteArray("earlier ") + name));

    CTestHost host;
    host.answers = {true};  // replace them: the tape in hand writes its temporary file
    CTestDlg dlg(&host);
    dlg.SetFolderJobs(1);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The engine's blocks come from the job's thread: it waits in B's tenth
    // block until "Отмена" is pressed in the progress window on this thread.
    std::atomic<int> blocks{0}, afterPress{0};
    std::atomic<bool> pressed{false}, gaveUp{false};
    const int smallBlocks = 2;
    host.onBlock = [&](const CBlockEvent&) {
        const int n = ++blocks;
        if (pressed) ++afterPress;
        if (n != smallBlocks + 10) return;
        for (int i = 0; i < 3000 && !pressed; ++i) QThread::msleep(10);
        if (!pressed) gaveUp = true;
    };
    QString progressText;
    bool hadButton = false;
    QStringList whilePressed;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QProgressDialog* progress = VisibleProgress(dlg);
        if (progress == nullptr || pressed) return;
        progressText = progress->labelText();
        auto* cancel = progress->findChild<QPushButton*>();
        hadButton = cancel != nullptr && cancel->text() == "Отмена";
        whilePressed = dir.entryList(QDir::Files);
        if (cancel != nullptr) QTest::mouseClick(cancel, Qt::LeftButton);
        pressed = true;
    });
    user.start(10);
    QVERIFY(dlg.SelectSource(folder));
    PressRun(dlg);
    user.stop();

    QVERIFY(!gaveUp);
    QVERIFY(hadButton);
    QCOMPARE(progressText, QString("Преобразование папки long: готово 1 из 4 лент . . ."));
    QVERIFY2(whilePressed.size() == 8, qPrintable(whilePressed.join(", ")));  // B's temporary file among them
    QVERIFY2(afterPress <= 1, qPrintable(QString::number(afterPress)));
    QCOMPARE(ReadBytes(dir.filePath("A.cls")).toStdString(), ConvertWithoutWindow(small, "A.up", 0, 0, 0));
    QCOMPARE(ReadBytes(dir.filePath("B.cls")), QByteArray("earlier B.cls"));
    QCOMPARE(ReadBytes(dir.filePath("C.cls")), QByteArray("earlier C.cls"));
    QVERIFY(!QFileInfo::exists(dir.filePath("D.cls")));
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden),
             (QStringList{"A.cls", "A.up", "B.cls", "B.up", "C.cls", "C.up", "D.ptp"}));

    QCOMPARE(host.reports.size(), std::size_t(1));
    const CFolderOutcome& outcome = host.reports[0];
    QVERIFY(outcome.stopped);
    QVERIFY(outcome.tapes[0].outcome == JobOutcome::Converted);
    QVERIFY(outcome.tapes[1].outcome == JobOutcome::Stopped);
    QVERIFY(outcome.tapes[2].outcome == JobOutcome::NotRun && !outcome.tapes[2].started);
    QVERIFY(outcome.tapes[3].outcome == JobOutcome::NotRun);
    QCOMPARE(outcome.counts.converted, std::size_t(1));
    QCOMPARE(outcome.counts.stopped, std::size_t(3));
    const QString list = QString::fromStdString(FolderReportText(outcome));
    QVERIFY2(list.contains("Остановлены, файл CLS не записан (прежний оставлен) (1):\n   B.up -> B.cls\n"),
             qPrintable(list));
    QVERIFY2(list.contains("Не начаты (2):\n   C.up\n   D.ptp\n"), qPrintable(list));
    QVERIFY(QString::fromStdString(FolderSummary(outcome)).contains("остановлено: 3"));
    QVERIFY(dlg.findChild<QProgressDialog*>() == nullptr);
    QVERIFY(!dlg.IsRunning());
}

// A folder is chosen as a whole by "Открыть" in the Open dialog (a folder
// without tapes is opened instead), by a drop and by `morvex-gui DIR`; one
// without tapes is reported and changes nothing.
void DialogFolderTest::aFolderIsChosenByTheOpenDialogADropOrTheCommandLine() {
    const QString tapes = m_dir.filePath("tapes"), empty = m_dir.filePath("empty");
    MakeTapes(tapes);
    QVERIFY(QDir().mkpath(empty));
    QVERIFY(WriteBytes(empty + "/readme.txt", "no tapes\n"));
    const QString notTapes = QString::fromStdString(NoTapesText(ToEngineText(empty)));

    CTestHost host;
    CTestDlg dlg(&host);
    dlg.realChooser = true;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The user selects `pick` in the Open dialog and presses "Открыть"; what the
    // dialog then shows (still open: it opened a folder), and it is closed.
    auto open = [&](const QString& pick) {
        QString stillOpenIn;
        QString startedIn;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            startedIn = dialog->directory().absolutePath();
            dialog->selectFile(pick);
            QMetaObject::invokeMethod(dialog, "accept");
            if (dialog->isVisible()) {
                stillOpenIn = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        dlg.OnSelectFile();
        return std::make_pair(startedIn, stillOpenIn);
    };
    const auto [first, notChosen] = open(tapes);
    QVERIFY(notChosen.isEmpty());
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FOLDER), tapes);
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FILE_NAME), QString("<5 лент>"));
    // The next Open dialog starts in the folder; a folder without tapes is opened.
    const auto [second, openedIn] = open(empty);
    QCOMPARE(second, tapes);
    QCOMPARE(openedIn, empty);
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FOLDER), tapes);
    // A file in it is a file again.
    open(QDir(tapes).filePath("B.UP"));
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FILE_NAME), QString("B.UP"));
    QCOMPARE(dlg.Job().fileTitle, std::string("B"));
    QVERIFY(host.messages.empty());

    // Dropped: a folder with tapes is chosen, one without is reported.
    auto drop = [&dlg](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = dlg.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &dropped);
        return dropped.isAccepted();
    };
    QVERIFY(drop(tapes));
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FILE_NAME), QString("<5 лент>"));
    QVERIFY(dlg.Job().source.empty());
    QVERIFY(drop(empty));
    QCOMPARE(host.messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(host.messages[0].text), notTapes);
    QVERIFY(host.messages[0].severity == Severity::Error);
    QCOMPARE(Field(dlg, CRecoderDlg::IDC_FOLDER), tapes);

    // morvex-gui DIR, with the folder's name relative to the current folder.
    QDir::setCurrent(m_dir.path());
    CTestHost started;
    CTestDlg fromArgument(&started);
    ApplyStartOptions(fromArgument, ParseGuiArguments({"morvex-gui", "tapes/"}));
    fromArgument.show();
    QTRY_COMPARE(Field(fromArgument, CRecoderDlg::IDC_FILE_NAME), QString("<5 лент>"));
    QCOMPARE(Field(fromArgument, CRecoderDlg::IDC_FOLDER), tapes);
    QVERIFY(started.messages.empty());
}

// The list's window: the counts above, the whole list below, scrolled rather
// than cut however long it is; OK closes it.
void DialogFolderTest::theListWindowShowsTheWholeList() {
    CFolderOutcome outcome;
    outcome.folder = "/srv/tapes";
    for (int i = 0; i < 300; ++i) {
        CFolderTape tape;
        tape.name = "T" + std::to_string(1000 + i) + ".up";
        tape.output = "T" + std::to_string(1000 + i) + ".cls";
        tape.outcome = i % 3 == 0 ? JobOutcome::Failed : JobOutcome::Converted;
        tape.started = true;
        if (i % 3 == 0) tape.lines.push_back(tape.name + ":7: warning: " + std::string(200, 'x'));
        outcome.counts.Add(tape.outcome);
        outcome.tapes.push_back(tape);
    }
    CMessageBoxHost boxes;
    QString summary, list;
    bool scrolls = false, closed = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<CFolderReportDlg*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        QTest::qWaitForWindowExposed(window);
        summary = window->Summary()->text();
        list = window->List()->toPlainText();
        scrolls = window->List()->verticalScrollBar()->maximum() > 0 &&
                  window->List()->horizontalScrollBar()->maximum() > 0;
        QTest::mouseClick(window->OkButton(), Qt::LeftButton);
        closed = !window->isVisible();
    });
    boxes.ShowFolderReport(outcome);
    QCOMPARE(summary, QString::fromStdString(FolderSummary(outcome)));
    QVERIFY(summary.startsWith("Папка: /srv/tapes\nЛент: 300. Преобразовано: 200, оставлено: 0, не преобразовано: 100."));
    QCOMPARE(list.trimmed(), QString::fromStdString(FolderReportText(outcome)).trimmed());
    QVERIFY(scrolls);
    QVERIFY(closed);
}

// A tape with a warning in each of its blocks: every one counted, the first
// hundred listed, the rest summed up in one line; the CLS file is written.
void DialogFolderTest::aTapeWithManyWarningsListsTheFirstHundred() {
    const QString folder = m_dir.filePath("noisy");
    QVERIFY(QDir().mkpath(folder));
    QByteArray tape;
    for (int i = 0; i < 250; ++i) tape += "G01 X100 F300\n";  // a bad feed code in every block
    QVERIFY(WriteBytes(QDir(folder).filePath("N.up"), tape));
    CTestHost host;
    CTestDlg dlg(&host);
    QVERIFY(dlg.SelectSource(folder));
    PressRun(dlg);
    QCOMPARE(host.reports.size(), std::size_t(1));
    const CFolderTape& noisy = host.reports[0].tapes.at(0);
    QVERIFY(noisy.outcome == JobOutcome::Converted);
    QCOMPARE(noisy.warnings, 250);
    QCOMPARE(noisy.lines.size(), std::size_t(CFolderTape::kListedWarnings));
    QCOMPARE(noisy.lines.back().rfind("N.up:100: warning: ", 0), std::size_t(0));
    QCOMPARE(noisy.warningsNotListed, 150);
    QVERIFY(FolderReportText(host.reports[0]).find("      . . . и ещё предупреждений: 150\n") != std::string::npos);
    QCOMPARE(ReadBytes(QDir(folder).filePath("N.cls")).toStdString(), ConvertWithoutWindow(tape, "N.up", 0, 0, 0));
}

QTEST_MAIN(DialogFolderTest)
#include "dialog_folder_test.moc"
