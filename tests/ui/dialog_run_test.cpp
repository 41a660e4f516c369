// Runs from the dialog: start point checks, file choice, conversion, overwrite, progress.
#include <QDir>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "file_choice.h"
#include "messages.h"
#include "dialog_logic.h"
#include "job_inputs.h"
#include "recoder_app.h"
#include "ui_test_support.h"

namespace {

std::string Formatted(std::string_view format, const QString& path) {
    std::string text(format);
    const std::size_t at = text.find("%s");
    text.replace(at, 2, ToEngineText(QDir::toNativeSeparators(path)));
    return text;
}

}  // namespace

class DialogRunTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void validationStopsTheRun_data();
    void validationStopsTheRun();
    void xIsCheckedBeforeY();
    void choosingAFileSetsNamesAndFields();
    void cancelledChoiceChangesNothing();
    void theOpenDialogOffersTheThreeTypes();
    void runWritesWhatTheEngineWritesWithoutWindow();
    void runMatchesTheCommandLineConverter();
    void overwriteQuestionNoKeepsYesReplaces();
    void runWithoutChosenFileReportsNotFound();
    void messagesDuringARunWaitAndTheRunGoesOn();
    void noCloseNorSecondRunWhileARunWaits();
    void modalStateCarriesFromRunToRun();
    void longRunShowsProgressAndKeepsPainting();
    void noProgressWhileABoxWaits();
    void progressCannotBeClosedAndLosesNothing();
    void openDialogStartsInTheLastTapesFolder();
    void startFileIsChosenOrReported();
    void droppedTapeIsChosen();

private:
    QTemporaryDir m_dir;
    QString m_tape;
};

void DialogRunTest::init() {
    QVERIFY(m_dir.isValid());
    m_tape = m_dir.filePath("PART1.UP");
    QFile::remove(m_dir.filePath("PART1.cls"));
    QVERIFY(WriteBytes(m_tape, SampleTape()));
}

void DialogRunTest::validationStopsTheRun_data() {
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("z");
    QTest::addColumn<int>("failing");  // id of the field that fails; 0: the run goes
    QTest::addColumn<QString>("message");
    const QString number = QString::fromStdString(StartFieldMessage(CoordinateCheck::NotANumber)),
                  range = QString::fromStdString(StartFieldMessage(CoordinateCheck::OutOfRange));
    QTest::newRow("bounds pass") << "999999.9999" << "-999999.9999" << "0" << 0 << QString();
    QTest::newRow("X a million") << "1000000" << "0" << "0" << int(CRecoderDlg::IDC_START_X) << range;
    QTest::newRow("Y minus a million") << "0" << "-1000000" << "0" << int(CRecoderDlg::IDC_START_Y) << range;
    QTest::newRow("Z letters") << "1" << "2" << "abc" << int(CRecoderDlg::IDC_START_Z) << number;
    QTest::newRow("Y empty") << "1" << "" << "3" << int(CRecoderDlg::IDC_START_Y) << number;
    QTest::newRow("X nan") << "nan" << "0" << "0" << int(CRecoderDlg::IDC_START_X) << number;
}

void DialogRunTest::validationStopsTheRun() {
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, z);
    QFETCH(int, failing);
    QFETCH(QString, message);

    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    TypeStartPoint(dlg, x, y, z);
    PressRun(dlg);

    const QString cls = m_dir.filePath("PART1.cls");
    if (failing == 0) {
        QCOMPARE(host.messages.size(), std::size_t(1));
        QCOMPARE(host.messages[0].text, Formatted(msg::kWritten, cls));
        QCOMPARE(dlg.Job().start.x, 999999.9999);
        QCOMPARE(dlg.Job().start.y, -999999.9999);
        QVERIFY(QFileInfo::exists(cls));
    } else {
        QCOMPARE(host.messages.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(host.messages[0].text), message);
        QCOMPARE(host.messages[0].kind, MessageKind::Error);
        QCOMPARE(QApplication::focusWidget(), dlg.Item(failing));
        QVERIFY(!QFileInfo::exists(cls));
        QVERIFY(dlg.LastClsPath().isEmpty());
        QCOMPARE(dlg.Job().start.z, 0.0);
    }
}

