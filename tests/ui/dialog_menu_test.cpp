// The window menu with the About box, and the message boxes of the engine's messages.
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "about_dlg.h"
#include "messages.h"
#include "message_box_host.h"
#include "ui_test_support.h"

namespace {

// Drives the real dialog, its window menu, the preview window, the About box and the message
// boxes. A modal box holds up the call that opens it, so a test first queues a zero timer; it
// fires in the box's own event loop, finds the box as the active modal widget, notes its look in a
// struct and presses a button. The opening call then returns and the test compares the notes. The
// order matters: queue the answer, then open the box. The notes are captured by reference and must
// outlive the timer.
struct AboutSeen {
    int count = 0;
    QString caption;
    QStringList texts;
    bool modal = false;
    bool iconShown = false;
};

// Answers the next About box: notes what it shows and presses its OK button.
void CloseNextAbout(AboutSeen& seen) {
    // The timer cannot fire before control returns to an event loop, which here is the one the
    // About box runs.
    QTimer::singleShot(0, [&seen] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        // Without an About box nothing is noted, so the count stays as it was and the test fails
        // on its comparison.
        if (about == nullptr) return;
        ++seen.count;
        seen.caption = about->windowTitle();
        seen.modal = about->isModal();
        // The texts are those of the latest box while the count adds up, so one AboutSeen can
        // serve several openings.
        seen.texts.clear();
        for (QLabel* label : about->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) seen.texts << label->text();
            // A label without a picture is skipped, so a text label cannot undo the finding.
            if (!label->pixmap().isNull()) seen.iconShown = label->pixmap().size() == QSize(32, 32);
        }
        QTest::mouseClick(about->OkButton(), Qt::LeftButton);
    });
}

// The default icon is the same NoIcon that plain boxes have, so a check for it means something
// only together with the text or the buttons, which stay empty when no box was seen.
struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
    QWidget* parent = nullptr;
};

// Answers the next message box with `button`, noting how it looks.
void AnswerNextBox(BoxSeen& seen, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [&seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        seen.parent = box->parentWidget();
        // The buttons are kept as the numbers of their standard kinds, not their texts, which may
        // be translated.
        for (QAbstractButton* b : box->buttons()) seen.buttons << QString::number(box->standardButton(b));
        // The order of buttons in a box depends on the platform's style; sorting makes the lists
        // comparable.
        seen.buttons.sort();
        QAbstractButton* press = box->button(button);
        // If the box lacks the wanted button it is still ended, or the call that opened it would
        // never return.
        if (press != nullptr) QTest::mouseClick(press, Qt::LeftButton);
        else box->reject();
    });
}

}  // namespace

// The tests need a running QApplication and windows that are really shown. Each one builds its own
// dialog or boxes, so none depends on what an earlier one left open.
class DialogMenuTest : public QObject {
    Q_OBJECT
private slots:
    void menuEndsWithSeparatorAndAbout();
    void aboutOpensFromTheMenuEntry();
    void aboutCommandIgnoresTheLowFourBits();
    void closeItemEndsTheDialog();
    void rightClickAndMenuKeyOpenTheMenu();
    void previewOpensOneWindowOfItsOwn();
    void previewOpensBesideTheDialog();
    void aboutBoxLayout();
    void messageBoxesHaveTheirKinds();
    void boxesShowTabsAsBlanksWithoutWrapping();
    void questionBoxAnswers();
    void boxesAreWideEnoughForTheirCaption();
    void dialogRoutesMessagesToItsBoxes();
};

