// What the dialogs share without a window: when progress shows, the Open
// dialog's start folder, how boxes show texts, where the preview goes and the
// start options.
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include "gui_options.h"

#include "dialog_logic.h"
#include "file_io.h"
#include "folder_run.h"
#include "messages.h"
#include "recoder_app.h"
#include "window_placement.h"

// Checks the helpers the dialogs use that need no window, by calling them with plain values and
// comparing the results. The class has no fields, so nothing passes from one test to the next. A
// slot whose name ends in _data fills a table, and Qt Test then runs the slot of the same name
// once for each row, which fetches the columns by name. Times are handed over as plain
// milliseconds, so the progress checks never wait. The window slot test does touch the disk, in a
// temporary folder.
class DialogLogicTest : public QObject {
    Q_OBJECT
private slots:
    void progressOnlyWhileTheEngineWorks();
    void progressPermille_data();
    void progressPermille();
    void openDialogFolder_data();
    void openDialogFolder();
    void messageBoxShowsTabsAsBlanks();
    void folderTexts();
    void previewPlacedBesideTheDialog_data();
    void previewPlacedBesideTheDialog();
    void startOptions_data();
    void startOptions();
    void usageFollowsTheLanguage();
    void secondDialogOpensApart();
};

void DialogLogicTest::progressOnlyWhileTheEngineWorks() {
    // The expectations are written around this delay, but the fixed times in the box scenario also
    // limit it: 10 ms of work must not yet show progress and 1000 ms must, so the scenario holds
    // for a delay above 10 and up to 1000 ms.
    constexpr long long delay = CProgressPolicy::kDelayMs;
    {
        // A run that works without a message: hidden until the delay, then shown.
        CProgressPolicy p;
        QVERIFY(!p.Shows(10000));  // no run
        p.RunStarts(1000);
        // The limit itself counts as reached: one millisecond before it progress is hidden, at
        // exactly the delay it shows.
        QVERIFY(!p.Shows(1000 + delay - 1));
        QVERIFY(p.Shows(1000 + delay));
        p.RunEnds(1000 + delay + 5);
        QVERIFY(!p.Shows(5000));
    }
    {
        // A 16-line tape whose first warning waits two seconds for the user: the
        // box's time does not count, before, during or after it.
        CProgressPolicy p;
        p.RunStarts(0);
        p.BoxOpens(3);
        QVERIFY(!p.Shows(2000));
        // Work stops counting at the moment the box opens, at 3, however late the question is
        // asked.
        QCOMPARE(p.WorkedMs(2000), 3LL);
        p.BoxCloses(2003);
        QVERIFY(!p.Shows(2010));
        // 3 ms before the box and 2010 - 2003 = 7 ms after it make 10.
        QCOMPARE(p.WorkedMs(2010), 10LL);
        // Work after the box adds to the work before it.
        QVERIFY(!p.Shows(2003 + delay - 4));
        // 3 ms from before the box plus delay - 3 after it is exactly the delay.
        QVERIFY(p.Shows(2003 + delay - 3));
        // Shown, then a box opens: hidden while it waits, shown again after it.
        p.BoxOpens(3000);
        QVERIFY(!p.Shows(3000));
        QVERIFY(!p.Shows(9000));
        p.BoxCloses(9000);
        // When this box opened at 3000 the run had worked 3 + 997 = 1000 ms. The six seconds of
        // waiting add nothing, and that sum is already past the delay, so progress is back at
        // once.
        QVERIFY(p.Shows(9000));
    }
    {
        // A box that opens another (a question behind a message) ends with the outer one.
        CProgressPolicy p;
        p.RunStarts(0);
        p.BoxOpens(100);
        p.BoxOpens(200);
        // This closes the inner box. The outer one is still open, so the clock must stay stopped
        // at the 100 ms worked before it; an implementation with a plain open/closed flag would
        // start counting here.
        p.BoxCloses(300);
        QVERIFY(p.BoxOpen());
        QVERIFY(!p.Shows(5000));
        p.BoxCloses(5000);
        QCOMPARE(p.WorkedMs(5000), 100LL);
        // A close without an open changes nothing.
        p.BoxCloses(5100);
        // The run goes on after the outer box closed at 5000, so 100 + (5100 - 5000) = 200. The
        // surplus close must neither move the point from which work is counted nor leave a box
        // marked as open.
        QCOMPARE(p.WorkedMs(5100), 200LL);
        QVERIFY(!p.BoxOpen());
    }
    {
        // A new run starts counting afresh.
        CProgressPolicy p;
        p.RunStarts(0);
        p.RunEnds(10000);
        // The 10000 ms of the ended run are dropped. If they were carried over, progress would
        // show at the very start of this run.
        p.RunStarts(20000);
        QVERIFY(!p.Shows(20000 + delay - 1));
        QVERIFY(p.Running());
    }
}

