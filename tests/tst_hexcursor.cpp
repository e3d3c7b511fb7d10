// The hex editor's cursor and selection values and the two things keys do: which move a key stands for,
// where each move takes the cursor within the data, and which byte a typed hex digit or character makes.

#include "platform/hexeditor/model/HexCursor.h"

#include <QTest>

using namespace tessevo;

// QTest columns and QFETCH need types known to Qt's meta-type system, so the modifiers are
// registered here to travel in a table. The moves themselves cross the tables as int.
Q_DECLARE_METATYPE(tessevo::HexMove)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class tst_HexCursor : public QObject {
    Q_OBJECT

private slots:
    // Moves are stored as int so that -1 can stand for an empty optional. This relies on no
    // HexMove enumerator having a negative value, since moveForKey() takes anything from 0 up as
    // an expected move.
    void moveForKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("move");   // -1: none

        const Qt::KeyboardModifiers none = Qt::NoModifier, control = Qt::ControlModifier, shift = Qt::ShiftModifier;
        QTest::newRow("left") << int(Qt::Key_Left) << none << int(HexMove::Left);
        QTest::newRow("shift+right") << int(Qt::Key_Right) << shift << int(HexMove::Right);
        QTest::newRow("up") << int(Qt::Key_Up) << none << int(HexMove::Up);
        QTest::newRow("down") << int(Qt::Key_Down) << none << int(HexMove::Down);
        QTest::newRow("page up") << int(Qt::Key_PageUp) << none << int(HexMove::PageUp);
        QTest::newRow("page down") << int(Qt::Key_PageDown) << none << int(HexMove::PageDown);
        QTest::newRow("home") << int(Qt::Key_Home) << none << int(HexMove::RowStart);
        QTest::newRow("end") << int(Qt::Key_End) << none << int(HexMove::RowEnd);
        QTest::newRow("ctrl+home") << int(Qt::Key_Home) << control << int(HexMove::DataStart);
        // Control turns the row ends into the data ends. Shift makes no difference to the move,
        // here or in the shift+right row.
        QTest::newRow("ctrl+shift+end") << int(Qt::Key_End) << (control | shift) << int(HexMove::DataEnd);
        QTest::newRow("tab") << int(Qt::Key_Tab) << none << int(HexMove::SwitchColumn);
        // Qt reports Shift+Tab as Key_Backtab rather than Key_Tab, so both key codes have to map
        // to the same move.
        QTest::newRow("shift+tab") << int(Qt::Key_Backtab) << shift << int(HexMove::SwitchColumn);
        QTest::newRow("a digit") << int(Qt::Key_5) << none << -1;
        QTest::newRow("return") << int(Qt::Key_Return) << none << -1;
        // Pressing a modifier by itself also arrives as a key event, and it must not count as a
        // move.
        QTest::newRow("shift alone") << int(Qt::Key_Shift) << shift << -1;
    }
    void moveForKey()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, move);
        const std::optional<HexMove> got = MoveForKey(key, modifiers);
        // Compared first so that a missing move and an unexpected one both fail here. The value is
        // read only when there is one.
        QCOMPARE(got.has_value(), move >= 0);
        if (got)
            QCOMPARE(int(*got), move);
    }

    // Nibble 0 is the high digit of a byte and 1 the low digit. Every row expects nibble 0
    // afterwards: whatever digit a move starts from, it lands on a high digit.
    void moveCursor_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("nibble");
        QTest::addColumn<int>("move");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("expectedNibble");

        // Rows of 16 bytes, pages of 10 rows.
        const qint64 k = 1000;
        QTest::newRow("right") << qint64(5) << 0 << int(HexMove::Right) << k << qint64(6) << 0;
        // Right goes to the next byte from either digit, so 5 with nibble 1 gives 6, just as
        // nibble 0 does.
        QTest::newRow("right from the low digit") << qint64(5) << 1 << int(HexMove::Right) << k << qint64(6) << 0;
        // Minus binds tighter than <<, so this streams 999 and then a separate 0; nothing is
        // shifted.
        QTest::newRow("right at the end") << k - 1 << 0 << int(HexMove::Right) << k << k - 1 << 0;
        QTest::newRow("left") << qint64(5) << 0 << int(HexMove::Left) << k << qint64(4) << 0;
        // Left differs from Right: from the low digit it first returns to the high digit of the
        // same byte, and only from there does it go to the byte before.
        QTest::newRow("left from the low digit") << qint64(5) << 1 << int(HexMove::Left) << k << qint64(5) << 0;
        QTest::newRow("left at 0") << qint64(0) << 0 << int(HexMove::Left) << k << qint64(0) << 0;
        QTest::newRow("down") << qint64(5) << 1 << int(HexMove::Down) << k << qint64(21) << 0;
        // 990 + 16 = 1006 lies past the last offset, 999, so the cursor goes to the last byte
        // instead of staying where it is.
        QTest::newRow("down short of a row") << qint64(990) << 0 << int(HexMove::Down) << k << k - 1 << 0;
        QTest::newRow("up") << qint64(21) << 0 << int(HexMove::Up) << k << qint64(5) << 0;
        // 7 - 16 is negative and becomes 0, so the position within the row is not kept.
        QTest::newRow("up on the first row") << qint64(7) << 0 << int(HexMove::Up) << k << qint64(0) << 0;
        // A page is 10 rows of 16 bytes, or 160: 7 + 160 = 167. The following page rows hit the
        // limits, with 900 + 160 giving 999 and 100 - 160 giving 0.
        QTest::newRow("page down") << qint64(7) << 0 << int(HexMove::PageDown) << k << qint64(167) << 0;
        QTest::newRow("page down near the end") << qint64(900) << 0 << int(HexMove::PageDown) << k << k - 1 << 0;
        QTest::newRow("page up") << qint64(500) << 0 << int(HexMove::PageUp) << k << qint64(340) << 0;
        QTest::newRow("page up near the start") << qint64(100) << 0 << int(HexMove::PageUp) << k << qint64(0) << 0;
        // Offset 37 lies in the row from 32 to 47, which gives the results for both home and end.
        QTest::newRow("home") << qint64(37) << 1 << int(HexMove::RowStart) << k << qint64(32) << 0;
        QTest::newRow("end") << qint64(37) << 0 << int(HexMove::RowEnd) << k << qint64(47) << 0;
        // The last row starts at 992 and would run to 1007, but the data stops at 999.
        QTest::newRow("end of a short last row") << qint64(994) << 0 << int(HexMove::RowEnd) << k << k - 1 << 0;
        QTest::newRow("data start") << qint64(937) << 0 << int(HexMove::DataStart) << k << qint64(0) << 0;
        QTest::newRow("data end") << qint64(37) << 0 << int(HexMove::DataEnd) << k << k - 1 << 0;
        QTest::newRow("switch starts on the high digit") << qint64(37) << 1 << int(HexMove::SwitchColumn) << k << qint64(37) << 0;
        // With no data there is no last byte, and size - 1 would be -1. The cursor must still rest
        // at 0.
        QTest::newRow("no data") << qint64(0) << 0 << int(HexMove::Down) << qint64(0) << qint64(0) << 0;
        QTest::newRow("one byte") << qint64(0) << 0 << int(HexMove::PageDown) << qint64(1) << qint64(0) << 0;
        // The qint64 operand makes this a 64-bit shift, as 6 GiB does not fit in an int.
        const qint64 big = qint64(6) << 30;
        // The parentheses make 1 << 32 a shift; without them 1 and 32 would be streamed as two
        // separate columns. The expected offset is 4294967456, which arithmetic cut to 32 bits
        // would turn into 160.
        QTest::newRow("page down past 4 GiB") << (qint64(1) << 32) << 0 << int(HexMove::PageDown) << big << (qint64(1) << 32) + 160 << 0;
        QTest::newRow("end of 6 GiB") << qint64(0) << 0 << int(HexMove::DataEnd) << big << big - 1 << 0;
    }
    void moveCursor()
    {
        QFETCH(qint64, offset);
        QFETCH(int, nibble);
        QFETCH(int, move);
        QFETCH(qint64, size);
        QFETCH(qint64, expected);
        QFETCH(int, expectedNibble);
        const HexCursor from{offset, nibble, false};
        // The 16 and 10 are the bytes per row and rows per page that the expected offsets were
        // worked out with, so they must change together with the table.
        const HexCursor to = MoveCursor(from, HexMove(move), size, 16, 10);
        QCOMPARE(to.offset, expected);
        QCOMPARE(to.nibble, expectedNibble);
        // Each case starts in the digit column, so only SwitchColumn may end in the character
        // column.
        QCOMPARE(to.character, HexMove(move) == HexMove::SwitchColumn);
    }

    // Starts in the character column, which moveCursor() never does. An ordinary move stays there,
    // and SwitchColumn leads back to the digits, so it toggles rather than always choosing the
    // characters.
    void movesKeepTheColumn()
    {
        const HexCursor from{40, 0, true};
        QVERIFY(MoveCursor(from, HexMove::Down, 100, 16, 10).character);
        QCOMPARE(MoveCursor(from, HexMove::Left, 100, 16, 10).offset, 39);
        QVERIFY(!MoveCursor(from, HexMove::SwitchColumn, 100, 16, 10).character);
    }

    // The text literals are stored as QString, decoded from UTF-8. Rows with value -1 still have
    // to fill the next columns, but those zeros are not compared.
    void byteChange_data()
    {
        QTest::addColumn<bool>("character");
        QTest::addColumn<int>("nibble");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("current");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("value");        // -1: nothing happens
        QTest::addColumn<qint64>("nextOffset");
        QTest::addColumn<int>("nextNibble");

        // The data: 100 bytes.
        QTest::newRow("high digit") << false << 0 << "4" << 0x12 << qint64(10) << 0x42 << qint64(10) << 1;
        // Only the typed half changes: 0x42 keeps its high 4 and takes A as the low digit, giving
        // 0x4A. Finishing the low digit moves on to the high digit of byte 11.
        QTest::newRow("low digit") << false << 1 << "a" << 0x42 << qint64(10) << 0x4A << qint64(11) << 0;
        QTest::newRow("capital digit") << false << 0 << "F" << 0x00 << qint64(10) << 0xF0 << qint64(10) << 1;
        // There is no byte 100 to go to, so the cursor returns to the high digit of byte 99 and
        // the next digit typed changes that byte again.
        QTest::newRow("low digit of the last byte") << false << 1 << "7" << 0x30 << qint64(99) << 0x37 << qint64(99) << 0;
        QTest::newRow("not a digit") << false << 0 << "g" << 0x12 << qint64(10) << -1 << qint64(0) << 0;
        QTest::newRow("a blank") << false << 0 << " " << 0x12 << qint64(10) << -1 << qint64(0) << 0;
        // A character replaces the whole byte at once, so the cursor moves on a byte without a
        // stop at the low digit.
        QTest::newRow("a character") << true << 0 << "A" << 0x00 << qint64(10) << 0x41 << qint64(11) << 0;
        QTest::newRow("a digit as a character") << true << 0 << "4" << 0x00 << qint64(10) << 0x34 << qint64(11) << 0;
        QTest::newRow("e acute") << true << 0 << "é" << 0x00 << qint64(10) << 0xE9 << qint64(11) << 0;
        // The byte is the Windows-1252 code, not the Unicode one: the euro sign is U+20AC but
        // becomes 0x80. For é the two codes agree, so that row alone would not tell them apart.
        QTest::newRow("euro") << true << 0 << "€" << 0x00 << qint64(10) << 0x80 << qint64(11) << 0;
        QTest::newRow("OE") << true << 0 << "Œ" << 0x00 << qint64(10) << 0x8C << qint64(11) << 0;
        QTest::newRow("no-break space") << true << 0 << "\u00A0" << 0x00 << qint64(10) << 0xA0 << qint64(11) << 0;
        QTest::newRow("a character on the last byte") << true << 0 << "z" << 0x00 << qint64(99) << 0x7A << qint64(99) << 0;
        QTest::newRow("outside Windows-1252") << true << 0 << "Ω" << 0x00 << qint64(10) << -1 << qint64(0) << 0;
        // Return, Backspace and Delete can carry control characters as their text. These would fit
        // in a byte, yet they must not be written into the data.
        QTest::newRow("return") << true << 0 << "\r" << 0x00 << qint64(10) << -1 << qint64(0) << 0;
        QTest::newRow("backspace") << true << 0 << "\b" << 0x00 << qint64(10) << -1 << qint64(0) << 0;
        QTest::newRow("delete") << true << 0 << "\x7f" << 0x00 << qint64(10) << -1 << qint64(0) << 0;
        // Longer text is refused as a whole; its first character is not used.
        QTest::newRow("two characters") << true << 0 << "ab" << 0x00 << qint64(10) << -1 << qint64(0) << 0;
        QTest::newRow("no text") << false << 0 << "" << 0x00 << qint64(10) << -1 << qint64(0) << 0;
    }
    void byteChange()
    {
        QFETCH(bool, character);
        QFETCH(int, nibble);
        QFETCH(QString, text);
        QFETCH(int, current);
        QFETCH(qint64, offset);
        QFETCH(int, value);
        QFETCH(qint64, nextOffset);
        QFETCH(int, nextNibble);
        const HexCursor cursor{offset, nibble, character};
        // The size of 100 makes 99 the last offset, which the last-byte rows depend on.
        const std::optional<HexByteChange> change = ByteChangeForText(cursor, text, std::uint8_t(current), 100);
        QCOMPARE(change.has_value(), value >= 0);
        // Without a change there is nothing to dereference, so the rows expecting -1 end here.
        if (!change)
            return;
        QCOMPARE(change->offset, offset);
        QCOMPARE(int(change->value), value);
        QCOMPARE(change->next.offset, nextOffset);
        QCOMPARE(change->next.nibble, nextNibble);
        // Typing never switches between the digit and character columns.
        QCOMPARE(change->next.character, character);
    }

    // The current byte 0xA5 has two different, non-zero halves, so a half that is lost or swapped
    // shows up. For d = 7 the high digit gives 0x75 and the low digit 0xA7.
    void everyHexDigitInBothHalves()
    {
        const QString digits = QStringLiteral("0123456789abcdef");
        for (int d = 0; d < 16; ++d) {
            for (const QString& typed : {digits.mid(d, 1), digits.mid(d, 1).toUpper()}) {
                const auto high = ByteChangeForText(HexCursor{0, 0, false}, typed, 0xA5, 2);
                QVERIFY(high);
                QCOMPARE(int(high->value), (d << 4) | 0x05);
                const auto low = ByteChangeForText(HexCursor{0, 1, false}, typed, 0xA5, 2);
                QVERIFY(low);
                QCOMPARE(int(low->value), 0xA0 | d);
            }
        }
    }

    // With a size of 0 even offset 0 is outside the data, so otherwise valid input must give no
    // change in either column.
    void noDataNoChange()
    {
        QVERIFY(!ByteChangeForText(HexCursor{0, 0, false}, QStringLiteral("4"), 0, 0));
        QVERIFY(!ByteChangeForText(HexCursor{0, 0, true}, QStringLiteral("A"), 0, 0));
    }

    // Both ends belong to the selection, so 3 to 9 counts 9 - 3 + 1 = 7 bytes whichever end is the
    // anchor. An anchor and end of -1 mean no selection; the same sum would give 1 there, so that
    // case has to be told apart.
    void selection_data()
    {
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("count");
        QTest::newRow("forwards") << qint64(3) << qint64(9) << qint64(3) << qint64(9) << qint64(7);
        QTest::newRow("backwards") << qint64(9) << qint64(3) << qint64(3) << qint64(9) << qint64(7);
        QTest::newRow("one byte") << qint64(5) << qint64(5) << qint64(5) << qint64(5) << qint64(1);
        QTest::newRow("none") << qint64(-1) << qint64(-1) << qint64(-1) << qint64(-1) << qint64(0);
    }
    void selection()
    {
        QFETCH(qint64, anchor);
        QFETCH(qint64, end);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(qint64, count);
        const HexSelection selection{anchor, end};
        QCOMPARE(selection.Active(), count > 0);
        QCOMPARE(selection.Count(), count);
        // First and Last are checked only when something is selected.
        if (count > 0) {
            QCOMPARE(selection.First(), first);
            QCOMPARE(selection.Last(), last);
        }
        // Offsets 0 to 11 reach past both sides of 3 to 9, so the bytes just outside each end are
        // tested too. Without a selection no offset may be contained.
        for (qint64 offset = 0; offset < 12; ++offset)
            QCOMPARE(selection.Contains(offset), count > 0 && offset >= first && offset <= last);
    }
};

// Generates main() and runs the private slots as tests, pairing each with its _data slot. As the
// Q_OBJECT class is defined in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(tst_HexCursor)
#include "tst_hexcursor.moc"