void DialogRunTest::xIsCheckedBeforeY() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // X out of range and Y not a number: only X is reported.
    TypeStartPoint(dlg, "-1000000", "letters", "0");
    PressRun(dlg);
    QCOMPARE(host.Texts(), QStringList{QString::fromStdString(StartFieldMessage(CoordinateCheck::OutOfRange))});
    QCOMPARE(QApplication::focusWidget(), dlg.Item(CRecoderDlg::IDC_START_X));
    // X corrected: now Y is reported, and X has reached the engine.
    TypeStartPoint(dlg, "250.5", "letters", "0");
    PressRun(dlg);
    QCOMPARE(host.Texts(), (QStringList{QString::fromStdString(StartFieldMessage(CoordinateCheck::OutOfRange)),
                                        QString::fromStdString(StartFieldMessage(CoordinateCheck::NotANumber))}));
    QCOMPARE(QApplication::focusWidget(), dlg.Item(CRecoderDlg::IDC_START_Y));
    QCOMPARE(dlg.Job().start.x, 250.5);
    QCOMPARE(dlg.Job().start.y, 0.0);
}

void DialogRunTest::choosingAFileSetsNamesAndFields() {
    const QString dotted = m_dir.filePath("A.B.UP");
    QVERIFY(WriteBytes(dotted, SampleTape()));
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.choices << dotted;
    dlg.OnSelectFile();

    const QString folder = QDir::toNativeSeparators(m_dir.path());
    QCOMPARE(dlg.Job().fileName, std::string("A.B.UP"));
    QCOMPARE(dlg.Job().fileTitle, std::string("A.B"));
    QCOMPARE(dlg.Job().source, ToEngineText(QDir::toNativeSeparators(dotted)));
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->text(), QString("A.B.UP"));
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->text(), folder);
    QCOMPARE(dlg.beeps, 0);
    QVERIFY(host.messages.empty());

    // The folder is the text before the last separator; a file in the root has none.
    const CFileChoice root = DescribeChosenFile(ToEngineText(QDir::toNativeSeparators(QDir::rootPath() + "part1.up")));
    QCOMPARE(root.fileName, std::string("part1.up"));
    QCOMPARE(root.fileTitle, std::string("part1"));
    QCOMPARE(root.folder + ToEngineText(QDir::separator()) + root.fileName, root.pathName);
}

void DialogRunTest::cancelledChoiceChangesNothing() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.OnSelectFile();  // cancelled before any choice
    QCOMPARE(dlg.beeps, 1);
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->text(), QString("<File>"));
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->text(), QString("<Dir>"));
    QVERIFY(dlg.Job().source.empty());

    dlg.choices << m_tape;
    dlg.OnSelectFile();
    const std::string name = dlg.Job().fileName, title = dlg.Job().fileTitle,
                      path = dlg.Job().source;
    dlg.OnSelectFile();  // cancelled after a choice
    QCOMPARE(dlg.beeps, 2);
    QCOMPARE(dlg.Job().fileName, name);
    QCOMPARE(dlg.Job().fileTitle, title);
    QCOMPARE(dlg.Job().source, path);
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->text(), QString("PART1.UP"));
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->text(),
             QDir::toNativeSeparators(m_dir.path()));
    QVERIFY(host.messages.empty());
}

void DialogRunTest::theOpenDialogOffersTheThreeTypes() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.realChooser = true;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // First the Open dialog is cancelled, then a file is chosen in it.
    for (const bool choose : {false, true}) {
        QStringList filters;
        QString active;
        int mode = -1;
        QStringList allFilesPatterns;
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (open == nullptr) return;
            filters = open->nameFilters();
            active = open->selectedNameFilter();
            mode = int(open->fileMode());
            // The user picks "Все файлы (*.*)" in the type box.
            auto* types = open->findChild<QComboBox*>("fileTypeCombo");
            auto* model = open->findChild<QFileSystemModel*>();
            if (types != nullptr && model != nullptr) {
                types->setCurrentIndex(2);
                emit types->activated(2);
                emit types->textActivated(types->itemText(2));
                allFilesPatterns = model->nameFilters();
            }
            if (choose) {
                open->setDirectory(m_dir.path());
                open->selectFile(m_tape);
                QMetaObject::invokeMethod(open, "accept");
            } else {
                open->reject();
            }
        });
        dlg.OnSelectFile();
        QCOMPARE(filters, (QStringList{"Управляющие ленты (*.up)", "Unigraphics (ptp - файлы) (*.ptp)",
                                       "Все файлы (*.*)"}));
        QCOMPARE(active, QString("Управляющие ленты (*.up)"));
        QCOMPARE(mode, int(QFileDialog::ExistingFile));
        // Every file, also one without a dot in its name.
        QCOMPARE(allFilesPatterns, QStringList{"*"});
        QCOMPARE(dlg.beeps, 1);  // the cancel beeped, the choice did not
    }
    QCOMPARE(dlg.Job().fileName, std::string("PART1.UP"));
    QCOMPARE(dlg.Job().fileTitle, std::string("PART1"));
}

