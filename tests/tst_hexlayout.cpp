// The hex editor's layout arithmetic: rows and columns of offsets, the cells of a row and their pixels,
// rows on screen and the scrolling that follows the cursor, and the hit test of a point, for the
// window's settings (16 bytes a row in groups of two, 8 offset digits, ":") and a few others.

#include "platform/hexeditor/model/HexLayout.h"

#include <QTest>

using namespace tessevo;

namespace {

// Starting point of the tests. It returns by value, so a test can change bytesPerLine or rowHeight
// on its own copy without touching another test. The fractional charWidth keeps the pixel checks
// honest: 9.625 is exact in binary, but most cell edges don't fall on whole pixels.
HexLayout WindowLayout()
{
    HexLayout layout;   // 16 bytes a row, groups of 2, 8 digits and ":"
    layout.charWidth = 9.625;
    layout.rowHeight = 19;
    layout.margin = 3;
    return layout;
}

}  // namespace

// Qt Test runs the private slots. A slot whose name ends in _data fills a table, and the slot of
// the same name without the suffix runs once for each row, reading the values with QFETCH. QFETCH
// needs the exact column name and type, hence the qint64(...) casts around small literals in the
// tables.
class tst_HexLayout : public QObject {
    Q_OBJECT

private slots:
    void rowsAndColumns_data()
    {
        QTest::addColumn<int>("bytesPerLine");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<int>("column");

        // The values of a row are streamed in the order of the addColumn calls above.
        QTest::newRow("first") << 16 << qint64(0) << qint64(0) << 0;
        QTest::newRow("end of row 0") << 16 << qint64(15) << qint64(0) << 15;
        QTest::newRow("start of row 1") << 16 << qint64(16) << qint64(1) << 0;
        // 0x1F4 is 500 = 31 × 16 + 4, so row 0x1F and column 4: with 16 bytes a row, the last hex
        // digit is the column.
        QTest::newRow("0x1F4") << 16 << qint64(0x1F4) << qint64(0x1F) << 4;
        // The shift needs its parentheses, or it would be streamed as another column; the + binds
        // tighter than << and needs none. (2^31 + 5) / 16 gives row 2^27 and column 5, from an
        // offset that no longer fits a 32-bit int.
        QTest::newRow("past 2 GiB") << 16 << (qint64(1) << 31) + 5 << (qint64(1) << 27) << 5;
        QTest::newRow("past 4 GiB") << 16 << (qint64(5) << 32) + 17 << (qint64(5) << 28) + 1 << 1;
        // Ten is not a power of two, so shifting and masking the offset would fail here: 123 = 12
        // × 10 + 3.
        QTest::newRow("rows of 10") << 10 << qint64(123) << qint64(12) << 3;
    }
    void rowsAndColumns()
    {
        QFETCH(int, bytesPerLine);
        QFETCH(qint64, offset);
        QFETCH(qint64, row);
        QFETCH(int, column);
        HexLayout layout = WindowLayout();
        layout.bytesPerLine = bytesPerLine;
        QCOMPARE(layout.RowOf(offset), row);
        QCOMPARE(layout.ColumnOf(offset), column);
        // The way back: the start of the row plus the column must give the offset again.
        QCOMPARE(layout.RowStart(row) + column, offset);
    }

