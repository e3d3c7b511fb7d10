// The hex editor control driven by long random runs of what a person does to it (keys, clicks, drags,
// the wheel, resizes, undo and redo, reloads and saves, changes of font and of the row settings), side by
// side with a small reference of what the bytes, the cursor, the selection, the change marks, the undo
// history and the view must then be. After every step the two must agree, the cursor and the selection
// must lie inside the data, and a repaint must go through; now and then the page composed from glyph tiles
// is held against Qt's own drawing of it.
//
// The run is the same every time (a fixed seed). On a failure the seed, the step and the last steps are
// printed; TESSEVO_RANDOM_SEED and TESSEVO_RANDOM_STEPS replay a run or make a longer one.

#include "platform/hexeditor/THexEditor.h"
#include "support/ImageDifference.h"
#include "support/RandomRun.h"

#include "core/IoStatus.h"
#include "core/Windows1252.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace tessevo;

namespace {

constexpr std::uint64_t kSeed = 20260412;
constexpr int kSteps = 3000;

// ---- The reference ----

// What a person expects of the editor, kept without any of the editor's own pieces: a plain copy of the
// bytes, the cursor and the selection as numbers, the edits as the bytes they changed, and the view as
// the first row shown.
struct Reference {
    // One undo step: the bytes it changed, each with its value before and after.
    struct Edit {
        std::map<std::int64_t, std::pair<std::uint8_t, std::uint8_t>> bytes;
        std::int64_t First() const { return bytes.begin()->first; }
    };

    QByteArray data;
    QByteArray disk;   // the file as the last load or save left it
    QString fileName;
    bool backupTaken = false;   // this load's backup is made: no later save replaces it
    std::int64_t cursor = 0;
    int nibble = 0;
    bool character = false;
    std::int64_t anchor = -1, end = -1;   // the selection, both ends included; none while anchor is -1
    std::int64_t top = 0;
    int bytesPerLine = 16;
    bool typing = false;   // the last thing done was typing a byte: the next one joins its undo step
    int wheel = 0;         // wheel steps short of a notch
    std::int64_t dragAnchor = 0;

    std::vector<Edit> edits;     // every edit since the load, by number
    std::vector<int> history;    // the undo line: edit numbers, done of them applied
    std::size_t done = 0;
    // How the data came from the file on disk: the edits applied (true) or taken back (false) since the
    // last load or save, an edit followed by its own undo cancelling out. The marked bytes are theirs.
    std::vector<std::pair<int, bool>> path;

    std::int64_t Size() const { return data.size(); }
    std::int64_t Rows() const { return Size() == 0 ? 0 : (Size() - 1) / bytesPerLine + 1; }
    bool Selected() const { return anchor >= 0; }
    std::int64_t SelStart() const { return Selected() ? anchor : cursor; }
    std::int64_t SelEnd() const { return Selected() ? end : SelStart(); }
    std::uint8_t At(std::int64_t offset) const { return std::uint8_t(data[qsizetype(offset)]); }

    std::vector<bool> Marks() const
    {
        std::vector<bool> marks(std::size_t(Size()), false);
        for (const auto& [number, applied] : path)
            for (const auto& [offset, values] : edits[std::size_t(number)].bytes)
                if (offset < Size())
                    marks[std::size_t(offset)] = true;
        return marks;
    }
    bool Modified() const { return !path.empty(); }

    // ---- The view ----
    void Clamp(int page) { top = std::clamp<std::int64_t>(top, 0, std::max<std::int64_t>(0, Rows() - page)); }
    // Scrolls as little as can be so that the cursor's row is one of the page's whole rows.
    void ShowCursor(int page)
    {
        const std::int64_t row = cursor / bytesPerLine;
        if (row < top)
            top = row;
        else if (row >= top + page)
            top = row - page + 1;
        Clamp(page);
    }

    // ---- Loading and saving ----
    void Load(const QByteArray& bytes, const QString& name)
    {
        data = disk = bytes;
        fileName = name;
        backupTaken = false;
        cursor = 0;
        nibble = 0;
        anchor = end = -1;
        top = 0;
        typing = false;
        edits.clear();
        history.clear();
        done = 0;
        path.clear();
    }
    void Saved()
    {
        disk = data;
        path.clear();
        typing = false;
    }

