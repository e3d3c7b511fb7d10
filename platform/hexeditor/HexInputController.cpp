#include "platform/hexeditor/HexInputController.h"

#include "core/CommandBoundary.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <cmath>

namespace tessevo {

namespace {

constexpr int kWheelRowsPerNotch = 3;
constexpr int kWheelNotch = 120;

}  // namespace

HexInputController::HexInputController(Editor& editor, ByteModel& model, const HexLayout& layout,
                                       HexCursor& cursor, HexSelection& selection, std::int64_t& topRow)
    : editor_(editor), model_(model), layout_(layout), cursor_(cursor), selection_(selection), topRow_(topRow)
{
    // A drag held above or below the rows goes on selecting, a row or so a tick, as long as it stays there.
    dragScroll_.setInterval(50);
    QObject::connect(&dragScroll_, &QTimer::timeout, &dragScroll_, [this] {
        if (dragging_ && model_.Size() > 0)
            DragTo(dragPoint_);
        else
            dragScroll_.stop();
    });
}

void HexInputController::Reset()
{
    typing_ = false;
    dragging_ = false;
}

bool HexInputController::IsUnreadable(std::int64_t offset) const { return model_.IsUnreadable(offset); }

void HexInputController::MoveTo(const HexCursor& next, bool select)
{
    if (select && model_.Size() > 0) {
        if (!selection_.Active())
            selection_.anchor = cursor_.offset;
        selection_.end = next.offset;
    } else {
        selection_.Clear();
    }
    cursor_ = next;
    editor_.ShowCursor();
}

// ---- Keys ----

std::optional<bool> HexInputController::TabLeaves(const QKeyEvent& event, bool* forward) const
{
    // Tab goes from the digits to the characters, and from the characters on to the next control;
    // Shift+Tab the other way.
    if (event.key() != Qt::Key_Tab && event.key() != Qt::Key_Backtab)
        return std::nullopt;
    *forward = event.key() == Qt::Key_Tab && !(event.modifiers() & Qt::ShiftModifier);
    return *forward == cursor_.character && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool HexInputController::TakesShortcut(const QKeyEvent& event)
{
    return (event.modifiers() & Qt::ControlModifier)
           && (event.key() == Qt::Key_C || event.key() == Qt::Key_Z || event.key() == Qt::Key_Y);
}

bool HexInputController::KeyPress(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    if (control && !(modifiers & Qt::AltModifier)) {
        switch (event.key()) {
        case Qt::Key_C:
            // A selection too large for the clipboard's text says so, from inside the key event too.
            RunGuarded([this] { editor_.CopyCommand(); });
            return true;
        case Qt::Key_Z:
            if (modifiers & Qt::ShiftModifier)
                editor_.RedoCommand();
            else
                editor_.UndoCommand();
            return true;
        case Qt::Key_Y: editor_.RedoCommand(); return true;
        default: break;
        }
    }

    if (const std::optional<HexMove> move = MoveForKey(event.key(), modifiers)) {
        typing_ = false;
        const bool select = (modifiers & Qt::ShiftModifier) && *move != HexMove::SwitchColumn;
        const int height = editor_.RowsHeight();
        const HexCursor next =
            MoveCursor(cursor_, *move, model_.Size(), layout_.bytesPerLine, layout_.RowsPerPage(height));
        if (*move == HexMove::SwitchColumn) {
            cursor_ = next;
            editor_.Repaint();
            return true;
        }
        // A page key turns the page: the view moves with the cursor, which keeps its place on screen.
        if (*move == HexMove::PageUp || *move == HexMove::PageDown)
            topRow_ = layout_.ClampTopRow(topRow_ + layout_.RowOf(next.offset) - layout_.RowOf(cursor_.offset),
                                          model_.Size(), height);
        MoveTo(next, select);
        return true;
    }

    return !control && !(modifiers & Qt::AltModifier) && TypeText(event.text());
}

bool HexInputController::TypeText(const QString& text)
{
    if (model_.Size() <= 0)
        return false;
    if (IsUnreadable(cursor_.offset)) {
        // What could not be read is not typed over: the key is taken, and only the bell says so.
        if (!ByteChangeForText(cursor_, text, 0, model_.Size()))
            return false;
        QApplication::beep();
        return true;
    }
    const std::uint8_t current = model_.At(cursor_.offset);
    const std::optional<HexByteChange> change = ByteChangeForText(cursor_, text, current, model_.Size());
    if (!change)
        return false;
    if (!model_.Overwrite(change->offset, &change->value, 1, typing_))
        return true;
    typing_ = true;
    selection_.Clear();
    cursor_ = change->next;
    editor_.ShowCursor();
    return true;
}

void HexInputController::InputMethod(const QInputMethodEvent& event)
{
    // Each character of the text is typed as a key would type it.
    RunGuarded([&] {
        const QString text = event.commitString();
        for (qsizetype i = 0; i < text.size(); ++i)
            TypeText(text.mid(i, 1));
    });
}

std::optional<QVariant> HexInputController::InputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return QVariant(true);
    case Qt::ImHints: return QVariant(int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase));
    case Qt::ImCursorRectangle: return QVariant(CursorCell());
    default: return std::nullopt;
    }
}

