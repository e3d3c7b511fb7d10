#pragma once
// The hex editor control: shows the bytes of a file it loads by name into a private working copy, lets
// the user overwrite them in the hex digits (two digits a byte) or in the characters (Windows-1252), and
// saves them back in place with an optional backup copy.
//
// The widget is its properties and the wiring between its parts. The bytes, their change marks and the
// undo history live in ByteModel; where rows, digits and characters go is HexLayout's arithmetic; the
// cursor, the selection and what keys do to them are the values and pure functions of HexCursor.h. The
// rows are painted by HexRowPainter (where THexEditorColors and TOffsetDisplay are declared); the keys,
// the mouse, the wheel and the input method go through HexInputController. Painting touches only the
// rows on screen, so its cost does not grow with the file. Sizes and offsets are 64-bit.

#include "platform/hexeditor/HexInputController.h"
#include "platform/hexeditor/HexRowPainter.h"
#include "platform/hexeditor/model/ByteModel.h"
#include "platform/hexeditor/model/HexCursor.h"
#include "platform/hexeditor/model/HexLayout.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;

namespace tessevo {

enum TTranslation { ttAnsi };          // Windows-1252 (core/Windows1252.h)
enum TScrollBars { ssNone };
enum TSeekOrigin { soFromBeginning, soFromCurrent, soFromEnd };

class THexEditor : public QWidget, private HexInputController::Editor {
    Q_OBJECT
    Q_PROPERTY(qint64 SelStart READ SelStart WRITE SetSelStart)
    Q_PROPERTY(qint64 SelEnd READ SelEnd WRITE SetSelEnd)
    Q_PROPERTY(qint64 ByteCount READ ByteCount)
    Q_PROPERTY(qint64 CursorOffset READ CursorOffset)
    Q_PROPERTY(QString DataFileName READ DataFileName)
    Q_PROPERTY(int BytesPerLine READ BytesPerLine WRITE SetBytesPerLine)
    Q_PROPERTY(int BytesPerColumn READ BytesPerColumn WRITE SetBytesPerColumn)
    Q_PROPERTY(tessevo::TOffsetDisplay OffsetDisplay READ OffsetDisplay WRITE SetOffsetDisplay)
    Q_PROPERTY(QString OffsetSeparator READ OffsetSeparator WRITE SetOffsetSeparator)
    Q_PROPERTY(tessevo::TTranslation Translation READ Translation WRITE SetTranslation)
    Q_PROPERTY(bool NoSizeChange READ NoSizeChange WRITE SetNoSizeChange)
    Q_PROPERTY(tessevo::TScrollBars ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(bool FocusFrame READ FocusFrame WRITE SetFocusFrame)
    Q_PROPERTY(bool CreateBackup READ CreateBackup WRITE SetCreateBackup)
    Q_PROPERTY(QString BackupExtension READ BackupExtension WRITE SetBackupExtension)
    Q_PROPERTY(tessevo::THexEditorColors Colors READ Colors WRITE SetColors)

public:
    explicit THexEditor(QWidget* parent = nullptr);

    // ---- Settings (a change repaints) ----
    int BytesPerLine() const { return layout_.bytesPerLine; }
    void SetBytesPerLine(int count);                 // 1 .. 256
    int BytesPerColumn() const { return layout_.bytesPerColumn; }
    void SetBytesPerColumn(int count);               // 1 .. BytesPerLine
    TOffsetDisplay OffsetDisplay() const { return offsetDisplay_; }
    void SetOffsetDisplay(TOffsetDisplay display);
    QString OffsetSeparator() const { return offsetSeparator_; }
    void SetOffsetSeparator(const QString& separator);
    TTranslation Translation() const { return translation_; }
    void SetTranslation(TTranslation translation);
    // Only overwriting is offered: a false setting is kept but inserts and deletes stay out.
    bool NoSizeChange() const { return noSizeChange_; }
    void SetNoSizeChange(bool on) { noSizeChange_ = on; }
    TScrollBars ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollBars bars) { scrollBars_ = bars; }
    bool FocusFrame() const { return focusFrame_; }
    void SetFocusFrame(bool on);
    bool CreateBackup() const { return createBackup_; }
    void SetCreateBackup(bool on) { createBackup_ = on; }
    QString BackupExtension() const { return backupExtension_; }
    void SetBackupExtension(const QString& extension) { backupExtension_ = extension; }
    THexEditorColors& Colors() { return colors_; }   // change through it, then update()
    const THexEditorColors& Colors() const { return colors_; }
    void SetColors(const THexEditorColors& colors);

