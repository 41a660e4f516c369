// Runs from the dialog: start point checks, file choice, conversion, overwrite, progress.
#include <QDir>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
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
#include "conversion_run.h"
#include "message_box_host.h"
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
    void cancelStopsTheRunAndKeepsTheEarlierFile();
    void warningsNameTheirLineAndCanBeSilenced();
    void messagesHaveTheirSeverities_data();
    void messagesHaveTheirSeverities();
    void successSaysHowManyArcsAreOffTheirCircle_data();
    void successSaysHowManyArcsAreOffTheirCircle();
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
    CRecoder engine(plain.EngineHost());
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

QProgressDialog* VisibleProgress(CRecoderDlg& dlg) { return qobject_cast<QProgressDialog*>(dlg.ProgressWindow()); }

// Files in a folder other than the tape and the CLS: temporary files left over.
QStringList Leftovers(const QString& folder) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith("PART1.") && name != "PART1.UP" && name != "PART1.cls") names << name;
    return names;
}

}  // namespace

// The clock of these runs moves one millisecond at each look (one a block), so
// that when the progress shows does not depend on the machine's load; each block
// also sleeps for real, so that the dialog's own timers get their turn.
void DialogRunTest::longRunShowsProgressAndKeepsPainting() {
    QByteArray tape;
    for (int i = 0; i < 1000; ++i) tape += i == 700 ? "G18 X1\r\n" : "G01 X100 Y-100 F520\r\n";
    tape += "G18 X1\r\n";  // a message at the end of the run
    QVERIFY(WriteBytes(m_tape, tape));

    CTestHost host;
    CTestDlg dlg(&host);
    dlg.clockStepMs = 1;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    int block = 0, firstShown = -1, boxes = 0, visibleDuringBox = 0, timerTicks = 0;
    bool seenAfterBox = false;
    QTimer ticker;  // runs only when the dialog lets events through during the run
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++timerTicks; });
    host.onBlock = [&](const CBlockEvent&) {
        ++block;
        QThread::usleep(1500);
        const bool shown = VisibleProgress(dlg) != nullptr;
        if (shown && firstShown < 0) firstShown = block;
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
    PressRun(dlg);
    ticker.stop();

    // Not before half a second of the engine's work: 500 blocks of this clock.
    QVERIFY2(firstShown >= int(CProgressPolicy::kDelayMs) - 1, qPrintable(QString::number(firstShown)));
    QVERIFY(firstShown < 700);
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
    dlg.clockStepMs = 1;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    int progressShown = 0;
    host.onMessage = [&](const CTestHost::Message& m) {
        if (VisibleProgress(dlg) != nullptr) ++progressShown;
        if (m.line == 3) dlg.advance += 4 * CProgressPolicy::kDelayMs;  // the box waits
        if (VisibleProgress(dlg) != nullptr) ++progressShown;
    };
    host.onBlock = [&](const CBlockEvent&) {
        if (VisibleProgress(dlg) != nullptr) ++progressShown;
    };
    dlg.choices << m_tape;
    dlg.OnSelectFile();
    PressRun(dlg);
    QCOMPARE(host.messages.size(), std::size_t(3));
    QCOMPARE(host.messages[1].line, std::uint64_t(11));
    QCOMPARE(progressShown, 0);
}

// "Отмена" in the progress window, or Escape there, stops the run through the
// engine: the CLS file written before stays as it was, no temporary file is
// left beside it, and the box says the file was not written.
void DialogRunTest::cancelStopsTheRunAndKeepsTheEarlierFile() {
    QByteArray tape;
    for (int i = 0; i < 3000; ++i) tape += "G01 X100 Y-100 Z5 F520\r\n";
    QVERIFY(WriteBytes(m_tape, tape));
    const QString cls = m_dir.filePath("PART1.cls");
    for (const bool escape : {false, true}) {
        const QByteArray earlier("TOOL PATH/PART1.UP\r\nan earlier CLS\r\n");
        QVERIFY(WriteBytes(cls, earlier));
        CTestHost host;
        host.answers = {true};  // replace it: the run then writes its temporary file
        CTestDlg dlg(&host);
        dlg.clockStepMs = 1;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        int block = 0, pressedAt = -1, blocksAfter = 0;
        bool hadButton = false;
        QStringList temporaries;
        host.onBlock = [&](const CBlockEvent&) {
            ++block;
            if (pressedAt >= 0) {
                ++blocksAfter;
                return;
            }
            QProgressDialog* progress = VisibleProgress(dlg);
            if (progress == nullptr) return;
            temporaries = Leftovers(m_dir.path());  // the run's temporary file, while it writes
            auto* cancel = progress->findChild<QPushButton*>();
            hadButton = cancel != nullptr && cancel->text() == "Отмена";
            pressedAt = block;
            if (escape) {
                QTest::keyClick(progress, Qt::Key_Escape);
            } else if (cancel != nullptr) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        };
        dlg.choices << m_tape;
        dlg.OnSelectFile();
        PressRun(dlg);
        const char* how = escape ? "Escape" : "the button";
        QVERIFY2(pressedAt > 0, how);
        QVERIFY2(hadButton, how);
        QVERIFY2(temporaries.size() == 1, qPrintable(temporaries.join(", ")));
        QVERIFY2(blocksAfter <= 1, qPrintable(QString::number(blocksAfter)));  // stopped at once
        QVERIFY2(block < 3000, how);
        QCOMPARE(dlg.LastRun().result, RunResult::Stopped);
        QCOMPARE(ReadBytes(cls), earlier);
        QCOMPARE(Leftovers(m_dir.path()), QStringList());
        QCOMPARE(host.messages.back().text, Formatted(CConversionRun::kStopped, cls));
        QVERIFY(dlg.LastClsPath().isEmpty());
        QVERIFY(!dlg.IsRunning());
        QVERIFY(dlg.findChild<QProgressDialog*>() == nullptr);
        // The next run goes to its end again.
        host.answers = {true};
        PressRun(dlg);
        QCOMPARE(host.messages.back().text, Formatted(msg::kWritten, cls));
        QCOMPARE(ReadBytes(cls).toStdString(), ConvertWithoutWindow(tape, "PART1.UP", 0, 0, 0));
    }
}

