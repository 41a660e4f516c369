// The main dialog as it opens: texts, help lines, fields, layout, focus and keys.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "dialog_controls.h"
#include "dialog_logic.h"
#include "dialog_units.h"
#include "ui_test_support.h"

// Checks the main dialog as it opens and how it answers its first keys, without converting a file.
// A test that needs the dialog builds its own CTestHost and CTestDlg, the host first so that it
// outlives the dialog holding its address. Many expected values are worked out from the help
// lines, the control table and CDialogUnits on the dialog's font, so they follow a change there;
// CDialogUnits and MulDivRound are in turn checked against font metrics and fixed numbers. Tests
// that rely on the focus wait until the window is active, because Qt reports no focus widget
// before that.
class DialogLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void helpLinesAndInitialTexts();
    void controlsInsideAndApart();
    void dialogSizeFollowsTheFont();
    void helpLinesWiderThanTheListScroll();
    void helpListShowsWholeLines();
    void controlsFollowTheTable();
    void tabOrderFocusAndDefaultButton();
    void windowHasNoMinimiseOrMaximiseBox();
    void dialogUnitsFollowTheFont();
    // Qt Test pairs this with the slot of the same name without "_data": it runs first, and the
    // other slot then runs once for each row.
    void mulDivRoundsLikeWindows_data();
    void mulDivRoundsLikeWindows();
    void enterNeverClosesNorTransfers();
    void escapeAndCloseBoxEndTheDialog();
};

void DialogLayoutTest::helpLinesAndInitialTexts() {
    // The list holds the shared help lines, in order, as they stand.
    QStringList expected;
    // Taken from the source of the texts, so rewording a help line needs no change here, while a
    // lost, added or reordered line still fails the comparison.
    for (const std::string& line : DialogHelpLines()) expected << QString::fromStdString(line);
    CTestHost host;
    CTestDlg dlg(&host);
    auto* list = qobject_cast<QListWidget*>(dlg.Item(CRecoderDlg::IDC_HELP_TEXT));
    // QVERIFY returns from the slot when it fails, so the null pointer is not dereferenced below.
    QVERIFY(list != nullptr);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    QCOMPARE(shown, expected);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);

    QCOMPARE(dlg.windowTitle(), QString("Dravik Квирон (H33 (up) -> ZORVA(cls))"));
    // The cast is unchecked: only ids of line edits may be passed.
    auto text = [&dlg](int id) { return static_cast<QLineEdit*>(dlg.Item(id))->text(); };
    QCOMPARE(text(CRecoderDlg::IDC_FILE_NAME), QString("<File>"));
    QCOMPARE(text(CRecoderDlg::IDC_FOLDER), QString("<Dir>"));
    QVERIFY(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FILE_NAME))->isReadOnly());
    QVERIFY(static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_FOLDER))->isReadOnly());
    for (int id : {CRecoderDlg::IDC_START_X, CRecoderDlg::IDC_START_Y, CRecoderDlg::IDC_START_Z}) {
        QCOMPARE(text(id), QString("0"));
        QVERIFY(!static_cast<QLineEdit*>(dlg.Item(id))->isReadOnly());
    }
    QCOMPARE(static_cast<QPushButton*>(dlg.Item(CRecoderDlg::IDC_SELECT_FILE))->text(), QString("Файл . . . . "));
    QCOMPARE(static_cast<QPushButton*>(dlg.Item(CRecoderDlg::IDC_RUN))->text(), QString("Запуск . . ."));
    QCOMPARE(static_cast<QPushButton*>(dlg.Item(CRecoderDlg::IDC_CANCEL))->text(), QString("Отмена"));

    // "<File>" and "<Dir>" are only shown in the fields; the job itself starts with empty strings
    // and a zero start point.
    const CRecoderJob& job = dlg.Job();
    QCOMPARE(job.start.x, 0.0);
    QCOMPARE(job.start.y, 0.0);
    QCOMPARE(job.start.z, 0.0);
    QVERIFY(job.source.empty() && job.fileName.empty() && job.fileTitle.empty());

    // Labels without text, such as the pictures, are left out. Both lists are sorted so that the
    // order in which the labels were created does not matter, yet an extra, missing or doubled
    // text still fails.
    QStringList statics;
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (!label->text().isEmpty()) statics << label->text();
    statics.sort();
    QStringList expectedStatics = {"X =", "Y =", "Z =", "Выберите источник данных:", "Исходная папка:",
                                   "Выбранный файл:"};
    expectedStatics.sort();
    QCOMPARE(statics, expectedStatics);
    QCOMPARE(dlg.findChild<QGroupBox*>()->title(), QString("Введите координаты начальной точки"));
    QVERIFY(host.messages.empty());
}

