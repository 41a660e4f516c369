// The desktop entry and the file type of *.up tapes, as a file manager reads
// them: the entry opens one file with morvex-gui, and the installed type
// package makes *.up files (any letter case) tapes of the type the entry takes.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The keys of the [Desktop Entry] group.
QMap<QString, QString> ReadDesktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[')) inEntry = line == "[Desktop Entry]";
        const qsizetype eq = line.indexOf('=');
        if (inEntry && eq > 0) keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

}  // namespace

class DesktopEntryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void entryOpensOneTapeWithTheDialog();
    void upFilesAreOfTheEntrysType_data();
    void upFilesAreOfTheEntrysType();

private:
    QTemporaryDir m_data;
    QMap<QString, QString> m_entry;
};

void DesktopEntryTest::initTestCase() {
    m_entry = ReadDesktopEntry(QStringLiteral(MORVEX_SOURCE_DIR "/res/morvex.desktop"));
    QVERIFY(!m_entry.isEmpty());
    // The type package installed as a package would install it, and the
    // database built from it as the system's trigger builds it.
    QVERIFY(m_data.isValid());
    QVERIFY(QDir(m_data.path()).mkpath("mime/packages"));
    QVERIFY(QFile::copy(QStringLiteral(MORVEX_SOURCE_DIR "/res/morvex-mime.xml"),
                        m_data.filePath("mime/packages/morvex.xml")));
    // The user's data folder, before the first look-up: the database reads the
    // data folders once.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    const QString tool = QStandardPaths::findExecutable("update-mime-database");
    if (tool.isEmpty()) QFAIL("update-mime-database is missing (Debian package shared-mime-info)");
    QProcess update;
    update.start(tool, {m_data.filePath("mime")});
    QVERIFY(update.waitForFinished(30000));
    QCOMPARE(update.exitCode(), 0);
    // It warns on standard error about anything in the package it does not take.
    QCOMPARE(QString::fromLocal8Bit(update.readAllStandardError()), QString());
}

void DesktopEntryTest::entryOpensOneTapeWithTheDialog() {
    QCOMPARE(m_entry.value("Type"), QString("Application"));
    QCOMPARE(m_entry.value("Name"), QString("morvex"));
    // One file, as a local path: %f.
    QCOMPARE(m_entry.value("Exec"), QString("morvex-gui %f"));
    QCOMPARE(m_entry.value("MimeType"), QString("text/x-h33-tape;"));
    QCOMPARE(m_entry.value("Icon"), QString("morvex"));
    // The window's class (WM_CLASS) as Qt sets it from the program's name.
    QCOMPARE(m_entry.value("StartupWMClass"), QString("morvex-gui"));
}

void DesktopEntryTest::upFilesAreOfTheEntrysType_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("tape");
    QTest::newRow("lower case") << "part1.up" << true;
    QTest::newRow("upper case") << "PART1.UP" << true;
    QTest::newRow("dotted name") << "A.B.Up" << true;
    QTest::newRow("Unigraphics") << "part1.ptp" << true;
    QTest::newRow("Unigraphics, upper case") << "PART1.PTP" << true;
    QTest::newRow("CLS output") << "part1.cls" << false;
    QTest::newRow("up inside the name") << "part1.up.txt" << false;
}

void DesktopEntryTest::upFilesAreOfTheEntrysType() {
    QFETCH(QString, file);
    QFETCH(bool, tape);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    const QString types = m_entry.value("MimeType");
    QCOMPARE(types.split(';', Qt::SkipEmptyParts).contains(type.name()), tape);
    if (tape) QVERIFY(type.inherits("text/plain"));
}

QTEST_MAIN(DesktopEntryTest)
#include "desktop_entry_test.moc"
