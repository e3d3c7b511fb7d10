#include "platform/hexeditor/THexEditor.h"

#include "core/CommandBoundary.h"
#include "core/IoStatus.h"
#include "core/Windows1252.h"
#include "platform/hexeditor/model/FindPattern.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessevo {

namespace {

constexpr int kWheelRowsPerNotch = 3;
constexpr int kWheelNotch = 120;

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Glyph tiles a paint may build. A first page of random bytes needs some 1500, which cost several times
// the drawing of the page through Qt: such a page is drawn by Qt and its tiles built when idle, a slice
// of at most kTileSliceNs at a time.
constexpr int kTilesBuiltPerPaint = 100;
constexpr qint64 kTileSliceNs = 2'000'000;

}  // namespace

THexEditor::THexEditor(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);   // dead keys compose into the character typed
    setAttribute(Qt::WA_OpaquePaintEvent);
    tileTimer_.setSingleShot(true);
    tileTimer_.setInterval(0);
    connect(&tileTimer_, &QTimer::timeout, this, &THexEditor::BuildGlyphTiles);
    // A drag held above or below the rows goes on selecting, a row or so a tick, as long as it stays there.
    dragScroll_.setInterval(50);
    connect(&dragScroll_, &QTimer::timeout, this, [this] {
        if (dragging_ && model_.Size() > 0)
            DragTo(dragPoint_);
        else
            dragScroll_.stop();
    });
    for (int byte = 0; byte < 256; ++byte)
        characters_[std::size_t(byte)] = Windows1252Display(std::uint8_t(byte));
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
    return std::max(8, digits);
}

void THexEditor::FindGlyphs()
{
    // The glyphs of every digit and character, found once: painting only places them. A character the
    // font lacks gets glyph 0 and is drawn as text, so the system finds it in another font.
    rawFont_ = QRawFont::fromFont(font());
    auto glyphOf = [this](QChar character) -> quint32 {
        if (!rawFont_.isValid() || !rawFont_.supportsCharacter(character))
            return 0;
        quint32 glyph = 0;
        int count = 1;
        if (!rawFont_.glyphIndexesForChars(&character, 1, &glyph, &count) || count != 1)
            return 0;
        return glyph;
    };
    symbolChars_.clear();
    for (int digit = 0; digit < 16; ++digit)
        symbolChars_.push_back(QChar(kHexDigits[digit]));
    for (int byte = 0; byte < 256; ++byte)
        symbolChars_.push_back(characters_[std::size_t(byte)]);
    for (const QChar character : offsetSeparator_)
        symbolChars_.push_back(character);
    symbolGlyphs_.clear();
    for (const QChar character : symbolChars_)
        symbolGlyphs_.push_back(glyphOf(character));
    composer_.SetKinds(kTextKinds);
    composer_.SetFont(font(), rawFont_, symbolGlyphs_);
    // The symbols are numbered anew (a separator of another length has another count): the page placed
    // last, whose tiles an idle moment may be about to build, was placed in the old numbering.
    tileTimer_.stop();
    for (std::vector<PlacedSymbol>& placed : placed_)
        placed.clear();
    marks_.clear();
}

void THexEditor::UpdateMetrics()
{
    const QFontMetricsF metrics(font());
    // The advance as the text engine lays it out: a hinted font's may be fractional (9.625 px for a
    // 16 px DejaVu Sans Mono), and rounding it would drift the columns by a pixel every few cells.
    layout_.charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    // Loading a file changes nothing of this: the glyphs and the composer's tiles are kept.
    if (symbolGlyphs_.empty() || glyphsFont_ != font() || glyphsSeparator_ != offsetSeparator_) {
        FindGlyphs();
        glyphsFont_ = font();
        glyphsSeparator_ = offsetSeparator_;
    }
    // Rows as close as the font's height allows without a blank line of pixels between them (rounded
    // down): a 16 px DejaVu Sans Mono (18.6 px) gives 18 px rows, so the 32 rows of a 512-byte page fit
    // the hex editor window's 577 px editor, as they did with the 18 px rows of the original Courier.
    layout_.rowHeight = std::max(1, int(std::floor(metrics.height())));
    ascent_ = int(std::ceil(metrics.ascent()));
    layout_.offsetDigits = OffsetDigits();
    layout_.separatorCells = int(offsetSeparator_.size());
    layout_.FitWidth(width());   // long decimal offsets close up the row rather than cut its last characters
    topRow_ = layout_.ClampTopRow(topRow_, model_.Size(), height());
    update();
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
    typing_ = false;
    dragging_ = false;
    UpdateMetrics();
    return true;
}