// Compares geometries pairwise, which works only because the controls and the group box share one
// parent: the fields are siblings of the group box, not its children, so all rectangles are in the
// dialog's coordinates.
void DialogLayoutTest::controlsInsideAndApart() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* group = dlg.findChild<QGroupBox*>();
    QVERIFY(group != nullptr);

    // What a user reads or uses: texts, fields, buttons, the list and the pictures.
    struct Seen {
        QWidget* widget;
        QString name;
    };
    std::vector<Seen> seen;
    for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == group || !w->isVisible()) continue;
        QString name = w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->text().isEmpty()) name = label->text();
        seen.push_back({w, name});
    }
    // Keeps the loops below from passing on an empty or short list: 6 + 5 + 3 + 1 + 2 = 17. It is
    // a lower bound, so adding a control does not break it.
    QVERIFY(seen.size() >= 17);  // 6 texts, 5 fields, 3 buttons, the list, 2 pictures
    const QRect inside = dlg.rect();
    for (const Seen& a : seen) {
        QVERIFY2(inside.contains(a.widget->geometry()), qPrintable(a.name));
        // A control is wholly inside the group box or wholly outside it.
        const bool inGroup = group->geometry().contains(a.widget->geometry());
        // A control crossing the group's border is not contained but does intersect, and that is
        // the case refused here.
        QVERIFY2(inGroup || !group->geometry().intersects(a.widget->geometry()), qPrintable(a.name));
        // A static text is not cut off: its text fits its control.
        if (auto* label = qobject_cast<QLabel*>(a.widget); label != nullptr && !label->text().isEmpty()) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(a.name));
            // One pixel of height is tolerated, since the cell's height comes from rounded dialog
            // units.
            QVERIFY2(label->fontMetrics().height() <= label->height() + 1, qPrintable(a.name));
        }
        for (const Seen& b : seen) {
            // Comparing the addresses tests a pair once and skips a control against itself.
            // Rectangles that merely touch share no pixel and do not count as intersecting.
            if (a.widget < b.widget && a.widget->geometry().intersects(b.widget->geometry()))
                QFAIL(qPrintable(a.name + " overlaps " + b.name));
        }
    }
    // The start point's texts and fields are in its group, each text left of its field.
    for (const auto& [text, id] : {std::pair{"X =", int(CRecoderDlg::IDC_START_X)},
                                   std::pair{"Y =", int(CRecoderDlg::IDC_START_Y)},
                                   std::pair{"Z =", int(CRecoderDlg::IDC_START_Z)}}) {
        QLabel* label = nullptr;
        for (QLabel* l : dlg.findChildren<QLabel*>())
            if (l->text() == text) label = l;
        QVERIFY(label != nullptr);
        QWidget* field = dlg.Item(id);
        QVERIFY(group->geometry().contains(label->geometry()) && group->geometry().contains(field->geometry()));
        QVERIFY(label->geometry().right() < field->geometry().left());
        // The two vertical spans must share at least one pixel row, so text and field stand on the
        // same line even when their heights differ.
        QVERIFY(label->geometry().bottom() >= field->geometry().top() &&
                label->geometry().top() <= field->geometry().bottom());
    }
    // A widened text keeps a gap to the field beside it.
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        if (label->text() != "Выбранный файл:") continue;
        // QRect::right() is the last column inside the rectangle, so this asks for at least two
        // free columns: a text ending at 100 needs a field starting at 103 or later.
        QVERIFY2(label->geometry().right() + 2 < dlg.Item(CRecoderDlg::IDC_FILE_NAME)->geometry().left(),
                 qPrintable(QString("text ends at %1, field starts at %2")
                                .arg(label->geometry().right())
                                .arg(dlg.Item(CRecoderDlg::IDC_FILE_NAME)->geometry().left())));
    }
    // The group's title is not covered by its first field.
    QVERIFY(group->geometry().top() + group->fontMetrics().height() <= dlg.Item(CRecoderDlg::IDC_START_X)->y());

    // The pictures keep the size of their 32 x 32 bitmaps.
    for (const char* name : {"bitmap132", "bitmap136"}) {
        auto* picture = dlg.findChild<QLabel*>(name);
        QVERIFY(picture != nullptr);
        QCOMPARE(picture->pixmap().size(), QSize(32, 32));
        QCOMPARE(picture->size(), QSize(32, 32));
    }
    // QIcon::pixmap() may return less than the size asked for, and a null pixmap for an empty
    // icon, so the exact size also shows that an icon is set.
    QCOMPARE(dlg.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

// The expected size is computed from whatever font the dialog has; the last check then ties that
// font to DialogFont(). Equal minimum and maximum sizes are what make the window fixed.
void DialogLayoutTest::dialogSizeFollowsTheFont() {
    CTestHost host;
    CTestDlg dlg(&host);
    const CDialogUnits du(dlg.font());
    // 215 x 191 dialog units of the dialog's own font, not resizable.
    QCOMPARE(dlg.size(), du.Size(215, 191));
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    QCOMPARE(dlg.font(), DialogFont());
}

void DialogLayoutTest::helpLinesWiderThanTheListScroll() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* list = qobject_cast<QListWidget*>(dlg.Item(CRecoderDlg::IDC_HELP_TEXT));
    QVERIFY(list != nullptr);
    int widest = 0, widestRow = 0;
    for (int i = 0; i < list->count(); ++i) {
        const int width = list->fontMetrics().horizontalAdvance(list->item(i)->text());
        // The comma keeps both assignments under the one if, so widestRow stays the row that
        // widest was measured from.
        if (width > widest) widest = width, widestRow = i;
    }
    // A precondition of the test: if every line fitted, there would be no scroll range to check,
    // so such a font fails here with its own message.
    QVERIFY2(widest > list->viewport()->width(), "the help text fits; this font shows nothing here");
    QScrollBar* bar = list->horizontalScrollBar();
    // Retries while events are processed, because the view may lay out its scroll bars only after
    // the window is exposed.
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    // Scrolled to its end, the list shows the end of every line, the widest included.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QRect row = list->visualItemRect(list->item(widestRow));
    QVERIFY2(row.left() + widest <= list->viewport()->width(),
             qPrintable(QString("line %1 ends at %2 of %3").arg(widestRow + 1).arg(row.left() + widest).arg(list->viewport()->width())));
}

