#pragma once
// The hex editor's cursor and selection as plain values, and the two things keys do to them: move the
// cursor, and change the byte under it. Pure functions over the data's size and the row width.

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace tessevo {

// ---- Values ----

struct HexCursor {
    std::int64_t offset = 0;   // the byte, 0 .. size-1 (0 when there are no data)
    int nibble = 0;            // 0: high digit, 1: low digit; always 0 in the character column
    bool character = false;    // the character column, else the hex digits
    friend bool operator==(const HexCursor&, const HexCursor&) = default;
};

// A range of bytes given by where it was begun (anchor) and where it ends now (end), both included;
// anchor may lie after end. Empty while anchor is -1.
struct HexSelection {
    std::int64_t anchor = -1;
    std::int64_t end = -1;

    bool Active() const { return anchor >= 0; }
    std::int64_t First() const { return anchor < end ? anchor : end; }
    std::int64_t Last() const { return anchor < end ? end : anchor; }
    std::int64_t Count() const { return Active() ? Last() - First() + 1 : 0; }
    bool Contains(std::int64_t offset) const { return Active() && offset >= First() && offset <= Last(); }
    void Clear() { anchor = end = -1; }
    friend bool operator==(const HexSelection&, const HexSelection&) = default;
};

// ---- Key → move ----

enum class HexMove {
    Left, Right, Up, Down,
    PageUp, PageDown,
    RowStart, RowEnd,      // Home, End
    DataStart, DataEnd,    // Ctrl+Home, Ctrl+End
    SwitchColumn,          // Tab, Shift+Tab
};

// The move a key stands for (Shift is left out: it selects, whatever the move), or nothing.
std::optional<HexMove> MoveForKey(int key, Qt::KeyboardModifiers modifiers);

// Where the move takes the cursor within size bytes, rows of bytesPerLine and pages of rowsPerPage rows.
// The cursor never leaves the data: a move past either end stops at the first or last byte; a step
// left from the low digit goes to the high digit of the same byte. Every move lands on a high digit
// (SwitchColumn stays on the byte).
HexCursor MoveCursor(const HexCursor& cursor, HexMove move, std::int64_t size, int bytesPerLine, int rowsPerPage);

// ---- Key → byte change ----

struct HexByteChange {
    std::int64_t offset = 0;   // the byte that changes
    std::uint8_t value = 0;    // its new value
    HexCursor next;            // where the cursor goes after it
};

// What typing text does at the cursor over the byte current (the byte under the cursor) of size bytes:
// in the hex column one hex digit sets the cursor's nibble, and the cursor goes on to the low digit, or
// after the low digit to the next byte (on the last byte it stays, on the high digit); in the character
// column one character sets the byte to its Windows-1252 code and the cursor goes on to the next byte.
// Nothing for anything else (no data, several characters, a control character, a character that
// Windows-1252 lacks, a letter that is no hex digit).
std::optional<HexByteChange> ByteChangeForText(const HexCursor& cursor, const QString& text, std::uint8_t current,
                                               std::int64_t size);

}  // namespace tessevo