void DialogRunTest::runWritesWhatTheEngineWritesWithoutWindow() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    TypeStartPoint(dlg, "10.5", "-3", "100");
    PressRun(dlg);

    const QString cls = m_dir.filePath("PART1.cls");
    QVERIFY(QFileInfo::exists(cls));
    QCOMPARE(host.messages.back().text, Formatted(msg::kWritten, cls));
    QCOMPARE(host.messages.back().kind, MessageKind::Information);
    QCOMPARE(dlg.LastClsPath(), QDir::toNativeSeparators(cls));

    CTestHost plain;
    const std::string expected = ConvertWithoutWindow(SampleTape(), "PART1.UP", 10.5, -3, 100, &plain);
    QCOMPARE(ReadBytes(cls).toStdString(), expected);
    QVERIFY(expected.rfind("TOOL PATH/PART1.UP\r\n", 0) == 0);
    // The messages of the run are those of a run without window, then the success.
    QCOMPARE(host.messages.size(), plain.messages.size() + 1);
    for (std::size_t i = 0; i < plain.messages.size(); ++i) QCOMPARE(host.messages[i].text, plain.messages[i].text);
}

void DialogRunTest::runMatchesTheCommandLineConverter() {
#ifndef MORVEX_CLI_PATH
    QSKIP("the command-line converter is not built");
#else
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    TypeStartPoint(dlg, "-12.25", "0.5", "999999.9999");
    PressRun(dlg);

    const QString cliOut = m_dir.filePath("from-cli.cls");
    QProcess cli;
    cli.start(MORVEX_CLI_PATH, {"--yes", "--quiet", "--start", "-12.25,0.5,999999.9999", "--output", cliOut, m_tape});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray fromCli = ReadBytes(cliOut);
    QVERIFY(!fromCli.isEmpty());
    QCOMPARE(ReadBytes(m_dir.filePath("PART1.cls")), fromCli);
#endif
}

void DialogRunTest::overwriteQuestionNoKeepsYesReplaces() {
    const QString cls = m_dir.filePath("PART1.cls");
    const QByteArray old("old file, not a CLS\n");
    QVERIFY(WriteBytes(cls, old));

    CTestHost host;
    CTestDlg dlg(&host);
    dlg.choices << m_tape;
    dlg.OnSelectFile();

    host.answers = {false};
    PressRun(dlg);
    QCOMPARE(host.messages.size(), std::size_t(1));
    QVERIFY(host.messages[0].question);
    QCOMPARE(host.messages[0].text, Formatted(msg::kOutputExists, cls));
    QCOMPARE(ReadBytes(cls), old);
    QVERIFY(dlg.LastClsPath().isEmpty());

    host.messages.clear();
    host.answers = {true};
    PressRun(dlg);
    QVERIFY(host.messages.front().question);
    QCOMPARE(host.messages.back().text, Formatted(msg::kWritten, cls));
    QCOMPARE(ReadBytes(cls).toStdString(), ConvertWithoutWindow(SampleTape(), "PART1.UP", 0, 0, 0));
}

void DialogRunTest::runWithoutChosenFileReportsNotFound() {
    CTestHost host;
    CTestDlg dlg(&host);
    PressRun(dlg);
    QCOMPARE(host.messages.size(), std::size_t(1));
    QCOMPARE(host.messages[0].text, Formatted(msg::kSourceNotFound, QString()));
    QCOMPARE(host.messages[0].kind, MessageKind::Information);
    QVERIFY(dlg.LastClsPath().isEmpty());
}

void DialogRunTest::messagesDuringARunWaitAndTheRunGoesOn() {
    // A G18 word and a bad feed code each stop the run for a message.
    QVERIFY(WriteBytes(m_tape, "G18 G01 X100 Z100 F520\nX100 F200\nG17 X5 Y5\n"));
    CTestHost host;
    CTestDlg dlg(&host);
    std::vector<std::uint64_t> linesAtMessage;
    host.onMessage = [&](const CTestHost::Message& m) {
        QVERIFY(dlg.IsRunning());  // every message comes from inside the run
        linesAtMessage.push_back(m.line);
    };
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    PressRun(dlg);
    QCOMPARE(host.messages.size(), std::size_t(3));
    QCOMPARE(host.messages[0].text, std::string(msg::kIndramat));
    QCOMPARE(host.messages[1].text, std::string(msg::kBadFeed));
    QCOMPARE(host.messages[2].text, Formatted(msg::kWritten, m_dir.filePath("PART1.cls")));
    QCOMPARE(linesAtMessage, (std::vector<std::uint64_t>{1, 2, 0}));
    QVERIFY(!dlg.IsRunning());
}