void DialogLayoutTest::helpListShowsWholeLines() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* list = qobject_cast<QListWidget*>(dlg.Item(CRecoderDlg::IDC_HELP_TEXT));
    QVERIFY(list != nullptr);
    // The first line's height stands for all of them. It must be above zero before it is used as a
    // divisor.
    const int row = list->visualItemRect(list->item(0)).height();
    QVERIFY(row > 0);
    // The viewport holds a whole number of lines, at the top and after any scroll.
    QCOMPARE(list->viewport()->height() % row, 0);
    QVERIFY(list->viewport()->height() / row >= 3);
    QCOMPARE(list->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
    // Each round starts from the top again, so the step counts do not add up. An angle delta of
    // 120 is one notch of a usual wheel, and a negative one scrolls down; the event goes to the
    // viewport, where an item view receives its wheel input.
    for (int steps : {1, 2, 5}) {
        list->scrollToTop();
        QWheelEvent wheel(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        QApplication::processEvents();
        // A point just inside the top edge finds the uppermost visible line. Were that line partly
        // scrolled out, its top would be negative instead of 0.
        const QModelIndex top = list->indexAt(QPoint(2, 1));
        QVERIFY(top.isValid());
        QVERIFY2(list->visualRect(top).top() == 0,
                 qPrintable(QString("%1 wheel steps: the top line starts at %2").arg(steps).arg(list->visualRect(top).top())));
    }
    // Still within the cell of the template.
    const CDialogUnits du(dlg.font());
    const CDialogControl* cell = FindMainDialogControl(CRecoderDlg::IDC_HELP_TEXT);
    QVERIFY(cell != nullptr);
    // Together these two bounds let the list give up less than one line of its cell to reach whole
    // lines: with a cell of 70 pixels and lines of 13, a height from 58 to 70 passes.
    QVERIFY(list->height() <= du.Rect(cell->x, cell->y, cell->cx, cell->cy).height());
    QVERIFY(list->height() > du.Rect(cell->x, cell->y, cell->cx, cell->cy).height() - row);
}

void DialogLayoutTest::controlsFollowTheTable() {
    // Every control of the table with an id is the dialog's item of that id, in
    // its cell (statics and pictures are checked for texts and sizes above).
    CTestHost host;
    CTestDlg dlg(&host);
    const CDialogUnits du(dlg.font());
    for (const CDialogControl& control : MainDialogTemplate().controls) {
        if (control.id == -1) continue;
        QWidget* item = dlg.Item(control.id);
        QVERIFY2(item != nullptr, qPrintable(QString::number(control.id)));
        const QRect cell = du.Rect(control.x, control.y, control.cx, control.cy);
        QCOMPARE(item->geometry().top(), cell.top());
        QVERIFY2(item->geometry().right() == cell.right(), qPrintable(QString::number(control.id)));
        // The list box is exempt because it is shortened to whole lines, so its bottom may lie
        // above that of its cell. Its top and right edges must still match.
        if (control.kind != ControlKind::ListBox) QCOMPARE(item->geometry().bottom(), cell.bottom());
    }
    QCOMPARE(dlg.windowTitle(), QString::fromUtf8(MainDialogTemplate().caption));
}

void DialogLayoutTest::tabOrderFocusAndDefaultButton() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(QApplication::focusWidget(), dlg.Item(CRecoderDlg::IDC_CANCEL));

    // The first entry already has the focus, so the loop starts at index 1. After the eighth Tab
    // the index 8 % 8 = 0 expects "Отмена" again, which is the wrap.
    const int order[] = {CRecoderDlg::IDC_CANCEL,    CRecoderDlg::IDC_START_X, CRecoderDlg::IDC_START_Y,
                         CRecoderDlg::IDC_START_Z,   CRecoderDlg::IDC_SELECT_FILE, CRecoderDlg::IDC_RUN,
                         CRecoderDlg::IDC_FILE_NAME, CRecoderDlg::IDC_FOLDER};
    // Tab walks the tab stops in template order and wraps round.
    for (std::size_t i = 1; i <= std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dlg.Item(order[i % std::size(order)]));
    }
    // The help list stays out of the Tab chain, which is why it is absent from the order above.
    QCOMPARE(dlg.Item(CRecoderDlg::IDC_HELP_TEXT)->focusPolicy() & Qt::TabFocus, 0);
    QVERIFY(static_cast<QPushButton*>(dlg.Item(CRecoderDlg::IDC_SELECT_FILE))->isDefault());
}

