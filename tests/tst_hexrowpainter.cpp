// The hex editor's row painter on a QImage, without a widget: the page composed from glyph tiles is, pixel
// for pixel, what Qt's glyph runs paint; a byte that cannot be read shows as "??" in the Unreadable
// colour in its two cells and nowhere else; rows outside the data are blank; the cursor's frame lies on
// the cursor's cells only.

#include "platform/hexeditor/HexRowPainter.h"
#include "support/FaultySystem.h"
#include "support/ImageDifference.h"
#include "support/TempFolder.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <memory>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The same seed gives the same bytes on every run, so a failing comparison can be repeated. The
// upper bound of bounded() is excluded, so values run from 0 to 255.
QByteArray RandomBytes(qsizetype length, quint32 seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// What a page is painted from, set up as the editor sets itself up for a font.
struct Page {
    // The cursor, selection, offset display and frame flag are set directly by the tests, and the
    // next call of State() passes them on. The font is different: it goes through SetFont, since
    // the layout and the painter depend on it too.
    ByteModel model;
    HexLayout layout;
    HexCursor cursor;
    HexSelection selection;
    THexEditorColors colors;
    QFont font;
    TOffsetDisplay offsetDisplay = odHex;
    bool cursorFrame = true;

    // Page, layout and painter must agree on the font, so one call updates all three. Calling it
    // again replaces the earlier font and refits the layout, which is why row counts and cell
    // positions have to be taken afterwards.
    void SetFont(HexRowPainter& painter, const QFont& newFont, int width)
    {
        font = newFont;
        const QFontMetricsF metrics(font);
        layout.charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
        // The height is rounded down to whole pixels but kept at 1 or more: 18.6 gives 18, and 0.4
        // gives 1 instead of a row without height.
        layout.rowHeight = std::max(1, int(std::floor(metrics.height())));
        layout.FitWidth(width);
        painter.SetFont(font, QStringLiteral(":"));
    }
    // Built anew for each paint, so a change made to the page between two paints shows in the
    // second one.
    HexRowPainter::PaintState State() const
    {
        return {model, layout, cursor, selection, colors, font, offsetDisplay, cursorFrame};
    }
};

// The size is set in pixels rather than points, so it does not vary with the screen's resolution.
QFont FixedFont(int pixelSize, bool bold = false)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The size of the test images. kWidth is also the width the layout is fitted to and the width
// handed to PaintRows, so these three stay equal.
constexpr int kWidth = 649, kHeight = 577;

}  // namespace