    // ---- Data ----
    // Loads the file (opened read-only) into a private working copy. true when loaded: DataFileName
    // becomes name, undo, redo and change marks are cleared, the cursor goes to byte 0 (its column
    // stays), the selection is cleared, the view goes to the top. false when the file is missing or cannot be
    // read: nothing changes, and hostError (when given) receives the errno of why (ByteModel::Load).
    // Throws std::bad_alloc, the editor as it was, when the memory cannot be had.
    bool LoadDataFile(const QString& name, int* hostError = nullptr);
    // Writes the data into the file (into DataFileName() only what changed, in place); the backup, the
    // refusal of a file changed by another program and the failures are ByteModel::Save's, with
    // CreateBackup() and BackupExtension(). Throws IoError on failure (marks and modified state stay).
    void SaveDataFile(const QString& name);
    // Once, after the save that made it: where the backup went when it did not take its own name, and
    // why (ByteModel::TakeBackupNotice).
    std::optional<BackupPlace> TakeBackupNotice() { return model_.TakeBackupNotice(); }
    QString DataFileName() const { return model_.FileName(); }
    // Whether the editor holds a disk (a block device), of which no backup copy can be made.
    bool IsDevice() const { return model_.IsDevice(); }
    std::int64_t ByteCount() const { return model_.Size(); }
    // The byte at index; throws Failure("Invalid GetMemory index") when index < 0 or >= ByteCount().
    std::uint8_t GetMemory(std::int64_t index) const { return model_.At(index); }
    bool Modified() const { return model_.Modified(); }
    bool IsChanged(std::int64_t index) const { return model_.IsChanged(index); }
    // Whether the byte at index could not be read from the file (it shows as "??").
    bool IsUnreadable(std::int64_t index) const;
    const ByteRanges& ChangeMarks() const { return model_.ChangeMarks(); }
    // Equal counts, the same bytes and marks (ByteModel::ChangeCount).
    std::uint64_t ChangeCount() const { return model_.ChangeCount(); }

    // ---- Cursor and selection ----
    std::int64_t SelStart() const;         // the selection's anchor while there is one, else the cursor
    // Clears the selection and puts the cursor on offset (same column), scrolled into view; throws
    // Failure("Invalid SelStart") when offset is outside the data (always, when they are empty).
    void SetSelStart(std::int64_t offset);
    std::int64_t SelEnd() const;           // the other end of the selection (SelStart without one)
    // Selects from the cursor's byte to offset, both included; the cursor stays. Throws
    // Failure("Invalid SelEnd") when offset is outside the data.
    void SetSelEnd(std::int64_t offset);
    bool HasSelection() const { return selection_.Active(); }
    std::int64_t CursorOffset() const { return cursor_.offset; }
    bool InCharacterColumn() const { return cursor_.character; }
    int CursorNibble() const { return cursor_.nibble; }
    // Moves the cursor to offset counted from origin; false and nothing changes when there are no data
    // or (with failIfOutOfRange) the place is outside them, else it is brought inside. Clears the
    // selection, keeps the column, scrolls into view.
    bool SeekCursor(std::int64_t offset, TSeekOrigin origin = soFromBeginning, bool failIfOutOfRange = true);

    // ---- Search ----
    // The first byte of the leftmost occurrence of the pattern that begins at or after start and ends at
    // or before end (end cut down to ByteCount()-1); -1 when there is none, when length < 1 or when it
    // cannot fit. ignoreCase folds both sides with the Windows-1252 fold; text passes the pattern through
    // Translation() first (ttAnsi leaves it as it is). The pattern is raw bytes of any pointer type.
    // progress, when given, is called now and then with the offset reached; returning false stops the
    // search, which then returns -2.
    std::int64_t FindPattern(const void* pattern, std::int64_t length, std::int64_t start,
                             std::int64_t end, bool ignoreCase, bool text,
                             const std::function<bool(std::int64_t)>& progress = nullptr) const;

    // ---- Undo of overwrites (Ctrl+Z, Ctrl+Y) ----
    // Each takes back (puts again) one edit, a run of typing counting as one, and puts the cursor on its
    // first byte; false when there is nothing to take back (put again).
    bool Undo();
    bool Redo();
    bool CanUndo() const { return model_.CanUndo(); }
    bool CanRedo() const { return model_.CanRedo(); }
    // The bytes Undo and Redo changed since they were last cleared (a load clears them too). The cursor
    // lands on such a byte, not after it, so a window that writes edits back byte by byte asks for these.
    const ByteRanges& UndoneBytes() const { return undone_; }
    void ClearUndoneBytes() { undone_.Clear(); }