void DialogLayoutTest::windowHasNoMinimiseOrMaximiseBox() {
    CTestHost host;
    CTestDlg dlg(&host);
    // The flags can be read without showing the window.
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
}

void DialogLayoutTest::dialogUnitsFollowTheFont() {
    const QFont font = DialogFont();
    // pointSize() would be -1 for a font set in pixels, so this also proves that the size is given
    // in points.
    QCOMPARE(font.pointSize(), 8);
    QVERIFY(QFontInfo(font).family() != QString());
    const CDialogUnits du(font);
    const QFontMetrics metrics(font);
    QCOMPARE(du.BaseY(), metrics.height());
    const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average width of the 52 letters, halves rounded up, in integer arithmetic: a total of
    // 338 pixels gives 338 / 26 = 13 and (13 + 1) / 2 = 7.
    QCOMPARE(du.BaseX(), (letters / 26 + 1) / 2);
    // Four horizontal units make one average letter width, and eight vertical units one line
    // height.
    QCOMPARE(du.X(4), du.BaseX());
    QCOMPARE(du.Y(8), du.BaseY());
    // A larger font gives a larger dialog.
    QFont big = font;
    big.setPointSize(16);
    QVERIFY(CDialogUnits(big).X(215) > du.X(215));
    // Cells that touch in dialog units touch in pixels, whatever the rounding:
    // the folder field ends where "Выбранный файл:" starts.
    for (int points = 6; points <= 16; ++points) {
        QFont f = font;
        f.setPointSize(points);
        const CDialogUnits units(f);
        for (int y = 90; y < 100; ++y) {
            // Rounding position and height separately would not keep this. With a line height of
            // 13, y = 95 gives 154.375, so 154, and 13 units give 21, ending at 175; the cell
            // below starts at 108 units, 175.5, so 176. Both edges have to be rounded from their
            // own unit positions.
            const QRect above = units.Rect(7, y, 201, 13), below = units.Rect(7, y + 13, 61, 10);
            QVERIFY2(above.bottom() + 1 == below.top(), qPrintable(QString("%1 pt, y %2").arg(points).arg(y)));
        }
    }
}

