// The hex editor window's "Goto" in both modes, and the three conversions with the clipboard read
// back: their prompts, their messages (the entry repeated as typed) and what a cancel leaves alone.

#include "support/AppFixture.h"
#include "support/HexEditSupport.h"

#include "app/Form1.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

// Drives the hex editor window through its menu actions and checks what the user would see:
// prompts, messages, cursor, scroll bar and clipboard. A test scripts the dialog answer first,
// triggers the action, then reads back the boxes that the fixture recorded. The go-to tests open a
// temporary file in mode 1 (normal, the whole file in the editor) or mode 0 (sector, one page of
// 512 bytes at a time). The conversion tests open no file and work on the clipboard. The window
// and the recorder are shared state, so init and cleanup rebuild the fixture around each test row.
class tst_HexGoto : public QObject {
    Q_OBJECT
    AppFixture app;

    void Open(const QString& path, std::uint8_t mode)
    {
        OpenInHexEditor(app, path, mode);
        QVERIFY(Form2->isVisible());
    }
    QString File(qsizetype size) { return app.WriteFile(QStringLiteral("data.bin"), PatternBytes(size)); }

    static THexEditor* Editor() { return Form2->HexEditor1; }

    // The answer has to be in place before the trigger, because the prompt opens and closes inside
    // that call. When Goto returns, the cursor and the recorded boxes can be checked at once.
    void Goto(const QString& entry)
    {
        app.dialogs.AnswerPrompt(entry);
        Form2->Goto1->trigger();
    }

    // Compared with the full message list, so a second message would fail the test as well as a
    // missing one.
    static QStringList Invalid() { return {QStringLiteral("Invalid position")}; }

private slots:
    void init()
    {
        app.SetUp();
        // A known marker that no conversion row produces. Finding it again after a cancel shows
        // that the clipboard was not written.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void cleanup() { app.TearDown(); }

    // ---- Goto, normal mode ----

    void gotoNormalMode_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("offset");   // -1: "Invalid position", the cursor stays
        QTest::newRow("16") << "16" << qint64(16);
        QTest::newRow("$10") << "$10" << qint64(16);
        QTest::newRow("0x10") << "0x10" << qint64(16);
        QTest::newRow("0X10") << "0X10" << qint64(16);
        QTest::newRow("x10") << "x10" << qint64(16);
        QTest::newRow("blanks in front") << "  16" << qint64(16);
        // Blanks are skipped in front of the number but not accepted behind it, so this entry
        // fails while the row above gives 16.
        QTest::newRow("16 and a blank is no number") << "16 " << qint64(-1);
        // The file has 1000 bytes, so valid offsets run from 0 to 999 and 1000 is the first one
        // refused.
        QTest::newRow("the last byte") << "999" << qint64(999);
        QTest::newRow("0") << "0" << qint64(0);
        QTest::newRow("the file size") << "1000" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("no number") << "abc" << qint64(-1);
    }

