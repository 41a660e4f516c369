// The application object as a file manager starts it, under a Russian desktop:
// `morvex-gui FILE` (the CTest entry sets LANG=ru_RU.UTF-8). Qt's own texts
// (the Open dialog, the Yes and No buttons, the fields' context menu) are Russian.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "message_box_host.h"
#include "recoder_app.h"
#include "ui_test_support.h"

namespace {

// Texts of the actions of a menu, separators left out, accelerator marks removed.
QStringList ActionTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) texts << a->text().remove('&').section('\t', 0, 0);
    return texts;
}

}  // namespace

class GuiStartTest : public QObject {
    Q_OBJECT
public:
    GuiStartTest(CRecoderApp& app, QString tape) : m_app(app), m_tape(std::move(tape)) {}

private slots:
    void initTestCase();
    void qtTextsAreRussian();
    void openDialogIsRussian();
    void theTapeGivenIsChosen();

private:
    CRecoderApp& m_app;
    QString m_tape;
};

void GuiStartTest::initTestCase() {
    QVERIFY2(QLocale::system().name().startsWith("ru"), qPrintable(QLocale::system().name()));
}

void GuiStartTest::qtTextsAreRussian() {
    // The application installed Qt's Russian catalogue when it started.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes").remove('&'), QString("Да"));

    // The overwrite question: Yes and No in Russian.
    CMessageBoxHost boxes;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
            buttons << (box->button(b) != nullptr ? box->button(b)->text().remove('&') : QString());
        box->button(QMessageBox::No)->click();
    });
    QVERIFY(!boxes.AskYesNo(BoxOf("Перезаписать существующий ?")));
    QCOMPARE(buttons, (QStringList{"Да", "Нет"}));

    // The context menu of a start point field.
    QLineEdit field;
    field.setText("12.5");
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    const QStringList texts = ActionTexts(*menu);
    QCOMPARE(texts, (QStringList{"Отменить действие", "Повторить действие", "Вырезать", "Копировать", "Вставить",
                                 "Удалить", "Выделить всё"}));

    // What Debian's Qt catalogue lacks comes from the program's own: the Open
    // dialog's Type column for a folder.
    QCOMPARE(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QString("Папка"));

    // Without a catalogue for the language nothing is installed.
    QVERIFY(!InstallQtTranslations(m_app, QLocale::c()));
}

void GuiStartTest::openDialogIsRussian() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.realChooser = true;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QStringList buttons, labels;
    int wholeColumns = 0;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (open == nullptr) return;
        if (auto* box = open->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* label = open->findChild<QLabel*>(name)) labels << label->text().remove('&');
        // The size, type and date columns are whole in the view, each as wide as a
        // tape's type and a date of this locale need.
        if (auto* view = open->findChild<QTreeView*>("treeView")) {
            QHeaderView* header = view->header();
            const QFontMetrics m(view->font());
            const QString texts[] = {"Имя", QLocale().formattedDataSize(999'900'000), "Управляющая программа Н33",
                                     QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat)};
            for (int section = 1; section < 4; ++section) {
                const int right = header->sectionViewportPosition(section) + header->sectionSize(section);
                if (header->sectionSize(section) > m.horizontalAdvance(texts[section]) && right <= view->viewport()->width())
                    ++wholeColumns;
            }
        }
        open->reject();
    });
    dlg.OnSelectFile();
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Открыть", "Отмена"}));
    QCOMPARE(labels, (QStringList{"Перейти к:", "Имя файла:", "Типы файлов:"}));
    QCOMPARE(wholeColumns, 3);
}

void GuiStartTest::theTapeGivenIsChosen() {
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_app.Options().file)), m_tape);
    CTestHost host;
    CTestDlg dlg(&host);
    ApplyStartOptions(dlg, m_app.Options());
    dlg.show();
    QTRY_COMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->text(), QString("PART1.UP"));
    QCOMPARE(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->text(),
             QDir::toNativeSeparators(QFileInfo(m_tape).absolutePath()));
    QVERIFY(host.messages.empty());
}

int main(int argc, char** argv) {
    // The program as started with a tape: morvex-gui FILE.
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString tape = dir.filePath("PART1.UP");
    if (!WriteBytes(tape, SampleTape())) return 1;
    QByteArray program(argv[0]), file = QFile::encodeName(tape);
    char* arguments[] = {program.data(), file.data(), nullptr};
    int count = 2;
    CRecoderApp app(count, arguments);
    GuiStartTest test(app, tape);
    return QTest::qExec(&test, argc, argv);
}

#include "gui_start_test.moc"