// Every warning box names the tape line and the N number of its block below
// the converter's text; from the second warning of a run on, the box asks
// whether to show further ones, and a No leaves the rest unshown, counted in
// the success message.
void DialogRunTest::warningsNameTheirLineAndCanBeSilenced() {
    QVERIFY(WriteBytes(m_tape, "N10 G17 G01 X100 F300\nX5 F300\nN30 X5 F300\nN40 G18\nN50 X1 F300\nG17 X1\n"));
    for (const bool further : {true, false}) {
        QFile::remove(m_dir.filePath("PART1.cls"));
        CTestHost host;
        host.defaultAnswer = further;
        CTestDlg dlg(&host);
        dlg.choices << m_tape;
        dlg.OnSelectFile();
        PressRun(dlg);
        const std::string feed = MessageBoxText(msg::kBadFeed);
        const std::string further_ = "\n\n" + std::string(CConversionRun::kFurtherWarnings);
        std::vector<std::string> expected = {
            feed + "\n\nСтрока УП 1 (N10)",
            feed + "\n\nСтрока УП 2" + further_,
        };
        if (further) {
            expected.push_back(feed + "\n\nСтрока УП 3 (N30)" + further_);
            expected.push_back(MessageBoxText(msg::kIndramat) + "\n\nСтрока УП 4 (N40)" + further_);
            expected.push_back(feed + "\n\nСтрока УП 5 (N50)" + further_);
        }
        const std::string written = MessageBoxText(Formatted(msg::kWritten, m_dir.filePath("PART1.cls")));
        expected.push_back(further ? written : written + "\n\n" + std::string(CConversionRun::kNotShown) + "3");
        std::vector<std::string> shown;
        for (const auto& m : host.messages) shown.push_back(m.shown);
        for (std::size_t i = 0; i < std::max(shown.size(), expected.size()); ++i)
            QCOMPARE(QString::fromStdString(i < shown.size() ? shown[i] : "-"),
                     QString::fromStdString(i < expected.size() ? expected[i] : "-"));
        QCOMPARE(host.messages[0].question, false);
        QCOMPARE(host.messages[1].question, true);
        QCOMPARE(dlg.LastRun().warnings, 5);
        QCOMPARE(dlg.LastRun().warningsNotShown, further ? 0 : 3);
        // The CLS file is the engine's whatever was shown.
        QCOMPARE(ReadBytes(m_dir.filePath("PART1.cls")).toStdString(),
                 ConvertWithoutWindow(ReadBytes(m_tape), "PART1.UP", 0, 0, 0));
    }
}

// A message's severity is that of the engine, the same as the command line's;
// its box keeps the original converter's icon (the error icon for the failures
// to create or write, none for the rest); a failure gives the system's reason
// below the text.
// After a run whose CLS has arcs off their circle (an end off it, or a start
// off it after the tool header's move to the origin), the success box says how
// many, where the first is and where to look; a clean run's box says nothing of it.
void DialogRunTest::successSaysHowManyArcsAreOffTheirCircle_data() {
    QTest::addColumn<QByteArray>("tape");
    QTest::addColumn<QString>("said");  // empty: nothing said of arcs
    QTest::newRow("an end off its circle") << QByteArray("G17\nN2 G1 X2000 F4650\nN3 G3 Y1414 I707 J707\n")
                                           << QString("Дуг вне своей окружности: 1 (первая: Строка УП 3 (N3)).");
    QTest::newRow("a start off its circle after the tool header")
        << QByteArray("G17 G1 X1000 Y2000\nN20 G3 X-1000 Y1000 I1000 F4650\n")
        << QString("Дуг вне своей окружности: 1 (первая: Строка УП 2 (N20)).");
    QTest::newRow("quarter arcs on their circle")
        << QByteArray("G17 G1 X1000 F4650\nG3 X-1000 Y1000 I1000\nG3 X-1000 Y-1000 J1000\n") << QString();
}