void DialogLogicTest::progressPermille_data() {
    QTest::addColumn<quint64>("read");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<int>("expected");
    // A total of zero gives -1, a value outside 0 to 1000 that the caller can tell from real
    // progress, and there is no division by it.
    QTest::newRow("unknown size") << quint64(5) << quint64(0) << -1;
    QTest::newRow("start") << quint64(0) << quint64(100) << 0;
    // 1000 / 3 is cut down to 333, not rounded up.
    QTest::newRow("a third") << quint64(1) << quint64(3) << 333;
    QTest::newRow("all") << quint64(100) << quint64(100) << 1000;
    QTest::newRow("beyond a file that grew") << quint64(150) << quint64(100) << 1000;
    // Multiplying 9000000000000000000 by 1000 first would not fit into 64 bits, so the helper has
    // to reach the half, 500, another way.
    QTest::newRow("huge, no overflow") << quint64(9000000000000000000ULL) << quint64(18000000000000000000ULL) << 500;
}

void DialogLogicTest::progressPermille() {
    QFETCH(quint64, read);
    QFETCH(quint64, total);
    QFETCH(int, expected);
    QCOMPARE(ProgressPermille(read, total), expected);
}

void DialogLogicTest::openDialogFolder_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The empty path stands for a choice not made yet: the test passes a default CFileChoice for
    // it and expects an empty folder.
    QTest::newRow("no choice") << QString() << QString();
#ifdef Q_OS_WIN
    QTest::newRow("folder") << "C:\\Work\\part1.up" << "C:\\Work";
    // The backslash after the drive stays, because on Windows "C:" alone means the current folder
    // of that drive and not its root.
    QTest::newRow("drive root") << "C:\\part1.up" << "C:\\";
    QTest::newRow("share") << "\\\\server\\tapes\\part1.up" << "\\\\server\\tapes";
#else
    QTest::newRow("folder") << "/home/ivan/tapes/part1.up" << "/home/ivan/tapes";
    QTest::newRow("root") << "/part1.up" << "/";
    // Just the part after the last separator is cut off. Blanks in the folder and the extra dot in
    // the file name play no part.
    QTest::newRow("folder with blanks") << "/tmp/my tapes/a.b.up" << "/tmp/my tapes";
#endif
    QTest::newRow("bare name") << "part1.up" << QString();
    // A folder chosen as a whole: the Open dialog starts inside it.
    QTest::newRow("chosen folder") << "folder:/srv/tapes" << "/srv/tapes";
}

void DialogLogicTest::openDialogFolder() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The prefix "folder:" is a mark of this table and no part of a path. It is seven characters
    // long, so mid(7) leaves "/srv/tapes", which then goes through DescribeChosenFolder instead of
    // DescribeChosenFile.
    const CFileChoice choice = path.isEmpty()                ? CFileChoice{}
                               : path.startsWith("folder:") ? DescribeChosenFolder(path.mid(7).toStdString(), 3)
                                                            : DescribeChosenFile(path.toStdString());
    QCOMPARE(QString::fromStdString(OpenDialogFolder(choice)), expected);
}

