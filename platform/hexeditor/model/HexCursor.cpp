/*
 * Turns key codes into moves, moves into new cursors, and typed text into a byte value with the
 * cursor to go on with. Nothing is stored here: the caller hands in cursor and size, and has to
 * write the changed byte and keep the returned cursor itself. ByteChangeForText works out its next
 * cursor without MoveCursor.
 */
#include "platform/hexeditor/model/HexCursor.h"

#include "core/Windows1252.h"

#include <algorithm>

namespace tessevo {

std::optional<HexMove> MoveForKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool control = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Left: return HexMove::Left;
    case Qt::Key_Right: return HexMove::Right;
    case Qt::Key_Up: return HexMove::Up;
    case Qt::Key_Down: return HexMove::Down;
    case Qt::Key_PageUp: return HexMove::PageUp;
    case Qt::Key_PageDown: return HexMove::PageDown;
    case Qt::Key_Home: return control ? HexMove::DataStart : HexMove::RowStart;
    case Qt::Key_End: return control ? HexMove::DataEnd : HexMove::RowEnd;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return HexMove::SwitchColumn;
    default: return std::nullopt;
    }
}

HexCursor MoveCursor(const HexCursor& cursor, HexMove move, std::int64_t size, int bytesPerLine, int rowsPerPage)
{
    // A size of 0 would make last -1, and std::clamp with its upper bound below its lower one is
    // undefined, so the empty case is settled first.
    if (size <= 0)
        return HexCursor{0, 0, move == HexMove::SwitchColumn ? !cursor.character : cursor.character};
    HexCursor next = cursor;
    // Set before the switch, so that the step left from a low digit needs no more than its break.
    next.nibble = 0;
    const std::int64_t last = size - 1;
    const std::int64_t line = bytesPerLine;
    const std::int64_t page = line * std::max(1, rowsPerPage);
    std::int64_t offset = cursor.offset;
    switch (move) {
    case HexMove::Left:
        if (cursor.nibble == 1 && !cursor.character)
            break;   // the high digit of the same byte
        offset -= 1;
        break;
    case HexMove::Right: offset += 1; break;
    // Up and down a row or a page keep the column; short of a whole step they stop at the first or
    // last byte.
    case HexMove::Up: offset = offset >= line ? offset - line : 0; break;
    // A short last row can cost the column: with 40 bytes in rows of 16, Down from 30 asks for 46
    // and lands on 39.
    case HexMove::Down: offset = offset + line <= last ? offset + line : last; break;
    case HexMove::PageUp: offset = offset >= page ? offset - page : 0; break;
    case HexMove::PageDown: offset = offset + page <= last ? offset + page : last; break;
    case HexMove::RowStart: offset -= offset % line; break;
    case HexMove::RowEnd: offset = offset - offset % line + line - 1; break;
    case HexMove::DataStart: offset = 0; break;
    case HexMove::DataEnd: offset = last; break;
    case HexMove::SwitchColumn:
        next.character = !cursor.character;
        break;
    }
    // Left at 0, Right on the last byte and RowEnd in a short last row overshoot and are cut here:
    // with 20 bytes in rows of 16, RowEnd from 18 gives 31, then 19.
    next.offset = std::clamp<std::int64_t>(offset, 0, last);
    return next;
}

std::optional<HexByteChange> ByteChangeForText(const HexCursor& cursor, const QString& text, std::uint8_t current,
                                               std::int64_t size)
{
    // QString counts UTF-16 units, so a character written as a surrogate pair has size 2 and is
    // refused too.
    if (size <= 0 || text.size() != 1 || cursor.offset < 0 || cursor.offset >= size)
        return std::nullopt;
    const QChar typed = text.front();
    if (typed.unicode() < 0x20 || typed.unicode() == 0x7F)
        return std::nullopt;   // Return, Backspace, Escape, Delete and the like

    HexByteChange change;
    change.offset = cursor.offset;
    const bool onLast = cursor.offset == size - 1;
    const HexCursor nextByte{onLast ? cursor.offset : cursor.offset + 1, 0, cursor.character};
    if (cursor.character) {
        const std::optional<std::uint8_t> code = UnicodeToWindows1252(typed);
        if (!code)
            return std::nullopt;
        change.value = *code;
        change.next = nextByte;
        return change;
    }

    const char16_t c = typed.unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9')
        digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
        digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        digit = c - u'A' + 10;
    if (digit < 0)
        return std::nullopt;
    if (cursor.nibble == 0) {
        // Typing C then 5 over 0x3A gives 0xCA, then 0xC5; the second call needs the already
        // changed byte as current, or the first digit is lost.
        change.value = std::uint8_t((digit << 4) | (current & 0x0F));
        change.next = HexCursor{cursor.offset, 1, false};
    } else {
        change.value = std::uint8_t((current & 0xF0) | digit);
        change.next = nextByte;
    }
    return change;
}

}  // namespace tessevo
