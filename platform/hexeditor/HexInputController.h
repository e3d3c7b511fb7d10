#pragma once
// The hex editor's input: what keys, the mouse, the wheel and the input method do to the cursor, the
// selection, the view and the bytes.
//
// Contract. The controller works in place on the editor's model, layout, cursor, selection and top row
// (references given at construction, which outlive it) and keeps only the state of the input itself:
// whether the last edit was typed (the next typed byte then joins its undo step), the drag under way and
// its scroll timer, and the wheel's steps under one notch. Keys go through the pure functions of
// HexCursor.h (MoveForKey, MoveCursor, ByteChangeForText); a byte that could not be read is not typed
// over (the key is taken, the bell rings). What only the widget can do (its height, scrolling the
// cursor into view, repainting, setting the top row, copy, undo and redo) it asks of its Editor. The
// widget's own part stays with the widget: the signals, the focus, the events the controller does not
// take (each handler says when it takes one).

#include "platform/hexeditor/model/ByteModel.h"
#include "platform/hexeditor/model/HexCursor.h"
#include "platform/hexeditor/model/HexLayout.h"

#include <QPointF>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <optional>

class QInputMethodEvent;
class QKeyEvent;

namespace tessevo {

class HexInputController {
public:
    // What the controller asks of the editor it serves.
    class Editor {
    public:
        virtual int RowsHeight() const = 0;                 // the height the rows show in, in pixels
        virtual void ShowCursor() = 0;                      // scrolls so that the cursor's row shows, repaints
        virtual void Repaint() = 0;
        virtual void ScrollToRow(std::int64_t row) = 0;     // the top row, brought inside; repaints on a change
        virtual void CopyCommand() = 0;                     // Ctrl+C
        virtual void UndoCommand() = 0;                     // Ctrl+Z
        virtual void RedoCommand() = 0;                     // Ctrl+Y, Ctrl+Shift+Z

    protected:
        ~Editor() = default;
    };

    HexInputController(Editor& editor, ByteModel& model, const HexLayout& layout, HexCursor& cursor,
                       HexSelection& selection, std::int64_t& topRow);
    HexInputController(const HexInputController&) = delete;
    HexInputController& operator=(const HexInputController&) = delete;

    // ---- The run of typing ----
    // Anything but typing ends it: the next typed byte starts an undo step of its own.
    void EndTyping() { typing_ = false; }
    // A new file: no typing run, no drag.
    void Reset();

    // ---- Keys ----
    // Handles a key press; false when the key is not the editor's (the widget passes it on).
    bool KeyPress(const QKeyEvent& event);
    // Tab and Shift+Tab: true when the key leaves the editor (forward set to the direction), false when
    // it moves between the two columns; nothing for any other key.
    std::optional<bool> TabLeaves(const QKeyEvent& event, bool* forward) const;
    // Copy, undo and redo belong to the editor while it has the focus: whether event is one of them.
    static bool TakesShortcut(const QKeyEvent& event);
    // One typed character at the cursor; false when it changes nothing and the key is not taken.
    bool TypeText(const QString& text);
    // What the system's input method composes (a dead key and a letter: ê, ü), typed character by
    // character; nothing is shown while it is composed.
    void InputMethod(const QInputMethodEvent& event);
    // The answers of the editor's input method queries; nothing for the queries it leaves to QWidget.
    std::optional<QVariant> InputMethodQuery(Qt::InputMethodQuery query) const;
    // The cell the next character goes into, in the widget's pixels.
    QRect CursorCell() const;
    // The editor got the focus: by Tab the cursor stands in the digits, by Shift+Tab in the characters.
    void FocusIn(Qt::FocusReason reason);

    // ---- Mouse and wheel ----
    // A press of the left button at point (the widget has taken the focus): places the cursor, with
    // Shift extends the selection, and begins a drag.
    void MousePress(QPointF point, bool extend);
    // The pointer moved with the left button held: the drag's end follows it; above or below the rows,
    // the view goes on scrolling while it stays there.
    void MouseMove(QPointF point, bool leftButtonHeld);
    // The left button was released: true when it ends a click or drag begun in the editor.
    bool MouseRelease();
    // The wheel turned by angleDelta (eighths of a degree, 120 a notch): three rows a notch, the steps
    // under a notch kept for the next turn.
    void Wheel(int angleDelta);

private:
    void MoveTo(const HexCursor& next, bool select);
    void DragTo(QPointF point);            // the drag's end follows the pointer (and the view, the end)
    bool IsUnreadable(std::int64_t offset) const;

    Editor& editor_;
    ByteModel& model_;
    const HexLayout& layout_;
    HexCursor& cursor_;
    HexSelection& selection_;
    std::int64_t& topRow_;
    bool typing_ = false;                  // the last edit was typed: the next typed byte joins it
    bool dragging_ = false;
    std::int64_t dragAnchor_ = 0;          // the byte a drag began on
    QPointF dragPoint_;                    // where the pointer of a drag stands now
    QTimer dragScroll_;                    // scrolls on while a drag holds the pointer above or below
    int wheelRemainder_ = 0;               // wheel steps under one notch, kept for the next event
};

}  // namespace tessevo