// The counts in Russian, the folder left out of the paths of the list, the
// overwrite question's list of names kept short.
void DialogLogicTest::folderTexts() {
    // The Russian noun follows the last digit: 1 takes "лента", 2 to 4 take "ленты", the rest
    // "лент". Numbers ending in 11 to 14 are the exception and take "лент", which is why 11, 12,
    // 14 and 111 stand here beside 21, 22 and 102.
    const std::pair<std::size_t, const char*> counts[] = {
        {0, "0 лент"}, {1, "1 лента"}, {2, "2 ленты"}, {4, "4 ленты"}, {5, "5 лент"}, {11, "11 лент"},
        {12, "12 лент"}, {14, "14 лент"}, {21, "21 лента"}, {22, "22 ленты"}, {111, "111 лент"}, {102, "102 ленты"},
    };
    for (const auto& [n, text] : counts) QCOMPARE(TapesText(n), std::string(text));
    // After "из" the noun is in the genitive, so the forms differ from those of TapesText: 1 and
    // 21 give "ленты", while 3 gives "лент" where TapesText gives "ленты".
    QCOMPARE(OfTapesText(1), std::string("1 ленты"));
    QCOMPARE(OfTapesText(21), std::string("21 ленты"));
    QCOMPARE(OfTapesText(11), std::string("11 лент"));
    QCOMPARE(OfTapesText(3), std::string("3 лент"));
    QCOMPARE(FolderFieldText(3), std::string("<3 ленты>"));

    // The paths are built with the program's own separator, so the same expectations hold on
    // Windows and elsewhere.
    const std::string sep(1, morvex::PathSeparator());
    const std::string folder = sep + "srv" + sep + "tapes";
    const CFolderPaths paths(folder);
    QCOMPARE(paths.Name(folder + sep + "P.up"), std::string("P.up"));
    // A path outside the folder comes back whole, or the user could not tell it from a tape
    // inside.
    QCOMPARE(paths.Name(sep + "elsewhere" + sep + "P.up"), sep + "elsewhere" + sep + "P.up");
    // A text may name the folder several times; both places are shortened here.
    QCOMPARE(paths.Shorten(folder + sep + "P.cls is the CLS file of " + folder + sep + "P.UP already"),
             std::string("P.cls is the CLS file of P.UP already"));
    // A folder whose name another one's begins with keeps that other one whole.
    QCOMPARE(paths.Shorten(folder + "2" + sep + "X.cls"), folder + "2" + sep + "X.cls");
    // Of the root, the names are shortened and texts left whole.
    const CFolderPaths root(sep);
    // The root is itself a separator. Cutting it out of a text would remove the separators of
    // unrelated paths too, so Shorten leaves the text alone while Name, which gets a single path,
    // still shortens.
    QCOMPARE(root.Name(sep + "P.up"), std::string("P.up"));
    QCOMPARE(root.Shorten("[ " + sep + "P.cls ]"), "[ " + sep + "P.cls ]");

    // Twelve names, T0 to T11, against a list that stops after ten: T9 is still named, T10 is not,
    // and the other two appear as a count.
    std::vector<std::string> existing;
    for (int i = 0; i < 12; ++i) existing.push_back("T" + std::to_string(i) + ".cls");
    const std::string question = ReplaceAllQuestion(existing, 40);
    QVERIFY(question.rfind("У 12 из 40 лент папки уже есть файл CLS:\n   T0.cls\n", 0) == 0);
    QVERIFY(question.find("T9.cls") != std::string::npos);
    QVERIFY(question.find("T10.cls") == std::string::npos);
    QVERIFY(question.find(". . . и ещё 2\n") != std::string::npos);
    QVERIFY(question.find("Заменить их все?") != std::string::npos);

    // The line break and the blank after it become one blank, so a message keeps to one line of
    // the list. With an empty reason the parentheses are left out.
    QCOMPARE(FolderMessageLine("B.UP", 4, Severity::Warning, "Неверно задана\n подача!", {}),
             std::string("B.UP:4: warning: Неверно задана подача!"));
    // Line number 0 means that the message belongs to no line: the number and its colon are
    // dropped.
    QCOMPARE(FolderMessageLine("A.up", 0, Severity::Error, "Ошибка [ A.cls ]", "Permission denied"),
             std::string("A.up: error: Ошибка [ A.cls ] (Permission denied)"));
}

void DialogLogicTest::messageBoxShowsTabsAsBlanks() {
    QCOMPARE(MessageBoxText(msg::kIndramat), std::string("Внимание\n\n  Перекодировка верна только для  INDRAMAT !!!"));
    // The tab becomes one blank and the blank after it stays, which makes two. Line breaks and the
    // blanks before them are kept.
    QCOMPARE(MessageBoxText("Файл Данных\n [ x ] \n\t не найден !"), std::string("Файл Данных\n [ x ] \n  не найден !"));
    QCOMPARE(MessageBoxText("без табуляции"), std::string("без табуляции"));
    QCOMPARE(MessageBoxText(""), std::string());
}