void DialogRunTest::noCloseNorSecondRunWhileARunWaits() {
    QVERIFY(WriteBytes(m_tape, "G18 G01 X100 Z100 F520\nX10\n"));
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    host.onMessage = [&](const CTestHost::Message& m) {
        if (m.text != msg::kIndramat) return;
        // What a user could do while the warning is up: close, cancel, run, choose.
        dlg.close();
        dlg.reject();
        dlg.OnSysCommand(CRecoderDlg::kCloseCommand);
        PressRun(dlg);
        dlg.OnSelectFile();
    };
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    PressRun(dlg);
    QVERIFY(dlg.isVisible());
    QCOMPARE(host.messages.size(), std::size_t(2));  // the warning and one success
    QCOMPARE(host.messages[1].text, Formatted(msg::kWritten, m_dir.filePath("PART1.cls")));
    QCOMPARE(dlg.chooseCalls, 1);
    // Once the run is over, Cancel works again.
    dlg.reject();
    QVERIFY(!dlg.isVisible());
}

void DialogRunTest::modalStateCarriesFromRunToRun() {
    // The first tape leaves cutter compensation and the XZ plane set; the second
    // converts differently after it than in a fresh engine.
    const QString first = m_dir.filePath("FIRST.UP"), second = m_dir.filePath("SECOND.UP");
    const QByteArray firstTape("G18 G41 G01 X100 Z100 F520\n");
    const QByteArray secondTape("G02 X100 Z100 I100 K0 F520\nX10\n");
    QVERIFY(WriteBytes(first, firstTape));
    QVERIFY(WriteBytes(second, secondTape));

    CTestHost host;
    CTestDlg dlg(&host);
    dlg.choices << first << second;
    dlg.OnSelectFile();
    PressRun(dlg);
    dlg.OnSelectFile();
    PressRun(dlg);

    // The same two tapes through one engine without a window.
    CTestHost plain;
    CRecoder engine(&plain);
    std::string cls;
    engine.SetJob(MakeJob("FIRST.UP"));
    engine.ConvertBuffer(firstTape.toStdString(), cls);
    cls.clear();
    engine.SetJob(MakeJob("SECOND.UP"));
    engine.ConvertBuffer(secondTape.toStdString(), cls);
    QCOMPARE(ReadBytes(m_dir.filePath("SECOND.cls")).toStdString(), cls);
    QVERIFY(cls != ConvertWithoutWindow(secondTape, "SECOND.UP", 0, 0, 0));
}

namespace {

QProgressDialog* VisibleProgress(QWidget& dlg) {
    auto* progress = dlg.findChild<QProgressDialog*>();
    return progress != nullptr && progress->isVisible() ? progress : nullptr;
}

}  // namespace

void DialogRunTest::longRunShowsProgressAndKeepsPainting() {
    QByteArray tape;
    for (int i = 0; i < 400; ++i) tape += i == 300 ? "G18 X1\r\n" : "G01 X100 Y-100 F520\r\n";
    tape += "G18 X1\r\n";  // a message at the end of the run
    QVERIFY(WriteBytes(m_tape, tape));

    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QElapsedTimer clock;
    bool progressSeen = false, progressBeforeDelay = false, seenAfterBox = false;
    int boxes = 0, visibleDuringBox = 0, timerTicks = 0;
    QTimer ticker;  // runs only when the dialog lets events through during the run
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++timerTicks; });
    host.onBlock = [&](const CBlockEvent&) {
        QThread::msleep(2);  // a slow machine: 400 blocks take about a second
        const bool shown = VisibleProgress(dlg) != nullptr;
        if (shown && clock.elapsed() < 400) progressBeforeDelay = true;
        if (shown) progressSeen = true;
        if (shown && boxes == 1) seenAfterBox = true;
    };
    host.onMessage = [&](const CTestHost::Message& m) {
        if (m.text != msg::kIndramat) return;
        ++boxes;
        if (VisibleProgress(dlg) != nullptr) ++visibleDuringBox;
    };
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    ticker.start(20);
    clock.start();
    PressRun(dlg);
    ticker.stop();

    QVERIFY(progressSeen);
    QVERIFY(!progressBeforeDelay);
    QCOMPARE(boxes, 2);
    QCOMPARE(visibleDuringBox, 0);  // hidden while each warning waits
    QVERIFY(seenAfterBox);          // and back once the run goes on
    QVERIFY2(timerTicks >= 5, qPrintable(QString::number(timerTicks)));
    QVERIFY(dlg.findChild<QProgressDialog*>() == nullptr);  // gone with the run
    QCOMPARE(host.messages.back().text, Formatted(msg::kWritten, m_dir.filePath("PART1.cls")));
}