void DialogMenuTest::menuEndsWithSeparatorAndAbout() {
    CTestHost host;
    CTestDlg dlg(&host);
    // The test owns the menu. It is declared after the dialog and therefore destroyed before it.
    std::unique_ptr<QMenu> menu(dlg.CreateWindowMenu(&dlg));
    const QList<QAction*> actions = menu->actions();
    // Checked first because the next lines index from the end of the list.
    QVERIFY(actions.size() >= 2);
    QVERIFY(actions[actions.size() - 2]->isSeparator());
    QCOMPARE(actions.back()->text(), QString("О ПостПроцессоре"));
    // The entry carries the number of its command, the same 0x0010 that OnSysCommand takes for the
    // About box.
    QCOMPARE(actions.back()->data().toUInt(), 0x0010u);
    // The menu entry and the caption of the box it opens are two different texts; neither may be
    // replaced by the other.
    QVERIFY(actions.back()->text() != CAboutDlg::Caption());
    QCOMPARE(actions.front()->text(), QString("Просмотр траектории"));
}

void DialogMenuTest::aboutOpensFromTheMenuEntry() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    std::unique_ptr<QMenu> menu(dlg.CreateWindowMenu(&dlg));
    AboutSeen seen;
    CloseNextAbout(seen);
    // trigger() comes back after the box has been closed by the queued answer, so the count can be
    // compared without waiting.
    menu->actions().back()->trigger();
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.caption, QString("О Квирон . . . ."));
    QVERIFY(seen.modal);
    QVERIFY(seen.texts.contains("Квирон. Version 2.67.56"));
    QVERIFY(seen.iconShown);
    QVERIFY(dlg.isVisible());
    // It can be opened again.
    CloseNextAbout(seen);
    menu->actions().back()->trigger();
    QCOMPARE(seen.count, 2);
    QVERIFY(host.messages.empty());
}

void DialogMenuTest::aboutCommandIgnoresTheLowFourBits() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    AboutSeen seen;
    // Clearing the low four bits turns all the numbers from 0x0010 to 0x001F into 0x0010, for
    // example 0x001F & 0xFFF0. That makes sixteen boxes, each needing its own queued answer.
    for (unsigned id = 0x0010; id <= 0x001F; ++id) {
        CloseNextAbout(seen);
        dlg.OnSysCommand(id);
    }
    QCOMPARE(seen.count, 16);
    // Neighbouring commands are something else.
    for (unsigned id : {0x0000u, 0x0030u, 0x0110u, 0xF010u}) dlg.OnSysCommand(id);
    // 0x0110 and 0xF010 end in the same 0x10 as the About command, so the comparison must keep the
    // higher bits. No answer is queued for these calls: a box opened by mistake would wait for a
    // user.
    QCOMPARE(seen.count, 16);
    QVERIFY(dlg.isVisible());
}

void DialogMenuTest::closeItemEndsTheDialog() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.OnSysCommand(CRecoderDlg::kCloseCommand);
    QVERIFY(!dlg.isVisible());
    // The close command ends the dialog with the result of a cancelled one, not of an accepted
    // one.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void DialogMenuTest::rightClickAndMenuKeyOpenTheMenu() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    dlg.activateWindow();
    // The dialog has to be the active window before one of its controls can really get the
    // keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    // A right click on the background of the dialog (between the controls), then
    // the menu key while "Отмена" has the focus.
    for (const bool keyboard : {false, true}) {
        QStringList entries;
        AboutSeen seen;
        // The open menu holds up sendEvent below, so its entries are read from a timer queued
        // beforehand.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* a : menu->actions()) entries << (a->isSeparator() ? QString("-") : a->text());
            // Queued before the entry is triggered, since the About box in turn holds up
            // trigger().
            CloseNextAbout(seen);
            menu->actions().back()->trigger();
            menu->close();
        });
        if (keyboard) {
            QWidget* cancel = dlg.Item(CRecoderDlg::IDC_CANCEL);
            cancel->setFocus();
            // The platform turns the menu key into a keyboard context menu event
            // for the focused control, which leaves it to the dialog.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), cancel->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(cancel, &event);
        } else {
            // Five pixels above the lower edge, in the middle, is where the dialog's background is
            // expected.
            const QPoint at(dlg.width() / 2, dlg.height() - 5);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg.mapToGlobal(at));
            // The event goes to whatever lies under the point, as a real click would: to a child
            // if there is one, otherwise to the dialog itself.
            QApplication::sendEvent(dlg.childAt(at) != nullptr ? dlg.childAt(at) : &dlg, &event);
        }
        // Fails with the way the menu was opened if no menu came up, and keeps the start index of
        // the next line from being negative.
        QVERIFY2(entries.size() >= 2, keyboard ? "menu key" : "right click");
        QCOMPARE(entries.mid(entries.size() - 2), (QStringList{"-", "О ПостПроцессоре"}));
        // Waits a while for the About box to be answered instead of assuming that it was already
        // over when the menu closed.
        QTRY_COMPARE(seen.count, 1);
    }
}

