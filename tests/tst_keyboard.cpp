// The program without a mouse, under Qt's default style (Fusion): the main window's menus by F10 and
// their Alt mnemonics; the hex editor's keys (Ctrl+F, Ctrl+Shift+F, Ctrl+G, F3, Shift+F3) and the popup's
// Undo, Redo and Copy; the keys going to the editor again after a prompt or a box; Tab through the hex
// editor window. Keys are sent to the windows, so they reach what has the focus, as a person's do.

#include "support/AppFixture.h"
#include "support/HexEditSupport.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "app/Startup.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "hexedit/Search.h"
#include "platform/QtDialogServices.h"
#include "platform/hexeditor/THexEditor.h"
#include "tools/Form3.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

Q_DECLARE_METATYPE(QList<QKeyCombination>)

namespace {

// A key pressed and released where a person's would go: in the open menu while one is open, else in
// the window given (its focus widget gets it, after the window's shortcuts had their say).
void Press(QWidget* window, QKeyCombination key)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, key.key(), key.keyboardModifiers());
    else
        QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
}

void TypeIntoWindow(QWidget* window, const QString& text)
{
    for (const QChar character : text)
        QTest::keyClick(window->windowHandle(), character.toLatin1());
}

// What has the focus in the hex editor window, the editor's column named.
QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("none");
    if (focus == Form2->HexEditor1)
        return Form2->HexEditor1->InCharacterColumn() ? QStringLiteral("characters") : QStringLiteral("digits");
    return focus->objectName();
}

// A file of zeros with the bytes C0 FF EE at the offsets given.
QByteArray WithMarks(qsizetype size, const QList<qsizetype>& at, const QByteArray& mark = QByteArray("\xC0\xFF\xEE"))
{
    QByteArray bytes(size, '\0');
    for (const qsizetype offset : at)
        bytes.replace(offset, mark.size(), mark);
    return bytes;
}

bool ShowActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

}  // namespace

