// The dialog under a Russian locale: its CTest entry sets LANG and LC_ALL to
// ru_RU.UTF-8, which QApplication puts into force for the C library as well.
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <QFile>
#include <QTemporaryDir>

#include "messages.h"
#include "dialog_logic.h"
#include "ui_test_support.h"

class DialogLocaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fieldsShowAndAcceptThePoint();
    void clsIsTheSameAsInTheCLocale();
    void systemReasonIsInTheUsersLanguage();
};

void DialogLocaleTest::initTestCase() {
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr)
        QSKIP("the locale ru_RU.UTF-8 is not installed (locale-gen ru_RU.UTF-8)");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The C library and Qt now both write a decimal comma.
    QCOMPARE(std::localeconv()->decimal_point, ",");
    QCOMPARE(QLocale().toString(1.5), QString("1,5"));
}

void DialogLocaleTest::fieldsShowAndAcceptThePoint() {
    CTestHost host;
    CTestDlg dlg(&host);
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_START_X))->text(), QString("0"));
    TypeStartPoint(dlg, "12.5", "-7,25", "1e2");
    QVERIFY(dlg.UpdateData(true));
    QCOMPARE(dlg.Job().start.x, 12.5);
    QCOMPARE(dlg.Job().start.y, -7.25);
    QCOMPARE(dlg.Job().start.z, 100.0);
    QCOMPARE(StartFieldMessage(CoordinateCheck::OutOfRange), std::string("Введите число от -999999.9999 до 999999.9999."));
    QVERIFY(host.messages.empty());
}

void DialogLocaleTest::clsIsTheSameAsInTheCLocale() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tape = dir.filePath("PART1.UP");
    QVERIFY(WriteBytes(tape, SampleTape()));

    // The reference: a run without window in the C locale.
    std::setlocale(LC_ALL, "C");
    const std::string reference = ConvertWithoutWindow(SampleTape(), "PART1.UP", 12.5, -7.25, 0.125);
    std::setlocale(LC_ALL, "ru_RU.UTF-8");

    CTestHost host;
    CTestDlg dlg(&host);
    dlg.choices << tape;
    dlg.OnSelectFile();
    TypeStartPoint(dlg, "12,5", "-7.25", "0,125");
    PressRun(dlg);
    QCOMPARE(host.messages.back().text.find("записан на диск") != std::string::npos, true);

    const QByteArray written = ReadBytes(dir.filePath("PART1.cls"));
    QCOMPARE(written.toStdString(), reference);
    QVERIFY(written.contains("FROM/12.5000,-7.2500,0.1250"));
}

// A tape chosen and gone before the run: the box gives the system's reason as
// the C library gives it under the user's locale.
void DialogLocaleTest::systemReasonIsInTheUsersLanguage() {
    if (std::string(std::strerror(ENOENT)) == "No such file or directory")
        QSKIP("the C library has no Russian messages here (Debian's libc translations)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tape = dir.filePath("PART1.UP");
    QVERIFY(WriteBytes(tape, SampleTape()));
    CTestHost host;
    CTestDlg dlg(&host);
    QVERIFY(dlg.SelectSource(tape));
    QVERIFY(QFile::remove(tape));
    PressRun(dlg);
    QCOMPARE(host.messages.size(), std::size_t(1));
    const QString shown = QString::fromStdString(host.messages[0].shown);
    QVERIFY2(shown.endsWith("\n(Нет такого файла или каталога)"), qPrintable(shown));
}

QTEST_MAIN(DialogLocaleTest)
#include "dialog_locale_test.moc"