void DialogMenuTest::previewOpensOneWindowOfItsOwn() {
    CTestHost host;
    CTestDlg dlg(&host);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTemporaryDir dir;
    const QString tape = dir.filePath("PART1.UP");
    QVERIFY(WriteBytes(tape, SampleTape()));
    dlg.choices << tape;
    // The choice queued in the line before is used as the chosen file; the run then writes
    // PART1.cls.
    dlg.OnSelectFile();
    PressRun(dlg);
    QVERIFY(!dlg.LastClsPath().isEmpty());

    // Counts just the visible top-level windows below the dialog. A closed preview may still exist
    // as a child object, and the visibility check leaves it out.
    auto previews = [&dlg] {
        QList<QWidget*> found;
        for (QWidget* w : dlg.findChildren<QWidget*>())
            if (w->isWindow() && w->isVisible() && w->windowTitle().startsWith("Траектория")) found << w;
        return found;
    };
    std::unique_ptr<QMenu> menu(dlg.CreateWindowMenu(&dlg));
    QAction* item = menu->actions().front();
    QCOMPARE(item->text(), QString("Просмотр траектории"));
    // Whether the window names a file in one of its texts.
    auto names = [](QWidget* window, const QString& file) {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text().contains(file)) return true;
        return window->windowTitle().contains(file);
    };
    item->trigger();
    // The second call finds the window open and must not make another one.
    item->trigger();
    QCOMPARE(previews().size(), 1);
    QVERIFY(names(previews().front(), "PART1.cls"));  // the last CLS written

    // A later run of another tape reloads the open window.
    const QString second = dir.filePath("SECOND.UP");
    // The same bytes under another name: what can tell the two runs apart in the window is the
    // file name.
    QVERIFY(WriteBytes(second, SampleTape()));
    dlg.choices << second;
    dlg.OnSelectFile();
    PressRun(dlg);
    QCOMPARE(previews().size(), 1);
    QVERIFY(names(previews().front(), "SECOND.cls"));
    previews().front()->close();
    // Closing may be completed by later events, so the count is polled.
    QTRY_COMPARE(previews().size(), 0);
    item->trigger();  // opened again after it was closed
    QCOMPARE(previews().size(), 1);
}