class tst_Keyboard : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void initTestCase()
    {
        // Qt's own style, the one a desktop without a Qt theme gives.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QCOMPARE(QApplication::style()->name(), QString("fusion"));
    }
    void init() { app.SetUp(); }
    void cleanup()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        app.TearDown();
    }

    // ---- The main window's menus ----

    void menusFromTheKeyboard_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("item");
        const QKeyCombination f10(Qt::Key_F10);
        QTest::newRow("F10 opens Tools, H is HexaEdit") << QList<QKeyCombination>{f10, Qt::Key_H} << "HexaEdit1";
        QTest::newRow("F10 then the arrows") << QList<QKeyCombination>{f10, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                                             << "HexaEdit1";
        QTest::newRow("F10, Right to Options, Enter")
            << QList<QKeyCombination>{f10, Qt::Key_Right, Qt::Key_Return} << "Hexaeditmodenormal1";
        QTest::newRow("Alt+T E: Extract bytes") << QList<QKeyCombination>{Qt::ALT | Qt::Key_T, Qt::Key_E} << "Extract1";
        QTest::newRow("Alt+T C: Concat 2 files") << QList<QKeyCombination>{Qt::ALT | Qt::Key_T, Qt::Key_C} << "Concat1";
        QTest::newRow("Alt+T R: CRC32") << QList<QKeyCombination>{Qt::ALT | Qt::Key_T, Qt::Key_R} << "Checksum1";
        QTest::newRow("Alt+T M: Merge into") << QList<QKeyCombination>{Qt::ALT | Qt::Key_T, Qt::Key_M} << "Mergeinto1";
        QTest::newRow("Alt+O H: the mode") << QList<QKeyCombination>{Qt::ALT | Qt::Key_O, Qt::Key_H}
                                           << "Hexaeditmodenormal1";
        QTest::newRow("Alt+? A: About") << QList<QKeyCombination>{Qt::ALT | Qt::Key_Question, Qt::Key_A} << "About1";
        QTest::newRow("Alt alone, then the letters") << QList<QKeyCombination>{Qt::Key_Alt, Qt::Key_O, Qt::Key_H}
                                                     << "Hexaeditmodenormal1";
    }
    void menusFromTheKeyboard()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, item);
        QAction* expected = Form1->findChild<QAction*>(item);
        QVERIFY(expected);
        QSignalSpy chosen(expected, &QAction::triggered);
        int others = 0;
        for (QAction* action : Form1->findChildren<QAction*>())
            if (action != expected && action->menu() == nullptr && action->objectName() != "OpenMenuBar")
                connect(action, &QAction::triggered, this, [&others] { ++others; });
        // The commands' file dialogs are cancelled: only the choice of the item is looked at here.
        for (int i = 0; i < 3; ++i)
            app.dialogs.CancelFile();
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        for (const QKeyCombination key : keys) {
            Press(Form1, key);
            QTest::qWait(20);
        }
        QTRY_COMPARE(chosen.count(), 1);
        QCOMPARE(others, 0);
        QVERIFY(!QApplication::activePopupWidget());   // the menu closed with the choice
        if (item == "HexaEdit1" || item == "Extract1")
            QCOMPARE(app.dialogs.shown.value(0).caption,
                     item == "HexaEdit1" ? QString("Open file for Hexaedit") : QString("Open file to extract bytes from"));
    }

    void f10OpensTheFirstMenuAndEscapeClosesIt()
    {
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Press(Form1, Qt::Key_F10);
        QTRY_VERIFY(Form1->Outils1->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(Form1->Outils1));
        QCOMPARE(Form1->MainMenu1->activeAction(), Form1->Outils1->menuAction());
        Press(Form1, Qt::Key_Escape);
        QTRY_VERIFY(!Form1->Outils1->isVisible());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void modeChosenByItsMnemonicRenamesTheItem()
    {
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        for (const char* caption : {"Hexaedit mode : normal", "Hexaedit mode : sector"}) {
            Press(Form1, Qt::ALT | Qt::Key_O);
            QTRY_VERIFY(Form1->Options1->isVisible());
            Press(Form1, Qt::Key_H);
            QTRY_VERIFY(!Form1->Options1->isVisible());
            QCOMPARE(Form1->Hexaeditmodenormal1->text().remove(u'&'), QString(caption));
            // The caption keeps its letter, for the next time.
            QCOMPARE(QKeySequence::mnemonic(Form1->Hexaeditmodenormal1->text()), QKeySequence(Qt::ALT | Qt::Key_H));
        }
        QCOMPARE(int(HexaEditMode), 0);
        QCOMPARE(Form1->Hexaeditmodenormal1Tag, 0);
    }

    // ---- The hex editor's keys ----

    void findAndGotoKeys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("focus");   // where the focus stands when the key is pressed
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Ctrl+F in the editor") << QKeyCombination(Qt::CTRL | Qt::Key_F) << "HexEditor1" << "Find Data"
                                              << "Search hexa (ignore case)";
        QTest::newRow("Ctrl+Shift+F in the editor") << QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_F) << "HexEditor1"
                                                    << "Find Data" << "Search text (ignore case)";
        QTest::newRow("Ctrl+G in the editor") << QKeyCombination(Qt::CTRL | Qt::Key_G) << "HexEditor1"
                                              << "Goto file position..." << "(prefix \"0x\" or \"$\" means hex)";
        QTest::newRow("Ctrl+F from Write to file") << QKeyCombination(Qt::CTRL | Qt::Key_F) << "CheckBox1"
                                                   << "Find Data" << "Search hexa (ignore case)";
        QTest::newRow("Ctrl+G from the offset field") << QKeyCombination(Qt::CTRL | Qt::Key_G) << "Edit1"
                                                      << "Goto file position..." << "(prefix \"0x\" or \"$\" means hex)";
    }
    void findAndGotoKeys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, focus);
        QFETCH(QString, title);
        QFETCH(QString, caption);
        OpenInHexEditor(app, app.WriteFile("file.bin", PatternBytes(4000)), kNormalMode);
        QVERIFY(ShowActive(Form2));
        Form2->findChild<QWidget*>(focus)->setFocus();
        app.dialogs.CancelPrompt();
        Press(Form2, key);
        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].caption, title);
        QCOMPARE(prompts[0].text, caption);
        QCOMPARE(FocusName(), QString("digits"));   // back in the editor after the prompt
    }

    void findKeysWaitForANormalModeOpening()
    {
        OpenInHexEditor(app, app.WriteFile("file.bin", PatternBytes(4000)), kSectorMode);
        QVERIFY(ShowActive(Form2));
        Form2->HexEditor1->setFocus();
        app.dialogs.Clear();
        for (const QKeyCombination key : {QKeyCombination(Qt::CTRL | Qt::Key_F), QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                                          QKeyCombination(Qt::Key_F3), QKeyCombination(Qt::SHIFT | Qt::Key_F3)})
            Press(Form2, key);
        QVERIFY(app.dialogs.shown.isEmpty());   // their items are greyed, as in the menu
        app.dialogs.CancelPrompt();
        Press(Form2, Qt::CTRL | Qt::Key_G);     // "Goto" is enabled by every opening
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).size(), 1);
    }

    void findAgain_data()
    {
        // One search through Ctrl+F or Ctrl+Shift+F, then the keys of the search again; after each, the
        // first byte of the selection, or -1 for "Data not found." (the selection then stays).
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QKeyCombination>("find");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QList<int>>("found");
        const QKeyCombination next(Qt::Key_F3), previous(Qt::SHIFT | Qt::Key_F3);
        const QByteArray marks = WithMarks(5000, {10, 100, 4000});
        QTest::newRow("forward to the end, then back")
            << marks << QKeyCombination(Qt::CTRL | Qt::Key_F) << "c0ffee"
            << QList<QKeyCombination>{next, next, next, previous, previous, previous}
            << QList<int>{10, 100, 4000, -1, 100, 10, -1};
        QTest::newRow("one byte: the next one, not the same")
            << WithMarks(300, {7, 8, 200}, QByteArray("\x5A", 1)) << QKeyCombination(Qt::CTRL | Qt::Key_F) << "5A"
            << QList<QKeyCombination>{next, next, next} << QList<int>{7, 8, 200, -1};
        QTest::newRow("overlapping occurrences begin after the cursor")
            << WithMarks(100, {20}, QByteArray("AAAA")) << QKeyCombination(Qt::CTRL | Qt::Key_F) << "4141"
            << QList<QKeyCombination>{next, previous} << QList<int>{20, 22, 21};
        QTest::newRow("text, case ignored as the search did")
            << WithMarks(600, {5, 50, 500}, QByteArray("HeLLo")).replace(50, 5, "hello")
            << QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_F) << "hello"
            << QList<QKeyCombination>{next, next, previous} << QList<int>{5, 50, 500, 50};
        QTest::newRow("text, exact case as the entry said")
            << WithMarks(600, {5, 50, 500}, QByteArray("hello")).replace(50, 5, "HELLO")
            << QKeyCombination(Qt::CTRL | Qt::Key_F) << "thello" << QList<QKeyCombination>{next, previous}
            << QList<int>{5, 500, 5};
        QByteArray far(300000, '\0');   // backwards over more than one block of the backward search
        far.replace(3, 2, "\x12\x34");
        far.replace(299000, 2, "\x12\x34");
        QTest::newRow("back over a long stretch")
            << far << QKeyCombination(Qt::CTRL | Qt::Key_F) << "1234" << QList<QKeyCombination>{next, previous}
            << QList<int>{3, 299000, 3};
    }
    void findAgain()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QKeyCombination, find);
        QFETCH(QString, entry);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QList<int>, found);
        OpenInHexEditor(app, app.WriteFile("file.bin", bytes), kNormalMode);
        QVERIFY(ShowActive(Form2));
        THexEditor& editor = *Form2->HexEditor1;
        editor.setFocus();
        app.dialogs.AnswerPrompt(entry);
        Press(Form2, find);
        const qsizetype length = SearchPattern.size();
        QVERIFY(length > 0);
        QCOMPARE(int(std::min(editor.SelStart(), editor.SelEnd())), found[0]);
        int notFound = 0;
        int at = found[0];
        for (int i = 0; i < keys.size(); ++i) {
            Press(Form2, keys[i]);
            const int expected = found[i + 1];
            if (expected < 0) {
                ++notFound;
                QCOMPARE(app.dialogs.Messages().size(), notFound);
                QCOMPARE(app.dialogs.Messages().last(), QString("Data not found."));
            } else {
                at = expected;
            }
            // The match selected as the search selects it, the cursor on its last byte; the field says so.
            QCOMPARE(int(std::min(editor.SelStart(), editor.SelEnd())), at);
            QCOMPARE(editor.CursorOffset(), at + length - 1);
            QCOMPARE(Form2->Edit1->text(), QStringLiteral("$") + QString::number(at + length - 1, 16).toUpper());
            QCOMPARE(FocusName(), QString("digits"));
        }
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).size(), 1);   // the keys ask nothing
    }

    void findAgainBeforeAnySearchAsks()
    {
        OpenInHexEditor(app, app.WriteFile("file.bin", WithMarks(100, {40})), kNormalMode);
        QVERIFY(ShowActive(Form2));
        Form2->HexEditor1->setFocus();
        app.dialogs.AnswerPrompt("c0ffee");
        Press(Form2, Qt::Key_F3);
        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].text, QString("Search hexa (ignore case)"));
        QCOMPARE(Form2->HexEditor1->CursorOffset(), 42);
        // After a "Find text" that was cancelled, the next F3 asks as "Find text".
        app.dialogs.CancelPrompt();
        Press(Form2, Qt::CTRL | Qt::SHIFT | Qt::Key_F);
        app.dialogs.CancelPrompt();
        Press(Form2, Qt::SHIFT | Qt::Key_F3);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).value(2).text, QString("Search text (ignore case)"));
    }

    // ---- Undo, Redo and Copy in the popup ----

    void undoRedoAndCopyFromThePopup()
    {
        const QByteArray bytes = PatternBytes(2048, 7);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, kSectorMode);
        QVERIFY(ShowActive(Form2));
        THexEditor& editor = *Form2->HexEditor1;
        editor.setFocus();
        Form2->CheckBox1->setChecked(true);
        editor.SetSelStart(4);
        TypeIntoWindow(Form2, "ab");
        QByteArray expected = bytes;
        expected[4] = char(0xAB);
        QCOMPARE(app.ReadFile("file.bin"), expected);

        auto choose = [](QAction* item) {
            const QPoint inEditor = Form2->HexEditor1->mapTo(Form2, QPoint(100, 100));
            QTest::mouseClick(Form2->windowHandle(), Qt::RightButton, {}, inEditor);
            QVERIFY(WaitUntil([] { return Form2->PopupMenu1->isVisible(); }));
            QVERIFY(item->isEnabled());
            QTest::mouseClick(Form2->PopupMenu1, Qt::LeftButton, {}, Form2->PopupMenu1->actionGeometry(item).center());
        };
        // Undo takes the byte back in the editor and, as the keys' release would, in the file.
        choose(Form2->Undo1);
        QCOMPARE(editor.GetMemory(4), std::uint8_t(bytes[4]));
        QCOMPARE(app.ReadFile("file.bin"), bytes);
        choose(Form2->Redo1);
        QCOMPARE(editor.GetMemory(4), std::uint8_t(0xAB));
        QCOMPARE(app.ReadFile("file.bin"), expected);
        // Copy puts the selected bytes on the clipboard as Ctrl+C does.
        editor.SetSelStart(4);
        editor.SetSelEnd(6);
        choose(Form2->Copy1);
        QCOMPARE(QGuiApplication::clipboard()->text(), editor.SelectionAsHex());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("AB") + QString::number(quint8(bytes[5]), 16).toUpper().rightJustified(2, u'0')
                                                           + QString::number(quint8(bytes[6]), 16).toUpper().rightJustified(2, u'0'));
        QCOMPARE(FocusName(), QString("digits"));

        // With nothing to take back, Undo is greyed when the menu opens.
        OpenInHexEditor(app, path, kSectorMode);
        const QPoint inEditor = Form2->HexEditor1->mapTo(Form2, QPoint(100, 100));
        QTest::mouseClick(Form2->windowHandle(), Qt::RightButton, {}, inEditor);
        QVERIFY(WaitUntil([] { return Form2->PopupMenu1->isVisible(); }));
        QVERIFY(!Form2->Undo1->isEnabled() && !Form2->Redo1->isEnabled() && Form2->Copy1->isEnabled());
        Form2->PopupMenu1->close();
    }

    // ---- The keys go to the editor again after a prompt or a box ----

    void keysAfterAPromptOrABoxGoToTheEditor_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("answers");   // typed into the prompt, then the box's button
        QTest::addColumn<int>("typedAt");           // where the two digits typed next go
        QTest::newRow("Goto") << "Ctrl+G" << QStringList{"16"} << 16;
        QTest::newRow("Goto, Invalid position") << "Ctrl+G" << QStringList{"99999", "OK"} << 3;
        QTest::newRow("Find hexa, Data not found.") << "Ctrl+F" << QStringList{"eeeeee", "OK"} << 3;
        QTest::newRow("Find next, Data not found.") << "F3" << QStringList{"eeeeee", "OK"} << 3;
        QTest::newRow("Decimal to hexa") << "Decimaltohexa1" << QStringList{"255", "OK"} << 3;
        QTest::newRow("Text to hexa") << "Texttohexa1" << QStringList{"abc", "OK"} << 3;
    }
    void keysAfterAPromptOrABoxGoToTheEditor()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, answers);
        QFETCH(int, typedAt);
        const QByteArray bytes = PatternBytes(600, 1);
        const QString path = app.WriteFile("file.bin", bytes);
        OpenInHexEditor(app, path, kNormalMode);
        QVERIFY(ShowActive(Form2));
        Form2->CheckBox1->setChecked(true);
        Form2->HexEditor1->SetSelStart(3);
        Form2->Edit1->setFocus();   // the focus was elsewhere in the window when the command came

        QtDialogServices real;
        SetDialogs(&real);
        ModalDriver driver;
        driver.Then(ModalDriver::TypeAndConfirm(answers[0]));
        for (const QString& button : answers.mid(1))
            driver.Then(ModalDriver::ClickButton(button));
        driver.Start();
        if (command == "Ctrl+G")
            Press(Form2, Qt::CTRL | Qt::Key_G);
        else if (command == "Ctrl+F")
            Press(Form2, Qt::CTRL | Qt::Key_F);
        else if (command == "F3")
            Press(Form2, Qt::Key_F3);
        else
            Form2->findChild<QAction*>(command)->trigger();
        SetDialogs(&app.dialogs);
        QVERIFY2(driver.Done() && driver.unexpected.isEmpty(), qPrintable((driver.log + driver.unexpected).join(" | ")));

        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
        QCOMPARE(FocusName(), QString("digits"));
        TypeIntoWindow(Form2, "cd");
        QByteArray expected = bytes;
        expected[typedAt] = char(0xCD);
        QCOMPARE(app.ReadFile("file.bin"), expected);
    }

    // ---- Tab through the window ----

    void tabGoesThroughTheWindow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QStringList>("stops");   // from the editor's digits on
        QTest::newRow("sector mode, Tab") << int(kSectorMode) << false
                                          << QStringList{"characters", "Edit1", "ScrollBar1", "Edit2", "CheckBox1", "digits"};
        QTest::newRow("sector mode, Shift+Tab")
            << int(kSectorMode) << true << QStringList{"CheckBox1", "Edit2", "ScrollBar1", "Edit1", "characters", "digits"};
        QTest::newRow("normal mode, Tab") << int(kNormalMode) << false
                                          << QStringList{"characters", "Edit1", "CheckBox1", "digits"};
        QTest::newRow("normal mode, Shift+Tab") << int(kNormalMode) << true
                                                << QStringList{"CheckBox1", "Edit1", "characters", "digits"};
    }
    void tabGoesThroughTheWindow()
    {
        QFETCH(int, mode);
        QFETCH(bool, backwards);
        QFETCH(QStringList, stops);
        OpenInHexEditor(app, app.WriteFile("file.bin", PatternBytes(3000)), std::uint8_t(mode));
        QVERIFY(ShowActive(Form2));
        QCOMPARE(FocusName(), QString("digits"));
        QStringList seen;
        for (int i = 0; i < stops.size(); ++i) {
            Press(Form2, backwards ? QKeyCombination(Qt::SHIFT | Qt::Key_Backtab) : QKeyCombination(Qt::Key_Tab));
            seen << FocusName();
        }
        QCOMPARE(seen, stops);
        QCOMPARE(app.ReadFile("file.bin"), PatternBytes(3000));   // nothing typed on the way
    }

    void theControlsTakeTheirKeys()
    {
        const QByteArray bytes = PatternBytes(3000, 2);
        OpenInHexEditor(app, app.WriteFile("file.bin", bytes), kSectorMode);
        QVERIFY(ShowActive(Form2));
        for (int i = 0; i < 2; ++i)
            Press(Form2, Qt::Key_Tab);
        QCOMPARE(FocusName(), QString("Edit1"));
        Press(Form2, Qt::Key_Tab);
        QCOMPARE(FocusName(), QString("ScrollBar1"));
        // The scroll bar chooses the page from the keyboard.
        Press(Form2, Qt::Key_Down);
        QCOMPARE(Form2->ScrollBar1->value(), 1);
        QCOMPARE(EditorBytes(), bytes.mid(512, 512));
        Press(Form2, Qt::Key_PageDown);
        QCOMPARE(Form2->ScrollBar1->value(), 2);
        Press(Form2, Qt::Key_Up);
        QCOMPARE(Form2->ScrollBar1->value(), 1);
        // The space ticks "Write to file".
        Press(Form2, Qt::Key_Tab);
        Press(Form2, Qt::Key_Tab);
        QCOMPARE(FocusName(), QString("CheckBox1"));
        Press(Form2, Qt::Key_Space);
        QVERIFY(Form2->CheckBox1->isChecked());
        // Back in the editor's digits, what is typed reaches the file.
        Press(Form2, Qt::Key_Tab);
        QCOMPARE(FocusName(), QString("digits"));
        Form2->HexEditor1->SetSelStart(5);
        TypeIntoWindow(Form2, "ef");
        QByteArray expected = bytes;
        expected[512 + 5] = char(0xEF);
        QCOMPARE(app.ReadFile("file.bin"), expected);
        // A click on the scroll bar leaves the focus where it was.
        QTest::mouseClick(Form2->ScrollBar1, Qt::LeftButton, {}, QPoint(8, Form2->ScrollBar1->height() - 8));
        QCOMPARE(Form2->ScrollBar1->value(), 2);
        QCOMPARE(FocusName(), QString("digits"));
    }
};

QTEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"