void DialogLogicTest::previewPlacedBesideTheDialog_data() {
    QTest::addColumn<QRect>("dialog");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected");
    const QSize wanted(900, 680);
    // The dialog covers x 100 to 499 and a gap of 8 follows, so the window starts at 100 + 400 + 8
    // = 508, level with the dialog's top.
    QTest::newRow("room on the right") << QRect(100, 50, 400, 350) << wanted << QRect(0, 0, 1920, 1050)
                                       << QRect(508, 50, 900, 680);
    // On the right 1920 - 1808 = 112 pixels are left, too few. On the left the window starts at
    // 1400 - 8 - 900 = 492.
    QTest::newRow("room only on the left") << QRect(1400, 50, 400, 350) << wanted << QRect(0, 0, 1920, 1050)
                                           << QRect(492, 50, 900, 680);
    // Neither side holds 900 pixels. The right offers 1280 - 708 = 572 and the left 300 - 8 = 292,
    // so the wider side is taken and the width cut to 572.
    QTest::newRow("neither: narrowed, right wider") << QRect(300, 100, 400, 350) << wanted << QRect(0, 0, 1280, 1024)
                                                    << QRect(708, 100, 572, 680);
    QTest::newRow("neither: narrowed, left wider") << QRect(500, 100, 400, 350) << wanted << QRect(0, 0, 1280, 1024)
                                                   << QRect(0, 100, 492, 680);
    // At the dialog's height the window would end at 600 + 680 = 1280, below the screen, so it
    // moves up to 1050 - 680 = 370.
    QTest::newRow("too low: moved up to end on the screen") << QRect(100, 600, 400, 350) << wanted
                                                            << QRect(0, 0, 1920, 1050) << QRect(508, 370, 900, 680);
    QTest::newRow("second screen to the right of the first")
        << QRect(2100, 100, 400, 350) << wanted << QRect(1920, 0, 1920, 1200) << QRect(2508, 100, 900, 680);
    QTest::newRow("screen below a panel") << QRect(100, 10, 400, 350) << wanted << QRect(0, 30, 1920, 1050)
                                          << QRect(508, 30, 900, 680);
    // Beside the dialog there are at most 640 - 408 = 232 pixels, less than the minimum width of
    // 340. The window then takes the minimum at the right edge, 640 - 340 = 300, and covers part
    // of the dialog; its height is cut to the screen's 480.
    QTest::newRow("small screen: the minimum, kept on it") << QRect(0, 0, 400, 350) << wanted << QRect(0, 0, 640, 480)
                                                           << QRect(300, 0, 340, 480);
}

void DialogLogicTest::previewPlacedBesideTheDialog() {
    QFETCH(QRect, dialog);
    QFETCH(QSize, wanted);
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    const QRect place = PlaceBeside(dialog, wanted, QSize(340, 300), screen);
    QCOMPARE(place, expected);
    QVERIFY(screen.contains(place));
    // Beside the dialog whenever the screen has room for the minimum there.
    if (screen.right() - dialog.right() >= 348 || dialog.left() - screen.left() >= 348) QVERIFY(!place.intersects(dialog));
}

void DialogLogicTest::startOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::newRow("none") << QStringList{"morvex-gui"} << QString() << false << false << false;
    QTest::newRow("a tape") << QStringList{"morvex-gui", "/tmp/PART1.UP"} << "/tmp/PART1.UP" << false << false << false;
    QTest::newRow("a Cyrillic tape") << QStringList{"morvex-gui", "/tmp/Детали 2026/фланец.up"}
                                     << "/tmp/Детали 2026/фланец.up" << false << false << false;
    QTest::newRow("the first of two") << QStringList{"morvex-gui", "a.up", "b.up"} << "a.up" << false << false << false;
    QTest::newRow("about and a tape") << QStringList{"morvex-gui", "--show-about", "a.up"} << "a.up" << true << false
                                      << false;
    // After "--" nothing is read as an option, so a tape whose name starts with dashes can still
    // be opened.
    QTest::newRow("a tape named like an option")
        << QStringList{"morvex-gui", "--", "--show-about"} << "--show-about" << false << false << false;
    // An option the program does not know is skipped and must not be taken for the tape's name.
    QTest::newRow("unknown option ignored") << QStringList{"morvex-gui", "--later", "a.up"} << "a.up" << false << false
                                            << false;
    QTest::newRow("help") << QStringList{"morvex-gui", "--help"} << QString() << false << true << false;
    QTest::newRow("short help and a tape") << QStringList{"morvex-gui", "a.up", "-h"} << "a.up" << false << true << false;
    QTest::newRow("version") << QStringList{"morvex-gui", "--version"} << QString() << false << false << true;
    QTest::newRow("a tape named --help") << QStringList{"morvex-gui", "--", "--help"} << "--help" << false << false
                                         << false;
}

