#include "platform/hexeditor/THexEditor.h"

#include "core/CommandBoundary.h"
#include "core/IoStatus.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tessevo {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Which key an event is of, the same at its press and at its release.
quint64 KeyIdentity(const QKeyEvent& event)
{
    if (event.nativeScanCode() != 0)
        return (quint64(1) << 32) | event.nativeScanCode();
    return quint64(std::uint32_t(event.key()));
}

}  // namespace

THexEditor::THexEditor(QWidget* parent)
    : QWidget(parent), input_(*this, model_, layout_, cursor_, selection_, topRow_)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);   // dead keys compose into the character typed
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(16);
    setFont(fixed);
    UpdateMetrics();
}

// ---- Settings ----

void THexEditor::SetBytesPerLine(int count)
{
    layout_.bytesPerLine = std::clamp(count, 1, 256);
    layout_.bytesPerColumn = std::min(layout_.bytesPerColumn, layout_.bytesPerLine);
    UpdateMetrics();
}

void THexEditor::SetBytesPerColumn(int count)
{
    layout_.bytesPerColumn = std::clamp(count, 1, layout_.bytesPerLine);
    UpdateMetrics();
}

void THexEditor::SetOffsetDisplay(TOffsetDisplay display)
{
    offsetDisplay_ = display;
    UpdateMetrics();
}

void THexEditor::SetOffsetSeparator(const QString& separator)
{
    offsetSeparator_ = separator;
    UpdateMetrics();
}

void THexEditor::SetTranslation(TTranslation translation)
{
    translation_ = translation;
    update();
}

void THexEditor::SetFocusFrame(bool on)
{
    focusFrame_ = on;
    update();
}

void THexEditor::SetColors(const THexEditorColors& colors)
{
    colors_ = colors;
    update();
}

int THexEditor::OffsetDigits() const
{
    // Eight digits, more when the last offset needs them.
    const int base = offsetDisplay_ == odHex ? 16 : 10;
    int digits = 1;
    for (std::int64_t rest = std::max<std::int64_t>(model_.Size() - 1, 0); rest >= base; rest /= base)
        ++digits;
    return std::max(kOffsetDigits, digits);
}

int THexEditor::OffsetWidening() const
{
    return int(std::ceil(std::max(layout_.offsetDigits - kOffsetDigits, 0) * layout_.charWidth));
}

void THexEditor::UpdateMetrics()
{
    const QFontMetricsF metrics(font());
    // The advance as the text engine lays it out: a hinted font's may be fractional (9.625 px for a
    // 16 px DejaVu Sans Mono), and rounding it would drift the columns by a pixel every few cells.
    layout_.charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    // Loading a file changes nothing of this: the glyphs and the painter's tiles are kept.
    painter_.SetFont(font(), offsetSeparator_);
    // Rows as close as the font's height allows without a blank line of pixels between them (rounded
    // down): a 16 px DejaVu Sans Mono (18.6 px) gives 18 px rows, so the 32 rows of a 512-byte page fit
    // the hex editor window's 577 px editor, as they did with the 18 px rows of the original Courier.
    layout_.rowHeight = std::max(1, int(std::floor(metrics.height())));
    const int widening = OffsetWidening();
    layout_.offsetDigits = OffsetDigits();
    layout_.separatorCells = int(offsetSeparator_.size());
    // Where the widget is not given the room (OffsetWidening), long offsets close up the row rather
    // than cut its last characters.
    layout_.FitWidth(width());
    topRow_ = layout_.ClampTopRow(topRow_, model_.Size(), height());
    update();
    if (OffsetWidening() != widening)
        emit OnOffsetWidthChanged();
}

// ---- Data ----

bool THexEditor::LoadDataFile(const QString& name, int* hostError)
{
    if (!model_.Load(name, hostError))
        return false;
    changeReported_ = false;
    // The column stays: typing characters across a change of page goes on in the character column.
    cursor_ = HexCursor{0, 0, cursor_.character};
    selection_.Clear();
    undone_.Clear();
    topRow_ = 0;
    input_.Reset();
    UpdateMetrics();
    return true;
}

void THexEditor::SaveDataFile(const QString& name)
{
    input_.EndTyping();
    model_.Save(name, createBackup_, backupExtension_);
    update();   // the marks are gone
}

void THexEditor::ReportChangedFile() const
{
    if (changeReported_ || !model_.ChangedOnDisk())
        return;
    changeReported_ = true;
    emit const_cast<THexEditor*>(this)->OnFileChanged();
}

bool THexEditor::IsUnreadable(std::int64_t index) const { return model_.IsUnreadable(index); }

// ---- Cursor and selection ----