void DialogRunTest::noProgressWhileABoxWaits() {
    // A 16-line tape with two warnings; the user leaves the first one open for
    // longer than the progress delay. The engine itself works for no time.
    QByteArray tape;
    for (int i = 1; i <= 16; ++i) tape += i == 3 || i == 11 ? "G18 X1 Z1 F520\n" : "G17 G01 X10 Y10\n";
    QVERIFY(WriteBytes(m_tape, tape));
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    int progressShown = 0;
    host.onMessage = [&](const CTestHost::Message& m) {
        if (VisibleProgress(dlg) != nullptr) ++progressShown;
        if (m.line == 3) QTest::qWait(2 * int(CProgressPolicy::kDelayMs));  // the box waits, events go on
        if (VisibleProgress(dlg) != nullptr) ++progressShown;
    };
    host.onBlock = [&](const CBlockEvent&) {
        QThread::msleep(3);  // so that the dialog repaints between blocks
        if (VisibleProgress(dlg) != nullptr) ++progressShown;
    };
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    PressRun(dlg);
    QCOMPARE(host.messages.size(), std::size_t(3));
    QCOMPARE(host.messages[1].line, std::uint64_t(11));
    QCOMPARE(progressShown, 0);
}

void DialogRunTest::progressCannotBeClosedAndLosesNothing() {
    QByteArray tape;
    for (int i = 0; i < 300; ++i) tape += "G01 X100 Y-100 Z5 F520\r\n";
    QVERIFY(WriteBytes(m_tape, tape));
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    bool tried = false, survived = false, hasButton = true, hasCloseBox = true;
    host.onBlock = [&](const CBlockEvent&) {
        QThread::msleep(3);
        QProgressDialog* progress = VisibleProgress(dlg);
        if (progress == nullptr || tried) return;
        tried = true;
        hasButton = progress->findChild<QPushButton*>() != nullptr;
        hasCloseBox = progress->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        // What a user would try: Escape, the close box, the Cancel command.
        QTest::keyClick(progress, Qt::Key_Escape);
        progress->close();
        progress->reject();
        survived = progress->isVisible() && !progress->wasCanceled();
    };
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    PressRun(dlg);
    QVERIFY(tried);
    QVERIFY(survived);
    QVERIFY(!hasButton);
    QVERIFY(!hasCloseBox);
    QVERIFY(dlg.isVisible());
    // The run went to its end: the whole CLS file, as without a window.
    QCOMPARE(host.messages.back().text, Formatted(msg::kWritten, m_dir.filePath("PART1.cls")));
    QCOMPARE(ReadBytes(m_dir.filePath("PART1.cls")).toStdString(), ConvertWithoutWindow(tape, "PART1.UP", 0, 0, 0));
}