void THexEditor::SaveDataFile(const QString& name)
{
    typing_ = false;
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

bool THexEditor::IsUnreadable(std::int64_t index) const
{
    std::uint8_t byte = 0;
    ByteRanges unreadable;
    model_.Read(index, 1, &byte, &unreadable);
    return !unreadable.Empty();
}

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
    typing_ = false;
    ShowCursor();
}

void THexEditor::SetSelEnd(std::int64_t offset)
{
    if (offset < 0 || offset >= model_.Size())
        throw Failure(QStringLiteral("Invalid SelEnd"));
    selection_.anchor = cursor_.offset;
    selection_.end = offset;
    typing_ = false;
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
    typing_ = false;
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

bool THexEditor::Undo()
{
    std::int64_t first = 0, end = 0;
    if (!model_.Undo(&first, &end))
        return false;
    undone_.Add(first, end);
    typing_ = false;
    selection_.Clear();
    cursor_.offset = first;
    cursor_.nibble = 0;
    ShowCursor();
    return true;
}

bool THexEditor::Redo()
{
    std::int64_t first = 0, end = 0;
    if (!model_.Redo(&first, &end))
        return false;
    undone_.Add(first, end);
    typing_ = false;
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

void THexEditor::MoveTo(const HexCursor& cursor, bool select)
{
    if (select && model_.Size() > 0) {
        if (!selection_.Active())
            selection_.anchor = cursor_.offset;
        selection_.end = cursor.offset;
    } else {
        selection_.Clear();
    }
    cursor_ = cursor;
    ShowCursor();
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

QColor THexEditor::TextColour(int kind) const
{
    switch (kind) {
    case kOddText: return colors_.OddColumn;
    case kEvenText: return colors_.EvenColumn;
    case kChangedText: return colors_.ChangedText;
    case kSelectedText: return colors_.PositionText;
    case kUnreadableText: return colors_.Unreadable;
    default: return colors_.Offset;
    }
}

QColor THexEditor::BackgroundOf(int kind) const
{
    switch (kind) {
    case kChangedText: return colors_.ChangedBackground;
    case kSelectedText: return colors_.PositionBackground;
    default: return colors_.Background;
    }
}

void THexEditor::PlaceRows(std::int64_t firstRow, int rows)
{
    const HexLayout& L = layout_;
    const std::int64_t size = model_.Size();
    // The bytes of the rows to place, read once.
    const std::int64_t firstByte = L.RowStart(std::max<std::int64_t>(firstRow, 0));
    rowBytes_.resize(std::size_t(std::max(rows, 0)) * std::size_t(L.bytesPerLine));
    ByteRanges unreadable;
    model_.Read(firstByte, std::int64_t(rowBytes_.size()), rowBytes_.data(), &unreadable);
    const bool anyUnreadable = !unreadable.Empty();
    const bool anyMarks = !model_.ChangeMarks().Empty();
    const double cw = L.charWidth;
    const int rowHeight = L.rowHeight;
    const int base = offsetDisplay_ == odHex ? 16 : 10;
    for (std::vector<PlacedSymbol>& placed : placed_)
        placed.clear();
    marks_.clear();

    const std::int64_t rowCount = L.RowCount(size);
    for (int r = 0; r < rows; ++r) {
        const std::int64_t row = firstRow + r;
        // Rows before the data, like those after them, are blank.
        if (row < 0)
            continue;
        if (row >= rowCount)
            break;
        const std::int64_t rowStart = L.RowStart(row);
        const int y = L.RowY(row, firstRow);
        const int baseline = y + ascent_;
        const int count = int(std::min<std::int64_t>(L.bytesPerLine, size - rowStart));

        // The offset, upper-case hex or decimal, zero-filled to its digits (more when it needs them),
        // and its separator.
        std::array<int, 24> digits{};
        int digitCount = 0;
        for (std::uint64_t rest = std::uint64_t(rowStart); digitCount == 0 || rest > 0; rest /= unsigned(base))
            digits[std::size_t(digitCount++)] = int(rest % unsigned(base));
        const int shown = std::max(digitCount, L.offsetDigits);
        for (int i = 0; i < shown; ++i) {
            const int place = shown - 1 - i;
            placed_[kOffsetText].push_back({L.CellX(i), baseline, place < digitCount ? digits[std::size_t(place)] : 0});
        }
        for (int i = 0; i < int(offsetSeparator_.size()); ++i)
            placed_[kOffsetText].push_back({L.CellX(shown + i), baseline, kSeparatorSymbols + i});

        for (int c = 0; c < count; ++c) {
            const std::int64_t at = rowStart + c;
            const std::uint8_t byte = rowBytes_[std::size_t(at - firstByte)];
            const bool selected = selection_.Contains(at);
            const bool changed = anyMarks && model_.IsChanged(at);
            const int hexCell = L.HexCell(c, 0);
            const int charCell = L.CharCell(c);
            int hexKind = L.GroupOf(c) % 2 == 0 ? kOddText : kEvenText;   // the first group is odd
            int charKind = kOffsetText;
            if (selected || changed) {
                hexKind = charKind = selected ? kSelectedText : kChangedText;
                // The blank after a byte joins the next byte's background when that one is marked alike.
                const bool joins = c + 1 < count
                                   && (selected ? selection_.Contains(at + 1)
                                                : !selection_.Contains(at + 1) && model_.IsChanged(at + 1));
                const int hexCells = joins ? L.HexCell(c + 1, 0) - hexCell : 2;
                marks_.push_back({QRectF(L.CellX(hexCell), y, hexCells * cw, rowHeight), selected});
                marks_.push_back({QRectF(L.CellX(charCell), y, cw, rowHeight), selected});
            }
            if (anyUnreadable && unreadable.Contains(at)) {
                // Not a value: "??" in both columns, in a colour of its own (a selection still shows).
                const int kind = selected ? kSelectedText : kUnreadableText;
                placed_[std::size_t(kind)].push_back({L.CellX(hexCell), baseline, kCharSymbols + '?'});
                placed_[std::size_t(kind)].push_back({L.CellX(hexCell + 1), baseline, kCharSymbols + '?'});
                placed_[std::size_t(kind)].push_back({L.CellX(charCell), baseline, kCharSymbols + '?'});
                continue;
            }
            placed_[std::size_t(hexKind)].push_back({L.CellX(hexCell), baseline, byte >> 4});
            placed_[std::size_t(hexKind)].push_back({L.CellX(hexCell + 1), baseline, byte & 0x0F});
            placed_[std::size_t(charKind)].push_back({L.CellX(charCell), baseline, kCharSymbols + byte});
        }
    }
    ReportChangedFile();
}

void THexEditor::PaintRows(QPainter& painter, std::int64_t firstRow, int rows)
{
    const HexLayout& L = layout_;
    const int width = painter.device() ? painter.device()->width() : this->width();
    const int bottom = L.RowY(firstRow + rows, firstRow);
    const std::int64_t size = model_.Size();
    const double cw = L.charWidth;
    const int rowHeight = L.rowHeight;

    // Every glyph is placed on its own cell and drawn by colour, marks under them: no text is laid out
    // while painting, and the columns line up whatever the font's advance.
    PlaceRows(firstRow, rows);
    if (!ComposeRows(painter, width, bottom))
        PaintRowsThroughQt(painter, width, bottom);

    // The cursor's cell: framed in the column it types into, dotted in the other one, and the digit that
    // the next key sets underlined.
    const std::int64_t cursorRow = L.RowOf(cursor_.offset);
    if (focusFrame_ && size > 0 && cursorRow >= firstRow && cursorRow < firstRow + rows) {
        const int y = L.RowY(cursorRow, firstRow);
        const int c = L.ColumnOf(cursor_.offset);
        const QRectF hexCellRect(L.CellX(L.HexCell(c, 0)) - 1, y, 2 * cw + 1, rowHeight - 1);
        const QRectF charCellRect(L.CellX(L.CharCell(c)) - 1, y, cw + 1, rowHeight - 1);
        const QPen solid(colors_.CursorFrame, 1);
        QPen dotted = solid;
        dotted.setStyle(Qt::DotLine);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(cursor_.character ? dotted : solid);
        painter.drawRect(hexCellRect);
        painter.setPen(cursor_.character ? solid : dotted);
        painter.drawRect(charCellRect);
        if (!cursor_.character) {
            const double x = L.CellX(L.HexCell(c, cursor_.nibble));
            painter.fillRect(QRectF(x, y + rowHeight - 3, cw, 2), colors_.CursorFrame);
        }
    }
}

void THexEditor::PaintRowsThroughQt(QPainter& painter, int width, int bottom)
{
    painter.fillRect(QRect(0, 0, width, bottom), colors_.Background);
    for (const MarkFill& mark : marks_)
        painter.fillRect(mark.rect, mark.selected ? colors_.PositionBackground : colors_.ChangedBackground);
    painter.setFont(font());
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (int kind = 0; kind < kTextKinds; ++kind) {
        painter.setPen(TextColour(kind));
        glyphs.clear();
        positions.clear();
        for (const PlacedSymbol& placed : placed_[std::size_t(kind)])
            if (const quint32 glyph = symbolGlyphs_[std::size_t(placed.symbol)]) {
                glyphs.append(glyph);
                positions.append(QPointF(placed.x, placed.baseline));
            }
        if (!glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(rawFont_);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        // A character the font lacks, as text: the system finds it in another font.
        for (const PlacedSymbol& placed : placed_[std::size_t(kind)])
            if (symbolGlyphs_[std::size_t(placed.symbol)] == 0)
                painter.drawText(QPointF(placed.x, placed.baseline), QString(symbolChars_[std::size_t(placed.symbol)]));
    }
}

bool THexEditor::ComposeRows(QPainter& painter, int width, int bottom)
{
    // Only where the result is known to be Qt's own: a raster image of a composable format, painted
    // unscaled at whole pixels, at most one rectangle of it to paint in, opaque colours laid over it.
    QPaintEngine* engine = painter.paintEngine();
    if (!composedText_ || !engine || engine->type() != QPaintEngine::Raster || width <= 0 || bottom <= 0
        || painter.hasClipping())
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    if (!GlyphComposer::Composable(image->format()) || image->devicePixelRatio() != 1.0
        || transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx())
        || transform.dy() != std::floor(transform.dy()) || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    // A widget's paint event may write only in the region the repaint covers (device pixels).
    const QRegion systemClip = engine->systemClip();
    if (systemClip.rectCount() > 1)
        return false;
    for (int kind = 0; kind < kTextKinds; ++kind)
        if (TextColour(kind).alpha() != 255 || BackgroundOf(kind).alpha() != 255)
            return false;

    GlyphComposer::Target target;
    // The pixels the raster engine itself writes into (a painter's image is never shared while it paints).
    target.bits = const_cast<uchar*>(image->constBits());
    target.stride = image->bytesPerLine();
    target.originX = int(transform.dx());
    target.originY = int(transform.dy());
    // Tiles go only where this paint lays its background: a glyph reaching past it is Qt's to draw.
    target.clip = image->rect() & QRect(target.originX, target.originY, width, bottom);
    if (!systemClip.isEmpty())
        target.clip &= systemClip.boundingRect();
    if (target.clip.isEmpty())
        return false;
    target.format = image->format();
    for (int kind = 0; kind < kTextKinds; ++kind)
        composer_.SetColours(kind, TextColour(kind), BackgroundOf(kind));
    int missing = 0;
    for (int kind = 0; kind < kTextKinds; ++kind)
        for (const PlacedSymbol& placed : placed_[std::size_t(kind)])
            if (symbolGlyphs_[std::size_t(placed.symbol)] != 0
                && !composer_.HasTile(kind, placed.symbol, placed.x, target.format))
                ++missing;
    if (missing > kTilesBuiltPerPaint) {
        tileFormat_ = target.format;
        if (!tileTimer_.isActive())
            tileTimer_.start();
        return false;
    }

    painter.fillRect(QRect(0, 0, width, bottom), colors_.Background);
    // What is laid over the background: the marks, then every glyph's box as it goes.
    taken_.Reset(target.clip);
    target.taken = &taken_;
    for (const MarkFill& mark : marks_) {
        painter.fillRect(mark.rect, mark.selected ? colors_.PositionBackground : colors_.ChangedBackground);
        const QRectF device = mark.rect.translated(target.originX, target.originY);
        taken_.Mark(QRect(QPoint(int(std::floor(device.left())) - 1, int(std::floor(device.top())) - 1),
                          QPoint(int(std::ceil(device.right())) + 1, int(std::ceil(device.bottom())) + 1)));
    }
    painter.setFont(font());
    for (int kind = 0; kind < kTextKinds; ++kind) {
        // The marked kinds lie on their marks' colours, which the pixels themselves are checked for.
        const bool plain = kind != kChangedText && kind != kSelectedText;
        for (const PlacedSymbol& placed : placed_[std::size_t(kind)])
            if (symbolGlyphs_[std::size_t(placed.symbol)] != 0)
                composer_.Draw(target, painter, kind, placed.symbol, placed.x, placed.baseline, plain);
        painter.setPen(TextColour(kind));
        for (const PlacedSymbol& placed : placed_[std::size_t(kind)])
            if (symbolGlyphs_[std::size_t(placed.symbol)] == 0) {
                // Drawn from another font, anywhere: from now on every pixel is looked at.
                painter.drawText(QPointF(placed.x, placed.baseline), QString(symbolChars_[std::size_t(placed.symbol)]));
                taken_.MarkAll();
            }
    }
    ++composedPaints_;
    return true;
}

void THexEditor::BuildGlyphTiles()
{
    // The tiles of the page painted last, so that its next paint is composed.
    QElapsedTimer clock;
    clock.start();
    for (int kind = 0; kind < kTextKinds; ++kind)
        for (const PlacedSymbol& placed : placed_[std::size_t(kind)]) {
            if (symbolGlyphs_[std::size_t(placed.symbol)] == 0
                || composer_.HasTile(kind, placed.symbol, placed.x, tileFormat_))
                continue;
            composer_.Prepare(kind, placed.symbol, placed.x, tileFormat_);
            if (clock.nsecsElapsed() > kTileSliceNs) {
                tileTimer_.start();   // the rest in the next idle moment
                return;
            }
        }
}

// ---- Input ----

bool THexEditor::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Tab goes from the digits to the characters, and from the characters on to the next control;
        // Shift+Tab the other way. Alone in its window, the editor keeps Tab for its two columns.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            const bool leaves = forward == cursor_.character
                                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (leaves && hasFocus() && focusNextPrevChild(forward))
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
        // Copy, undo and redo belong to the editor while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier)
            && (key->key() == Qt::Key_C || key->key() == Qt::Key_Z || key->key() == Qt::Key_Y)) {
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
    RunGuarded([&] { HandleKey(event); });
}

void THexEditor::HandleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    if (control && !(modifiers & Qt::AltModifier)) {
        switch (event->key()) {
        case Qt::Key_C:
            // A selection too large for the clipboard's text says so, from inside the key event too.
            RunGuarded([this] { CopySelectionToClipboard(); });
            return;
        case Qt::Key_Z:
            if (modifiers & Qt::ShiftModifier)
                Redo();
            else
                Undo();
            return;
        case Qt::Key_Y: Redo(); return;
        default: break;
        }
    }

    if (const std::optional<HexMove> move = MoveForKey(event->key(), modifiers)) {
        typing_ = false;
        const bool select = (modifiers & Qt::ShiftModifier) && *move != HexMove::SwitchColumn;
        const HexCursor next = MoveCursor(cursor_, *move, model_.Size(), layout_.bytesPerLine, RowsPerPage());
        if (*move == HexMove::SwitchColumn) {
            cursor_ = next;
            update();
            return;
        }
        // A page key turns the page: the view moves with the cursor, which keeps its place on screen.
        if (*move == HexMove::PageUp || *move == HexMove::PageDown)
            topRow_ = layout_.ClampTopRow(topRow_ + layout_.RowOf(next.offset) - layout_.RowOf(cursor_.offset),
                                          model_.Size(), height());
        MoveTo(next, select);
        return;
    }

    if (!control && !(modifiers & Qt::AltModifier) && TypeText(event->text()))
        return;
    QWidget::keyPressEvent(event);
}

bool THexEditor::TypeText(const QString& text)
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
    ShowCursor();
    return true;
}

void THexEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // Each character of the text is typed as a key would type it; nothing is shown while it is composed.
    RunGuarded([&] {
        const QString text = event->commitString();
        for (qsizetype i = 0; i < text.size(); ++i)
            TypeText(text.mid(i, 1));
    });
    event->accept();
}