std::int64_t THexEditor::SelStart() const { return selection_.Active() ? selection_.anchor : cursor_.offset; }

std::int64_t THexEditor::SelEnd() const { return selection_.Active() ? selection_.end : SelStart(); }

void THexEditor::SetSelStart(std::int64_t offset)
{
    if (offset < 0 || offset >= model_.Size())   // an empty editor has no byte to put the cursor on
        throw Failure(QStringLiteral("Invalid SelStart"));
    selection_.Clear();
    cursor_.offset = offset;
    cursor_.nibble = 0;
    input_.EndTyping();
    ShowCursor();
}

void THexEditor::SetSelEnd(std::int64_t offset)
{
    if (offset < 0 || offset >= model_.Size())
        throw Failure(QStringLiteral("Invalid SelEnd"));
    selection_.anchor = cursor_.offset;
    selection_.end = offset;
    input_.EndTyping();
    update();
}

bool THexEditor::SeekCursor(std::int64_t offset, TSeekOrigin origin, bool failIfOutOfRange)
{
    const std::int64_t size = model_.Size();
    if (size <= 0)
        return false;
    // From the end, 0 names the last byte (a cursor cannot stand past it).
    const std::int64_t base = origin == soFromCurrent ? cursor_.offset : origin == soFromEnd ? size - 1 : 0;
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    if (target < 0 || target >= size) {
        if (failIfOutOfRange)
            return false;
        target = std::clamp<std::int64_t>(target, 0, size - 1);
    }
    selection_.Clear();
    cursor_.offset = target;
    cursor_.nibble = 0;
    input_.EndTyping();
    ShowCursor();
    return true;
}

// ---- Search ----

std::int64_t THexEditor::FindPattern(const void* pattern, std::int64_t length, std::int64_t start,
                                     std::int64_t end, bool ignoreCase, bool text,
                                     const std::function<bool(std::int64_t)>& progress) const
{
    // ttAnsi is the only translation and leaves the pattern as it is.
    (void)text;
    const std::int64_t found =
        model_.Find(static_cast<const std::uint8_t*>(pattern), length, start, end, ignoreCase, progress);
    ReportChangedFile();
    return found;
}

// ---- Undo ----

bool THexEditor::Undo() { return StepThroughHistory(&ByteModel::Undo); }

bool THexEditor::Redo() { return StepThroughHistory(&ByteModel::Redo); }

bool THexEditor::StepThroughHistory(bool (ByteModel::*step)(std::int64_t*, std::int64_t*))
{
    std::int64_t first = 0, end = 0;
    if (!(model_.*step)(&first, &end))
        return false;
    undone_.Add(first, end);
    input_.EndTyping();
    selection_.Clear();
    cursor_.offset = first;
    cursor_.nibble = 0;
    ShowCursor();
    return true;
}

// ---- View ----

void THexEditor::SetTopRow(std::int64_t row)
{
    const std::int64_t top = layout_.ClampTopRow(row, model_.Size(), height());
    if (top != topRow_) {
        topRow_ = top;
        update();
    }
}

int THexEditor::VisibleRows() const { return layout_.VisibleRows(height()); }

int THexEditor::RowsPerPage() const { return layout_.RowsPerPage(height()); }

void THexEditor::ShowCursor()
{
    const std::int64_t top = layout_.TopRowShowing(layout_.RowOf(cursor_.offset), topRow_, height());
    topRow_ = layout_.ClampTopRow(top, model_.Size(), height());
    update();
}

QString THexEditor::SelectionAsHex() const
{
    const std::int64_t size = model_.Size();
    if (size <= 0)
        return QString();
    const std::int64_t first = selection_.Active() ? selection_.First() : cursor_.offset;
    const std::int64_t count = selection_.Active() ? selection_.Count() : 1;
    // A QString holds less than 2^31 characters: a larger selection cannot go to the clipboard as text.
    if (count > (std::int64_t(std::numeric_limits<int>::max()) - 1) / 2)
        throw std::bad_alloc();
    QString text(qsizetype(count * 2), Qt::Uninitialized);
    QChar* out = text.data();
    // In blocks, as the data are read; a byte that cannot be read is copied as "??".
    constexpr std::int64_t kBlock = std::int64_t(1) << 20;
    std::vector<std::uint8_t> block(std::size_t(std::min(count, kBlock)));
    ByteRanges unreadable;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(count - done, kBlock);
        model_.Read(first + done, n, block.data(), &unreadable);
        for (std::int64_t i = 0; i < n; ++i) {
            const bool bad = !unreadable.Empty() && unreadable.Contains(first + done + i);
            *out++ = QChar(bad ? '?' : kHexDigits[block[std::size_t(i)] >> 4]);
            *out++ = QChar(bad ? '?' : kHexDigits[block[std::size_t(i)] & 0x0F]);
        }
        done += n;
    }
    ReportChangedFile();
    return text;
}