void DialogMenuTest::previewOpensBesideTheDialog() {
    // The dialog near the left edge of the screen, then near its right edge.
    for (const bool atLeft : {true, false}) {
        CTestHost host;
        CTestDlg dlg(&host);
        // The part of the screen without panels, which is also where the preview has to stay.
        const QRect screen = dlg.screen()->availableGeometry();
        // Ten pixels from one edge leave the free room on the other side, so the preview has to
        // change sides between the two passes. The dialog is moved before it is shown.
        dlg.move(atLeft ? screen.left() + 10 : screen.right() - dlg.width() - 10, screen.top() + 40);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.OnSysCommand(CRecoderDlg::kPreviewCommand);
        QWidget* preview = nullptr;
        for (QWidget* w : dlg.findChildren<QWidget*>())
            if (w->isWindow() && w->isVisible() && w->windowTitle() == "Траектория") preview = w;
        QVERIFY(preview != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        // Frames and title bars are included, which is why both windows had to be on the screen
        // before they are measured.
        const QRect place = preview->frameGeometry(), dialog = dlg.frameGeometry();
        const char* where = atLeft ? "dialog at the left" : "dialog at the right";
        QVERIFY2(!place.intersects(dialog), where);
        QVERIFY2(screen.contains(place), where);
        // Not overlapping is not enough: the preview has to be on the side with the room.
        QVERIFY2(atLeft ? place.left() > dialog.right() : place.right() < dialog.left(), where);
        QVERIFY2(place.top() == dialog.top(), where);  // level with it
        QCOMPARE(preview->screen(), dlg.screen());
        preview->close();
    }
}

void DialogMenuTest::aboutBoxLayout() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString("О Квирон . . . ."));
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    // Two labels carry text, the version line and one more. A label with just the icon has an
    // empty text and is not counted.
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.contains("Квирон. Version 2.67.56"));
    QVERIFY(!CAboutDlg::NoticeText().contains('\n'));
    QVERIFY(about.OkButton()->isDefault());
    QCOMPARE(about.OkButton()->text(), QString("OK"));
    QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
    // Escape ends it like OK.
    about.show();
    // The box is opened with show() and not as a blocking call, so the test can press the key
    // itself and needs no queued answer.
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
}

void DialogMenuTest::messageBoxesHaveTheirKinds() {
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    CMessageBoxHost boxes(&owner);
    // The expected title is the name of the running program without its last suffix, so a name
    // such as "a.b.exe" would give "a.b".
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCOMPARE(ApplicationTitle(), title);

    BoxSeen info;
    AnswerNextBox(info, QMessageBox::Ok);
    boxes.ShowMessage(BoxOf("Файл [ x ] записан на диск\nПреобразование завершено"));
    QCOMPARE(info.title, title);
    QCOMPARE(info.text, QString("Файл [ x ] записан на диск\nПреобразование завершено"));
    QCOMPARE(info.icon, QMessageBox::NoIcon);
    QCOMPARE(info.buttons, QStringList{QString::number(QMessageBox::Ok)});
    QVERIFY(info.modal);
    // The box must belong to the window given to the host, so that it stays in front of that
    // window.
    QCOMPARE(info.parent, &owner);

    // The icon is the box kind's, whatever the severity.
    for (const auto& [kind, icon] : {std::pair{MessageKind::Information, QMessageBox::NoIcon},
                                     std::pair{MessageKind::Error, QMessageBox::Critical}}) {
        // A fresh struct for each box, because the answer appends to the list of buttons and a
        // second use would show OK twice.
        BoxSeen seen;
        AnswerNextBox(seen, QMessageBox::Ok);
        boxes.ShowMessage(BoxOf("Неверно задана подача!", Severity::Warning, kind));
        QCOMPARE(seen.icon, icon);
        QCOMPARE(seen.buttons, QStringList{QString::number(QMessageBox::Ok)});
        QCOMPARE(seen.title, title);
    }
}

void DialogMenuTest::boxesShowTabsAsBlanksWithoutWrapping() {
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    CMessageBoxHost boxes(&owner);
    // The XZ plane warning, whose last line starts with two tabs, and the
    // not-found message, one of whose lines does.
    for (const std::string_view text : {msg::kIndramat, msg::kSourceNotFound}) {
        QString shown;
        int shownLines = 0, lines = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            // This is the object name QMessageBox itself gives to the label with its text.
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            if (label != nullptr) {
                shown = label->text();
                // The lines the text asks for: its line breaks plus one.
                lines = shown.count('\n') + 1;
                // The lines the label takes on the screen: none wraps, so "!!!"
                // stays on the line of its sentence.
                shownLines = label->height() / label->fontMetrics().lineSpacing();
            }
            // Outside the check for the label, so the box closes even when the label is not found.
            box->accept();
        });
        boxes.ShowMessage(BoxOf(text));
        // A string_view need not end with a zero byte, so its length is passed along.
        const QString original = QString::fromUtf8(text.data(), qsizetype(text.size()));
        QVERIFY(!shown.isEmpty());
        QVERIFY(!shown.contains('\t'));
        QCOMPARE(shown, QString(original).replace('\t', ' '));
        // A wrapped line would make the label one line higher than its text asks for. The division
        // drops a remainder, so a few pixels of margin do not count as a line.
        QVERIFY2(shownLines <= lines, qPrintable(QString("%1 lines shown for %2").arg(shownLines).arg(lines)));
    }
    // The question box the same way.
    QString question;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        question = box->text();
        // The click on No is what makes AskYesNo return false in the check below.
        box->button(QMessageBox::No)->click();
    });
    QVERIFY(!boxes.AskYesNo(BoxOf("Файл [ x ] \n\tуже существует")));
    QCOMPARE(question, QString("Файл [ x ] \n уже существует"));
}