void DialogRunTest::openDialogStartsInTheLastTapesFolder() {
    QVERIFY(QDir(m_dir.path()).mkpath("tapes/old"));
    const QString first = m_dir.filePath("tapes/FIRST.UP"), second = m_dir.filePath("tapes/old/SECOND.UP");
    QVERIFY(WriteBytes(first, SampleTape()));
    QVERIFY(WriteBytes(second, SampleTape()));
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.realChooser = true;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // Each time: the folder the Open dialog shows, then the file the user picks there.
    auto open = [&](const QString& pick) {
        QString shown;
        QTimer::singleShot(0, [&shown, pick] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            shown = dialog->directory().absolutePath();
            if (pick.isEmpty()) return dialog->reject();
            dialog->selectFile(pick);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        dlg.OnSelectFile();
        return shown;
    };
    open(first);  // before any choice: wherever the system's dialog starts
    QCOMPARE(open(second), QFileInfo(first).absolutePath());
    QCOMPARE(open(QString()), QFileInfo(second).absolutePath());
    // A cancel keeps the folder; a tape dropped or given at start moves it.
    QCOMPARE(open(QString()), QFileInfo(second).absolutePath());
    QVERIFY(dlg.SelectSource(first));
    QCOMPARE(open(QString()), QFileInfo(first).absolutePath());
    QCOMPARE(dlg.Job().fileName, std::string("FIRST.UP"));
}

void DialogRunTest::startFileIsChosenOrReported() {
    {
        // morvex-gui FILE, with a name relative to the current folder.
        QDir::setCurrent(m_dir.path());
        CTestHost host;
        CTestDlg dlg(&host);
        ApplyStartOptions(dlg, ParseGuiArguments({"morvex-gui", "PART1.UP"}));
        dlg.show();
        QTRY_COMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->text(), QString("PART1.UP"));
        QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->text(),
                 QDir::toNativeSeparators(QFileInfo(m_tape).absolutePath()));
        QCOMPARE(dlg.Job().source, ToEngineText(QDir::toNativeSeparators(QFileInfo(m_tape).absoluteFilePath())));
        QCOMPARE(dlg.Job().fileTitle, std::string("PART1"));
        QVERIFY(host.messages.empty());
        PressRun(dlg);  // and it converts as after the Open dialog
        QCOMPARE(host.messages.back().text, Formatted(msg::kWritten, m_dir.filePath("PART1.cls")));
    }
    // A name that is no file (missing, or a folder) is reported; nothing is chosen.
    for (const QString& bad : {m_dir.filePath("MISSING.UP"), m_dir.path()}) {
        CTestHost host;
        CTestDlg dlg(&host);
        ApplyStartOptions(dlg, ParseGuiArguments({"morvex-gui", bad}));
        dlg.show();
        QTRY_COMPARE(host.messages.size(), std::size_t(1));
        QCOMPARE(host.messages[0].text, Formatted(msg::kSourceNotFound, bad));
        QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->text(), QString("<File>"));
        QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->text(), QString("<Dir>"));
        QVERIFY(dlg.Job().source.empty());
    }
}

void DialogRunTest::droppedTapeIsChosen() {
    const QString other = m_dir.filePath("OTHER.UP");
    QVERIFY(WriteBytes(other, SampleTape()));
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // Drags the URLs onto `target` and drops them; whether the drop was taken.
    auto drop = [&dlg](QWidget* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    };
    auto shownName = [&dlg] { return static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->text(); };

    struct Case {
        const char* name;
        QList<QUrl> urls;
    };
    const Case refused[] = {
        {"two files", {QUrl::fromLocalFile(m_tape), QUrl::fromLocalFile(other)}},
        {"a folder", {QUrl::fromLocalFile(m_dir.path())}},
        {"a missing file", {QUrl::fromLocalFile(m_dir.filePath("MISSING.UP"))}},
        {"a web address", {QUrl("https://example.org/PART1.UP")}},
    };
    for (const Case& c : refused) {
        QVERIFY2(!drop(&dlg, c.urls), c.name);
        QVERIFY2(shownName() == "<File>", c.name);
    }
    QVERIFY(drop(&dlg, {QUrl::fromLocalFile(m_tape)}));
    QCOMPARE(shownName(), QString("PART1.UP"));
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->text(), QDir::toNativeSeparators(m_dir.path()));
    // Dropped on a start point field, the file is chosen and the field keeps its text.
    auto* x = static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_START_X));
    QVERIFY(drop(x, {QUrl::fromLocalFile(other)}));
    QCOMPARE(shownName(), QString("OTHER.UP"));
    QCOMPARE(x->text(), QString("0"));
    QCOMPARE(dlg.Job().fileTitle, std::string("OTHER"));
    QVERIFY(host.messages.empty());

    // While a run waits at a message, a drop changes nothing.
    QVERIFY(WriteBytes(m_tape, "G18 G01 X100 Z100 F520\n"));
    QVERIFY(dlg.SelectSource(m_tape));
    bool droppedDuringRun = true;
    host.onMessage = [&](const CTestHost::Message& m) {
        if (m.text == msg::kIndramat) droppedDuringRun = drop(&dlg, {QUrl::fromLocalFile(other)});
    };
    PressRun(dlg);
    QVERIFY(!droppedDuringRun);
    QCOMPARE(shownName(), QString("PART1.UP"));
}

QTEST_MAIN(DialogRunTest)
#include "dialog_run_test.moc"