    // ---- View ----
    std::int64_t TopRow() const { return topRow_; }
    void SetTopRow(std::int64_t row);      // brought into 0 .. the last full page
    int VisibleRows() const;               // rows that show, a cut last one included
    int RowsPerPage() const;               // whole rows that show
    const HexLayout& Layout() const { return layout_; }
    // The offsets take kOffsetDigits cells, more when the last offset needs them (past 4 GiB in hex).
    static constexpr int kOffsetDigits = 8;
    // The pixels the offsets take beyond kOffsetDigits digits (0 at kOffsetDigits or fewer): what a
    // widget sized for eight digits must grow by to keep its rows as they are. OnOffsetWidthChanged
    // tells when it changes (a load, the offset display).
    int OffsetWidening() const;
    // Paints rows [firstRow, firstRow + rows) at the top of the painter's device: background, offsets,
    // digits, characters, marks, selection and the cursor's frame. Rows outside the data (before row 0
    // or after the last) are blank.
    void PaintRows(QPainter& painter, std::int64_t firstRow, int rows);
    // On (the default), the text of a raster-painted page is put together from glyph tiles Qt painted
    // once (GlyphComposer.h), pixel for pixel what Qt's text drawing, used when off, gives.
    void SetComposedText(bool on) { painter_.SetComposedText(on); }
    bool ComposedText() const { return painter_.ComposedText(); }
    // Paints so far whose text was composed from tiles (a page of new glyphs is Qt's to draw first).
    std::uint64_t ComposedPaints() const { return painter_.ComposedPaints(); }
    // Ctrl+C: the selected bytes (or the cursor's byte) as upper-case hex digits, two a byte.
    void CopySelectionToClipboard();
    // The text CopySelectionToClipboard puts on the clipboard.
    QString SelectionAsHex() const;

    // Takes input methods: a dead key and a letter typed into the characters give the composed letter.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void OnClick();                                        // a click placed the cursor (after it moved)
    // The release of a key whose press the editor had (auto-repeat left out), or of the key that
    // completed a character the input method composed. A key pressed while a box, a prompt or a menu
    // had the keys (the Return that closed a box) tells nothing when it is let go in the editor.
    void OnKeyUp(int key, Qt::KeyboardModifiers shift);
    // Once per load: another program changed the file, and the parts not read before no longer show
    // (ByteModel::ChangedOnDisk). Emitted from a paint or a search: connect it queued.
    void OnFileChanged();
    // OffsetWidening() changed: the offsets need more or fewer digits than before.
    void OnOffsetWidthChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // What the system's input method composes (a dead key and a letter: ê, ü) comes as its text.
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateMetrics();                  // after a change of font or of a row setting
    int OffsetDigits() const;
    void ReportChangedFile() const;
    // Undo and Redo: the model's step back or forward, then the changed bytes noted and the cursor on
    // the first of them; false when the step had nothing to do.
    bool StepThroughHistory(bool (ByteModel::*step)(std::int64_t*, std::int64_t*));

    // What the input controller asks of the widget.
    int RowsHeight() const override { return height(); }
    void ShowCursor() override;            // scrolls so that the cursor's row shows, repaints
    void Repaint() override { update(); }
    void ScrollToRow(std::int64_t row) override { SetTopRow(row); }
    void CopyCommand() override { CopySelectionToClipboard(); }
    void UndoCommand() override { Undo(); }
    void RedoCommand() override { Redo(); }

    ByteModel model_;
    HexLayout layout_;
    HexCursor cursor_;
    HexSelection selection_;
    ByteRanges undone_;                    // what Undo and Redo changed, until the window clears it
    std::int64_t topRow_ = 0;

    TOffsetDisplay offsetDisplay_ = odHex;
    QString offsetSeparator_ = QStringLiteral(":");
    TTranslation translation_ = ttAnsi;
    bool noSizeChange_ = true;
    TScrollBars scrollBars_ = ssNone;
    bool focusFrame_ = true;
    bool createBackup_ = true;
    QString backupExtension_ = QStringLiteral(".bak");
    THexEditorColors colors_;
    mutable bool changeReported_ = false;  // OnFileChanged emitted for this load
    // The keys pressed while the editor had the focus and not released yet (OnKeyUp), by the keyboard's
    // own code where the platform gives one (a key's code may differ at its release: Shift let go first).
    QSet<quint64> pressedKeys_;
    bool composedSinceRelease_ = false;    // the input method gave a character since the last release

    HexRowPainter painter_;
    HexInputController input_;
};

}  // namespace tessevo
