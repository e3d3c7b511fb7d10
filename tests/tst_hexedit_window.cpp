// The hex editor window as a person meets it: its place, its controls and the editor's settings, the
// popup menu, the offset display switch, and the "Current offset" field after clicks and while an arrow
// key is held.

#include "support/AppFixture.h"
#include "support/HexEditSupport.h"

#include "app/Form1.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "platform/HeldArrowKeys.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The middle of the high digit of the byte at index, scrolled into view first.
QPoint DigitOf(std::int64_t index)
{
    THexEditor& editor = *Form2->HexEditor1;
    const HexLayout& layout = editor.Layout();
    const std::int64_t row = layout.RowOf(index);
    if (row < editor.TopRow() || row >= editor.TopRow() + editor.RowsPerPage())
        editor.SetTopRow(row);
    const double x = layout.HexDigitX(layout.ColumnOf(index), 0) + layout.charWidth / 2;
    return QPoint(int(x), layout.RowY(row, editor.TopRow()) + layout.rowHeight / 2);
}

void SendKey(QEvent::Type type, int key, bool autoRepeat)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(Form2->HexEditor1, &event);
}

// The last column of the box's picture that holds dark ink (its caption's last letter).
int LastInkColumn(QWidget& control)
{
    const QImage picture = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < 128)
                last = x;
    return last;
}

// The caption shows whole: drawn as wide as the box is, it ends where it ends in a box with room to spare.
bool CaptionFits(QCheckBox& box)
{
    const QRect place = box.geometry();
    const int shown = LastInkColumn(box);
    box.resize(place.width() + 100, place.height());
    const int whole = LastInkColumn(box);
    box.setGeometry(place);
    if (shown != whole)
        qWarning("the caption ends at %d in the box, at %d with room to spare", shown, whole);
    return shown == whole;
}

// Lets the 10 ms timer tick a few times.
void LetTheTimerTick() { QTest::qWait(40); }

}  // namespace