    void gotoNormalMode()
    {
        QFETCH(QString, entry);
        QFETCH(qint64, offset);
        Open(File(1000), 1);
        // Offset 7 is the target of no row, so a cursor still at 7 means the go-to did not move
        // it. It also gives the prompt a known value to offer.
        Editor()->SetSelStart(7);
        // Set by hand as a marker: if the go-to wrote its new offset into the field, the last
        // check would no longer find this text.
        Form2->Edit1->setText(QStringLiteral("$7"));
        app.dialogs.Clear();
        Goto(entry);
        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].caption, QStringLiteral("Goto file position..."));
        QCOMPARE(prompts[0].text, QStringLiteral("(prefix \"0x\" or \"$\" means hex)"));
        // The prompt offers the current cursor offset in decimal, without the $ that the field
        // shows.
        QCOMPARE(prompts[0].value, QStringLiteral("7"));
        QCOMPARE(app.dialogs.Messages(), offset < 0 ? Invalid() : QStringList());
        QCOMPARE(Editor()->CursorOffset(), offset < 0 ? qint64(7) : offset);
        QVERIFY(!Editor()->HasSelection());
        // The go-to leaves the field to the next refresh.
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$7"));
    }

    void gotoCancelledOrEmptyEditor()
    {
        Open(File(1000), 1);
        Editor()->SetSelStart(7);
        app.dialogs.Clear();
        app.dialogs.CancelPrompt();
        Form2->Goto1->trigger();
        QCOMPARE(Editor()->CursorOffset(), qint64(7));
        QCOMPARE(app.dialogs.Messages(), QStringList());

        Open(app.WriteFile(QStringLiteral("empty.bin"), QByteArray()), 1);
        app.dialogs.Clear();
        // No answer is scripted because no prompt is expected: with zero bytes there is no offset
        // to go to. The check below counts boxes of every kind, so an error or message would fail
        // it too.
        Form2->Goto1->trigger();
        QCOMPARE(app.dialogs.shown.size(), 0);
    }

    // ---- Goto, sector mode: the scroll bar first, then the cursor ----

    void gotoSectorMode_data()
    {
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("index");   // -1: "Invalid position"
        // The page is the offset divided by 512 and the index is the remainder: 1000 = 1 * 512 +
        // 488.
        QTest::newRow("1000: page 1, byte 488") << 0 << "1000" << 1 << qint64(488);
        QTest::newRow("300 from page 4: page 0, byte 300") << 4 << "300" << 0 << qint64(300);
        // $205 is 517, which is 512 + 5.
        QTest::newRow("$205 from page 0: page 1, byte 5") << 0 << "$205" << 1 << qint64(5);
        QTest::newRow("on the page shown") << 2 << "1100" << 2 << qint64(76);
        // 5000 bytes fill nine pages and leave 392 bytes for page 9, which starts at 4608. The
        // last byte is therefore index 391.
        QTest::newRow("the last byte") << 0 << "4999" << 9 << qint64(391);
        // 5000 - 4608 = 392, one past the last index of page 9. The scroll bar still moves there
        // before the cursor step refuses the offset.
        QTest::newRow("the file size: the last page, invalid") << 0 << "5000" << 9 << qint64(-1);
        // 100000 / 512 would be page 195; the scroll bar stops at its maximum, 9.
        QTest::newRow("past the end: the scroll bar's last page") << 0 << "100000" << 9 << qint64(-1);
        // An invalid entry still moves the view: the start page is 3 so that the change to page 0
        // can be seen.
        QTest::newRow("no number is -1: page 0, invalid") << 3 << "x" << 0 << qint64(-1);
        QTest::newRow("empty is -1: page 0, invalid") << 3 << "" << 0 << qint64(-1);
    }

    void gotoSectorMode()
    {
        QFETCH(int, fromPage);
        QFETCH(QString, entry);
        QFETCH(int, page);
        QFETCH(qint64, index);
        const QByteArray bytes = PatternBytes(5000, 3);
        Open(app.WriteFile(QStringLiteral("disk.img"), bytes), 0);
        Form2->ScrollBar1->setValue(fromPage);
        QCOMPARE(Form2->ScrollBar1->value(), fromPage);
        app.dialogs.Clear();
        Goto(entry);
        QCOMPARE(Form2->ScrollBar1->value(), page);
        QCOMPARE(app.dialogs.Messages(), index < 0 ? Invalid() : QStringList());
        // The editor holds the page the scroll bar names.
        const qint64 pageSize = std::min<qint64>(512, bytes.size() - 512 * page);
        // Page 9 is the short one: min(512, 5000 - 4608) = 392. The other pages hold the full 512
        // bytes.
        QCOMPARE(Editor()->ByteCount(), pageSize);
        QCOMPARE(char(Editor()->GetMemory(0)), bytes.at(512 * page));
        if (index >= 0) {
            QCOMPARE(Editor()->CursorOffset(), index);
            QCOMPARE(char(Editor()->GetMemory(index)), bytes.at(512 * page + index));
        }
    }

    // A page that cannot be loaded ends the go-to at the error box: the cursor is not put on the page
    // still shown, and no "Invalid position" follows.
    void gotoSectorModeEndsWhenThePageFailsToLoad_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QString>("entry");
        // Offset 1000 is index 488 of page 1. Page 0, still shown, has 512 bytes, so carrying on
        // after the failed load would move the cursor to 488 there.
        QTest::newRow("the offset lies on the page still shown") << 2048 << 0 << "1000";
        // Page 2 holds just 1100 - 1024 = 76 bytes. Index 488 does not fit in it, so carrying on
        // would add an "Invalid position" message.
        QTest::newRow("the offset lies past the page still shown") << 1100 << 2 << "1000";
    }

    void gotoSectorModeEndsWhenThePageFailsToLoad()
    {
        QFETCH(int, size);
        QFETCH(int, fromPage);
        QFETCH(QString, entry);
        const QByteArray bytes = PatternBytes(size, 5);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), bytes);
        Open(path, 0);
        Form2->ScrollBar1->setValue(fromPage);
        Editor()->SetSelStart(3);
        const QByteArray shown = EditorBytes();
        // The page shown stays in the editor, but the next page has to be read from the path, so
        // the scroll caused by the go-to fails. The bytes are captured before this step for the
        // comparison below.
        QVERIFY(QFile::remove(path));
        app.dialogs.Clear();
        Goto(entry);
        QCOMPARE(app.dialogs.Errors(), QStringList{QStringLiteral("Fichier introuvable.")});
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(EditorBytes(), shown);
        QCOMPARE(Editor()->CursorOffset(), qint64(3));
    }

    // The prompt offers the offset within the page; taken unchanged it counts from the file's start.
    void gotoSectorModeOffersTheOffsetInThePage()
    {
        Open(File(5000), 0);
        Form2->ScrollBar1->setValue(3);
        // Page 3 starts at 1536, so the cursor stands on file offset 1556 while the prompt offers
        // 20. Entering 20 leads to page 0, byte 20.
        Editor()->SetSelStart(20);
        app.dialogs.Clear();
        app.dialogs.AnswerPrompt(QStringLiteral("20"));
        Form2->Goto1->trigger();
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).value(0).value, QStringLiteral("20"));
        QCOMPARE(Form2->ScrollBar1->value(), 0);
        QCOMPARE(Editor()->CursorOffset(), qint64(20));
    }

    // ---- The conversions ----

    void conversions_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("message");
        // These are the object names of the menu actions, by which the test looks them up;
        // renaming an action breaks the lookup.
        const QString h = QStringLiteral("Hexatodec1"), d = QStringLiteral("Decimaltohexa1"),
                      t = QStringLiteral("Texttohexa1");
        QTest::newRow("hexa to dec: $FF") << h << "$FF" << "255" << "$FF=255 set to clipboard";
        // An entry that cannot be read gives -1, which is copied and reported like a normal
        // result.
        QTest::newRow("hexa to dec: ff without a prefix is no number") << h << "ff" << "-1" << "ff=-1 set to clipboard";
        QTest::newRow("hexa to dec: 10 is decimal") << h << "10" << "10" << "10=10 set to clipboard";
        // The value is read as a signed 32-bit number, so all bits set gives -1, the same text as
        // a failed entry. The next row needs a 33rd bit and does fail.
        QTest::newRow("hexa to dec: $FFFFFFFF") << h << "$FFFFFFFF" << "-1" << "$FFFFFFFF=-1 set to clipboard";
        QTest::newRow("hexa to dec: $100000000 is too large") << h << "$100000000" << "-1"
                                                             << "$100000000=-1 set to clipboard";
        QTest::newRow("hexa to dec: 0x1f") << h << "0x1f" << "31" << "0x1f=31 set to clipboard";
        QTest::newRow("hexa to dec: leading blanks repeated") << h << "  $10" << "16" << "  $10=16 set to clipboard";
        QTest::newRow("decimal to hexa: 255") << d << "255" << "FF" << "255=$FF set to clipboard";
        QTest::newRow("decimal to hexa: 0") << d << "0" << "0" << "0=$0 set to clipboard";
        QTest::newRow("decimal to hexa: -1") << d << "-1" << "FFFFFFFF" << "-1=$FFFFFFFF set to clipboard";
        // In this direction the fallback is 0, not -1.
        QTest::newRow("decimal to hexa: abc is no number") << d << "abc" << "0" << "abc=$0 set to clipboard";
        QTest::newRow("decimal to hexa: $1F") << d << "$1F" << "1F" << "$1F=$1F set to clipboard";
        // One above 2147483647, the largest signed 32-bit value, so the fallback 0 is used.
        QTest::newRow("decimal to hexa: 2147483648 is too large") << d << "2147483648" << "0"
                                                                 << "2147483648=$0 set to clipboard";
        QTest::newRow("decimal to hexa: leading blanks repeated") << d << " 500" << "1F4" << " 500=$1F4 set to clipboard";
        QTest::newRow("text to hexa: abc") << t << "abc" << "616263" << "abc=$616263 set to clipboard";
        // Codes are written without a leading zero: 61, then 9 for the tab, then 62. Below 16 a
        // character takes one digit, so the result cannot be cut back into pairs.
        QTest::newRow("text to hexa: a tab gives one digit") << t << "a\tb" << "61962" << "a\tb=$61962 set to clipboard";
        QTest::newRow("text to hexa: leading blanks repeated") << t << "  A" << "202041" << "  A=$202041 set to clipboard";
        // One byte per character in Windows-1252: E9 for the accented e and 80 for the euro sign.
        // UTF-8 would give five bytes.
        QTest::newRow("text to hexa: Windows-1252 codes") << t << QStringLiteral("\u00E9\u20AC") << "E980"
                                                         << QStringLiteral("\u00E9\u20AC=$E980 set to clipboard");
        QTest::newRow("text to hexa: outside Windows-1252 a question mark") << t << QStringLiteral("\u03B1")
                                                                          << "3F"
                                                                          << QStringLiteral("\u03B1=$3F set to clipboard");
    }

    void conversions()
    {
        QFETCH(QString, command);
        QFETCH(QString, entry);
        QFETCH(QString, clipboard);
        QFETCH(QString, message);
        auto* item = Form2->findChild<QAction*>(command);
        QVERIFY(item);
        // Always on, whatever the editor holds (nothing opened here).
        QVERIFY(item->isEnabled());
        app.dialogs.AnswerPrompt(entry);
        item->trigger();
        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 1);
        // Unlike the go-to, the conversions offer no starting value.
        QCOMPARE(prompts[0].value, QString());
        // The clipboard gets the bare result, without the $ that the message puts in front of
        // hexadecimal digits.
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(app.dialogs.Messages(), QStringList{message});
    }

    void conversionPrompts_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::newRow("hexa to dec") << "Hexatodec1" << "Hexa to Decimal" << "hexadecimal : $xx";
        QTest::newRow("decimal to hexa") << "Decimaltohexa1" << "Decimal to hexa" << "Decimal";
        QTest::newRow("text to hexa") << "Texttohexa1" << "Text to hexa" << "text";
    }

    // The titles and captions; a cancel or an empty entry leaves the clipboard and shows nothing.
    void conversionPrompts()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, caption);
        auto* item = Form2->findChild<QAction*>(command);
        QVERIFY(item);
        // Cancel and an accepted empty entry are separate ways out of the prompt, so the action
        // runs once for each, and both prompts are compared below.
        app.dialogs.CancelPrompt();
        item->trigger();
        app.dialogs.AnswerPrompt(QString());
        item->trigger();
        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 2);
        for (const ShownBox& prompt : prompts) {
            QCOMPARE(prompt.caption, title);
            QCOMPARE(prompt.text, caption);
            QCOMPARE(prompt.value, QString());
        }
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated meta-object code has
// to be included here, after the class.
QTEST_MAIN(tst_HexGoto)
#include "tst_hexgoto.moc"
