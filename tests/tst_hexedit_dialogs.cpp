// The hex editor through the real Qt dialogs, typed into and clicked as a person would: a file chosen in
// the real file dialog and a byte typed into it in sector mode with "Write to file" ticked, checked on
// disk; "Find text" and "Goto" once each through the popup menu and the real prompt and message box.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "hexedit/HexEditState.h"
#include "hexedit/Form2.h"
#include "hexedit/Search.h"
#include "platform/PromptDialog.h"
#include "platform/QtDialogServices.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// What a step saw of the prompt before it typed into it.
struct SeenPrompt {
    QString title;
    QString caption;
    QString value;
    bool allSelected = false;
};

ModalDriver::Step LookThenType(SeenPrompt* seen, const QString& text)
{
    return [seen, text](QWidget* modal) {
        if (auto* prompt = qobject_cast<PromptDialog*>(modal)) {
            seen->title = prompt->windowTitle();
            for (QLabel* label : prompt->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    seen->caption = label->text();
            if (auto* edit = prompt->findChild<QLineEdit*>()) {
                seen->value = edit->text();
                seen->allSelected = edit->selectedText() == seen->value;
            }
        }
        ModalDriver::TypeAndConfirm(text)(modal);
    };
}

// Opens the editor's popup menu with the right button, as a person does, and clicks the item.
void ChooseFromPopup(QAction* item)
{
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    const QPoint inEditor = Form2->HexEditor1->mapTo(Form2, QPoint(100, 100));
    QTest::mouseClick(Form2->windowHandle(), Qt::RightButton, {}, inEditor);
    QVERIFY(WaitUntil([] { return Form2->PopupMenu1->isVisible(); }));
    QVERIFY(item->isEnabled());
    QTest::mouseClick(Form2->PopupMenu1, Qt::LeftButton, {}, Form2->PopupMenu1->actionGeometry(item).center());
}

// The texts of the box's labels as the box shows them: a label that Qt would take for rich text shows
// its tags as formatting and its blanks folded, not the characters it was given; those are noted with
// "rich: " in front. Then "OK".
ModalDriver::Step ReadShownTextsAndConfirm(QStringList* texts)
{
    return [texts](QWidget* modal) {
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            *texts << (rich ? QStringLiteral("rich: ") : QString()) + label->text();
        }
        if (QAbstractButton* ok = ModalDriver::Button(modal, QStringLiteral("OK")))
            QTest::mouseClick(ok, Qt::LeftButton);
    };
}

}  // namespace

class tst_HexEditDialogs : public QObject {
    Q_OBJECT
    AppFixture app;
    QtDialogServices real;