void DialogLayoutTest::mulDivRoundsLikeWindows_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 8 << 6 << 4 << 12;
    QTest::newRow("half up") << 1 << 6 << 4 << 2;      // 1.5
    QTest::newRow("below half") << 5 << 13 << 8 << 8;  // 8.125
    QTest::newRow("above half") << 7 << 13 << 8 << 11; // 11.375 -> 11
    // Halves round away from zero: -6 / 4 = -1.5 becomes -2, whereas adding a half and truncating
    // would give -1.
    QTest::newRow("negative half") << -1 << 6 << 4 << -2;
    // A zero divisor is answered with -1, as the Windows MulDiv does, so a caller cannot tell it
    // from a true result of -1.
    QTest::newRow("divide by zero") << 1 << 1 << 0 << -1;
}

void DialogLayoutTest::mulDivRoundsLikeWindows() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, expected);
    QCOMPARE(MulDivRound(a, b, c), expected);
}

void DialogLayoutTest::enterNeverClosesNorTransfers() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // This focus matters for the first key: a push button in a QDialog is autoDefault unless told
    // otherwise and would take Enter itself while focused, which here would close the dialog.
    QCOMPARE(QApplication::focusWidget(), dlg.Item(CRecoderDlg::IDC_CANCEL));
    // Created before the first key, since a spy records only signals emitted after it is
    // connected.
    QSignalSpy finished(&dlg, &QDialog::finished);

    // Enter at open, with the focus on "Отмена".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter in a start point field: the default button's command, no transfer.
    auto* x = static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_START_X));
    x->setFocus();
    x->setText("5");
    QTest::keyClick(x, Qt::Key_Return);
    // Key_Return is the main key and Key_Enter the one on the keypad; Qt reports them separately,
    // so both are tried.
    QTest::keyClick(x, Qt::Key_Enter);
    // The OK command itself.
    dlg.accept();
    // Both ways into the OK command are called directly, because no key or button in this test
    // reaches them.
    dlg.OnOK();

    QVERIFY(dlg.isVisible());
    QCOMPARE(finished.count(), 0);
    // The field shows 5 while the job keeps 0: what is typed does not reach the job through Enter
    // or OK.
    QCOMPARE(dlg.Job().start.x, 0.0);
    QCOMPARE(x->text(), QString("5"));
    // One Enter on "Отмена" and two in the X field make three; accept() and OnOK() add neither a
    // choice nor a beep.
    QCOMPARE(dlg.chooseCalls, 3);  // each Enter pressed the default button "Файл"
    QCOMPARE(dlg.beeps, 3);        // and each choice was cancelled
    QVERIFY(host.messages.empty());
}

// Each way out gets a fresh host and dialog in its own scope, because a dialog that has been
// closed cannot show whether the next way works.
void DialogLayoutTest::escapeAndCloseBoxEndTheDialog() {
    {
        CTestHost host;
        CTestDlg dlg(&host);
        // Queues the answer of the file chooser before OnSelectFile() asks for it.
        dlg.choices << QFINDTESTDATA("ui_test_support.h");
        dlg.OnSelectFile();  // a chosen file does not keep the dialog open
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
    {
        CTestHost host;
        CTestDlg dlg(&host);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // close() returns false when the window refuses to close, so its result is checked as well
        // as the visibility.
        QVERIFY(dlg.close());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
    {
        CTestHost host;
        CTestDlg dlg(&host);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(static_cast<QPushButton*>(dlg.Item(CRecoderDlg::IDC_CANCEL)), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        // "Отмена" ends the dialog without asking or reporting anything through the host.
        QVERIFY(host.messages.empty());
    }
}

// Supplies main() with a QApplication and runs the slots. The moc file has to be included after
// the class, because a Q_OBJECT class defined in a source file gets its meta-object code there.
QTEST_MAIN(DialogLayoutTest)
#include "dialog_layout_test.moc"