// Most checks compare two paintings of the same page that differ in one respect: composed or not,
// readable or not, framed or not. What differs between the images is then due to that respect
// alone.
class tst_HexRowPainter : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<HexRowPainter> painter;
    std::unique_ptr<Page> page;

    // The model loads from a path, so the bytes are first written to a file in the test's own
    // folder.
    void Load(const QByteArray& bytes)
    {
        const QString path = folder->WriteFile(QStringLiteral("data.bin"), bytes);
        QVERIFY(page->model.Load(path));
    }

    // Paints a page on a fresh image. With composed set, composing is only permitted: whether it
    // took place is read from ComposedPaints() before and after the call. The shift is applied
    // before the clip, so the clip is given in the page's coordinates, and an empty clip means
    // none.
    QImage Painted(bool composed, QImage::Format format, std::int64_t firstRow, int rows, QPoint shift = QPoint(),
                   const QRect& clip = QRect())
    {
        painter->SetComposedText(composed);
        QImage image(kWidth, kHeight, format);
        // A known fill makes pixels the painter leaves alone recognisable, and equal in two images
        // that are compared.
        image.fill(QColor(12, 34, 56));
        QPainter qp(&image);
        qp.translate(shift);
        if (!clip.isEmpty())
            qp.setClipRect(clip);
        painter->PaintRows(qp, page->State(), firstRow, rows, kWidth);
        return image;
    }

    // The pixels (x, y) of image where it differs from other, as the rectangle holding them all.
    static QRect Differences(const QImage& image, const QImage& other)
    {
        // The box starts null and grows with each differing pixel: (3, 5) and (7, 6) give a box at
        // (3, 5) of 5 by 2 pixels. Equal images leave it null, which isValid() reports as false.
        // Both images must have the same size.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != other.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // Looks for an exact match, so a pixel blended at a glyph's edge does not count. An area
    // wholly outside the image has no pixels to visit and gives false.
    static bool HasColour(const QImage& image, const QRect& area, const QColor& colour)
    {
        const QRect inside = area & image.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    }

    // The pixels of the hex and character cells of the byte at offset on a page from firstRow.
    QRect HexCells(std::int64_t offset, std::int64_t firstRow) const
    {
        const HexLayout& L = page->layout;
        const int c = L.ColumnOf(offset);
        const int y = L.RowY(L.RowOf(offset), firstRow);
        // Cell positions can be fractional, so the left edge is rounded down and the right edge
        // up: a cell from 86.4 to 105.6 becomes pixels 86 to 105, 20 wide. The 2 added below spans
        // both digits.
        const int left = int(std::floor(L.CellX(L.HexCell(c, 0))));
        return QRect(left, y, int(std::ceil(L.CellX(L.HexCell(c, 0) + 2))) - left, L.rowHeight);
    }
    QRect CharCell(std::int64_t offset, std::int64_t firstRow) const
    {
        const HexLayout& L = page->layout;
        const int c = L.ColumnOf(offset);
        const int y = L.RowY(L.RowOf(offset), firstRow);
        const int left = int(std::floor(L.CellX(L.CharCell(c))));
        return QRect(left, y, int(std::ceil(L.CellX(L.CharCell(c) + 1))) - left, L.rowHeight);
    }

private slots:
    // Qt Test runs this before every test and again for every data row, so the painter's state and
    // the page's settings do not carry over from one row to the next.
    void init()
    {
        folder = std::make_unique<TempFolder>();
        painter = std::make_unique<HexRowPainter>();
        page = std::make_unique<Page>();
        page->SetFont(*painter, FixedFont(16), kWidth);
    }
    // The page goes first because its model was loaded from a file in the folder, and the folder
    // goes last.
    void cleanup()
    {
        page.reset();
        painter.reset();
        folder.reset();
    }

    void composedIsQtsOwn_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<int>("format");
        QTest::addColumn<QPoint>("shift");

        // The format travels through the table as an int and is cast back to QImage::Format in the
        // test.
        const int rgb32 = QImage::Format_RGB32, argb = QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("window's font") << 16 << false << false << false << rgb32 << QPoint();
        QTest::newRow("marks, selection, cursor in the characters")
            << 16 << false << false << true << rgb32 << QPoint();
        QTest::newRow("premultiplied image, decimal offsets") << 16 << false << true << true << argb << QPoint();
        QTest::newRow("13 px bold") << 13 << true << false << true << rgb32 << QPoint();
        // Moves the page 7 pixels left and 9 up, so its first row and column are cut by the
        // image's edge.
        QTest::newRow("over the top-left edge") << 16 << false << false << true << rgb32 << QPoint(-7, -9);
        // With the origin at x = 40, a page as wide as the image runs 40 pixels past its right
        // edge.
        QTest::newRow("over the bottom-right edge") << 21 << false << false << true << argb << QPoint(40, 31);
    }
    void composedIsQtsOwn()
    {
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, decimal);
        QFETCH(bool, marks);
        QFETCH(int, format);
        QFETCH(QPoint, shift);

        // Replaces the font that init() set. It has to come before VisibleRows below, which
        // depends on the new row height.
        page->SetFont(*painter, FixedFont(pixelSize, bold), kWidth);
        if (decimal)
            page->offsetDisplay = odDec;
        Load(RandomBytes(4096, 20261226));
        const std::int64_t firstRow = 7;
        const int rows = page->layout.VisibleRows(kHeight);
        if (marks) {
            const std::uint8_t value = 0x5A;
            // Offsets 115, 143 and 144 lie on the first three rows painted. The last two are
            // neighbours in the file but sit at opposite ends of their rows, 143 in the last
            // column and 144 in the first.
            for (const std::int64_t at : {std::int64_t(7 * 16 + 3), std::int64_t(8 * 16 + 15), std::int64_t(9 * 16)})
                QVERIFY(page->model.Overwrite(at, &value, 1));
            // From offset 169 to 196: the selection begins inside row 10, runs through row 11 and
            // ends inside row 12. The cursor stands on its first byte, in the character column.
            page->selection = HexSelection{10 * 16 + 9, 12 * 16 + 4};
            page->cursor = HexCursor{10 * 16 + 9, 0, true};
        }

        // The reference is painted once, and the page must not change after it, since each attempt
        // below is compared with it.
        const QImage qt = Painted(false, QImage::Format(format), firstRow, rows, shift);
        // A page of new glyphs is Qt's to draw while its tiles are built in idle moments; then it is composed.
        bool composed = false;
        // Up to 100 tries with 10 ms between them. qWait runs the event loop, which gives the idle
        // work its chance; a plain sleep would not. Every try is compared with the reference,
        // including those Qt still draws.
        for (int attempt = 0; attempt < 100 && !composed; ++attempt) {
            const std::uint64_t before = painter->ComposedPaints();
            const QImage image = Painted(true, QImage::Format(format), firstRow, rows, shift);
            composed = painter->ComposedPaints() > before;
            const QString difference = FirstDifference(qt, image);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("paint %1: %2").arg(attempt).arg(difference)));
            if (!composed)
                QTest::qWait(10);
        }
        // Without this check the test would also pass if no page had ever been composed.
        QVERIFY(composed);
    }

    void clippedPainterIsLeftToQt()
    {
        // A clipped painter is never composed, and paints what Qt paints.
        Load(RandomBytes(2048, 7));
        // The clip lies well inside the image, so the comparison also covers the fill outside it,
        // which has to stay untouched.
        const int rows = page->layout.VisibleRows(kHeight);
        const QRect clip(100, 50, 301, 203);
        const QImage qt = Painted(false, QImage::Format_RGB32, 0, rows, QPoint(), clip);
        // The waits between the tries leave time for idle work, so the count staying the same does
        // not merely mean that the first paint came too early.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::uint64_t before = painter->ComposedPaints();
            QCOMPARE(FirstDifference(qt, Painted(true, QImage::Format_RGB32, 0, rows, QPoint(), clip)), QString());
            QCOMPARE(painter->ComposedPaints(), before);
            QTest::qWait(10);
        }
    }

    void unreadableBytesShowAsQuestionMarks_data()
    {
        QTest::addColumn<bool>("composed");
        QTest::addColumn<bool>("selected");
        QTest::newRow("through Qt") << false << false;
        QTest::newRow("composed") << true << false;
        QTest::newRow("selected, through Qt") << false << true;
    }
    void unreadableBytesShowAsQuestionMarks()
    {
        // The file's bytes where a sector cannot be read: only the cells of the unreadable bytes change,
        // and they show the Unreadable colour (the selection's pen when selected).
        QFETCH(bool, composed);
        QFETCH(bool, selected);
        const QByteArray bytes = RandomBytes(4096, 99);
        const QString path = folder->WriteFile(QStringLiteral("damaged.bin"), bytes);
        page->colors.Unreadable = QColor(0, 200, 0);   // a colour nothing else on the page has
        // Offset 448 is the first shown. The bad byte 1000 belongs to row 62, column 8, but the
        // unreadable range around it can reach rows further up, and those on the page are the ones
        // checked.
        const std::int64_t firstRow = 28;
        const int rows = page->layout.VisibleRows(kHeight);
        page->cursorFrame = false;
        if (selected)
            page->selection = HexSelection{30 * 16, 40 * 16};
        QVERIFY(page->model.Load(path));
        // Painted before the fault is set up, while the whole file can still be read.
        const QImage sound = Painted(false, QImage::Format_RGB32, firstRow, rows);

        FaultySystem system;
        system.FailReads(path, 1000, 1);
        // Loading again after the fault is set makes the model start over, instead of going on
        // with what it took from the readable file.
        QVERIFY(page->model.Load(path));
        // Which bytes the model cannot read (a whole block around the bad one).
        std::vector<std::uint8_t> buffer(std::size_t(bytes.size()));
        ByteRanges unreadable;
        // The range comes from the model's own answer, so the test does not depend on the block
        // size. Byte 0 must stay readable, which shows that the failure did not spread to the
        // whole file.
        page->model.Read(0, bytes.size(), buffer.data(), &unreadable);
        QVERIFY(unreadable.Contains(1000));
        QVERIFY(!unreadable.Contains(0));
        QImage damaged;
        bool wasComposed = false;
        // Without composing, one paint is enough. Otherwise it repeats until the counter rises,
        // and damaged holds the last image painted.
        for (int attempt = 0; attempt < (composed ? 100 : 1) && !wasComposed; ++attempt) {
            const std::uint64_t before = painter->ComposedPaints();
            damaged = Painted(composed, QImage::Format_RGB32, firstRow, rows);
            wasComposed = painter->ComposedPaints() > before;
            if (!wasComposed)
                QTest::qWait(10);
        }
        QCOMPARE(wasComposed, composed);

        // Cleared of the cells of the unreadable bytes, the page is the sound one.
        QImage clearedSound = sound, clearedDamaged = damaged;
        // Painting on the copies detaches them, so sound and damaged keep their pixels for the
        // last check.
        QPainter onSound(&clearedSound), onDamaged(&clearedDamaged);
        bool anyUnreadableShown = false;
        // The offset just past the last row painted: with 30 rows, (28 + 30) * 16 = 928. The loop
        // also stops at the end of the file.
        const std::int64_t lastShown = (firstRow + rows) * 16;
        for (std::int64_t at = firstRow * 16; at < std::min<std::int64_t>(lastShown, bytes.size()); ++at) {
            if (!unreadable.Contains(at))
                continue;
            for (const QRect& cell : {HexCells(at, firstRow), CharCell(at, firstRow)}) {
                // An unselected byte must show the Unreadable colour in both its hex and its
                // character cell. In a selected byte that colour must be absent from both, as the
                // selection's pen takes its place.
                if (!selected || !page->selection.Contains(at))
                    QVERIFY2(HasColour(damaged, cell, page->colors.Unreadable), qPrintable(QString::number(at)));
                else
                    QVERIFY(!HasColour(damaged, cell, page->colors.Unreadable));
                // The same cell is covered in both copies, which removes the permitted differences
                // and leaves any other to be found.
                onSound.fillRect(cell, Qt::magenta);
                onDamaged.fillRect(cell, Qt::magenta);
            }
            anyUnreadableShown = true;
        }
        // Both painters must be finished before their images are read and compared.
        onSound.end();
        onDamaged.end();
        // If no unreadable byte were on the page, the loop would have checked nothing.
        QVERIFY(anyUnreadableShown);
        QCOMPARE(FirstDifference(clearedSound, clearedDamaged), QString());
        QVERIFY(Differences(sound, damaged).isValid());
    }

    void rowsOutsideTheDataAreBlank_data()
    {
        QTest::addColumn<qint64>("firstRow");
        // Starting at -2, the eight rows are -2 to 5, with data in 0, 1 and 2. Starting at 1 they
        // are 1 to 8, with data in 1 and 2.
        QTest::newRow("from two rows before the data") << qint64(-2);
        QTest::newRow("past the last row") << qint64(1);
    }
    void rowsOutsideTheDataAreBlank()
    {
        // 40 bytes: rows 0 and 1 full, row 2 of 8 bytes. What lies outside them is background only.
        QFETCH(qint64, firstRow);
        Load(RandomBytes(40, 3));
        const int rows = 8;
        const QImage image = Painted(false, QImage::Format_RGB32, firstRow, rows);
        const HexLayout& L = page->layout;
        const QColor background = page->colors.Background;
        for (std::int64_t row = firstRow; row < firstRow + rows; ++row) {
            const QRect band(0, L.RowY(row, firstRow), kWidth, L.rowHeight);
            const bool data = row >= 0 && row < 3;
            bool onlyBackground = true;
            // Both loops stop at the first pixel of another colour, since one is enough to decide
            // the row.
            for (int y = std::max(band.top(), 0); y <= band.bottom() && onlyBackground; ++y)
                for (int x = 0; x < kWidth && onlyBackground; ++x)
                    onlyBackground = image.pixelColor(x, y) == background;
            // Works in both directions: a row with data must show something besides the
            // background, and a row without data nothing else. The partly filled row 2 counts as
            // data.
            QVERIFY2(onlyBackground != data, qPrintable(QStringLiteral("row %1").arg(row)));
        }
        // Below the last row painted, the image is as it was.
        QCOMPARE(image.pixelColor(0, L.RowY(firstRow + rows, firstRow)), QColor(12, 34, 56));
    }

    void cursorFrameLiesOnTheCursorsCells_data()
    {
        QTest::addColumn<bool>("character");
        QTest::addColumn<int>("nibble");
        QTest::newRow("high digit") << false << 0;
        QTest::newRow("low digit") << false << 1;
        QTest::newRow("character column") << true << 0;
    }
    void cursorFrameLiesOnTheCursorsCells()
    {
        QFETCH(bool, character);
        QFETCH(int, nibble);
        Load(RandomBytes(1024, 5));
        // Offset 86 is row 5, column 6. The underline check at the end uses these two numbers
        // directly, so they have to change together.
        const std::int64_t offset = 5 * 16 + 6;
        page->cursor = HexCursor{offset, nibble, character};
        // The two paintings differ only in this flag, so every changed pixel belongs to the
        // cursor's frame.
        page->cursorFrame = false;
        const QImage without = Painted(false, QImage::Format_RGB32, 0, 20);
        page->cursorFrame = true;
        const QImage with = Painted(false, QImage::Format_RGB32, 0, 20);
        const QRect changed = Differences(without, with);
        // The frame may reach 2 pixels beyond a cell at the sides and 1 above and below. Uniting
        // two QRects gives the rectangle around both, so this one also spans the columns between
        // the hex and the character cell.
        const QRect cells = HexCells(offset, 0).adjusted(-2, -1, 2, 1) | CharCell(offset, 0).adjusted(-2, -1, 2, 1);
        QVERIFY(changed.isValid());
        QVERIFY2(cells.contains(changed), qPrintable(QStringLiteral("changed %1,%2 %3x%4")
                                                         .arg(changed.x()).arg(changed.y())
                                                         .arg(changed.width()).arg(changed.height())));
        // Both cells are framed, and the frame is the cursor's colour.
        QVERIFY(HasColour(with, HexCells(offset, 0).adjusted(-1, 0, 1, 0), page->colors.CursorFrame));
        QVERIFY(HasColour(with, CharCell(offset, 0).adjusted(-1, 0, 1, 0), page->colors.CursorFrame));
        // The digit the next key sets is underlined; in the character column no digit is.
        const HexLayout& L = page->layout;
        // The underline is looked for on the third pixel row from the bottom: in a row 18 high, 15
        // below its top.
        const int y = L.RowY(5, 0) + L.rowHeight - 3;
        // One pixel inside the digit's cell, after rounding its left edge up: 100.4 gives 102.
        const int digitX = int(std::ceil(L.CellX(L.HexCell(6, nibble)))) + 1;
        // For the two digit rows the pixel must have the frame's colour, and for the character
        // column it must not.
        QCOMPARE(with.pixelColor(digitX, y) == page->colors.CursorFrame, !character);
    }
};

QTEST_MAIN(tst_HexRowPainter)
#include "tst_hexrowpainter.moc"