    // ---- Edits ----
    void Put(std::int64_t offset, std::uint8_t value)
    {
        if (!typing || done == 0) {
            history.resize(done);
            edits.push_back(Edit{});
            history.push_back(int(edits.size()) - 1);
            done = history.size();
            path.emplace_back(history.back(), true);
        }
        Edit& edit = edits[std::size_t(history[done - 1])];
        const auto it = edit.bytes.find(offset);
        if (it == edit.bytes.end())
            edit.bytes.emplace(offset, std::make_pair(At(offset), value));
        else
            it->second.second = value;
        data[qsizetype(offset)] = char(value);
        typing = true;
    }
    // Takes back (apply false) or puts again (apply true) one step; false when there is none.
    bool Step(bool apply, int page)
    {
        if (apply ? done == history.size() : done == 0)
            return false;
        const int number = apply ? history[done++] : history[--done];
        const Edit& edit = edits[std::size_t(number)];
        for (const auto& [offset, values] : edit.bytes)
            data[qsizetype(offset)] = char(apply ? values.second : values.first);
        if (!path.empty() && path.back() == std::make_pair(number, !apply))
            path.pop_back();
        else
            path.emplace_back(number, apply);
        cursor = edit.First();
        nibble = 0;
        anchor = end = -1;
        typing = false;
        ShowCursor(page);
        return true;
    }
};

// ---- Events as a person's hardware sends them ----

void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key(key), text, modifiers);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key(key), text, modifiers);
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void SendWheel(QWidget* widget, int delta)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

QString Hex(const QByteArray& bytes, std::int64_t first, std::int64_t count)
{
    return QString::fromLatin1(bytes.mid(qsizetype(first), qsizetype(count)).toHex().toUpper());
}


}  // namespace

