// The hex editor control as a person uses it: real key, mouse and wheel events on a shown widget, what
// the data, the cursor, the selection, the view, the clipboard and the signals show afterwards, and the
// painted marks. The byte model, the layout and the key functions have tests of their own.

#include "platform/hexeditor/THexEditor.h"

#include "core/IoStatus.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using namespace tessevo;
using namespace tessevo::test;

// Each test drives a real THexEditor by sending it events and reading the outcome back through its
// accessors, its signals, the clipboard or an image it paints into. init() builds a fresh
// temporary directory and a shown, focused editor for each test, and cleanup() drops both, so no
// test sees another's data. Most tests first call Load, whose bytes equal their offsets modulo
// 256, so an expected value can be worked out from its position. Mouse positions come from the
// editor's own layout through PointOf, which keeps them independent of the font. The two metatypes
// declared here are the types of the key and modifier columns in the data tables.
Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Types text as a keyboard does, one key press and release a character (QTest's own helpers take ASCII
// only).
void Type(QWidget* widget, const QString& text)
{
    // The key code is Key_unknown on purpose: the editor can learn the character only from the
    // event's text. The loop goes by UTF-16 unit, so a character outside the basic plane would
    // arrive as two separate keys.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Turns the control's refusals into a comparable value. When the call throws nothing the result is
// an empty string, so comparing with a message fails both for the wrong message and for a missing
// exception. Exceptions of another type are not caught here.
QString ThrownMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.Message();
    }
    return QString();
}

}  // namespace

class tst_HexEditor : public QObject {
    Q_OBJECT

private:
    // Declared before the editor, so that even without cleanup() the members are destroyed in the
    // right order: the editor first, then the directory holding the files it loaded.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<THexEditor> editor;