void THexEditor::CopySelectionToClipboard()
{
    if (model_.Size() <= 0)
        return;
    QGuiApplication::clipboard()->setText(SelectionAsHex());
}

// ---- Painting ----

void THexEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintRows(painter, topRow_, VisibleRows());
    if (hasFocus()) {
        // The widget's own focus frame, a dotted line just inside its edge.
        QPen pen(palette().color(QPalette::Highlight));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void THexEditor::PaintRows(QPainter& painter, std::int64_t firstRow, int rows)
{
    const HexRowPainter::PaintState state{model_, layout_, cursor_, selection_, colors_, font(), offsetDisplay_,
                                          focusFrame_};
    painter_.PaintRows(painter, state, firstRow, rows, width());
    // The rows read may have found the file changed behind the editor's back.
    ReportChangedFile();
}

// ---- Input ----

bool THexEditor::event(QEvent* event)
{
    // A key that is a shortcut of the window reaches the editor only as this question.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        pressedKeys_.insert(KeyIdentity(*static_cast<QKeyEvent*>(event)));
    if (event->type() == QEvent::KeyPress) {
        // Alone in its window, the editor keeps Tab for its two columns.
        auto* key = static_cast<QKeyEvent*>(event);
        bool forward = true;
        if (const std::optional<bool> leaves = input_.TabLeaves(*key, &forward)) {
            if (*leaves && hasFocus() && focusNextPrevChild(forward))
                return true;
            keyPressEvent(key);
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu && contextMenuPolicy() == Qt::CustomContextMenu
               && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key opens the menu under the cursor's cell, where the eye is, while it shows.
        const QRect cell = inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (rect().contains(cell.center())) {
            emit customContextMenuRequested(QPoint(cell.left(), std::min(cell.bottom() + 1, height() - 1)));
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        if (HexInputController::TakesShortcut(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void THexEditor::keyPressEvent(QKeyEvent* event)
{
    // A failure of a key's work (memory for the undo record or for a copy of a huge selection) is shown
    // in the error box and never crosses Qt's event dispatch.
    RunGuarded([&] {
        if (!input_.KeyPress(*event))
            QWidget::keyPressEvent(event);
    });
}

void THexEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // The input method takes the presses of the keys it composes from; the release of the last one
    // comes to the editor.
    if (!event->commitString().isEmpty())
        composedSinceRelease_ = true;
    input_.InputMethod(*event);
    event->accept();
}

QVariant THexEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (const std::optional<QVariant> answer = input_.InputMethodQuery(query))
        return *answer;
    return QWidget::inputMethodQuery(query);
}

void THexEditor::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends pairs of press and release while it repeats; only the last release is one.
    if (!event->isAutoRepeat()) {
        const bool pressedHere = pressedKeys_.remove(KeyIdentity(*event));
        const bool composed = std::exchange(composedSinceRelease_, false);
        if (pressedHere || composed)
            emit OnKeyUp(event->key(), event->modifiers());
    }
    QWidget::keyReleaseEvent(event);
}

void THexEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    input_.MousePress(event->position(), event->modifiers() & Qt::ShiftModifier);
}

void THexEditor::mouseMoveEvent(QMouseEvent* event)
{
    input_.MouseMove(event->position(), event->buttons() & Qt::LeftButton);
}

void THexEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (input_.MouseRelease())
        emit OnClick();
}

void THexEditor::wheelEvent(QWheelEvent* event)
{
    input_.Wheel(event->angleDelta().y());
    event->accept();
}

void THexEditor::resizeEvent(QResizeEvent* event)
{
    topRow_ = layout_.ClampTopRow(topRow_, model_.Size(), height());
    layout_.FitWidth(width());
    QWidget::resizeEvent(event);
}

void THexEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        UpdateMetrics();
    QWidget::changeEvent(event);
}

void THexEditor::focusInEvent(QFocusEvent* event)
{
    // Reached by Tab, the cursor stands in the digits; by Shift+Tab, in the characters: the two
    // columns are the two stops of the editor on the way through the window.
    input_.FocusIn(event->reason());
    update();
    QWidget::focusInEvent(event);
}

void THexEditor::focusOutEvent(QFocusEvent* event)
{
    // Whatever is let go from now on was pressed for a box, a prompt, a menu or another window, or
    // its press is not known to have come here.
    pressedKeys_.clear();
    composedSinceRelease_ = false;
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace tessevo