    // Opens the file with the scripted dialogs; the command under test then meets the real ones.
    void Open(const QByteArray& bytes, std::uint8_t mode)
    {
        HexaEditMode = mode;
        app.dialogs.AnswerFile(app.WriteFile(QStringLiteral("data.bin"), bytes));
        Form1->HexaEdit1->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        SetDialogs(&real);
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup()
    {
        SetDialogs(&app.dialogs);
        app.TearDown();
    }

    void sectorEditThroughTheRealFileDialog()
    {
        const QByteArray bytes = PatternBytes(3000, 11);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), bytes);
        SetDialogs(&real);
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(path));
        driver.Start();
        Form1->HexaEdit1->trigger();
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        QCOMPARE(driver.log, QStringList{"Open file for Hexaedit"});
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(" | ")));
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QCOMPARE(Form2->windowTitle(), QStringLiteral("HexaEditor - size=3000 / sectors=5"));

        // Page 1 by the scroll bar's lower arrow, "Write to file" ticked with the mouse.
        QTest::mouseClick(Form2->ScrollBar1, Qt::LeftButton, {}, QPoint(8, Form2->ScrollBar1->height() - 6));
        QCOMPARE(Form2->ScrollBar1->value(), 1);
        QTest::mouseClick(Form2->CheckBox1, Qt::LeftButton, {}, QPoint(6, Form2->CheckBox1->height() / 2));
        QVERIFY(Form2->CheckBox1->isChecked());

        THexEditor& editor = *Form2->HexEditor1;
        editor.setFocus();
        editor.SetSelStart(0x20);
        QTest::keyClicks(&editor, "3c");
        QByteArray expected = bytes;
        expected[512 + 0x20] = char(0x3C);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(Form2->Edit2->text(), QStringLiteral("$1"));
        QVERIFY(!app.Exists(QStringLiteral("disk.bak")));   // byte by byte, no whole-file save
    }

    void findTextThroughThePrompt()
    {
        QByteArray bytes(3000, '.');
        bytes.replace(1200, 6, "tHeLLo");
        Open(bytes, 1);
        SeenPrompt first, second;
        QStringList message;
        ModalDriver driver;
        driver.Then(LookThenType(&first, QStringLiteral("Thello")))
            .Then(LookThenType(&second, QStringLiteral("Thello")))
            .Then(ModalDriver::ReadAndConfirm(&message));
        driver.Start();
        ChooseFromPopup(Form2->Findtext1);
        QCOMPARE(first.title, QStringLiteral("Find Data"));
        QCOMPARE(first.caption, QStringLiteral("Search text (ignore case)"));
        QCOMPARE(first.value, QString());
        QCOMPARE(Form2->HexEditor1->CursorOffset(), qint64(1205));
        QCOMPARE(std::min(Form2->HexEditor1->SelStart(), Form2->HexEditor1->SelEnd()), qint64(1200));
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$4B5"));

        // Again: the entry is offered as typed, fully selected; there is no second occurrence.
        ChooseFromPopup(Form2->Findtext1);
        QVERIFY(driver.Done());
        QCOMPARE(second.value, QStringLiteral("Thello"));
        QVERIFY(second.allSelected);
        QCOMPARE(message, QStringList{QStringLiteral("Data not found.")});
        QCOMPARE(driver.unexpected, QStringList());
    }

    void gotoThroughThePrompt()
    {
        Open(PatternBytes(2000), 1);
        Form2->HexEditor1->SetSelStart(5);
        SeenPrompt first, second;
        QStringList message;
        ModalDriver driver;
        driver.Then(LookThenType(&first, QStringLiteral("$10")))
            .Then(LookThenType(&second, QStringLiteral("2000")))
            .Then(ModalDriver::ReadAndConfirm(&message));
        driver.Start();
        ChooseFromPopup(Form2->Goto1);
        QCOMPARE(first.title, QStringLiteral("Goto file position..."));
        QCOMPARE(first.caption, QStringLiteral("(prefix \"0x\" or \"$\" means hex)"));
        QCOMPARE(first.value, QStringLiteral("5"));
        QVERIFY(first.allSelected);
        QCOMPARE(Form2->HexEditor1->CursorOffset(), qint64(16));

        ChooseFromPopup(Form2->Goto1);
        QVERIFY(driver.Done());
        QCOMPARE(second.value, QStringLiteral("16"));
        QCOMPARE(message, QStringList{QStringLiteral("Invalid position")});
        QCOMPARE(Form2->HexEditor1->CursorOffset(), qint64(16));
        QCOMPARE(driver.unexpected, QStringList());
    }

    // A box of a write-back closed with Return, as a person answers it from the keyboard: the Return's
    // release reaches the editor once the box is gone, and starts no write-back of its own, so the box
    // does not come back.
    void aKeyPressedInABoxStartsNoWriteBack_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("box");
        QTest::newRow("normal mode, changed by another program")
            << kNormalMode << "touched" << ErrorBoxText(IoErrorMessage(IoCode::ChangedElsewhere));
        QTest::newRow("normal mode, a write that fails") << kNormalMode << "write" << "Erreur E/S 23.";
        QTest::newRow("sector mode, a write that fails") << kSectorMode << "write" << "Erreur E/S 23.";
    }
    void aKeyPressedInABoxStartsNoWriteBack()
    {
        QFETCH(std::uint8_t, mode);
        QFETCH(QString, fault);
        QFETCH(QString, box);
        const QByteArray bytes = PatternBytes(3000);
        Open(bytes, mode);
        const QString path = app.Path(QStringLiteral("data.bin"));
        Form2->CheckBox1->setChecked(true);
        THexEditor& editor = *Form2->HexEditor1;
        editor.setFocus();
        editor.SetSelStart(7);
        QTest::keyClick(&editor, Qt::Key_5);   // written back
        QByteArray expected = bytes;
        expected[7] = char(0x57);
        if (mode == kSectorMode)
            expected[6] = bytes[6];   // the byte before the cursor, as it was
        FaultySystem system;
        if (fault == "write") {
            system.FailWritesFrom(path, 0);
        } else {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 42}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        QStringList texts;
        ModalDriver driver;
        driver.Then([&texts](QWidget* modal) {
            for (QLabel* label : modal->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts << label->text();
            QTest::keyPress(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Return);
        });
        driver.Start();
        QTest::keyClick(&editor, Qt::Key_A);   // the second digit's write-back meets the fault: the box
        QVERIFY(driver.Done());
        QCOMPARE(texts, QStringList{box});
        QTest::keyRelease(&editor, Qt::Key_Return);   // the release of the key that closed it
        QTest::qWait(50);
        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(driver.log.size(), 1);
        QCOMPARE(app.ReadFile(QStringLiteral("data.bin")), mode == kNormalMode ? expected : bytes);
    }

    // A box gives the activation back to the window it came from: at once, and once more a moment
    // later when by then the window manager has handed it to no window; a window of the program the
    // person went to meanwhile keeps it.
    void aBoxGivesTheActivationBack_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::newRow("handed to no window") << true;
        QTest::newRow("another window chosen") << false;
    }
    void aBoxGivesTheActivationBack()
    {
        QFETCH(bool, lost);
        Open(PatternBytes(100), 1);
        Form1->show();
        Form2->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
        Form2->HexEditor1->setFocus();
        ModalDriver driver;
        driver.Then(ModalDriver::ClickButton(QStringLiteral("OK")));
        driver.Start();
        Dialogs().ShowMessage(QStringLiteral("Data not found"));
        QVERIFY(driver.Done());
        QCOMPARE(driver.unexpected, QStringList());
        if (lost) {
            // As the window manager leaves it: no window of the program active (here a window of no
            // widget takes the activation from Qt's windows).
            QWindow elsewhere;
            elsewhere.resize(40, 40);
            elsewhere.show();
            elsewhere.requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), &elsewhere);
            QCOMPARE(QApplication::activeWindow(), nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(Form2), 3000);
            QVERIFY(Form2->HexEditor1->hasFocus());
        } else {
            Form1->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
            QTest::qWait(1000);
            QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
        }
    }

    // A conversion's message repeats the entry as typed, also one that looks like markup, blanks kept.
    void conversionMessageShowsTheEntryAsTyped_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("codes");
        QTest::newRow("tags") << "<b>x</b>" << "3C623E783C2F623E";
        QTest::newRow("blanks and tags") << "  <i>a" << "20203C693E61";
        QTest::newRow("an entity") << "&amp;" << "26616D703B";
    }

    void conversionMessageShowsTheEntryAsTyped()
    {
        QFETCH(QString, entry);
        QFETCH(QString, codes);
        Open(PatternBytes(100), 1);
        SeenPrompt seen;
        QStringList message;
        ModalDriver driver;
        driver.Then(LookThenType(&seen, entry)).Then(ReadShownTextsAndConfirm(&message));
        driver.Start();
        ChooseFromPopup(Form2->Texttohexa1);
        QVERIFY(WaitUntil([&] { return driver.Done(); }));
        QCOMPARE(seen.title, QStringLiteral("Text to hexa"));
        QCOMPARE(QGuiApplication::clipboard()->text(), codes);
        QCOMPARE(message, QStringList{entry + QStringLiteral("=$") + codes + QStringLiteral(" set to clipboard")});
        QCOMPARE(driver.unexpected, QStringList());
    }
};

QTEST_MAIN(tst_HexEditDialogs)
#include "tst_hexedit_dialogs.moc"