class tst_HexEditorRandom : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QWidget> host;   // the editor's window, larger than any size the run gives the editor
    THexEditor* editor = nullptr;
    Reference ref;
    std::mt19937_64 random;
    std::uint64_t seed = kSeed;
    int step = 0;
    std::deque<QString> lastSteps;
    std::vector<int> keysReleased;   // the releases told in this step
    int clicks = 0;
    int fileNumber = 0;
    bool failed = false;

    // ---- Randomness ----
    std::int64_t Below(std::int64_t n) { return n <= 0 ? 0 : std::int64_t(random() % std::uint64_t(n)); }
    bool OneIn(int n) { return Below(n) == 0; }
    template <class T>
    T Pick(std::initializer_list<T> choices)
    {
        return *(choices.begin() + Below(std::int64_t(choices.size())));
    }

    void Note(const QString& what)
    {
        lastSteps.push_back(QStringLiteral("%1: %2").arg(step).arg(what));
        if (lastSteps.size() > 12)
            lastSteps.pop_front();
    }
    // Fails the run with where it stood.
    void Fail(const QString& what)
    {
        if (failed)
            return;
        failed = true;
        const HexLayout& layout = editor->Layout();
        QString message = QStringLiteral("seed %1, step %2: %3\n"
                                         "editor %4 x %5, %6 bytes, top row %7; rows of %8 bytes in groups of %9, %10 offset "
                                         "digits, separator of %11, blanks %12 %13 %14, cells %15 x %16 px\nlast steps:")
                              .arg(seed)
                              .arg(step)
                              .arg(what)
                              .arg(editor->width())
                              .arg(editor->height())
                              .arg(editor->ByteCount())
                              .arg(editor->TopRow())
                              .arg(layout.bytesPerLine)
                              .arg(layout.bytesPerColumn)
                              .arg(layout.offsetDigits)
                              .arg(layout.separatorCells)
                              .arg(layout.separatorBlankCells)
                              .arg(layout.groupGapCells)
                              .arg(layout.charGapCells)
                              .arg(layout.charWidth)
                              .arg(layout.rowHeight);
        for (const QString& line : lastSteps)
            message += QStringLiteral("\n  ") + line;
        QFAIL(qPrintable(message));
    }
    template <class A, class B>
    bool Same(const char* what, const A& actual, const B& expected)
    {
        if (actual == B(expected))
            return true;
        Fail(QStringLiteral("%1 is %2, expected %3").arg(QLatin1String(what)).arg(actual).arg(expected));
        return false;
    }

    // ---- Geometry as the editor shows it now ----
    int Page() const
    {
        const HexLayout& layout = editor->Layout();
        return std::max(1, (editor->height() - layout.topMargin) / layout.rowHeight);
    }
    // The middle of a digit's or a character's cell of a byte on a row that shows (the last one may be cut).
    QPoint PointOf(std::int64_t offset, int nibble, bool character) const
    {
        const HexLayout& layout = editor->Layout();
        const int column = int(offset % ref.bytesPerLine);
        const double x = character ? layout.CharX(column) : layout.HexDigitX(column, nibble);
        const int y = layout.RowY(offset / ref.bytesPerLine, editor->TopRow());
        const int bottom = std::max(0, editor->height() - 1);
        // A pointer stands on whole pixels: the middle one of those inside the cell (cells may be narrower
        // than two pixels with a small font).
        const int first = int(std::ceil(x)), last = int(std::ceil(x + layout.charWidth)) - 1;
        return QPoint((first + last) / 2, std::min(y + layout.rowHeight / 2, bottom));
    }
    // A cell that shows whole, left to right inside the widget: a byte of a row on screen.
    bool PickShownCell(std::int64_t* offset, int* nibble, bool* character)
    {
        const HexLayout& layout = editor->Layout();
        if (ref.Size() == 0 || editor->height() < layout.topMargin + layout.rowHeight)
            return false;
        const std::int64_t firstShown = ref.top * ref.bytesPerLine;
        const std::int64_t shown = std::min<std::int64_t>(ref.Size() - firstShown, std::int64_t(Page()) * ref.bytesPerLine);
        if (shown <= 0)
            return false;
        *offset = firstShown + Below(shown);
        *character = OneIn(3);
        *nibble = *character ? 0 : int(Below(2));
        const int column = int(*offset % ref.bytesPerLine);
        const double right = (*character ? layout.CharX(column) : layout.HexDigitX(column, *nibble)) + layout.charWidth;
        return right <= editor->width();
    }

    // ---- Files ----
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray RandomBytes(std::int64_t length)
    {
        QByteArray bytes(qsizetype(length), Qt::Uninitialized);
        // Mostly a few values, so that searches find something and runs of a value stand side by side.
        const bool few = OneIn(2);
        for (char& byte : bytes)
            byte = char(few ? Pick<int>({0x41, 0x61, 0x00, 0xC9, 0xE9, 0x9F, 0xFF, 0x20}) : int(Below(256)));
        return bytes;
    }

    // ---- The steps ----
    // What typing one character does to the reference: in the hex column a hex digit sets the cursor's
    // digit and goes on to the low digit or the next byte; in the character column a character of
    // Windows-1252 sets the byte and goes on; the last byte stays. Anything else changes nothing.
    bool Typed(QChar typed)
    {
        if (ref.Size() == 0 || typed.unicode() < 0x20 || typed.unicode() == 0x7F)
            return false;
        if (ref.character) {
            const std::optional<std::uint8_t> code = UnicodeToWindows1252(typed);
            if (!code)
                return false;
            ref.Put(ref.cursor, *code);
            MoveOn();
        } else {
            bool isDigit = false;
            const int digit = QString(typed).toInt(&isDigit, 16);
            if (!isDigit || !QByteArray("0123456789abcdefABCDEF").contains(char(typed.unicode())))
                return false;
            const std::uint8_t current = ref.At(ref.cursor);
            if (ref.nibble == 0) {
                ref.Put(ref.cursor, std::uint8_t(digit << 4 | (current & 0x0F)));
                ref.nibble = 1;
            } else {
                ref.Put(ref.cursor, std::uint8_t((current & 0xF0) | digit));
                MoveOn();
            }
        }
        ref.anchor = ref.end = -1;
        ref.ShowCursor(Page());
        return true;
    }
    // After a byte typed whole: on to the next byte, or the last byte stays.
    void MoveOn()
    {
        ref.cursor = std::min(ref.cursor + 1, ref.Size() - 1);
        ref.nibble = 0;
    }
    void TypeHexDigit()
    {
        const char digit = Pick<char>({'0', '1', '7', '9', 'a', 'c', 'f', 'A', 'B', 'F', 'g', 'x', 'Z'});
        const bool upper = digit >= 'A' && digit <= 'Z';
        const int key = digit >= '0' && digit <= '9' ? Qt::Key_0 + (digit - '0') : Qt::Key_A + (QChar(digit).toLower().unicode() - 'a');
        Note(QStringLiteral("type '%1'").arg(QChar(digit)));
        const bool typed = Typed(QChar(digit));
        SendKey(editor, key, upper ? Qt::ShiftModifier : Qt::NoModifier, QString(QChar(digit)));
        CheckKeyUp(key, upper ? Qt::ShiftModifier : Qt::NoModifier);
        if (typed)
            CheckCursorShows();
    }
    void TypeCharacter()
    {
        const QChar typed = Pick<QChar>({QChar(u'A'), QChar(u'z'), QChar(u' '), QChar(u'~'), QChar(u'é'), QChar(u'€'),
                                         QChar(u'Ÿ'), QChar(u'ß'), QChar(u'Ω'), QChar(u'\r'), QChar(u'\x1b'),
                                         QChar(u'\x7f'), QChar(u'5')});
        Note(QStringLiteral("type U+%1").arg(typed.unicode(), 4, 16, QLatin1Char('0')));
        const bool typedByte = Typed(typed);
        SendKey(editor, Qt::Key_unknown, Qt::NoModifier, QString(typed));
        CheckKeyUp(Qt::Key_unknown);
        if (typedByte)
            CheckCursorShows();
    }
    void TypeWithControlOrAlt()
    {
        // Ctrl+A, Alt+5, Ctrl+Alt+Z: no byte changes, nothing moves.
        const int which = int(Below(3));
        const int key = which == 0 ? Qt::Key_A : which == 1 ? Qt::Key_5 : Qt::Key_Z;
        const Qt::KeyboardModifiers modifiers = which == 0   ? Qt::KeyboardModifiers(Qt::ControlModifier)
                                                : which == 1 ? Qt::KeyboardModifiers(Qt::AltModifier)
                                                             : Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
        const QString text = which == 0 ? QStringLiteral("\x01") : which == 1 ? QStringLiteral("5") : QStringLiteral("z");
        Note(QStringLiteral("key %1 with modifiers %2").arg(key, 0, 16).arg(int(modifiers), 0, 16));
        SendKey(editor, key, modifiers, text);
        CheckKeyUp(key, modifiers);
    }
    void Move()
    {
        const int key = Pick<int>({Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                   Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down, Qt::Key_Tab,
                                   Qt::Key_Backtab});
        Qt::KeyboardModifiers modifiers;
        if (OneIn(3))
            modifiers |= Qt::ShiftModifier;
        if (OneIn(4))
            modifiers |= Qt::ControlModifier;
        if (key == Qt::Key_Backtab)
            modifiers |= Qt::ShiftModifier;
        Note(QStringLiteral("move key %1 with modifiers %2").arg(key, 0, 16).arg(int(modifiers), 0, 16));

        const int page = Page();
        const std::int64_t size = ref.Size();
        const std::int64_t last = std::max<std::int64_t>(size - 1, 0);
        const std::int64_t line = ref.bytesPerLine;
        const bool control = modifiers & Qt::ControlModifier;
        const bool shift = modifiers & Qt::ShiftModifier;
        ref.typing = false;
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // The other column, on the same byte; the selection and the view stay.
            ref.character = !ref.character;
            ref.nibble = 0;
        } else {
            std::int64_t to = ref.cursor;
            switch (key) {
            case Qt::Key_Left: to = ref.nibble == 1 && !ref.character ? to : to - 1; break;
            case Qt::Key_Right: to = to + 1; break;
            case Qt::Key_Up: to = to >= line ? to - line : 0; break;
            case Qt::Key_Down: to = to + line <= last ? to + line : last; break;
            case Qt::Key_PageUp: to = to >= line * page ? to - line * page : 0; break;
            case Qt::Key_PageDown: to = to + line * page <= last ? to + line * page : last; break;
            case Qt::Key_Home: to = control ? 0 : to - to % line; break;
            case Qt::Key_End: to = control ? last : to - to % line + line - 1; break;
            default: break;
            }
            to = std::clamp<std::int64_t>(to, 0, last);
            if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                // The page turns with the cursor.
                ref.top += to / line - ref.cursor / line;
                ref.Clamp(page);
            }
            if (shift && size > 0) {
                if (!ref.Selected())
                    ref.anchor = ref.cursor;
                ref.end = to;
            } else {
                ref.anchor = ref.end = -1;
            }
            ref.cursor = to;
            ref.nibble = 0;
            ref.ShowCursor(page);
        }
        SendKey(editor, key, modifiers, QString());
        CheckKeyUp(key, modifiers);
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            CheckCursorShows();
    }
    void UndoOrRedo()
    {
        const int which = int(Below(3));
        const bool redo = which != 0;
        const int key = which == 1 ? Qt::Key_Y : Qt::Key_Z;
        const Qt::KeyboardModifiers modifiers =
            which == 2 ? Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) : Qt::KeyboardModifiers(Qt::ControlModifier);
        Note(redo ? QStringLiteral("redo (%1)").arg(which == 1 ? "Ctrl+Y" : "Ctrl+Shift+Z") : QStringLiteral("undo"));
        const bool stepped = ref.Step(redo, Page());
        SendKey(editor, key, modifiers, QString());
        CheckKeyUp(key, modifiers);
        if (stepped)
            CheckCursorShows();
    }
    void Copy()
    {
        Note(QStringLiteral("copy"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        SendKey(editor, Qt::Key_C, Qt::ControlModifier, QString());
        CheckKeyUp(Qt::Key_C, Qt::ControlModifier);
        QString expected = QStringLiteral("before");
        if (ref.Size() > 0)
            expected = ref.Selected() ? Hex(ref.data, std::min(ref.anchor, ref.end), std::abs(ref.anchor - ref.end) + 1)
                                      : Hex(ref.data, ref.cursor, 1);
        Same("the clipboard", QGuiApplication::clipboard()->text(), expected);
    }
    void Click()
    {
        std::int64_t offset = 0;
        int nibble = 0;
        bool character = false;
        const bool shift = OneIn(4);
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QPoint at;
        const bool onACell = PickShownCell(&offset, &nibble, &character);
        if (onACell) {
            at = PointOf(offset, nibble, character);
        } else {
            at = QPoint(int(Below(editor->width() + 40)) - 20, int(Below(editor->height() + 40)) - 20);
        }
        Note(QStringLiteral("click at (%1, %2)%3%4")
                 .arg(at.x())
                 .arg(at.y())
                 .arg(onACell ? QStringLiteral(" on byte %1 %2").arg(offset).arg(character ? "char" : nibble ? "low" : "high")
                              : QString())
                 .arg(shift ? " with Shift" : ""));
        int clicksBefore = clicks;
        ref.typing = false;
        SendMouse(editor, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        if (ref.Size() > 0) {
            if (onACell) {
                Place(offset, nibble, character, shift);
            } else {
                Adopt("a click off the cells", at, shift);
            }
        }
        if (!Check())
            return;

        // Now and then a drag on from there, over bytes of the rows shown.
        const int moves = OneIn(2) ? int(Below(4)) : 0;
        for (int i = 0; i < moves && ref.Size() > 0; ++i) {
            std::int64_t over = 0;
            int overNibble = 0;
            bool overCharacter = false;
            if (!PickShownCell(&over, &overNibble, &overCharacter))
                break;
            const std::int64_t anchorRow = ref.dragAnchor / ref.bytesPerLine;
            if (OneIn(5) && anchorRow >= ref.top && anchorRow < ref.top + Page())
                over = ref.dragAnchor;   // back to where it began
            const QPoint to = PointOf(over, overNibble, overCharacter);
            Note(QStringLiteral("drag to byte %1").arg(over));
            if (OneIn(15)) {
                // The data replaced under a drag (a page change): the drag ends there, and so does the click.
                if (Reload())
                    --clicksBefore;   // no click to tell
                break;
            }
            SendMouse(editor, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
            // The column of the press stays; back on the first byte nothing is selected.
            if (over == ref.dragAnchor) {
                ref.anchor = ref.end = -1;
            } else {
                ref.anchor = ref.dragAnchor;
                ref.end = over;
                ref.nibble = 0;
            }
            ref.cursor = over;
            ref.ShowCursor(Page());
            if (!Check())
                return;
        }
        SendMouse(editor, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
        Same("clicks told", clicks, clicksBefore + 1);
    }
    // The cursor put by a press on a byte's cell.
    void Place(std::int64_t offset, int nibble, bool character, bool extend)
    {
        if (extend) {
            if (!ref.Selected())
                ref.anchor = ref.cursor;
            ref.end = offset;
        } else {
            ref.anchor = ref.end = -1;
        }
        ref.cursor = offset;
        ref.nibble = nibble;
        ref.character = character;
        ref.dragAnchor = extend ? ref.anchor : offset;
        ref.ShowCursor(Page());
    }
    // A press off the cells: the byte is the editor's to choose, but it must be one of the row under the
    // point (the first or last byte when the point lies above or below the data).
    void Adopt(const QString& what, QPoint at, bool shift)
    {
        const HexLayout& layout = editor->Layout();
        const std::int64_t offset = editor->CursorOffset();
        if (offset < 0 || offset >= ref.Size()) {
            Fail(QStringLiteral("%1 put the cursor on %2, outside the data").arg(what).arg(offset));
            return;
        }
        const int dy = at.y() - layout.topMargin;
        if (dy >= 0) {
            const std::int64_t row = ref.top + dy / layout.rowHeight;
            const std::int64_t expectedRow = std::min(row, (ref.Size() - 1) / ref.bytesPerLine);
            if (offset / ref.bytesPerLine != expectedRow)
                Fail(QStringLiteral("%1 at y %2 put the cursor on row %3, not %4").arg(what).arg(at.y()).arg(offset / ref.bytesPerLine).arg(expectedRow));
            if (row > expectedRow && offset != ref.Size() - 1)
                Fail(QStringLiteral("%1 below the data put the cursor on %2, not the last byte").arg(what).arg(offset));
        } else if (ref.top == 0 && offset >= ref.bytesPerLine) {
            Fail(QStringLiteral("%1 above the first row put the cursor on %2").arg(what).arg(offset));
        }
        Place(offset, editor->CursorNibble(), editor->InCharacterColumn(), shift);
    }
    void Wheel()
    {
        const int delta = Pick<int>({120, -120, 240, -240, 60, -60, 30, -360});
        Note(QStringLiteral("wheel %1").arg(delta));
        ref.wheel += delta;
        int notches = 0;
        while (ref.wheel >= 120) {
            ref.wheel -= 120;
            ++notches;
        }
        while (ref.wheel <= -120) {
            ref.wheel += 120;
            --notches;
        }
        ref.top -= 3 * notches;
        ref.Clamp(Page());
        SendWheel(editor, delta);
    }
    void Resize()
    {
        const int width = Pick<int>({0, 1, 60, 300, 649, 649, 900});
        const int height = Pick<int>({0, 1, 10, 18, 19, 40, 100, 577, 577, 800});
        Note(QStringLiteral("resize to %1 x %2").arg(width).arg(height));
        editor->resize(width, height);
        ref.Clamp(Page());
    }
    void ChangeSettings()
    {
        const int which = int(Below(7));
        if (which == 5) {
            // Other colours: the tiles of the old ones must not show.
            THexEditorColors colors = editor->Colors();
            colors.Background = Pick<QColor>({QColor(Qt::white), QColor(240, 240, 230), QColor(Qt::black)});
            colors.OddColumn = Pick<QColor>({QColor(Qt::blue), QColor(Qt::darkGreen)});
            colors.ChangedBackground = Pick<QColor>({QColor(255, 255, 168), QColor(Qt::cyan)});
            colors.PositionBackground = Pick<QColor>({QColor(0x80, 0, 0), QColor(Qt::darkMagenta), QColor(0, 0, 255, 128)});
            Note(QStringLiteral("colours %1 %2").arg(colors.Background.name(), colors.PositionBackground.name(QColor::HexArgb)));
            editor->SetColors(colors);
        } else if (which == 6) {
            Note(QStringLiteral("focus moved %1").arg(editor->hasFocus() ? "away" : "back"));
            if (editor->hasFocus())
                editor->clearFocus();
            else
                editor->setFocus();
        } else if (which == 0) {
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            const int pixels = Pick<int>({16, 16, 11, 13, 21, 2});
            font.setPixelSize(pixels);
            font.setBold(OneIn(3));
            Note(QStringLiteral("font of %1 px%2").arg(pixels).arg(font.bold() ? " bold" : ""));
            editor->setFont(font);
        } else if (which == 1) {
            const int bytes = Pick<int>({16, 16, 1, 5, 8, 32});
            Note(QStringLiteral("%1 bytes a line").arg(bytes));
            editor->SetBytesPerLine(bytes);
            ref.bytesPerLine = bytes;
        } else if (which == 2) {
            const int bytes = Pick<int>({2, 1, 3, 4});
            Note(QStringLiteral("%1 bytes a column").arg(bytes));
            editor->SetBytesPerColumn(bytes);
        } else if (which == 3) {
            Note(QStringLiteral("offsets switched"));
            editor->SetOffsetDisplay(editor->OffsetDisplay() == odHex ? odDec : odHex);
        } else {
            const QString separator = Pick<QString>({QStringLiteral(":"), QString(), QStringLiteral(" | "), QStringLiteral("::::")});
            Note(QStringLiteral("separator '%1'").arg(separator));
            editor->SetOffsetSeparator(separator);
        }
        ref.Clamp(Page());
    }
    // true when new data were loaded.
    bool Reload()
    {
        const int which = int(Below(4));
        if (which == 0) {
            // A file that is not there: nothing changes.
            Note(QStringLiteral("load a missing file"));
            if (editor->LoadDataFile(dir->filePath(QStringLiteral("missing.bin"))))
                Fail(QStringLiteral("a missing file loaded"));
            return false;
        }
        QByteArray bytes;
        QString name;
        if (which == 1 && !ref.fileName.isEmpty()) {
            name = ref.fileName;   // the same file again, as a page change in normal mode does
            bytes = ReadFile(name);
        } else {
            const std::int64_t length = Pick<std::int64_t>({0, 1, 2, 15, 16, 17, 31, 512, 1000, 5000});
            bytes = RandomBytes(OneIn(3) ? Below(3000) : length);
            name = WriteFile(QStringLiteral("data%1.bin").arg(fileNumber++ % 3), bytes);
        }
        Note(QStringLiteral("load %1 bytes").arg(bytes.size()));
        if (!editor->LoadDataFile(name)) {
            Fail(QStringLiteral("the load of %1 failed").arg(name));
            return false;
        }
        ref.Load(bytes, name);
        return true;
    }
    void Save()
    {
        if (ref.fileName.isEmpty())
            return;
        Note(QStringLiteral("save"));
        const QString backup = ref.fileName.left(ref.fileName.lastIndexOf(u'.')) + QStringLiteral(".bak");
        const bool makesBackup = ref.Modified() && !ref.backupTaken;
        const QByteArray backupBefore = ReadFile(backup);
        const bool backupThere = QFile::exists(backup);
        const QByteArray before = ref.disk;
        try {
            editor->SaveDataFile(ref.fileName);
        } catch (const Failure& failure) {
            Fail(QStringLiteral("the save failed: %1").arg(failure.Message()));
            return;
        }
        ref.Saved();
        Same("the saved file", QString::fromLatin1(ReadFile(ref.fileName).toHex()), QString::fromLatin1(ref.data.toHex()));
        // The first save after the first change of a load copies the file as it was; no later save of
        // that load touches the backup.
        if (makesBackup) {
            Same("the backup", QString::fromLatin1(ReadFile(backup).toHex()), QString::fromLatin1(before.toHex()));
            ref.backupTaken = true;
        } else {
            Same("a backup made", QFile::exists(backup), backupThere);
            Same("the backup kept", QString::fromLatin1(ReadFile(backup).toHex()), QString::fromLatin1(backupBefore.toHex()));
        }
        Same("an unfinished mark left", QFile::exists(ModelMark(backup)), false);
    }
    static QString ModelMark(const QString& backup) { return UnfinishedMarkName(backup); }
    void SetSelection()
    {
        const int which = int(Below(3));
        const std::int64_t size = ref.Size();
        std::int64_t offset = OneIn(6) ? Pick<std::int64_t>({-1, size, size + 100}) : Below(size);
        if (which == 0) {
            Note(QStringLiteral("SelStart := %1").arg(offset));
            const bool valid = offset >= 0 && offset < size;
            QString message;
            try {
                editor->SetSelStart(offset);
            } catch (const Failure& failure) {
                message = failure.Message();
            }
            Same("SelStart's failure", message, valid ? QString() : QStringLiteral("Invalid SelStart"));
            if (valid) {
                ref.anchor = ref.end = -1;
                ref.cursor = offset;
                ref.nibble = 0;
                ref.typing = false;
                ref.ShowCursor(Page());
                CheckCursorShows();
            }
        } else if (which == 1) {
            Note(QStringLiteral("SelEnd := %1").arg(offset));
            const bool valid = offset >= 0 && offset < size;
            QString message;
            try {
                editor->SetSelEnd(offset);
            } catch (const Failure& failure) {
                message = failure.Message();
            }
            Same("SelEnd's failure", message, valid ? QString() : QStringLiteral("Invalid SelEnd"));
            if (valid) {
                ref.anchor = ref.cursor;
                ref.end = offset;
                ref.typing = false;
            }
        } else {
            const TSeekOrigin origin = Pick<TSeekOrigin>({soFromBeginning, soFromCurrent, soFromEnd});
            const bool failIfOut = !OneIn(3);
            offset = Below(2 * size + 3) - size - 1;
            Note(QStringLiteral("SeekCursor(%1, %2, %3)").arg(offset).arg(int(origin)).arg(failIfOut));
            const std::int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? ref.cursor : size - 1;
            std::int64_t target = base + offset;
            bool moves = size > 0;
            if (moves && (target < 0 || target >= size)) {
                if (failIfOut)
                    moves = false;
                target = std::clamp<std::int64_t>(target, 0, size - 1);
            }
            Same("SeekCursor's result", editor->SeekCursor(offset, origin, failIfOut), moves);
            if (moves) {
                ref.anchor = ref.end = -1;
                ref.cursor = target;
                ref.nibble = 0;
                ref.typing = false;
                ref.ShowCursor(Page());
                CheckCursorShows();
            }
        }
    }
    void Find()
    {
        const std::int64_t size = ref.Size();
        QByteArray pattern;
        if (size > 0 && OneIn(2)) {
            const std::int64_t from = Below(size);
            pattern = ref.data.mid(qsizetype(from), qsizetype(1 + Below(5)));
        } else {
            pattern = RandomBytes(1 + Below(3));
        }
        const std::int64_t start = Below(size + 2) - 1;
        const std::int64_t end = OneIn(3) ? size - 1 + Below(3) : Below(size + 1);
        const bool ignoreCase = OneIn(2);
        Note(QStringLiteral("find %1 from %2 to %3%4").arg(QString::fromLatin1(pattern.toHex())).arg(start).arg(end).arg(ignoreCase ? " ignoring case" : ""));
        // The leftmost occurrence that begins at or after the start and ends by the end.
        std::int64_t expected = -1;
        const std::int64_t last = std::min(end, size - 1);
        for (std::int64_t p = std::max<std::int64_t>(start, 0); expected < 0 && p + pattern.size() - 1 <= last; ++p) {
            bool match = true;
            for (qsizetype k = 0; match && k < pattern.size(); ++k) {
                const std::uint8_t a = ref.At(p + k), b = std::uint8_t(pattern[k]);
                match = ignoreCase ? Windows1252Lower(a) == Windows1252Lower(b) : a == b;
            }
            if (match)
                expected = p;
        }
        Same("the match", editor->FindPattern(pattern.constData(), pattern.size(), start, end, ignoreCase, OneIn(2)), expected);
    }

    // ---- Checks ----
    // The key's release is told once, and so is each modifier's (a keyboard sends them as keys of their own).
    void CheckKeyUp(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int modifierKeys = int(bool(modifiers & Qt::ShiftModifier)) + int(bool(modifiers & Qt::ControlModifier))
                                 + int(bool(modifiers & Qt::AltModifier));
        Same("the releases of the key", int(std::count(keysReleased.begin(), keysReleased.end(), key)), 1);
        Same("the releases told", int(keysReleased.size()), 1 + modifierKeys);
    }
    void CheckCursorShows()
    {
        if (ref.Size() == 0)
            return;
        const std::int64_t row = editor->CursorOffset() / ref.bytesPerLine;
        if (row < editor->TopRow() || row >= editor->TopRow() + editor->RowsPerPage())
            Fail(QStringLiteral("the cursor's row %1 does not show (rows %2 .. %3)")
                     .arg(row)
                     .arg(editor->TopRow())
                     .arg(editor->TopRow() + editor->RowsPerPage() - 1));
    }
    bool Check()
    {
        if (failed)
            return false;
        const std::int64_t size = ref.Size();
        if (!Same("ByteCount", editor->ByteCount(), size))
            return false;
        const std::vector<bool> marks = ref.Marks();
        for (std::int64_t i = 0; i < size; ++i) {
            if (editor->GetMemory(i) != ref.At(i)) {
                Fail(QStringLiteral("byte %1 is %2, expected %3").arg(i).arg(editor->GetMemory(i)).arg(ref.At(i)));
                return false;
            }
            if (editor->IsChanged(i) != marks[std::size_t(i)]) {
                Fail(QStringLiteral("byte %1 is %2 marked").arg(i).arg(marks[std::size_t(i)] ? "not" : "wrongly"));
                return false;
            }
        }
        return Same("Modified", editor->Modified(), ref.Modified()) && Same("CanUndo", editor->CanUndo(), ref.done > 0)
               && Same("CanRedo", editor->CanRedo(), ref.done < ref.history.size())
               && Same("the cursor", editor->CursorOffset(), ref.cursor)
               && Same("the digit", editor->CursorNibble(), ref.nibble)
               && Same("the character column", editor->InCharacterColumn(), ref.character)
               && Same("a selection", editor->HasSelection(), ref.Selected()) && Same("SelStart", editor->SelStart(), ref.SelStart())
               && Same("SelEnd", editor->SelEnd(), ref.SelEnd()) && Same("the top row", editor->TopRow(), ref.top)
               && Same("the data's name", editor->DataFileName(), ref.fileName)
               && Same("the rows per page", editor->RowsPerPage(), Page())
               && (size > 0 || Same("the cursor of empty data", editor->CursorOffset(), 0))
               && (!ref.character || Same("the digit in the character column", editor->CursorNibble(), 0));
    }
    // The page composed from tiles against Qt's own drawing, after idle moments for the tiles to be built.
    void ComparePaints()
    {
        if (editor->width() <= 0 || editor->height() <= 0)
            return;
        const QImage::Format format = OneIn(2) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        auto render = [&](bool composed) {
            editor->SetComposedText(composed);
            QImage image(editor->size(), format);
            image.fill(Qt::black);
            editor->render(&image);
            return image;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QImage qt = render(false);
            const QImage composed = render(true);
            const QString difference = test::FirstDifference(qt, composed);
            if (!difference.isEmpty()) {
                Fail(QStringLiteral("the composed page differs from Qt's: %1").arg(difference));
                return;
            }
            QCoreApplication::processEvents();   // tiles are built when idle
        }
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        host = std::make_unique<QWidget>();
        host->resize(1000, 900);
        editor = new THexEditor(host.get());
        editor->resize(649, 577);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        editor->setFocus();
        connect(editor, &THexEditor::OnKeyUp, this, [this](int key, Qt::KeyboardModifiers) { keysReleased.push_back(key); });
        connect(editor, &THexEditor::OnClick, this, [this] { ++clicks; });
    }
    void cleanup()
    {
        host.reset();
        dir.reset();
    }

    void randomRunsAgreeWithTheReference()
    {
        seed = test::SettingFromEnvironment("TESSEVO_RANDOM_SEED", kSeed);
        const int steps = int(test::SettingFromEnvironment("TESSEVO_RANDOM_STEPS", kSteps));
        random.seed(seed);
        ref = Reference{};
        Reload();
        for (step = 0; step < steps && !failed; ++step) {
            keysReleased.clear();
            const int roll = int(Below(100));
            if (roll < 22)
                TypeHexDigit();
            else if (roll < 30)
                TypeCharacter();
            else if (roll < 32)
                TypeWithControlOrAlt();
            else if (roll < 55)
                Move();
            else if (roll < 64)
                UndoOrRedo();
            else if (roll < 66)
                Copy();
            else if (roll < 76)
                Click();
            else if (roll < 80)
                Wheel();
            else if (roll < 83)
                Resize();
            else if (roll < 85)
                ChangeSettings();
            else if (roll < 88)
                Reload();
            else if (roll < 91)
                Save();
            else if (roll < 96)
                SetSelection();
            else
                Find();
            if (failed || !Check())
                break;
            editor->repaint();
            {
                // Painted whole into a small image too, whatever the widget's own size.
                QImage small(Pick<int>({1, 7, 200}), Pick<int>({1, 5, 60}), QImage::Format_RGB32);
                QPainter painter(&small);
                editor->PaintRows(painter, editor->TopRow(), editor->VisibleRows());
            }
            if (step % 40 == 0)
                ComparePaints();
            else if (OneIn(8))
                QCoreApplication::processEvents();   // an idle moment between two things done
        }
        QVERIFY(!failed);
    }
};

QTEST_MAIN(tst_HexEditorRandom)
#include "tst_hexeditor_random.moc"