void DialogRunTest::successSaysHowManyArcsAreOffTheirCircle() {
    QFETCH(QByteArray, tape);
    QFETCH(QString, said);
    QVERIFY(WriteBytes(m_tape, tape));
    CTestHost host;
    CTestDlg dlg(&host);
    QVERIFY(dlg.SelectSource(m_tape));
    PressRun(dlg);
    const CTestHost::Message* written = nullptr;
    for (const auto& m : host.messages)
        if (m.id == MessageId::Written) written = &m;
    QVERIFY2(written != nullptr, qPrintable(host.Texts().join(" | ")));
    const QString shown = QString::fromStdString(written->shown);
    if (said.isEmpty()) {
        QVERIFY2(!shown.contains("окружности"), qPrintable(shown));
    } else {
        QVERIFY2(shown.contains(said), qPrintable(shown));
        QVERIFY2(shown.contains("Просмотр траектории") && shown.contains("morvex check"), qPrintable(shown));
    }
    QCOMPARE(dlg.LastRun().arcsOffCircle, std::uint64_t(said.isEmpty() ? 0 : 1));
}

void DialogRunTest::messagesHaveTheirSeverities_data() {
    QTest::addColumn<QByteArray>("tape");
    QTest::addColumn<QString>("source");  // empty: the tape written to PART1.UP
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("severity");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("reason");
    const int warning = int(Severity::Warning), error = int(Severity::Error), info = int(Severity::Info);
    QTest::newRow("full circle") << QByteArray("G17\nG2Z-500I1000\n") << QString() << int(MessageId::FullCircle)
                                 << warning << int(QMessageBox::NoIcon) << false;
    QTest::newRow("bad feed") << QByteArray("G01 X100 F300\n") << QString() << int(MessageId::BadFeed) << warning
                              << int(QMessageBox::NoIcon) << false;
    QTest::newRow("no plane") << QByteArray("G02 X100 Y100 I100 F4650\n") << QString()
                              << int(MessageId::UnknownPlane) << warning << int(QMessageBox::NoIcon) << false;
    QTest::newRow("XZ notice") << QByteArray("G18 G01 X100 F4650\n") << QString() << int(MessageId::Indramat)
                               << warning << int(QMessageBox::NoIcon) << false;
    QTest::newRow("written") << QByteArray("G01 X100 F4650\n") << QString() << int(MessageId::Written) << info
                             << int(QMessageBox::NoIcon) << false;
    QTest::newRow("not found") << QByteArray() << "MISSING.UP" << int(MessageId::SourceNotFound) << error
                               << int(QMessageBox::NoIcon) << true;
    // A CLS file nobody can create, also as root: beside a file of /proc.
    QTest::newRow("cannot create") << QByteArray() << "/proc/version" << int(MessageId::CannotCreate) << error
                                   << int(QMessageBox::Critical) << true;
}

void DialogRunTest::messagesHaveTheirSeverities() {
    QFETCH(QByteArray, tape);
    QFETCH(QString, source);
    QFETCH(int, id);
    QFETCH(int, severity);
    QFETCH(int, icon);
    QFETCH(bool, reason);
    if (source == "/proc/version" && !QFileInfo(source).isReadable()) QSKIP("no /proc/version here");
    CTestHost host;
    CTestDlg dlg(&host);
    if (source.isEmpty()) {
        QVERIFY(WriteBytes(m_tape, tape));
        QVERIFY(dlg.SelectSource(m_tape));
    } else if (source.startsWith('/')) {
        QVERIFY(dlg.SelectSource(source));
    } else {
        // Chosen, then gone before the run.
        const QString path = m_dir.filePath(source);
        QVERIFY(WriteBytes(path, "G01 X1\n"));
        QVERIFY(dlg.SelectSource(path));
        QVERIFY(QFile::remove(path));
    }
    PressRun(dlg);
    const CTestHost::Message* found = nullptr;
    for (const auto& m : host.messages)
        if (int(m.id) == id) found = &m;
    QVERIFY2(found != nullptr, qPrintable(host.Texts().join(" | ")));
    QCOMPARE(int(found->severity), severity);
    QCOMPARE(int(CMessageBoxHost::IconOf(found->kind)), icon);
    QVERIFY(found->shown.rfind(MessageBoxText(found->text), 0) == 0);  // the converter's text first
    if (reason) {
        // "(No such file or directory)", in the user's language where the system has it.
        const std::size_t open = found->shown.rfind("\n(");
        QVERIFY2(open != std::string::npos && found->shown.back() == ')' && found->shown.size() > open + 4,
                 found->shown.c_str());
    }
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
    // A name that is no file is reported; nothing is chosen. (A folder is chosen
    // as a whole: dialog_folder_test.)
    for (const QString& bad : {m_dir.filePath("MISSING.UP")}) {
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