void DialogMenuTest::boxesAreWideEnoughForTheirCaption() {
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    CMessageBoxHost boxes(&owner);
    // The shortest message of the converter, which made the narrowest box.
    int width = 0;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // Read while the box is still open and laid out; after the call has returned there is
        // nothing left to measure.
        width = box->width();
        title = box->windowTitle();
        box->accept();
    });
    boxes.ShowMessage(BoxOf("Ок"));
    QCOMPARE(title, ApplicationTitle());
    // The caption needs more than the width of its letters, as the title bar also holds its
    // buttons.
    QVERIFY(CMessageBoxHost::CaptionWidth(title) > QFontMetrics(QApplication::font()).horizontalAdvance(title));
    QVERIFY2(width >= CMessageBoxHost::CaptionWidth(title),
             qPrintable(QString("%1 px for a caption that needs %2").arg(width).arg(CMessageBoxHost::CaptionWidth(title))));
}

void DialogMenuTest::questionBoxAnswers() {
    CMessageBoxHost boxes;
    // Sorted as strings, the same way as AnswerNextBox sorts, or the two lists could differ in
    // order alone.
    QStringList yesNo = {QString::number(QMessageBox::Yes), QString::number(QMessageBox::No)};
    yesNo.sort();
    struct Case {
        QMessageBox::StandardButton press;
        bool expected;
    };
    for (const Case c : {Case{QMessageBox::Yes, true}, Case{QMessageBox::No, false}}) {
        BoxSeen seen;
        AnswerNextBox(seen, c.press);
        // The answer was queued in the line above, and the call returns once the button is
        // pressed. This host has no owner window, so the question must also work without one.
        QCOMPARE(boxes.AskYesNo(BoxOf("Перезаписать существующий ?")), c.expected);
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, yesNo);
    }
}

void DialogMenuTest::dialogRoutesMessagesToItsBoxes() {
    // Without a test host the dialog shows the engine's messages in message boxes.
    CRecoderDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    BoxSeen seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    PressRun(dlg);  // no file chosen: the not-found message
    // With no file chosen the brackets of the message stay empty. Just the beginning is compared,
    // so a reason that follows it does not matter.
    QVERIFY2(seen.text.startsWith(QString("Файл Данных\n [  ] \n  не найден !")), qPrintable(seen.text));  // the tab as a blank
    QCOMPARE(seen.icon, QMessageBox::NoIcon);  // an error (no CLS file) in the original converter's plain box
    QCOMPARE(seen.parent, &dlg);

    BoxSeen validation;
    AnswerNextBox(validation, QMessageBox::Ok);
    TypeStartPoint(dlg, "x", "0", "0");
    PressRun(dlg);
    // Still no file is chosen, yet the box complains about the number: the fields are checked
    // before the source is looked for, and a wrong entry ends the run there.
    QCOMPARE(validation.text, QString("Введите число."));
    QCOMPARE(validation.parent, &dlg);
}

// Creates the QApplication that the windows, the timers and the modal boxes need.
QTEST_MAIN(DialogMenuTest)
#include "dialog_menu_test.moc"
