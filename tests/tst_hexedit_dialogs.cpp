// "Find text" and "Goto" of the hex editor window once each through its popup menu and the real Qt
// prompt and message box, typed into and clicked as a person would.

#include "support/AppFixture.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/Search.h"
#include "platform/PromptDialog.h"
#include "platform/QtDialogServices.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextDocument>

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