QVariant THexEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    case Qt::ImCursorRectangle: {
        // The cell the next character goes into, for the input method's own window.
        const HexLayout& L = layout_;
        const int y = L.RowY(L.RowOf(cursor_.offset), topRow_);
        const int c = L.ColumnOf(cursor_.offset);
        const double x = cursor_.character ? L.CharX(c) : L.HexDigitX(c, cursor_.nibble);
        return QRect(int(x), y, int(std::ceil(L.charWidth)), L.rowHeight);
    }
    default: return QWidget::inputMethodQuery(query);
    }
}

void THexEditor::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends pairs of press and release while it repeats; only the last release is one.
    if (!event->isAutoRepeat())
        emit OnKeyUp(event->key(), event->modifiers());
    QWidget::keyReleaseEvent(event);
}

void THexEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    typing_ = false;
    dragging_ = true;   // the release tells the click, also on an empty editor
    if (model_.Size() <= 0)
        return;
    const HexHit hit = layout_.HitTest(event->position().x(), int(event->position().y()), topRow_, model_.Size());
    const HexCursor next{hit.offset, hit.nibble, hit.character};
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    MoveTo(next, extend);
    dragAnchor_ = extend && selection_.Active() ? selection_.anchor : next.offset;
}

void THexEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton) || model_.Size() <= 0)
        return;
    dragPoint_ = event->position();
    DragTo(dragPoint_);
    const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= height();
    if (outside && !dragScroll_.isActive())
        dragScroll_.start();
    else if (!outside)
        dragScroll_.stop();
}