    void rowCount_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("rows");
        // Empty data has no rows at all, not one blank row.
        QTest::newRow("empty") << qint64(0) << qint64(0);
        QTest::newRow("one byte") << qint64(1) << qint64(1);
        QTest::newRow("one row") << qint64(16) << qint64(1);
        // A row that is only partly filled counts as a whole one: 17 bytes take 2 rows.
        QTest::newRow("one more") << qint64(17) << qint64(2);
        QTest::newRow("a sector") << qint64(512) << qint64(32);
        QTest::newRow("1 GiB") << (qint64(1) << 30) << (qint64(1) << 26);
        // One byte past 2^29 full rows must still add a row, at a size far beyond 32 bits.
        QTest::newRow("8 GiB and a byte") << (qint64(8) << 30) + 1 << (qint64(1) << 29) + 1;
    }
    void rowCount()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, rows);
        QCOMPARE(WindowLayout().RowCount(size), rows);
    }

    // Cells are counted from the left margin, one character each, and a column's second argument
    // picks the digit: 0 is the high one, 1 the low one.
    void cellsOfARow()
    {
        const HexLayout layout = WindowLayout();
        // "00000000: 0001 0203 0405 0607 0809 0A0B 0C0D 0E0F ................"
        QCOMPARE(layout.HexStartCell(), 10);
        // 8 offset digits, the ":" and one blank fill cells 0 to 9, so the first digit is at 10.
        QCOMPARE(layout.HexCell(0, 0), 10);
        QCOMPARE(layout.HexCell(0, 1), 11);
        QCOMPARE(layout.HexCell(1, 0), 12);
        QCOMPARE(layout.HexCell(2, 0), 15);    // after the blank of the first group
        // 10 + 15 × 2 + 1 = 41 for the digits alone, plus the 7 blanks between the 8 groups, gives
        // 48. The end, 49, is exclusive and is also the cell of the blank before the characters.
        QCOMPARE(layout.HexCell(15, 1), 48);
        QCOMPARE(layout.HexEndCell(), 49);
        QCOMPARE(layout.CharStartCell(), 50);
        QCOMPARE(layout.CharCell(15), 65);
        QCOMPARE(layout.RowCells(), 66);
        QCOMPARE(layout.GroupCount(), 8);
        QCOMPARE(layout.GroupOf(3), 1);
        // Pixels are the margin plus the cell times charWidth: cell 15 starts at 3 + 15 × 9.625 =
        // 147.375.
        QCOMPARE(layout.HexDigitX(2, 0), 3 + 15 * 9.625);
        QCOMPARE(layout.CharX(0), 3 + 50 * 9.625);
        // The window gives the editor 649 pixels: a row of a 16 px fixed-pitch font fits.
        QVERIFY(layout.Width() <= 649);
    }

    // The sums are left written out: start of the digits, then two digits a byte, then the blanks,
    // then one cell a character. The blanks are those between groups plus the one before the
    // characters, which together equal the number of groups.
    void cellsOfOtherSettings_data()
    {
        QTest::addColumn<int>("bytesPerLine");
        QTest::addColumn<int>("bytesPerColumn");
        QTest::addColumn<int>("offsetDigits");
        QTest::addColumn<int>("separatorCells");
        QTest::addColumn<int>("hexStart");
        QTest::addColumn<int>("charStart");
        QTest::addColumn<int>("rowCells");

        QTest::newRow("groups of 4") << 16 << 4 << 8 << 1 << 10 << 10 + 32 + 4 << 10 + 32 + 4 + 16;
        QTest::newRow("groups of 1") << 16 << 1 << 8 << 1 << 10 << 10 + 32 + 16 << 10 + 32 + 16 + 16;
        // Ten bytes in fours make groups of 4, 4 and 2. The short last group counts like the
        // others: 2 blanks between groups and 1 before the characters.
        QTest::newRow("uneven groups") << 10 << 4 << 8 << 1 << 10 << 10 + 20 + 3 << 10 + 20 + 3 + 10;
        // Without the separator its blank stays: 12 digits + 0 + 1 = 13.
        QTest::newRow("long offsets, no separator") << 16 << 2 << 12 << 0 << 13 << 13 + 32 + 8 << 13 + 32 + 8 + 16;
    }
    void cellsOfOtherSettings()
    {
        QFETCH(int, bytesPerLine);
        QFETCH(int, bytesPerColumn);
        QFETCH(int, offsetDigits);
        QFETCH(int, separatorCells);
        QFETCH(int, hexStart);
        QFETCH(int, charStart);
        QFETCH(int, rowCells);
        HexLayout layout = WindowLayout();
        layout.bytesPerLine = bytesPerLine;
        layout.bytesPerColumn = bytesPerColumn;
        layout.offsetDigits = offsetDigits;
        layout.separatorCells = separatorCells;
        QCOMPARE(layout.HexStartCell(), hexStart);
        QCOMPARE(layout.CharStartCell(), charStart);
        QCOMPARE(layout.RowCells(), rowCells);
        // No two digits share a cell, and every digit lies before the characters.
        for (int column = 0; column + 1 < bytesPerLine; ++column)
            QVERIFY(layout.HexCell(column + 1, 0) > layout.HexCell(column, 1));
        // The loop compares neighbours only, so the last low digit is checked here against the
        // characters.
        QVERIFY(layout.HexCell(bytesPerLine - 1, 1) < charStart);
    }

    // RowsPerPage counts whole rows and VisibleRows also a cut-off one at the bottom. Both leave
    // out the one pixel above the first row: (577 - 1) / 19 is 30.3, so 30 and 31.
    void rowsOnScreen_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("visible");
        QTest::newRow("the window's editor") << 577 << 30 << 31;
        QTest::newRow("exact") << 1 + 19 * 10 << 10 << 10;
        QTest::newRow("one pixel more") << 1 + 19 * 10 + 1 << 10 << 11;
        // Neither count drops below 1, even for a height of 0.
        QTest::newRow("less than a row") << 10 << 1 << 1;
        QTest::newRow("nothing") << 0 << 1 << 1;
    }
    void rowsOnScreen()
    {
        QFETCH(int, height);
        QFETCH(int, perPage);
        QFETCH(int, visible);
        QCOMPARE(WindowLayout().RowsPerPage(height), perPage);
        QCOMPARE(WindowLayout().VisibleRows(height), visible);
    }

    // The window's font gives rows of 18 px: a 512-byte page of 32 rows fills its 577 px editor whole,
    // one pixel above the first row, so the view never scrolls within a page.
    void sectorPageFitsTheWindowsEditor()
    {
        HexLayout layout = WindowLayout();
        layout.rowHeight = 18;
        QCOMPARE(layout.RowsPerPage(577), 32);
        QCOMPARE(layout.VisibleRows(577), 32);
        QCOMPARE(layout.RowY(0, 0), 1);
        QCOMPARE(layout.MaxTopRow(512, 577), qint64(0));
        // One pixel less leaves 575 / 18 = 31.9, so the last row of the page is no longer whole.
        QCOMPARE(layout.RowsPerPage(576), 31);
    }

    void topRow_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cursorRow");
        QTest::addColumn<qint64>("topBefore");
        QTest::addColumn<qint64>("topAfter");   // the first row that shows the cursor's, clamped

        // 577 pixels: 30 whole rows.
        QTest::newRow("on screen") << qint64(100000) << qint64(40) << qint64(20) << qint64(20);
        QTest::newRow("last whole row") << qint64(100000) << qint64(49) << qint64(20) << qint64(20);
        // From top row 20 the whole rows are 20 to 49. Row 50 moves the view by just one: 50 - 30
        // + 1 = 21.
        QTest::newRow("one below") << qint64(100000) << qint64(50) << qint64(20) << qint64(21);
        // Going up, the cursor's row becomes the top row.
        QTest::newRow("above") << qint64(100000) << qint64(5) << qint64(20) << qint64(5);
        QTest::newRow("far below") << qint64(100000) << qint64(3000) << qint64(0) << qint64(2971);
        // 100 bytes are 7 rows, which all fit, so the top stays at 0.
        QTest::newRow("short data") << qint64(100) << qint64(6) << qint64(0) << qint64(0);
        // The cursor is on the last row, 2^26 - 1, and the top that shows it, 2^26 - 30, is also
        // the furthest the view may scroll.
        QTest::newRow("end of 1 GiB") << (qint64(1) << 30) << (qint64(1) << 26) - 1 << qint64(0) << (qint64(1) << 26) - 30;
        QTest::newRow("end of 8 GiB") << (qint64(8) << 30) << (qint64(1) << 29) - 1 << qint64(0) << (qint64(1) << 29) - 30;
    }
    void topRow()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, cursorRow);
        QFETCH(qint64, topBefore);
        QFETCH(qint64, topAfter);
        const HexLayout layout = WindowLayout();
        // The order matters: the top row is first moved to show the cursor, then clamped to what
        // the size and height allow.
        const std::int64_t top = layout.ClampTopRow(layout.TopRowShowing(cursorRow, topBefore, 577), size, 577);
        QCOMPARE(top, topAfter);
        QVERIFY(top <= layout.MaxTopRow(size, 577));
    }

    void rowsAreCountedFromTheFirstShown()
    {
        // Row 2^27 of 2 GiB sits 2^27 × 19 pixels down the data, far past an int; on screen it is row 3.
        const HexLayout layout = WindowLayout();
        const std::int64_t first = (std::int64_t(1) << 27) - 3;
        QCOMPARE(layout.RowY(std::int64_t(1) << 27, first), 1 + 3 * 19);
        QCOMPARE(layout.RowY(first, first), 1);
        // A row above the first shown gets a negative y, here -18, and is not clamped to the top.
        QCOMPARE(layout.RowY(first - 1, first), 1 - 19);
    }

    void hitTest_data()
    {
        QTest::addColumn<double>("cell");       // the point, in cells from the left margin
        QTest::addColumn<int>("screenRow");
        QTest::addColumn<qint64>("firstRow");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("nibble");
        QTest::addColumn<bool>("character");

        QTest::newRow("first digit") << 10.5 << 0 << qint64(0) << qint64(512) << qint64(0) << 0 << false;
        QTest::newRow("second digit") << 11.2 << 0 << qint64(0) << qint64(512) << qint64(0) << 1 << false;
        QTest::newRow("second byte") << 12.9 << 1 << qint64(0) << qint64(512) << qint64(17) << 0 << false;
        // Cell 14 is the blank after bytes 0 and 1, and it belongs to the digit on its left.
        QTest::newRow("group blank: low digit before") << 14.5 << 0 << qint64(0) << qint64(512) << qint64(1) << 1 << false;
        QTest::newRow("byte 0x1F4") << 20.5 << 31 << qint64(0) << qint64(512) << qint64(0x1F4) << 0 << false;
        QTest::newRow("last digit") << 48.9 << 2 << qint64(0) << qint64(512) << qint64(47) << 1 << false;
        // Cell 49 goes the other way, to the character on its right.
        QTest::newRow("blank before the characters") << 49.7 << 0 << qint64(0) << qint64(512) << qint64(0) << 0 << true;
        QTest::newRow("character") << 54.5 << 0 << qint64(0) << qint64(512) << qint64(4) << 0 << true;
        QTest::newRow("past the characters") << 80.0 << 0 << qint64(0) << qint64(512) << qint64(15) << 0 << true;
        QTest::newRow("on the offset") << 3.0 << 2 << qint64(0) << qint64(512) << qint64(32) << 0 << false;
        // Row 10 would be offset 161, but the data has 40 bytes, so the hit is the last one, 39.
        QTest::newRow("below the data") << 12.5 << 10 << qint64(0) << qint64(40) << qint64(39) << 0 << false;
        QTest::newRow("past the last byte of a short row") << 40.0 << 2 << qint64(0) << qint64(40) << qint64(39) << 0 << false;
        // Row 2^28 + 3 starts at 2^32 + 48, and cell 12 is byte 1 of it, so 2^32 + 49.
        QTest::newRow("scrolled far") << 12.5 << 3 << (qint64(1) << 28) << (qint64(8) << 30) << (qint64(1) << 32) + 49 << 0 << false;
        // With no data there is no last byte to clamp to, and the offset is 0, not -1.
        QTest::newRow("no data") << 12.5 << 3 << qint64(0) << qint64(0) << qint64(0) << 0 << false;
    }
    void hitTest()
    {
        QFETCH(double, cell);
        QFETCH(int, screenRow);
        QFETCH(qint64, firstRow);
        QFETCH(qint64, size);
        QFETCH(qint64, offset);
        QFETCH(int, nibble);
        QFETCH(bool, character);
        const HexLayout layout = WindowLayout();
        // Seven pixels below the top of a 19 px row is well inside it, so only the cell decides
        // the column.
        const HexHit hit = layout.HitTest(layout.margin + cell * layout.charWidth,
                                          layout.RowY(firstRow + screenRow, firstRow) + 7, firstRow, size);
        QCOMPARE(hit.offset, offset);
        QCOMPARE(hit.nibble, nibble);
        QCOMPARE(hit.character, character);
    }

    // Blanks are given up one kind at a time until the row fits: after the separator, before the
    // characters, then between the groups. 649 px less two margins of 3 hold 66 cells.
    void fitWidth_data()
    {
        QTest::addColumn<int>("offsetDigits");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("separatorBlank");
        QTest::addColumn<int>("charGap");
        QTest::addColumn<int>("groupGap");
        QTest::addColumn<int>("rowCells");
        QTest::addColumn<bool>("fits");

        // The window's 649 px editor: 3 + 66 × 9.625 + 3 = 641.25 px with all the blanks.
        QTest::newRow("8 digits keep every blank") << 8 << 649 << 1 << 1 << 1 << 66 << true;
        QTest::newRow("9 digits drop the separator's blank") << 9 << 649 << 0 << 1 << 1 << 66 << true;
        QTest::newRow("10 digits drop the blank before the characters") << 10 << 649 << 0 << 0 << 1 << 66 << true;
        // With 11 digits and the first two blanks gone the row still has 67 cells. The 7 group
        // blanks go together, which leaves 60.
        QTest::newRow("11 digits close up the groups") << 11 << 649 << 0 << 0 << 0 << 60 << true;
        QTest::newRow("17 digits still fit") << 17 << 649 << 0 << 0 << 0 << 66 << true;
        // 18 + 1 + 32 + 16 = 67 cells need 650.875 px. FitWidth returns false and leaves the
        // layout with no blanks.
        QTest::newRow("18 digits cannot") << 18 << 649 << 0 << 0 << 0 << 67 << false;
        QTest::newRow("a wide widget keeps them all") << 12 << 800 << 1 << 1 << 1 << 70 << true;
        // 641 px is just under the 641.25 that all the blanks need, so the fraction must not be
        // rounded away.
        QTest::newRow("one pixel short") << 8 << 641 << 0 << 1 << 1 << 65 << true;
    }
    void fitWidth()
    {
        QFETCH(int, offsetDigits);
        QFETCH(int, width);
        QFETCH(int, separatorBlank);
        QFETCH(int, charGap);
        QFETCH(int, groupGap);
        QFETCH(int, rowCells);
        QFETCH(bool, fits);
        HexLayout layout = WindowLayout();
        layout.offsetDigits = offsetDigits;
        layout.groupGapCells = 0;   // what an earlier fit left is put back first
        QCOMPARE(layout.FitWidth(width), fits);
        QCOMPARE(layout.separatorBlankCells, separatorBlank);
        QCOMPARE(layout.charGapCells, charGap);
        QCOMPARE(layout.groupGapCells, groupGap);
        QCOMPARE(layout.RowCells(), rowCells);
        QCOMPARE(layout.Width() <= width, fits);
        QCOMPARE(layout.HexStartCell(), offsetDigits + 1 + separatorBlank);
        // 32 digits for 16 bytes, and 7 gaps between the 8 groups of two.
        QCOMPARE(layout.CharStartCell(), layout.HexStartCell() + 32 + 7 * groupGap + charGap);
    }

    // Each digit count makes FitWidth(649) stop at a different stage, so painting and hit test are
    // compared for each set of blanks.
    void hitTestFindsEveryCellPainted_data()
    {
        QTest::addColumn<int>("offsetDigits");
        QTest::newRow("all blanks") << 8;
        QTest::newRow("no blank after the separator") << 9;
        QTest::newRow("no blank before the characters") << 10;
        QTest::newRow("groups closed up") << 12;
    }
    void hitTestFindsEveryCellPainted()
    {
        // The middle of each digit and character, as painted, hits that digit or character.
        QFETCH(int, offsetDigits);
        HexLayout layout = WindowLayout();
        layout.offsetDigits = offsetDigits;
        QVERIFY(layout.FitWidth(649));
        for (int column = 0; column < 16; ++column) {
            for (int nibble = 0; nibble < 2; ++nibble) {
                // y = 30 lies in row 1, which spans 20 to 38 with 19 px rows, hence the 16 added
                // to the column. The 64 bytes fill four rows, so no hit is clamped.
                const HexHit hit = layout.HitTest(layout.HexDigitX(column, nibble) + layout.charWidth / 2, 30, 0, 64);
                QCOMPARE(hit.offset, std::int64_t(16 + column));
                QCOMPARE(hit.nibble, nibble);
                QVERIFY(!hit.character);
            }
            const HexHit hit = layout.HitTest(layout.CharX(column) + layout.charWidth / 2, 30, 0, 64);
            QCOMPARE(hit.offset, std::int64_t(16 + column));
            QVERIFY(hit.character);
        }
    }
};

// Supplies main(). The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(tst_HexLayout)
#include "tst_hexlayout.moc"