QRect HexInputController::CursorCell() const
{
    // The cell the next character goes into, for the input method's own window.
    const HexLayout& L = layout_;
    const int y = L.RowY(L.RowOf(cursor_.offset), topRow_);
    const int c = L.ColumnOf(cursor_.offset);
    const double x = cursor_.character ? L.CharX(c) : L.HexDigitX(c, cursor_.nibble);
    return QRect(int(x), y, int(std::ceil(L.charWidth)), L.rowHeight);
}

void HexInputController::FocusIn(Qt::FocusReason reason)
{
    // The two columns are the two stops of the editor on the way through the window.
    if (reason == Qt::TabFocusReason)
        cursor_.character = false;
    else if (reason == Qt::BacktabFocusReason)
        cursor_.character = true;
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        cursor_.nibble = 0;
        typing_ = false;
    }
}

// ---- Mouse and wheel ----

void HexInputController::MousePress(QPointF point, bool extend)
{
    typing_ = false;
    dragging_ = true;   // the release tells the click, also on an empty editor
    if (model_.Size() <= 0)
        return;
    const HexHit hit = layout_.HitTest(point.x(), int(point.y()), topRow_, model_.Size());
    const HexCursor next{hit.offset, hit.nibble, hit.character};
    MoveTo(next, extend);
    dragAnchor_ = extend && selection_.Active() ? selection_.anchor : next.offset;
}

void HexInputController::MouseMove(QPointF point, bool leftButtonHeld)
{
    if (!dragging_ || !leftButtonHeld || model_.Size() <= 0)
        return;
    dragPoint_ = point;
    DragTo(dragPoint_);
    const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= editor_.RowsHeight();
    if (outside && !dragScroll_.isActive())
        dragScroll_.start();
    else if (!outside)
        dragScroll_.stop();
}

void HexInputController::DragTo(QPointF point)
{
    const HexHit hit = layout_.HitTest(point.x(), int(point.y()), topRow_, model_.Size());
    // Back on the byte where the drag began, nothing is selected.
    cursor_ = HexCursor{hit.offset, hit.offset == dragAnchor_ ? cursor_.nibble : 0, cursor_.character};
    if (hit.offset == dragAnchor_)
        selection_.Clear();
    else
        selection_ = HexSelection{dragAnchor_, hit.offset};
    editor_.ShowCursor();
}

bool HexInputController::MouseRelease()
{
    const bool clicked = dragging_;
    dragging_ = false;
    dragScroll_.stop();
    return clicked;
}

void HexInputController::Wheel(int angleDelta)
{
    const int steps = angleDelta + wheelRemainder_;
    const int notches = steps / kWheelNotch;
    wheelRemainder_ = steps % kWheelNotch;
    if (notches != 0)
        editor_.ScrollToRow(topRow_ - std::int64_t(notches) * kWheelRowsPerNotch);
}

}  // namespace tessevo