void DialogLogicTest::startOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(bool, about);
    QFETCH(bool, help);
    QFETCH(bool, version);
    const CGuiOptions options = ParseGuiArguments(arguments);
    // The file name is held as UTF-8 bytes, so it is decoded as such; the Cyrillic row would show
    // a wrong conversion.
    QCOMPARE(QString::fromUtf8(options.file), file);
    QCOMPARE(options.showAbout, about);
    QCOMPARE(options.help, help);
    QCOMPARE(options.version, version);
}

void DialogLogicTest::usageFollowsTheLanguage() {
    QVERIFY(RussianLanguage(nullptr, nullptr, "ru_RU.UTF-8"));
    QVERIFY(!RussianLanguage("C", nullptr, "ru_RU.UTF-8"));  // LC_ALL first
    // An empty value counts as not set: the first argument is passed over and the second decides,
    // ahead of the third.
    QVERIFY(RussianLanguage("", "ru_RU.UTF-8", "en_GB.UTF-8"));
    QVERIFY(!RussianLanguage(nullptr, nullptr, nullptr));
    for (const bool russian : {false, true}) {
        const std::string usage = GuiUsage(russian);
        QVERIFY(usage.rfind(russian ? "Использование: morvex-gui" : "Usage: morvex-gui", 0) == 0);
        QVERIFY(usage.find("--help") != std::string::npos && usage.find("--version") != std::string::npos);
        QVERIFY(usage.back() == '\n');
    }
}

void DialogLogicTest::secondDialogOpensApart() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // TakeWindowSlot hands back a lock through its second argument and the caller owns it. The
    // slot stays taken as long as that object lives; deleting it gives the slot up.
    QLockFile *first = nullptr, *second = nullptr, *third = nullptr;
    QCOMPARE(TakeWindowSlot(folder.path(), first), 0);
    QCOMPARE(TakeWindowSlot(folder.path(), second), 1);
    // The first dialog closed: its slot is the next one's.
    delete first;
    // The lowest free slot is given out, so 0 comes back although 1 is still held.
    QCOMPARE(TakeWindowSlot(folder.path(), third), 0);
    delete second;
    delete third;

    const QRect screen(0, 0, 1280, 800);
    const QSize dialog(400, 380);
    const QPoint centre = SlotPlace(screen, dialog, 0);
    // Slot 0 is the middle of the screen: (1280 - 400) / 2 = 440 and (800 - 380) / 2 = 210.
    QCOMPARE(centre, QPoint(440, 210));
    QCOMPARE(SlotPlace(screen, dialog, 1), centre + QPoint(32, 32));
    QCOMPARE(SlotPlace(screen, dialog, 2), centre + QPoint(64, 64));
    // With 32 pixels a step, slot 7 would have its top at 210 + 224 = 434, but a dialog 380 high
    // must start at 420 or above to fit. The later slots therefore have to turn back onto the
    // screen, and still never cover the slot just before.
    for (int slot = 0; slot < 40; ++slot) {
        QVERIFY(screen.contains(QRect(SlotPlace(screen, dialog, slot), dialog)));
        if (slot > 0) QVERIFY(SlotPlace(screen, dialog, slot) != SlotPlace(screen, dialog, slot - 1));
    }
}

// No application object is created, so a test added here must not use widgets.
QTEST_APPLESS_MAIN(DialogLogicTest)
#include "dialog_logic_test.moc"