void THexEditor::DragTo(QPointF point)
{
    const HexHit hit = layout_.HitTest(point.x(), int(point.y()), topRow_, model_.Size());
    // Back on the byte where the drag began, nothing is selected.
    cursor_ = HexCursor{hit.offset, hit.offset == dragAnchor_ ? cursor_.nibble : 0, cursor_.character};
    if (hit.offset == dragAnchor_)
        selection_.Clear();
    else
        selection_ = HexSelection{dragAnchor_, hit.offset};
    ShowCursor();
}

void THexEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool clicked = dragging_;
    dragging_ = false;
    dragScroll_.stop();
    if (clicked)
        emit OnClick();
}

void THexEditor::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() + wheelRemainder_;
    const int notches = steps / kWheelNotch;
    wheelRemainder_ = steps % kWheelNotch;
    if (notches != 0)
        SetTopRow(topRow_ - std::int64_t(notches) * kWheelRowsPerNotch);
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
    if (event->reason() == Qt::TabFocusReason)
        cursor_.character = false;
    else if (event->reason() == Qt::BacktabFocusReason)
        cursor_.character = true;
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        cursor_.nibble = 0;
        typing_ = false;
    }
    update();
    QWidget::focusInEvent(event);
}

void THexEditor::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace tessevo