class tst_HexEditWindow : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void layout()
    {
        TForm2& window = *Form2;
        QVERIFY(!window.isVisible());
        QCOMPARE(window.windowTitle(), QString("hexaeditor"));
        QVERIFY(window.windowFlags() & Qt::Tool);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry().topLeft(), QPoint(233, 92));
        QCOMPARE(window.Client()->size(), QSize(672, 611));

        struct Place { QWidget* control; QRect rect; };
        const QList<Place> places = {
            {window.HexEditor1, QRect(0, 0, 649, 577)},
            {window.Edit1, QRect(0, 592, 97, 21)},
            {window.ScrollBar1, QRect(653, 0, 16, 577)},
            {window.Edit2, QRect(112, 592, 97, 21)},
        };
        for (const Place& place : places) {
            QCOMPARE(place.control->parentWidget(), window.Client());
            QCOMPARE(place.control->geometry(), place.rect);
            QVERIFY(place.control->isVisible());
        }
        QCOMPARE(window.Label1->pos(), QPoint(0, 578));
        QCOMPARE(window.Label1->text(), QString("Current offset"));
        QCOMPARE(window.Label2->pos(), QPoint(112, 578));
        QCOMPARE(window.Label2->text(), QString("Sector"));
        QCOMPARE(window.CheckBox1->text(), QString("Write to file"));
        QCOMPARE(window.CheckBox1->geometry(), QRect(568, 592, 81, 17));
        QVERIFY(!window.CheckBox1->isChecked());
        QCOMPARE(window.Edit1->text(), QString("0"));
        QVERIFY(window.Edit1->isReadOnly());
        QVERIFY(window.Edit2->text().isEmpty());
        QVERIFY(!window.Edit2->isReadOnly());
        // Nothing the labels and the box show is cut off.
        for (QWidget* control : {static_cast<QWidget*>(window.Label1), static_cast<QWidget*>(window.Label2)})
            QVERIFY2(control->width() >= control->sizeHint().width() - 2, qPrintable(control->objectName()));
        QVERIFY(CaptionFits(*window.CheckBox1));

        QScrollBar& bar = *window.ScrollBar1;
        QCOMPARE(bar.orientation(), Qt::Vertical);
        QCOMPARE(bar.minimum(), 0);
        QCOMPARE(bar.maximum(), 2000000);
        QCOMPARE(bar.value(), 0);
        QCOMPARE(bar.singleStep(), 1);
        QCOMPARE(bar.pageStep(), 1);
        QCOMPARE(window.Timer1->interval(), 10);
        QVERIFY(window.Timer1->isActive());
    }

    void editorSettings()
    {
        const THexEditor& editor = *Form2->HexEditor1;
        QCOMPARE(editor.BytesPerLine(), 16);
        QCOMPARE(editor.BytesPerColumn(), 2);
        QCOMPARE(editor.OffsetDisplay(), odHex);
        QCOMPARE(editor.OffsetSeparator(), QString(":"));
        QCOMPARE(editor.Translation(), ttAnsi);
        QVERIFY(editor.NoSizeChange());
        QCOMPARE(editor.ScrollBars(), ssNone);
        QVERIFY(editor.FocusFrame());
        QVERIFY(editor.CreateBackup());
        QCOMPARE(editor.BackupExtension(), QString(".bak"));
        QCOMPARE(editor.cursor().shape(), Qt::IBeamCursor);
        const QFontInfo font(editor.font());
        QVERIFY2(font.fixedPitch(), qPrintable(font.family()));
        QCOMPARE(font.pixelSize(), 16);

        const THexEditorColors& colors = editor.Colors();
        QCOMPARE(colors.ChangedBackground, QColor(255, 255, 168));
        QCOMPARE(colors.ChangedBackground.red() | colors.ChangedBackground.green() << 8 | colors.ChangedBackground.blue() << 16,
                 11075583);
        QCOMPARE(colors.ChangedText, QColor("#800000"));
        QCOMPARE(colors.PositionBackground, QColor("#800000"));
        QCOMPARE(colors.PositionText, QColor(Qt::white));
        QCOMPARE(colors.CursorFrame, QColor("#000080"));
        QCOMPARE(colors.Offset, QColor(Qt::black));
        QCOMPARE(colors.OddColumn, QColor("#0000FF"));
        QCOMPARE(colors.EvenColumn, QColor("#000080"));
        QCOMPARE(colors.Background, QApplication::palette().color(QPalette::Active, QPalette::Base));

        // The 32 rows of a page show whole, their text down to its baseline.
        const HexLayout& layout = editor.Layout();
        QVERIFY2(layout.RowY(31, 0) + QFontMetrics(editor.font()).ascent() <= editor.height(),
                 qPrintable(QString::number(layout.rowHeight)));
        // A row of sixteen bytes fits the editor's width.
        QVERIFY2(editor.Layout().Width() <= editor.width(), qPrintable(QString::number(editor.Layout().Width())));
    }

    // The 32 rows of a sector show at once: going to the page's last byte scrolls nothing away.
    void wholeSectorPageShows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier);
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0;
    }
    void wholeSectorPageShows()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(2048)), kSectorMode);
        THexEditor& editor = *Form2->HexEditor1;
        QCOMPARE(editor.RowsPerPage(), 32);
        KeyInEditor(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(editor.SelStart(), qint64(511));
        QCOMPARE(editor.TopRow(), qint64(0));
        // The last row lies whole inside the editor, the first one below its top edge.
        const HexLayout& layout = editor.Layout();
        QVERIFY(layout.RowY(0, 0) >= 1);
        QVERIFY2(layout.RowY(32, 0) <= editor.height(), qPrintable(QString::number(layout.RowY(32, 0))));
    }

    void keysTypedAfterAnOpeningGoIntoTheEditor_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<QString>("focusBefore");   // the control of the window that held the focus
        QTest::newRow("sector, first opening") << kSectorMode << false << "";
        QTest::newRow("sector, window on screen") << kSectorMode << true << "HexEditor1";
        QTest::newRow("normal, window on screen") << kNormalMode << true << "HexEditor1";
        QTest::newRow("focus left on Write to file") << kSectorMode << true << "CheckBox1";
        QTest::newRow("focus left on Current offset") << kNormalMode << true << "Edit1";
    }
    void keysTypedAfterAnOpeningGoIntoTheEditor()
    {
        QFETCH(std::uint8_t, mode);
        QFETCH(bool, shownBefore);
        QFETCH(QString, focusBefore);
        const QString before = app.WriteFile("before.bin", QByteArray(40, '\x11'));
        const QString path = app.WriteFile("disk.bin", QByteArray(40, '\0'));
        Form1->show();
        if (shownBefore) {
            OpenInHexEditor(app, before, mode);
            QVERIFY(QTest::qWaitForWindowActive(Form2));
            Form2->findChild<QWidget*>(focusBefore)->setFocus(Qt::MouseFocusReason);
        }
        // The main window is active when its menu starts the command.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        OpenInHexEditor(app, path, mode);
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        // A person's keys go to the focus of the active window.
        QWidget* typedInto = QApplication::focusWidget();
        QCOMPARE(typedInto, static_cast<QWidget*>(Form2->HexEditor1));
        QTest::keyClicks(typedInto, "ab");
        QCOMPARE(EditorBytes().left(2), QByteArray("\xAB\0", 2));
    }

    void popupMenu()
    {
        TForm2& window = *Form2;
        const QList<QAction*> items = window.PopupMenu1->actions();
        const QString dashes(29, QChar('-'));
        const QStringList names = {"Decimaltohexa1", "Texttohexa1", "Hexatodec1", "N1", "Find1",
                                   "Findtext1", "Goto1", "N2", "Offsetmode1"};
        const QStringList captions = {"Decimal to hexa", "Text to hexa", "Hexa to dec", dashes, "Find hexa",
                                      "Find text", "Goto", dashes, "Offset display : hexa"};
        const QList<bool> enabled = {true, true, true, false, false, false, false, false, true};
        const QStringList keys = {"", "", "", "", "Ctrl+F", "Ctrl+Shift+F", "Ctrl+G", "", ""};
        // The items of the window's own first, as they are; then, after a separator, the search again
        // and the editor's own keys.
        QCOMPARE(items.size(), 9 + 6);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(items[i]->objectName(), names[i]);
            QCOMPARE(items[i]->text(), captions[i]);
            QCOMPARE(items[i]->isEnabled(), enabled[i]);
            QVERIFY(!items[i]->isSeparator());
            QCOMPARE(items[i]->shortcut().toString(), keys[i]);
        }
        QVERIFY(items[9]->isSeparator());
        const QStringList moreNames = {"Findnext1", "Findprevious1", "Undo1", "Redo1", "Copy1"};
        const QStringList moreCaptions = {"Find next", "Find previous", "Undo", "Redo", "Copy"};
        const QStringList moreKeys = {"F3", "Shift+F3", "Ctrl+Z", "Ctrl+Y", "Ctrl+C"};
        const QList<bool> moreEnabled = {false, false, true, true, true};   // the search again goes with the searches
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(items[10 + i]->objectName(), moreNames[i]);
            QCOMPARE(items[10 + i]->text(), moreCaptions[i]);
            QCOMPARE(items[10 + i]->shortcut().toString(), moreKeys[i]);
            QCOMPARE(items[10 + i]->isEnabled(), moreEnabled[i]);
        }

        // The right button on the editor opens it, "Find hexa", "Find text" and "Goto" greyed.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint inEditor = window.HexEditor1->mapTo(&window, QPoint(100, 100));
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, inEditor);
        QVERIFY(WaitUntil([&] { return window.PopupMenu1->isVisible(); }));
        QVERIFY(!window.Find1->isEnabled() && !window.Findtext1->isEnabled() && !window.Goto1->isEnabled());
        window.PopupMenu1->close();

        // The menu key opens it under the cursor's cell.
        OpenInHexEditor(app, app.WriteFile("c.bin", PatternBytes(600)), kSectorMode);
        THexEditor& editor = *window.HexEditor1;
        editor.SetSelStart(16 * 5 + 3);
        const QRect cell = editor.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, editor.rect().center(),
                                  editor.mapToGlobal(editor.rect().center()), Qt::NoModifier);
        QApplication::sendEvent(&editor, &menuKey);
        QVERIFY(WaitUntil([&] { return window.PopupMenu1->isVisible(); }));
        QCOMPARE(window.PopupMenu1->pos(), editor.mapToGlobal(QPoint(cell.left(), cell.bottom() + 1)));
        window.PopupMenu1->close();

        // The dummy lines stay disabled after openings in both modes.
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(100)), kNormalMode);
        OpenInHexEditor(app, app.WriteFile("b.bin", PatternBytes(100)), kSectorMode);
        QVERIFY(!window.N1->isEnabled() && !window.N2->isEnabled());
    }

    void offsetDisplaySwitch()
    {
        TForm2& window = *Form2;
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(1000)), kSectorMode);
        QCOMPARE(window.findChild<QAction*>("Offsetmode1")->property("Tag"), QVariant(0));
        window.Offsetmode1->trigger();
        QCOMPARE(window.Offsetmode1->text(), QString("Offset display: decimal"));
        QCOMPARE(window.Offsetmode1Tag, 1);
        QCOMPARE(window.Offsetmode1->property("Tag"), QVariant(1));
        QCOMPARE(window.HexEditor1->OffsetDisplay(), odDec);
        window.Offsetmode1->trigger();
        QCOMPARE(window.Offsetmode1->text(), QString("Offset display: hexadecimal"));
        QCOMPARE(window.Offsetmode1Tag, 0);
        QCOMPARE(window.Offsetmode1->property("Tag"), QVariant(0));
        QCOMPARE(window.HexEditor1->OffsetDisplay(), odHex);
        // The fields stay hexadecimal.
        window.Offsetmode1->trigger();
        window.ScrollBar1->setValue(1);
        QCOMPARE(window.Edit2->text(), QString("$1"));
    }

    void clickRefreshesTheOffsetField_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("byte $1F4 of page 0") << 0 << 0x1F4 << "$1F4";
        QTest::newRow("byte 5 of page 3") << 3 << 5 << "$605";
        QTest::newRow("byte 0 of page 0") << 0 << 0 << "$0";
    }
    void clickRefreshesTheOffsetField()
    {
        QFETCH(int, page);
        QFETCH(int, index);
        QFETCH(QString, text);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(4096)), kSectorMode);
        Form2->ScrollBar1->setValue(page);
        Form2->HexEditor1->SetSelStart(17);
        Form2->Edit1->setText("0");
        QTest::mouseClick(Form2->HexEditor1, Qt::LeftButton, {}, DigitOf(index));
        QCOMPARE(Form2->HexEditor1->SelStart(), qint64(index));
        QCOMPARE(Form2->Edit1->text(), text);
    }

    // While an arrow key is held the field follows the cursor every 10 ms; other keys leave it.
    void heldArrowKeyRefreshesTheOffsetField()
    {
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(4096)), kSectorMode);
        QLineEdit& field = *Form2->Edit1;
        LetTheTimerTick();
        QCOMPARE(field.text(), QString("0"));

        SendKey(QEvent::KeyPress, Qt::Key_Down, false);
        QTRY_COMPARE(field.text(), QString("$10"));
        for (int row = 2; row <= 4; ++row) {   // the key repeats while it is held
            SendKey(QEvent::KeyRelease, Qt::Key_Down, true);
            SendKey(QEvent::KeyPress, Qt::Key_Down, true);
            QTRY_COMPARE(field.text(), "$" + QString::number(row * 16, 16).toUpper());
        }
        // The last repeat lands just before the key is let go, with no tick between: the tick after
        // the release still shows where the cursor ended.
        SendKey(QEvent::KeyRelease, Qt::Key_Down, true);
        SendKey(QEvent::KeyPress, Qt::Key_Down, true);
        SendKey(QEvent::KeyRelease, Qt::Key_Down, false);
        QVERIFY(!HeldArrowKeys::Instance().AnyHeld());
        QTRY_COMPARE(field.text(), QString("$50"));
        LetTheTimerTick();

        // Home, End and Page Down move the cursor without refreshing the field.
        for (int key : {Qt::Key_End, Qt::Key_PageDown, Qt::Key_Home}) {
            KeyInEditor(key);
            LetTheTimerTick();
            QCOMPARE(field.text(), QString("$50"));
        }
        QVERIFY(Form2->HexEditor1->SelStart() != 0x50);

        // An arrow held when the program loses the focus no longer counts.
        SendKey(QEvent::KeyPress, Qt::Key_Right, false);
        QVERIFY(HeldArrowKeys::Instance().AnyHeld());
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QApplication::sendEvent(qApp, &deactivate);
        QVERIFY(!HeldArrowKeys::Instance().AnyHeld());
        const QString shown = field.text();
        Form2->HexEditor1->SetSelStart(3);
        LetTheTimerTick();
        QCOMPARE(field.text(), shown);
    }

    void keypadArrowsCountAsArrows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("arrow");
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << int(Qt::Key_Up);
        QTest::newRow("keypad 2") << int(Qt::Key_2) << int(Qt::KeypadModifier) << int(Qt::Key_Down);
        QTest::newRow("keypad 4") << int(Qt::Key_4) << int(Qt::KeypadModifier) << int(Qt::Key_Left);
        QTest::newRow("keypad 6") << int(Qt::Key_6) << int(Qt::KeypadModifier) << int(Qt::Key_Right);
        QTest::newRow("keypad 8") << int(Qt::Key_8) << int(Qt::KeypadModifier) << int(Qt::Key_Up);
        QTest::newRow("digit 8") << int(Qt::Key_8) << 0 << 0;
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 0;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 0;
    }
    void keypadArrowsCountAsArrows()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, arrow);
        QCOMPARE(HeldArrowKeys::ArrowOf(key, Qt::KeyboardModifiers(modifiers)), arrow);
    }

    // Ctrl+C on a selection whose digits a text cannot hold (more than 2^30 bytes) says there is not
    // enough memory and leaves the clipboard alone; it used to end the program from inside the key event.
    void copyOfAHugeSelectionReportsMemory()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("a 1 GiB working copy does not go with the address sanitizer");
#endif
        const QString path = app.SparseFile("huge.bin", (qint64(1) << 30) + 16);
        OpenInHexEditor(app, path, 1, 1);
        QCOMPARE(Form2->HexEditor1->ByteCount(), (qint64(1) << 30) + 16);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        KeyInEditor(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        KeyInEditor(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(app.dialogs.Errors(), QStringList{"Mémoire insuffisante."});
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // The timer refreshes the field whatever window has the focus and also while the window is hidden.
    void timerRunsWithTheWindowHidden()
    {
        OpenInHexEditor(app, app.WriteFile("a.bin", PatternBytes(4096)), kSectorMode);
        Form2->hide();
        Form2->HexEditor1->SetSelStart(0x33);
        SendKey(QEvent::KeyPress, Qt::Key_Left, false);
        QTRY_COMPARE(Form2->Edit1->text(), QString("$32"));
        SendKey(QEvent::KeyRelease, Qt::Key_Left, false);
    }
};

QTEST_MAIN(tst_HexEditWindow)
#include "tst_hexedit_window.moc"