    // Ends in qFatal rather than a QVERIFY, because QtTest's check macros leave the function with
    // a plain return and cannot be used where a value is returned. An existing file of that name
    // is truncated. The QFile is closed when the function returns, so the bytes are written out
    // before a caller loads the path.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QByteArray ReadFile(const QString& path)
    {
        // A file that cannot be opened reads as an empty array, the same as an empty file; compare
        // with non-empty bytes when the file's existence matters.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Loads bytes 0, 1, 2, ... of that length.
    void Load(qsizetype length)
    {
        // The name is the same at each call, so a second Load in one test rewrites the file the
        // first one loaded. A failed QVERIFY here records the failure but returns only from Load;
        // the calling test runs on.
        QVERIFY(editor->LoadDataFile(WriteFile(QStringLiteral("data.bin"), PatternBytes(length))));
    }
    // The middle of the cell of a digit or a character of the byte at offset, as shown now.
    QPoint PointOf(std::int64_t offset, int nibble, bool character)
    {
        // Example: with 16 bytes a row, offset 37 lies in row 2, column 5. The row is placed
        // relative to the current top row, so scroll first and ask for the point afterwards; an
        // offset scrolled out of view gives a point outside the widget. The nibble plays no part
        // when a character cell is asked for.
        const HexLayout& layout = editor->Layout();
        const int column = layout.ColumnOf(offset);
        const double x = character ? layout.CharX(column) : layout.HexDigitX(column, nibble);
        const int y = layout.RowY(layout.RowOf(offset), editor->TopRow());
        return QPoint(int(x + layout.charWidth / 2), y + layout.rowHeight / 2);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        editor = std::make_unique<THexEditor>();
        // The size is part of what is tested: the row must fit these 649 pixels, and the height
        // decides how many rows make a page. Tests that depend on the page therefore ask
        // RowsPerPage() instead of fixing a number.
        editor->resize(649, 577);
        editor->show();
        editor->activateWindow();
        editor->setFocus();
        // Showing a window is asynchronous; the test body must not send events or paint before the
        // window system has really exposed the widget.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    }
    void cleanup()
    {
        // The editor goes before the directory, so no editor outlives the files it was given.
        editor.reset();
        dir.reset();
    }

    // ---- Settings and look ----

    void startsWithTheSettingsOfTheWindow()
    {
        // These are the values right after construction, before any file is loaded. Other tests
        // lean on them, above all on 16 bytes a row, two bytes a group and the ".bak" extension.
        QCOMPARE(editor->BytesPerLine(), 16);
        QCOMPARE(editor->BytesPerColumn(), 2);
        QCOMPARE(editor->OffsetDisplay(), odHex);
        QCOMPARE(editor->OffsetSeparator(), QStringLiteral(":"));
        QCOMPARE(editor->Translation(), ttAnsi);
        QVERIFY(editor->NoSizeChange());
        QCOMPARE(editor->ScrollBars(), ssNone);
        QVERIFY(editor->FocusFrame());
        QVERIFY(editor->CreateBackup());
        QCOMPARE(editor->BackupExtension(), QStringLiteral(".bak"));
        QCOMPARE(editor->cursor().shape(), Qt::IBeamCursor);
        QVERIFY(QFontInfo(editor->font()).fixedPitch());
        QCOMPARE(editor->font().pixelSize(), 16);
        QCOMPARE(editor->ByteCount(), 0);
        QCOMPARE(editor->SelStart(), 0);
        // The settings are properties of the same names, for the window's designer-style set-up.
        QCOMPARE(editor->property("BytesPerLine").toInt(), 16);
        // setProperty returns true only for a declared, writable property; for an unknown name Qt
        // would create a dynamic property and return false. Writing the value it already has
        // proves the name without changing the layout.
        QVERIFY(editor->setProperty("BytesPerLine", 16));
    }

    void rowFitsTheWindowsEditorWidth()
    {
        // 16 bytes, their characters and an offset of eight digits fit the 649 pixels the window gives.
        QVERIFY2(editor->Layout().Width() <= 649, qPrintable(QString::number(editor->Layout().Width())));
    }

    void paintsMarksSelectionAndColumns()
    {
        // 64 bytes fill rows 0 to 3 exactly, which leaves rows 4 and 5 for the check that nothing
        // is painted after the data.
        Load(64);
        THexEditorColors colors = editor->Colors();
        colors.Background = QColor(Qt::white);
        editor->SetColors(colors);
        QTest::keyClicks(editor.get(), QStringLiteral("FF"));   // byte 0 changed, cursor on byte 1
        // Bytes 20 and 21 are row 1, columns 4 and 5. Moving there also takes the cursor off byte
        // 1, so byte 0 shows only its change mark, and byte 5 is left without any mark as the
        // plain sample.
        editor->SetSelStart(20);
        editor->SetSelEnd(21);

        // The image starts black while the background was set to white, so a pixel that PaintRows
        // leaves untouched fails the comparison instead of passing by luck.
        QImage image(editor->width(), editor->height(), QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            editor->PaintRows(painter, 0, editor->VisibleRows());
        }
        const HexLayout& layout = editor->Layout();
        // Samples one pixel in from the left edge and two down from the top of a cell, a corner
        // where the cell's background is expected rather than the ink of its glyph. The top row
        // passed to RowY is 0 because the image was painted from row 0.
        auto pixelAtCellEdge = [&](std::int64_t offset, bool character) {
            const int column = layout.ColumnOf(offset);
            const double x = character ? layout.CharX(column) : layout.HexDigitX(column, 0);
            return image.pixelColor(int(x) + 1, layout.RowY(layout.RowOf(offset), 0) + 2);
        };
        QCOMPARE(pixelAtCellEdge(0, false), colors.ChangedBackground);
        QCOMPARE(pixelAtCellEdge(0, true), colors.ChangedBackground);
        QCOMPARE(pixelAtCellEdge(20, false), colors.PositionBackground);
        QCOMPARE(pixelAtCellEdge(21, true), colors.PositionBackground);
        QCOMPARE(pixelAtCellEdge(5, false), colors.Background);
        // The rows after the data are blank.
        for (int y = layout.RowY(4, 0); y < layout.RowY(6, 0); ++y)
            for (int x = 0; x < layout.Width(); ++x)
                QCOMPARE(image.pixelColor(x, y), colors.Background);

        // Digits of the first group in OddColumn, of the second in EvenColumn: some pixel of each cell.
        auto cellHolds = [&](int column, const QColor& colour) {
            // Scans both digits of one byte in row 3, which holds offsets 48 to 63 and so neither
            // the changed byte nor the selection. An exact colour match is enough to find because
            // smoothed glyph edges may blend, but some pixel should carry the full colour.
            const int x0 = int(layout.HexDigitX(column, 0)), x1 = int(layout.HexDigitX(column, 1) + layout.charWidth);
            const int y0 = layout.RowY(3, 0), y1 = y0 + layout.rowHeight;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    if (image.pixelColor(x, y) == colour)
                        return true;
            return false;
        };
        colors = editor->Colors();
        // With two bytes a group, column 0 belongs to the first group and column 2 to the second.
        // Each cell must hold its own colour and lack the other one, so swapped or uniform colours
        // both fail.
        QVERIFY(cellHolds(0, colors.OddColumn));
        QVERIFY(!cellHolds(0, colors.EvenColumn));
        QVERIFY(cellHolds(2, colors.EvenColumn));
        QVERIFY(!cellHolds(2, colors.OddColumn));
    }

    void rowsBeforeTheDataPaintBlank()
    {
        // Painting from two rows before the first: two blank rows, then the page from row 0 as it paints
        // from row 0 (the rows before were painted from the bytes before the working copy).
        Load(64);
        THexEditorColors colors = editor->Colors();
        colors.Background = QColor(Qt::white);
        editor->SetColors(colors);
        editor->SetComposedText(false);
        const HexLayout& layout = editor->Layout();
        // Paints six rows from the given first row into a fresh black image. From 0 these are rows
        // 0 to 5; from -2 they are rows -2 to 3, which still include all four rows of the 64
        // bytes.
        auto paint = [&](std::int64_t firstRow) {
            QImage image(editor->width(), editor->height(), QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            editor->PaintRows(painter, firstRow, 6);
            return image;
        };
        const QImage fromTheStart = paint(0);
        const QImage fromBefore = paint(-2);
        // With -2 as the top row, RowY(0, -2) is where row 0 begins, so the loop covers the two
        // blank rows and whatever space lies above them.
        for (int y = 0; y < layout.RowY(0, -2); ++y)
            for (int x = 0; x < editor->width(); ++x)
                QCOMPARE(fromBefore.pixelColor(x, y), colors.Background);
        // The distance between the two pictures of row 0, two row heights. Adding it to y lines up
        // the same row in both images, and the whole width is compared, offsets included.
        const int shift = layout.RowY(0, -2) - layout.RowY(0, 0);
        for (int y = layout.RowY(0, 0); y < layout.RowY(4, 0); ++y)
            for (int x = 0; x < editor->width(); ++x)
                QCOMPARE(fromBefore.pixel(x, y + shift), fromTheStart.pixel(x, y));
    }

    void offsetDisplayWidensForDecimal()
    {
        Load(16);
        const int hexStart = editor->Layout().HexStartCell();
        editor->SetOffsetDisplay(odDec);
        QCOMPARE(editor->OffsetDisplay(), odDec);
        QCOMPARE(editor->Layout().HexStartCell(), hexStart);   // eight decimal digits, as hex shows
        // A file of one byte needs a single decimal digit, yet the offsets keep eight: eight is
        // the least width, not only the width that suits larger files.
        QVERIFY(editor->LoadDataFile(WriteFile(QStringLiteral("big.bin"), QByteArray(1, 'x'))));
        QCOMPARE(editor->Layout().offsetDigits, 8);
    }

    void longDecimalOffsetsStillFit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("digits");
        // The sizes are one more than a power of ten, so the last offset is the first with that
        // many digits: a size of 100,000,001 ends at offset 100,000,000, which has nine.
        QTest::newRow("9 digits") << qint64(100000001) << 9;
        QTest::newRow("10 digits") << qint64(1000000001) << 10;
    }
    void longDecimalOffsetsStillFit()
    {
        // A sparse file ending in a 'W': the size is what counts, the rest are holes.
        QFETCH(qint64, size);
        QFETCH(int, digits);
        const QString path = dir->filePath(QStringLiteral("sparse.bin"));
        {
            // Seeking past the end and writing one byte leaves a hole before it, so the big file
            // takes little disk space. The block closes the file, and with it flushes the byte,
            // before the editor loads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.seek(size - 1) && file.write("W", 1) == 1);
        }
        QVERIFY(editor->LoadDataFile(path));
        // The name is gone from here on, so the painting further down has to work from what the
        // editor already holds.
        QFile::remove(path);
        // A copy, not a reference: the switch to decimal changes the editor's layout, and the last
        // check compares the restored layout with this one.
        const HexLayout hexLayout = editor->Layout();
        QCOMPARE(hexLayout.HexStartCell(), 10);   // eight hex digits and every blank
        editor->SetOffsetDisplay(odDec);
        const HexLayout& layout = editor->Layout();
        QCOMPARE(layout.offsetDigits, digits);
        // The row and its right margin lie inside the widget (clear of the focus frame on its last
        // pixel), the digits keep their groups.
        QVERIFY2(layout.Width() <= editor->width(), qPrintable(QString::number(layout.Width())));
        QCOMPARE(layout.groupGapCells, 1);

        // Painted: the 'W' of the last row shows whole in its cell.
        editor->SetTopRow(layout.RowOf(size - 1));
        // The requested top row is brought into range, so the last row normally ends up at the
        // bottom of the page and not at its top. That is why y0 below is worked out from TopRow().
        // Both sizes put the 'W' in column 0, since 100,000,000 and 1,000,000,000 are multiples of
        // 16.
        QImage image(editor->size(), QImage::Format_RGB32);
        {
            QPainter painter(&image);
            editor->PaintRows(painter, editor->TopRow(), editor->VisibleRows());
        }
        const int y0 = layout.RowY(layout.RowOf(size - 1), editor->TopRow());
        const int x0 = int(layout.CharX(layout.ColumnOf(size - 1)));
        const int x1 = int(std::ceil(layout.CharX(layout.ColumnOf(size - 1)) + layout.charWidth));
        QVERIFY(x1 <= editor->width());
        // Starting values that fail by themselves: if no pixel of the ink colour is found, inkLeft
        // stays at the right edge and inkRight at -1, and the check for ink in both outer thirds
        // of the cell cannot hold.
        int inkLeft = x1, inkRight = -1;
        for (int y = y0; y < y0 + layout.rowHeight; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.pixelColor(x, y) == editor->Colors().Offset) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
        // A 'W' spreads over its cell: ink on both halves.
        QVERIFY2(inkLeft < x0 + layout.charWidth / 3 && inkRight > x1 - layout.charWidth / 3,
                 qPrintable(QStringLiteral("%1..%2 in %3..%4").arg(inkLeft).arg(inkRight).arg(x0).arg(x1)));

        editor->SetOffsetDisplay(odHex);   // back to hex: every blank again
        QCOMPARE(editor->Layout().HexStartCell(), 10);
        QCOMPARE(editor->Layout().CharStartCell(), hexLayout.CharStartCell());
    }

    // ---- Data ----

    void loadGivesAFreshStart()
    {
        // Builds up each kind of state that a load has to drop: a changed byte, an undo step, a
        // cursor away from 0 and a selection. The Tab before the second load sets the one thing
        // that must survive it.
        Load(100);
        QTest::keyClicks(editor.get(), QStringLiteral("AB"));
        editor->SetSelStart(90);
        editor->SetSelEnd(95);
        QVERIFY(editor->CanUndo());

        const QString other = WriteFile(QStringLiteral("other.bin"), QByteArray("xyz"));
        QTest::keyClick(editor.get(), Qt::Key_Tab);
        QVERIFY(editor->LoadDataFile(other));
        QVERIFY(editor->InCharacterColumn());   // the column stays
        QCOMPARE(editor->DataFileName(), other);
        QCOMPARE(editor->ByteCount(), 3);
        QCOMPARE(editor->GetMemory(2), std::uint8_t('z'));
        QCOMPARE(editor->SelStart(), 0);
        QVERIFY(!editor->HasSelection());
        QCOMPARE(editor->TopRow(), 0);
        QVERIFY(!editor->CanUndo());
        QVERIFY(!editor->Modified());
        QVERIFY(!editor->IsChanged(0));
    }

    // What the editor tells of its data reads by name as well, as a script or an inspector reads it.
    void dataReadAsProperties()
    {
        QCOMPARE(editor->property("ByteCount"), QVariant(qint64(0)));
        QCOMPARE(editor->property("DataFileName"), QVariant(QString()));
        Load(100);
        editor->SetSelStart(42);
        QCOMPARE(editor->property("ByteCount").toLongLong(), 100);
        QCOMPARE(editor->property("DataFileName").toString(), editor->DataFileName());
        QVERIFY(!editor->DataFileName().isEmpty());
        QCOMPARE(editor->property("CursorOffset").toLongLong(), 42);
        QCOMPARE(editor->property("SelStart").toLongLong(), 42);
        // Read only: a write changes nothing.
        QVERIFY(!editor->setProperty("ByteCount", qint64(5)));
        QCOMPARE(editor->ByteCount(), 100);
        // SelStart writes through the name too, with the control's range check.
        QVERIFY(editor->setProperty("SelStart", qint64(7)));
        QCOMPARE(editor->CursorOffset(), 7);
        // The control's exception has to travel out through Qt's property call. 100 is the first
        // offset out of range for 100 bytes.
        QCOMPARE(ThrownMessage([&] { editor->setProperty("SelStart", qint64(100)); }), QStringLiteral("Invalid SelStart"));
    }

    void missingFileChangesNothing()
    {
        Load(40);
        editor->SetSelStart(17);
        const QString before = editor->DataFileName();
        // A failed load is told by the return value, not by an exception, and must be noticed
        // before the current data are let go: name, size and cursor position are all checked to be
        // the old ones.
        QVERIFY(!editor->LoadDataFile(dir->filePath(QStringLiteral("missing.bin"))));
        QCOMPARE(editor->DataFileName(), before);
        QCOMPARE(editor->ByteCount(), 40);
        QCOMPARE(editor->SelStart(), 17);
    }

    void getMemoryBounds()
    {
        Load(10);
        // Offset 9 is the last of ten bytes. The two refusals sit right outside the range on
        // either side, so an off-by-one in the check shows.
        QCOMPARE(editor->GetMemory(9), std::uint8_t(9));
        QCOMPARE(ThrownMessage([&] { editor->GetMemory(10); }), QStringLiteral("Invalid GetMemory index"));
        QCOMPARE(ThrownMessage([&] { editor->GetMemory(-1); }), QStringLiteral("Invalid GetMemory index"));
    }

    void saveThroughTheEditorMakesTheBackup()
    {
        Load(32);
        const QString name = editor->DataFileName();
        // Typing the two digits turns byte 0 from 00 into 7E in the editor. The save then has to
        // copy the old file first: the backup is compared with the bytes as loaded, without the
        // edit.
        QTest::keyClicks(editor.get(), QStringLiteral("7e"));
        editor->SaveDataFile(name);
        QCOMPARE(ReadFile(name).at(0), char(0x7E));
        // The backup extension replaces the file's own one, so "data.bin" is backed up as
        // "data.bak", not "data.bin.bak".
        QCOMPARE(ReadFile(dir->filePath(QStringLiteral("data.bak"))), PatternBytes(32));
        QVERIFY(!editor->Modified());
        QVERIFY(!editor->IsChanged(0));
    }

    // ---- Typing ----

    void typingTwoDigitsMakesAByte()
    {
        Load(20);
        QSignalSpy keyUps(editor.get(), &THexEditor::OnKeyUp);
        // A digit takes effect at once: 4 replaces the high half of 00 and gives 40, and the
        // cursor stays on the byte at its low digit. The next key, a, fills the low half, gives
        // 4A, and only then moves the cursor to byte 1.
        QTest::keyClick(editor.get(), Qt::Key_4);
        QCOMPARE(editor->GetMemory(0), std::uint8_t(0x40));
        QCOMPARE(editor->SelStart(), 0);
        QCOMPARE(editor->CursorNibble(), 1);
        QVERIFY(editor->IsChanged(0));
        QTest::keyClicks(editor.get(), QStringLiteral("a"));
        QCOMPARE(editor->GetMemory(0), std::uint8_t(0x4A));
        QCOMPARE(editor->SelStart(), 1);
        QCOMPARE(editor->CursorNibble(), 0);
        QVERIFY(!editor->IsChanged(1));
        QVERIFY(editor->Modified());
        // Counted before the 'g' is typed: this is one signal for each released key, two here, not
        // one for each completed byte.
        QCOMPARE(keyUps.count(), 2);
        // A key that is no hex digit changes nothing in the hex column.
        QTest::keyClicks(editor.get(), QStringLiteral("g"));
        QCOMPARE(editor->GetMemory(1), std::uint8_t(1));
        QCOMPARE(editor->SelStart(), 1);
    }

    void typingOnTheLastByteStaysThere()
    {
        Load(3);
        // Offset 2 is the last of three bytes. After the second digit the cursor has nowhere to
        // go, so it returns to the high digit of the same byte; the data never grow by typing.
        QVERIFY(editor->SeekCursor(2));
        QTest::keyClicks(editor.get(), QStringLiteral("12"));
        QCOMPARE(editor->GetMemory(2), std::uint8_t(0x12));
        QCOMPARE(editor->SelStart(), 2);
        QCOMPARE(editor->CursorNibble(), 0);
        QCOMPARE(editor->ByteCount(), 3);
    }

    void typingCharacters()
    {
        Load(8);
        QTest::keyClick(editor.get(), Qt::Key_Tab);
        QVERIFY(editor->InCharacterColumn());
        // The euro sign shows that real Windows-1252 conversion is needed: its Unicode value is
        // 20AC, but the byte must be 80. The letter é alone would not tell, since it is E9 in
        // both.
        Type(editor.get(), QStringLiteral("Aé€"));
        QCOMPARE(editor->GetMemory(0), std::uint8_t('A'));
        QCOMPARE(editor->GetMemory(1), std::uint8_t(0xE9));
        QCOMPARE(editor->GetMemory(2), std::uint8_t(0x80));
        QCOMPARE(editor->SelStart(), 3);
        // A character Windows-1252 lacks is ignored.
        Type(editor.get(), QStringLiteral("Ω"));
        QCOMPARE(editor->GetMemory(3), std::uint8_t(3));
        QCOMPARE(editor->SelStart(), 3);
        QTest::keyClick(editor.get(), Qt::Key_Tab);
        QVERIFY(!editor->InCharacterColumn());
        QCOMPARE(editor->SelStart(), 3);
        // The focus stays on the editor: Tab is its own key.
        QVERIFY(editor->hasFocus());
    }

    void charactersComposedByTheInputMethod_data()
    {
        QTest::addColumn<bool>("characterColumn");
        QTest::addColumn<QString>("composed");
        QTest::addColumn<QByteArray>("bytes");   // the first three bytes afterwards
        QTest::addColumn<int>("cursor");
        // The arrays are built with an explicit length because the data contain zero bytes;
        // without it, "\x00\x01\x02" would become an empty array. Bytes not reached by the text
        // keep their loaded values: one letter leaves 01 and 02 in place.
        QTest::newRow("dead circumflex and e") << true << QStringLiteral("ê") << QByteArray("\xEA\x01\x02", 3) << 1;
        QTest::newRow("two letters at once") << true << QStringLiteral("üß") << QByteArray("\xFC\xDF\x02", 3) << 2;
        QTest::newRow("hex digits") << false << QStringLiteral("4f") << QByteArray("\x4F\x01\x02", 3) << 1;
        QTest::newRow("a letter in the digits") << false << QStringLiteral("ê") << QByteArray("\x00\x01\x02", 3) << 0;
    }
    void charactersComposedByTheInputMethod()
    {
        QFETCH(bool, characterColumn);
        QFETCH(QString, composed);
        QFETCH(QByteArray, bytes);
        QFETCH(int, cursor);
        Load(8);
        if (characterColumn)
            QTest::keyClick(editor.get(), Qt::Key_Tab);
        // The system composes dead keys only for a widget that takes input methods; the letter then
        // comes as the text of an input method event, not as a key.
        QVERIFY(editor->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(editor->inputMethodQuery(Qt::ImEnabled).toBool());
        // The commit string may hold several characters in one event, and each must be handled
        // like a typed one: "üß" fills bytes 0 and 1 and leaves the cursor on 2, while "4f" in the
        // hex column makes the single byte 4F.
        QInputMethodEvent event;
        event.setCommitString(composed);
        QApplication::sendEvent(editor.get(), &event);
        QByteArray first;
        for (int i = 0; i < 3; ++i)
            first.append(char(editor->GetMemory(i)));
        QCOMPARE(first, bytes);
        QCOMPARE(editor->SelStart(), cursor);
        QCOMPARE(editor->InCharacterColumn(), characterColumn);
    }

    void emptyDataTakeNoTyping()
    {
        // With no bytes there is no valid cursor position at all. SelStart still reads 0, but
        // seeking to 0 is refused, and typing must neither append a byte nor mark the data as
        // modified.
        QVERIFY(editor->LoadDataFile(WriteFile(QStringLiteral("empty.bin"), QByteArray())));
        QTest::keyClicks(editor.get(), QStringLiteral("41"));
        QTest::keyClick(editor.get(), Qt::Key_Down);
        QCOMPARE(editor->ByteCount(), 0);
        QCOMPARE(editor->SelStart(), 0);
        QVERIFY(!editor->Modified());
        QVERIFY(!editor->SeekCursor(0));
    }

    // ---- Navigation ----

    void navigationKeys_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<qint64>("expected");   // -1: the last byte; -2: start + one page

        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("right") << qint64(5) << Qt::Key_Right << none << qint64(6);
        QTest::newRow("left") << qint64(5) << Qt::Key_Left << none << qint64(4);
        QTest::newRow("left at 0") << qint64(0) << Qt::Key_Left << none << qint64(0);
        QTest::newRow("down") << qint64(5) << Qt::Key_Down << none << qint64(21);
        QTest::newRow("up") << qint64(21) << Qt::Key_Up << none << qint64(5);
        // Up and Down that would leave the data do not stand still; they go to the first or last
        // byte. From 5, one row up would be -11, which becomes 0; from 4990, one row down would be
        // 5006, which becomes 4999.
        QTest::newRow("up on the first row") << qint64(5) << Qt::Key_Up << none << qint64(0);
        // Home and End work within the row: 37 lies in the row of offsets 32 to 47. Only together
        // with Control do they reach the ends of the data.
        QTest::newRow("home") << qint64(37) << Qt::Key_Home << none << qint64(32);
        QTest::newRow("end") << qint64(37) << Qt::Key_End << none << qint64(47);
        QTest::newRow("ctrl+home") << qint64(937) << Qt::Key_Home << Qt::KeyboardModifiers(Qt::ControlModifier) << qint64(0);
        QTest::newRow("ctrl+end") << qint64(37) << Qt::Key_End << Qt::KeyboardModifiers(Qt::ControlModifier) << qint64(-1);
        QTest::newRow("page down") << qint64(3) << Qt::Key_PageDown << none << qint64(-2);
        QTest::newRow("page up from the first page") << qint64(40) << Qt::Key_PageUp << none << qint64(0);
        QTest::newRow("right at the end") << qint64(4999) << Qt::Key_Right << none << qint64(4999);
        QTest::newRow("down on the last row") << qint64(4990) << Qt::Key_Down << none << qint64(4999);
    }
    void navigationKeys()
    {
        QFETCH(qint64, start);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(qint64, expected);
        Load(5000);
        // The placeholders are resolved only now, because the size is known after Load and the
        // page length depends on the editor's font and height.
        if (expected == -1)
            expected = editor->ByteCount() - 1;
        if (expected == -2)
            expected = start + 16 * editor->RowsPerPage();
        QVERIFY(editor->SeekCursor(start));
        QTest::keyClick(editor.get(), key, modifiers);
        QCOMPARE(editor->SelStart(), expected);
        QVERIFY(!editor->HasSelection());
        // The cursor's row shows.
        const std::int64_t row = expected / 16;
        // Only whole rows of the page count as showing, so a cursor on a partly visible row at the
        // bottom would fail.
        QVERIFY(row >= editor->TopRow() && row < editor->TopRow() + editor->RowsPerPage());
    }

    void viewFollowsTheCursor()
    {
        Load(100000);
        QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
        const int page = editor->RowsPerPage();
        // 100,000 bytes are exactly 6,250 rows, so the highest top row is 6,250 less one page;
        // with 30 rows a page that is 6,220.
        const std::int64_t lastTop = 100000 / 16 - page;
        QCOMPARE(editor->TopRow(), lastTop);
        // A page key turns the page, the cursor keeps its place on screen.
        QTest::keyClick(editor.get(), Qt::Key_PageUp);
        QCOMPARE(editor->CursorOffset(), 99999 - 16 * page);
        QCOMPARE(editor->TopRow(), lastTop - page);
        QTest::keyClick(editor.get(), Qt::Key_PageDown);
        QCOMPARE(editor->TopRow(), lastTop);
        // A row key scrolls only when the cursor would leave the screen.
        QTest::keyClick(editor.get(), Qt::Key_Up);
        QCOMPARE(editor->TopRow(), lastTop);
        editor->SetSelStart(16 * 3000 + 4);
        QVERIFY(editor->TopRow() <= 3000 && editor->TopRow() + editor->RowsPerPage() > 3000);
        // 48,004 less 10 is 47,994, which lies in row 2,999. A relative seek that crosses into the
        // row above must bring that row into view as well.
        QVERIFY(editor->SeekCursor(-10, soFromCurrent));
        QCOMPARE(editor->SelStart(), 16 * 3000 - 6);
        QVERIFY(editor->TopRow() <= 2999);
        QTest::keyClick(editor.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(editor->TopRow(), 0);
    }

    void shiftMovesSelect()
    {
        Load(200);
        // The selection keeps its anchor at 10 while the cursor runs to 12. Shift+Up would then
        // reach -4 and stops at 0, which makes the end smaller than the start. A plain Right
        // afterwards moves on from the cursor, not from the anchor, hence 1 and not 11.
        QVERIFY(editor->SeekCursor(10));
        QTest::keyClick(editor.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor.get(), Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(editor->HasSelection());
        QCOMPARE(editor->SelStart(), 10);
        QCOMPARE(editor->SelEnd(), 12);
        QCOMPARE(editor->CursorOffset(), 12);
        QTest::keyClick(editor.get(), Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(editor->SelStart(), 10);   // the anchor stays; the selection runs backwards
        QCOMPARE(editor->SelEnd(), 0);
        QTest::keyClick(editor.get(), Qt::Key_Right);
        QVERIFY(!editor->HasSelection());
        QCOMPARE(editor->SelStart(), 1);
    }

    // ---- Mouse ----

    void clickPlacesTheCursor_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("nibble");
        QTest::addColumn<bool>("character");

        QTest::newRow("first digit") << qint64(0) << 0 << false;
        QTest::newRow("low digit") << qint64(0x25) << 1 << false;
        QTest::newRow("second byte of a group") << qint64(0x1F3) << 0 << false;
        QTest::newRow("last byte of a row") << qint64(0x2F) << 1 << false;
        QTest::newRow("character") << qint64(0x1F4) << 0 << true;
        QTest::newRow("last character of a row") << qint64(0x10F) << 0 << true;
    }
    void clickPlacesTheCursor()
    {
        QFETCH(qint64, offset);
        QFETCH(int, nibble);
        QFETCH(bool, character);
        Load(512);
        // Starts at a value no cursor position can have, so the comparison also fails if OnClick
        // is never sent.
        std::int64_t seenAtClick = -1;
        connect(editor.get(), &THexEditor::OnClick, this, [&] { seenAtClick = editor->SelStart(); });
        QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, PointOf(offset, nibble, character));
        QCOMPARE(editor->SelStart(), offset);
        QCOMPARE(editor->CursorNibble(), nibble);
        QCOMPARE(editor->InCharacterColumn(), character);
        QCOMPARE(seenAtClick, offset);   // the click is told after the cursor moved
        QVERIFY(!editor->HasSelection());
    }

    void clickOnAnEmptyEditorIsTold()
    {
        QVERIFY(editor->LoadDataFile(WriteFile(QStringLiteral("empty.bin"), QByteArray())));
        QSignalSpy clicks(editor.get(), &THexEditor::OnClick);
        QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(editor->SelStart(), 0);
        // The right button opens the window's menu and leaves the cursor alone.
        Load(100);
        // Neither the cursor nor the OnClick count may change: the count is still 1 from the left
        // click on the empty data.
        QTest::mouseClick(editor.get(), Qt::RightButton, Qt::NoModifier, PointOf(50, 0, false));
        QCOMPARE(editor->SelStart(), 0);
        QCOMPARE(clicks.count(), 1);
    }

    void clickOffTheDataGoesToTheNearestByte()
    {
        Load(40);   // two and a half rows
        const HexLayout& layout = editor->Layout();
        // Below the last row: the last byte.
        QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(layout.HexDigitX(3, 0)) + 2, 300));
        QCOMPARE(editor->SelStart(), 39);
        // On the offset of row 1: the first byte of that row.
        QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, layout.RowY(1, 0) + 3));
        QCOMPARE(editor->SelStart(), 16);
    }

    void clickAfterScrolling()
    {
        Load(100000);
        editor->SetTopRow(5000);
        QCOMPARE(editor->TopRow(), 5000);
        // Row 5,003 is the fourth row shown once the top is 5,000. A hit test that forgot the
        // scrolled rows would land on offset 57 instead.
        const std::int64_t offset = 16 * 5003 + 9;
        QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, PointOf(offset, 1, false));
        QCOMPARE(editor->SelStart(), offset);
        QCOMPARE(editor->CursorNibble(), 1);
        QCOMPARE(editor->TopRow(), 5000);   // the clicked row shows already
    }

    void topRowStaysInRange()
    {
        // 1,000 bytes make 62 and a half rows, counted as 63. The top row is limited so that the
        // last page stays full, and a negative request becomes 0.
        Load(1000);   // 63 rows, 30 a page
        editor->SetTopRow(-5);
        QCOMPARE(editor->TopRow(), 0);
        editor->SetTopRow(1000);
        QCOMPARE(editor->TopRow(), 63 - editor->RowsPerPage());
        Load(100);   // fewer rows than a page: nothing to scroll
        editor->SetTopRow(3);
        QCOMPARE(editor->TopRow(), 0);
    }

    void typingOnTheLastRowShownScrolls()
    {
        Load(10000);
        // The last byte of the last whole row; with 30 rows a page this is 479. Completing it
        // moves the cursor to 480, one row further, and the view must follow by exactly one row,
        // not by a page.
        const std::int64_t lastShown = 16 * editor->RowsPerPage() - 1;
        QVERIFY(editor->SeekCursor(lastShown));
        QCOMPARE(editor->TopRow(), 0);
        QTest::keyClicks(editor.get(), QStringLiteral("99"));
        QCOMPARE(editor->SelStart(), lastShown + 1);
        QCOMPARE(editor->TopRow(), 1);
    }

    void fontSetsTheCells()
    {
        Load(100);
        // Changing the font after the load has to rebuild the layout without reloading. The cell
        // width is compared with the fractional advance from QFontMetricsF, so rounding it to
        // whole pixels would fail here.
        QFont larger = editor->font();
        larger.setPixelSize(24);
        editor->setFont(larger);
        const QFontMetricsF metrics(larger);
        QCOMPARE(editor->Layout().charWidth, metrics.horizontalAdvance(QLatin1Char('0')));
        QVERIFY(editor->Layout().rowHeight >= 24);
        // The hit test follows the new cells.
        QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, PointOf(37, 0, true));
        QCOMPARE(editor->SelStart(), 37);
        QVERIFY(editor->InCharacterColumn());
    }

    void dragSelects()
    {
        Load(512);
        QSignalSpy clicks(editor.get(), &THexEditor::OnClick);
        // The press sets the anchor at byte 3 and the moves drag the other end. Both ends belong
        // to the selection, and the whole press, drag and release counts as one click.
        QTest::mousePress(editor.get(), Qt::LeftButton, Qt::NoModifier, PointOf(3, 0, false));
        QTest::mouseMove(editor.get(), PointOf(10, 0, false));
        // mouseMove of QTest sends no buttons; a person's drag does.
        QMouseEvent move(QEvent::MouseMove, PointOf(37, 1, false), editor->mapToGlobal(PointOf(37, 1, false)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &move);
        QTest::mouseRelease(editor.get(), Qt::LeftButton, Qt::NoModifier, PointOf(37, 1, false));
        QVERIFY(editor->HasSelection());
        QCOMPARE(editor->SelStart(), 3);
        QCOMPARE(editor->SelEnd(), 37);
        QCOMPARE(editor->CursorOffset(), 37);
        QCOMPARE(clicks.count(), 1);
        // Shift+click moves the selection's end, the anchor stays.
        QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::ShiftModifier, PointOf(1, 0, false));
        QCOMPARE(editor->SelStart(), 3);
        QCOMPARE(editor->SelEnd(), 1);
    }

    // A drag held above or below the rows scrolls on and selects on, until the button is let go.
    void dragHeldOutsideScrollsOn_data()
    {
        QTest::addColumn<bool>("above");
        QTest::newRow("above the first row shown") << true;
        QTest::newRow("below the last row shown") << false;
    }
    void dragHeldOutsideScrollsOn()
    {
        QFETCH(bool, above);
        // 400 rows with the view starting at row 200 leave plenty of room both ways, so the
        // scrolling cannot run into an end of the data and stop before the test is done.
        Load(16 * 400);
        editor->SetTopRow(200);
        const std::int64_t anchor = 16 * 210 + 5;
        QTest::mousePress(editor.get(), Qt::LeftButton, Qt::NoModifier, PointOf(anchor, 0, false));
        const QPoint outside(PointOf(anchor, 0, false).x(), above ? -4 : editor->height() + 4);
        QMouseEvent move(QEvent::MouseMove, outside, editor->mapToGlobal(outside), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &move);
        // Read after the move event, since the editor may already scroll once while handling it.
        // The further three rows have to come without any new event.
        const std::int64_t firstTop = editor->TopRow();
        // The pointer does not move: the view goes on by itself.
        QTRY_VERIFY(above ? editor->TopRow() <= firstTop - 3 : editor->TopRow() >= firstTop + 3);
        QCOMPARE(editor->SelStart(), anchor);
        const std::int64_t end = editor->SelEnd();
        // The end of the selection must have left the rows that showed at firstTop: above, it is
        // smaller than their first byte; below, it is at or past the byte after their last.
        QVERIFY(above ? end < 16 * firstTop : end >= 16 * (firstTop + editor->RowsPerPage()));
        QCOMPARE(editor->CursorOffset(), end);
        const std::int64_t endRow = end / 16;
        QVERIFY(endRow >= editor->TopRow() && endRow < editor->TopRow() + editor->RowsPerPage());

        QTest::mouseRelease(editor.get(), Qt::LeftButton, Qt::NoModifier, outside);
        const std::int64_t stopped = editor->TopRow();
        // Long enough for a scroll step still pending after the release to show itself.
        QTest::qWait(200);
        QCOMPARE(editor->TopRow(), stopped);   // let go, it stays
        QCOMPARE(editor->SelStart(), anchor);
    }

    void wheelScrollsTheViewOnly()
    {
        Load(100000);
        // Sends only an angle delta, where 120 is one notch of an ordinary wheel; negative values
        // scroll towards the end. The pixel delta is left empty.
        auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(50, 50), editor->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(editor.get(), &event);
        };
        // One notch is three rows. The two halves of -60 must add up to one more notch, so the
        // editor has to keep the remainder between events. Twenty notches back, 60 rows, from row
        // 6 stop at 0.
        wheel(-120);
        QCOMPARE(editor->TopRow(), 3);
        wheel(-60);
        QCOMPARE(editor->TopRow(), 3);   // half a notch waits for the other half
        wheel(-60);
        QCOMPARE(editor->TopRow(), 6);
        wheel(240 * 10);
        QCOMPARE(editor->TopRow(), 0);
        QCOMPARE(editor->SelStart(), 0);
    }

    // ---- Clipboard, undo, signals ----

    void copyPutsHexDigits()
    {
        Load(300);
        // Without a selection, copying takes the byte under the cursor. Two Shift+Right then
        // select offsets FE to 100, three bytes with both ends included; the last one holds 00
        // because the pattern starts again after FF.
        QVERIFY(editor->SeekCursor(0xFE));
        QTest::keyClick(editor.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("FE"));
        QTest::keyClick(editor.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("FEFF00"));
        QCOMPARE(editor->GetMemory(0xFE), std::uint8_t(0xFE));   // copying changed nothing
    }

    void undoAndRedoKeys()
    {
        Load(50);
        QVERIFY(editor->SeekCursor(4));
        // Five digits leave byte 6 half typed, 06 becoming C6. The undo must take back the half
        // byte together with the two whole ones, and since all bytes then equal the loaded ones,
        // Modified() is false again.
        QTest::keyClicks(editor.get(), QStringLiteral("aabbc"));   // bytes 4 and 5, then the high digit of 6
        QCOMPARE(editor->GetMemory(6), std::uint8_t(0xC6));
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
        // A run of typing comes back in one step.
        QCOMPARE(editor->GetMemory(4), std::uint8_t(4));
        QCOMPARE(editor->GetMemory(5), std::uint8_t(5));
        QCOMPARE(editor->GetMemory(6), std::uint8_t(6));
        QCOMPARE(editor->SelStart(), 4);
        QVERIFY(!editor->Modified());
        QVERIFY(!editor->IsChanged(4));
        QTest::keyClick(editor.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(editor->GetMemory(5), std::uint8_t(0xBB));
        QCOMPARE(editor->GetMemory(6), std::uint8_t(0xC6));
        QVERIFY(editor->IsChanged(6));
        QVERIFY(editor->Modified());

        // A move ends the run: the next typing is a step of its own.
        QVERIFY(editor->SeekCursor(20));
        QTest::keyClicks(editor.get(), QStringLiteral("00"));
        QVERIFY(editor->Undo());
        QCOMPARE(editor->GetMemory(20), std::uint8_t(20));
        QCOMPARE(editor->GetMemory(5), std::uint8_t(0xBB));
        QVERIFY(editor->Undo());
        QVERIFY(!editor->Undo());
        QVERIFY(!editor->CanUndo());
        QVERIFY(editor->CanRedo());
    }

    void editorKeysWinOverTheWindowsShortcuts()
    {
        // A window around the editor with shortcuts of its own on the same keys: while the editor has the
        // focus, Ctrl+Z and Ctrl+C are the editor's.
        QWidget window;
        // Owned by the window on the stack and deleted with it, unlike the fixture's editor, which
        // stays untouched in this test.
        auto* inner = new THexEditor(&window);
        inner->resize(649, 577);
        int triggered = 0;
        for (const QKeySequence& keys : {QKeySequence(QStringLiteral("Ctrl+Z")), QKeySequence(QStringLiteral("Ctrl+C"))}) {
            auto* action = new QAction(&window);
            action->setShortcut(keys);
            // A window shortcut fires for any focused widget in the window unless that widget
            // claims the key. Qt asks first with a ShortcutOverride event; accepting it makes the
            // key arrive as an ordinary press.
            action->setShortcutContext(Qt::WindowShortcut);
            connect(action, &QAction::triggered, &window, [&] { ++triggered; });
            window.addAction(action);
        }
        window.show();
        window.activateWindow();
        // Window shortcuts work only in the active window. Without this wait, a count of 0 at the
        // end would prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(inner->LoadDataFile(WriteFile(QStringLiteral("data.bin"), PatternBytes(10))));
        inner->setFocus();
        QTest::keyClicks(inner, QStringLiteral("ff"));
        QTest::keyClick(inner, Qt::Key_Z, Qt::ControlModifier);
        // Byte 0 is back from FF to 00, so the editor itself undid the typing. Ctrl+C then copies
        // "00", which shows it received that key too; the counter alone could not tell a key taken
        // by the editor from one that was lost.
        QCOMPARE(inner->GetMemory(0), std::uint8_t(0));
        QTest::keyClick(inner, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00"));
        QCOMPARE(triggered, 0);
    }

    void keyReleaseIsTold_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("digit") << Qt::Key_5 << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("home") << Qt::Key_Home << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("down") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("shift") << Qt::Key_Shift << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("shift+end") << Qt::Key_End << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("tab") << Qt::Key_Tab << Qt::KeyboardModifiers(Qt::NoModifier);
    }
    void keyReleaseIsTold()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Load(64);
        QSignalSpy keyUps(editor.get(), &THexEditor::OnKeyUp);
        // The events themselves: QTest's helpers add key events of their own for the modifiers.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(editor.get(), &press);
        QCOMPARE(keyUps.count(), 0);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(editor.get(), &release);
        QCOMPARE(keyUps.count(), 1);
        QCOMPARE(keyUps.at(0).at(0).toInt(), int(key));
        // As the event gives them (for a modifier key, the state after its release).
        QCOMPARE(keyUps.at(0).at(1).value<Qt::KeyboardModifiers>(), release.modifiers());
    }

    // Only the release of a key pressed in the editor is told: not that of a key pressed in a box, a
    // prompt or another window (its press never came, or the focus left since), and that of the key
    // that completed a composed character is.
    void releaseIsToldOnlyOfAKeyPressedHere_data()
    {
        // The text in this column is a small script which the test reads by its words: the start
        // chooses how the key arrives, and "focus out" and "focus in" add those events afterwards.
        // A new row must use the same words, or it silently sends nothing.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("told");
        QTest::newRow("pressed here") << "press" << true;
        QTest::newRow("pressed elsewhere") << "" << false;
        QTest::newRow("pressed here, then the focus went and came back") << "press, focus out, focus in" << false;
        // Here the editor gets only Qt's shortcut question and no press, as when a window's
        // shortcut then takes the key. Having been asked is enough for the release to count as its
        // own.
        QTest::newRow("pressed here as a window's shortcut") << "shortcut question" << true;
        // The press comes as '!' and the release as '1', as when Shift is let go first. The two
        // key codes differ, so only the shared scan code can pair them.
        QTest::newRow("its code changed by a modifier let go first") << "press as '!'" << true;
        QTest::newRow("composed by the input method") << "composed" << true;
        QTest::newRow("composed, then the focus went") << "composed, focus out" << false;
    }
    void releaseIsToldOnlyOfAKeyPressedHere()
    {
        QFETCH(QString, before);
        QFETCH(bool, told);
        Load(64);
        QSignalSpy keyUps(editor.get(), &THexEditor::OnKeyUp);
        // The scan code the keyboard gives for that key, the same at its press and its release.
        constexpr quint32 kScanCode = 10;
        // Builds the event with a fixed scan code in place of QTest's key helpers, so that press
        // and release can be matched by the physical key.
        const auto send = [this](QEvent::Type type, int key, const QString& text = QString()) {
            QKeyEvent event(type, key, Qt::NoModifier, kScanCode, 0, 0, text);
            QApplication::sendEvent(editor.get(), &event);
        };
        // This test has to come before the one for "press", because "press as '!'" starts with
        // that word too and would otherwise be sent as a plain '1'.
        if (before.startsWith("press as"))
            send(QEvent::KeyPress, Qt::Key_Exclam, QStringLiteral("!"));
        else if (before.startsWith("press"))
            send(QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"));
        else if (before.startsWith("shortcut"))
            send(QEvent::ShortcutOverride, Qt::Key_1, QStringLiteral("1"));
        else if (before.startsWith("composed")) {
            QInputMethodEvent composed;
            composed.setCommitString(QStringLiteral("1"));
            QApplication::sendEvent(editor.get(), &composed);
        }
        // Losing the focus must make the editor forget the keys it saw pressed, and also a
        // composed letter whose release is still expected; getting the focus back does not restore
        // them.
        if (before.contains("focus out")) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(editor.get(), &out);
        }
        if (before.contains("focus in")) {
            QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(editor.get(), &in);
        }
        send(QEvent::KeyRelease, Qt::Key_1);
        QCOMPARE(keyUps.count(), told ? 1 : 0);
        // Told once: a second release of the same key, with no press between, tells nothing.
        send(QEvent::KeyRelease, Qt::Key_1);
        // Unchanged, not increased: the first release must use up the remembered press, so the
        // count stays at 1 where it was told and at 0 where it was not.
        QCOMPARE(keyUps.count(), told ? 1 : 0);
    }

    void heldKeySendsOneRelease()
    {
        // 40 rows, more than the five steps down need, so the cursor cannot be stopped by the end
        // of the data.
        Load(640);
        QSignalSpy keyUps(editor.get(), &THexEditor::OnKeyUp);
        // What the platform sends for a held Down arrow: presses and releases marked auto-repeat, then
        // one real release.
        for (int i = 0; i < 5; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(editor.get(), &press);
            // The fifth press has no auto-repeat release after it; the real one sent below takes
            // its place. Each press moves one row, 5 times 16 giving offset 80, but only the real
            // release may be signalled.
            if (i < 4) {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(editor.get(), &release);
            }
        }
        QKeyEvent last(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &last);
        QCOMPARE(editor->SelStart(), 5 * 16);
        QCOMPARE(keyUps.count(), 1);
    }

    // ---- The cursor's operations ----

    void selectionOperationsCheckTheirRange()
    {
        Load(100);
        QCOMPARE(ThrownMessage([&] { editor->SetSelStart(100); }), QStringLiteral("Invalid SelStart"));
        QCOMPARE(ThrownMessage([&] { editor->SetSelStart(-1); }), QStringLiteral("Invalid SelStart"));
        QCOMPARE(ThrownMessage([&] { editor->SetSelEnd(100); }), QStringLiteral("Invalid SelEnd"));
        QCOMPARE(ThrownMessage([&] { editor->SetSelEnd(-1); }), QStringLiteral("Invalid SelEnd"));
        QVERIFY(!editor->HasSelection());

        // As the find command uses them: the cursor on the match's last byte, the match selected.
        editor->SetSelStart(44);
        editor->SetSelEnd(40);
        QCOMPARE(editor->CursorOffset(), 44);
        QCOMPARE(editor->SelStart(), 44);
        QCOMPARE(editor->SelEnd(), 40);
        QVERIFY(editor->HasSelection());
        editor->SetSelStart(7);
        QVERIFY(!editor->HasSelection());
        QCOMPARE(editor->SelEnd(), 7);

        // Empty data have no byte for either end, not even 0.
        Load(0);
        QCOMPARE(ThrownMessage([&] { editor->SetSelStart(0); }), QStringLiteral("Invalid SelStart"));
        QCOMPARE(ThrownMessage([&] { editor->SetSelEnd(0); }), QStringLiteral("Invalid SelEnd"));
        QCOMPARE(ThrownMessage([&] { editor->setProperty("SelStart", 0); }), QStringLiteral("Invalid SelStart"));
        QCOMPARE(editor->SelStart(), 0);
    }

    void seekCursor_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("origin");
        QTest::addColumn<bool>("failIfOut");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("from the beginning") << qint64(99) << int(soFromBeginning) << true << true << qint64(99);
        QTest::newRow("at the size") << qint64(100) << int(soFromBeginning) << true << false << qint64(50);
        QTest::newRow("negative") << qint64(-1) << int(soFromBeginning) << true << false << qint64(50);
        QTest::newRow("from the cursor") << qint64(-20) << int(soFromCurrent) << true << true << qint64(30);
        // Counted from the last byte, not from the size: 99 less 9 is 90. The cursor stands at 50
        // before each row, so -20 from the cursor gives 30.
        QTest::newRow("from the end") << qint64(-9) << int(soFromEnd) << true << true << qint64(90);
        // With failIfOut false the target is moved to the nearest end and the seek succeeds: 1,000
        // becomes 99, and 50 less 1,000 becomes 0. With true, an outside target leaves the cursor
        // at 50.
        QTest::newRow("brought inside") << qint64(1000) << int(soFromBeginning) << false << true << qint64(99);
        QTest::newRow("brought to 0") << qint64(-1000) << int(soFromCurrent) << false << true << qint64(0);
    }
    void seekCursor()
    {
        QFETCH(qint64, offset);
        QFETCH(int, origin);
        QFETCH(bool, failIfOut);
        QFETCH(bool, moved);
        QFETCH(qint64, expected);
        Load(100);
        QTest::keyClick(editor.get(), Qt::Key_Tab);   // the column stays as it is
        editor->SetSelStart(50);
        editor->SetSelEnd(52);
        QCOMPARE(editor->SeekCursor(offset, TSeekOrigin(origin), failIfOut), moved);
        QCOMPARE(editor->CursorOffset(), expected);
        // A seek that moves clears the selection from 50 to 52; a refused one must leave it
        // standing along with the cursor.
        QCOMPARE(editor->HasSelection(), !moved);
        QVERIFY(editor->InCharacterColumn());
    }

    void findPattern_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<qint64>("expected");

        // The data: "abcABCabc" then "xyz".
        QTest::newRow("first") << QByteArray("abc") << qint64(0) << qint64(100) << false << qint64(0);
        QTest::newRow("after start") << QByteArray("abc") << qint64(1) << qint64(100) << false << qint64(6);
        QTest::newRow("case folded") << QByteArray("abc") << qint64(1) << qint64(100) << true << qint64(3);
        // The end is the last offset the match may touch, counted in. The match at 6 covers 6 to
        // 8, so an end of 7 rules it out and an end of 8 allows it. An end of 100, past these 12
        // bytes, is accepted and simply means up to the last byte.
        QTest::newRow("must end by end") << QByteArray("abc") << qint64(1) << qint64(7) << false << qint64(-1);
        QTest::newRow("ends on end") << QByteArray("abc") << qint64(1) << qint64(8) << false << qint64(6);
        QTest::newRow("at the last byte") << QByteArray("z") << qint64(0) << qint64(11) << false << qint64(11);
        QTest::newRow("none") << QByteArray("abd") << qint64(0) << qint64(100) << false << qint64(-1);
        // An empty pattern is found nowhere; it does not match at the start as an empty string
        // search often does.
        QTest::newRow("empty pattern") << QByteArray() << qint64(0) << qint64(100) << false << qint64(-1);
        QTest::newRow("longer than the range") << QByteArray("abcABCabcxyz!") << qint64(0) << qint64(100) << false << qint64(-1);
    }
    void findPattern()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, ignoreCase);
        QFETCH(qint64, expected);
        QVERIFY(editor->LoadDataFile(WriteFile(QStringLiteral("text.bin"), QByteArray("abcABCabcxyz"))));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(pattern.constData());
        // The same search runs with both values of the last argument, which must not change the
        // result for these data.
        QCOMPARE(editor->FindPattern(bytes, pattern.size(), start, end, ignoreCase, false), expected);
        QCOMPARE(editor->FindPattern(bytes, pattern.size(), start, end, ignoreCase, true), expected);
        // The bytes of a QByteArray as they are, and no pattern at all.
        QCOMPARE(editor->FindPattern(pattern.constData(), pattern.size(), start, end, ignoreCase, false), expected);
        QCOMPARE(editor->FindPattern(nullptr, 0, start, end, ignoreCase, false), -1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for the test class; it is required because a class with Q_OBJECT is defined in
// this .cpp and not in a header.
QTEST_MAIN(tst_HexEditor)
#include "tst_hexeditor.moc"
