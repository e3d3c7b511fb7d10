#include "platform/hexeditor/HexRowPainter.h"

#include "core/Windows1252.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessevo {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Glyph tiles a paint may build. A first page of random bytes needs some 1500, which cost several times
// the drawing of the page through Qt: such a page is drawn by Qt and its tiles built when idle, a slice
// of at most kTileSliceNs at a time.
constexpr int kTilesBuiltPerPaint = 100;
constexpr qint64 kTileSliceNs = 2'000'000;

}  // namespace

HexRowPainter::HexRowPainter()
{
    tileTimer_.setSingleShot(true);
    tileTimer_.setInterval(0);
    QObject::connect(&tileTimer_, &QTimer::timeout, &tileTimer_, [this] { BuildGlyphTiles(); });
    for (int byte = 0; byte < 256; ++byte)
        characters_[std::size_t(byte)] = Windows1252Display(std::uint8_t(byte));
}

// ---- Set-up ----

void HexRowPainter::SetFont(const QFont& font, const QString& separator)
{
    ascent_ = int(std::ceil(QFontMetricsF(font).ascent()));
    // Loading a file changes nothing of this: the glyphs and the composer's tiles are kept.
    if (hasFont_ && font_ == font && separator_ == separator)
        return;
    font_ = font;
    separator_ = separator;
    hasFont_ = true;
    FindGlyphs();
}

void HexRowPainter::FindGlyphs()
{
    // The glyphs of every digit and character, found once: painting only places them. A character the
    // font lacks gets glyph 0 and is drawn as text, so the system finds it in another font.
    rawFont_ = QRawFont::fromFont(font_);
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
    for (const QChar character : separator_)
        symbolChars_.push_back(character);
    symbolGlyphs_.clear();
    for (const QChar character : symbolChars_)
        symbolGlyphs_.push_back(glyphOf(character));
    composer_.SetKinds(kTextKinds);
    composer_.SetFont(font_, rawFont_, symbolGlyphs_);
    // The symbols are numbered anew (a separator of another length has another count): the page placed
    // last, whose tiles an idle moment may be about to build, was placed in the old numbering.
    tileTimer_.stop();
    for (std::vector<PlacedSymbol>& placed : placed_)
        placed.clear();
    marks_.clear();
}

// ---- Painting ----

QColor HexRowPainter::TextColour(const THexEditorColors& colors, int kind)
{
    switch (kind) {
    case kOddText: return colors.OddColumn;
    case kEvenText: return colors.EvenColumn;
    case kChangedText: return colors.ChangedText;
    case kSelectedText: return colors.PositionText;
    case kUnreadableText: return colors.Unreadable;
    default: return colors.Offset;
    }
}

QColor HexRowPainter::BackgroundOf(const THexEditorColors& colors, int kind)
{
    switch (kind) {
    case kChangedText: return colors.ChangedBackground;
    case kSelectedText: return colors.PositionBackground;
    default: return colors.Background;
    }
}

void HexRowPainter::PaintRows(QPainter& painter, const PaintState& state, std::int64_t firstRow, int rows, int width)
{
    if (painter.device())
        width = painter.device()->width();
    const int bottom = state.layout.RowY(firstRow + rows, firstRow);
    // Every glyph is placed on its own cell and drawn by colour, marks under them: no text is laid out
    // while painting, and the columns line up whatever the font's advance.
    PlaceRows(state, firstRow, rows);
    if (!ComposeRows(painter, state, width, bottom))
        PaintRowsThroughQt(painter, state, width, bottom);
    PaintCursorFrame(painter, state, firstRow, rows);
}

void HexRowPainter::PlaceRows(const PaintState& state, std::int64_t firstRow, int rows)
{
    const HexLayout& L = state.layout;
    const ByteModel& model = state.model;
    const HexSelection& selection = state.selection;
    const std::int64_t size = model.Size();
    // The bytes of the rows to place, read once.
    const std::int64_t firstByte = L.RowStart(std::max<std::int64_t>(firstRow, 0));
    rowBytes_.resize(std::size_t(std::max(rows, 0)) * std::size_t(L.bytesPerLine));
    ByteRanges unreadable;
    model.Read(firstByte, std::int64_t(rowBytes_.size()), rowBytes_.data(), &unreadable);
    const bool anyUnreadable = !unreadable.Empty();
    const bool anyMarks = !model.ChangeMarks().Empty();
    const double cw = L.charWidth;
    const int rowHeight = L.rowHeight;
    const int base = state.offsetDisplay == odHex ? 16 : 10;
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
        for (int i = 0; i < int(separator_.size()); ++i)
            placed_[kOffsetText].push_back({L.CellX(shown + i), baseline, kSeparatorSymbols + i});

        for (int c = 0; c < count; ++c) {
            const std::int64_t at = rowStart + c;
            const std::uint8_t byte = rowBytes_[std::size_t(at - firstByte)];
            const bool selected = selection.Contains(at);
            const bool changed = anyMarks && model.IsChanged(at);
            const int hexCell = L.HexCell(c, 0);
            const int charCell = L.CharCell(c);
            int hexKind = L.GroupOf(c) % 2 == 0 ? kOddText : kEvenText;   // the first group is odd
            int charKind = kOffsetText;
            if (selected || changed) {
                hexKind = charKind = selected ? kSelectedText : kChangedText;
                // The blank after a byte joins the next byte's background when that one is marked alike.
                const bool joins = c + 1 < count
                                   && (selected ? selection.Contains(at + 1)
                                                : !selection.Contains(at + 1) && model.IsChanged(at + 1));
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
}

void HexRowPainter::PaintCursorFrame(QPainter& painter, const PaintState& state, std::int64_t firstRow, int rows)
{
    // The cursor's cell: framed in the column it types into, dotted in the other one, and the digit that
    // the next key sets underlined.
    const HexLayout& L = state.layout;
    const HexCursor& cursor = state.cursor;
    const double cw = L.charWidth;
    const int rowHeight = L.rowHeight;
    const std::int64_t cursorRow = L.RowOf(cursor.offset);
    if (!state.cursorFrame || state.model.Size() <= 0 || cursorRow < firstRow || cursorRow >= firstRow + rows)
        return;
    const int y = L.RowY(cursorRow, firstRow);
    const int c = L.ColumnOf(cursor.offset);
    const QRectF hexCellRect(L.CellX(L.HexCell(c, 0)) - 1, y, 2 * cw + 1, rowHeight - 1);
    const QRectF charCellRect(L.CellX(L.CharCell(c)) - 1, y, cw + 1, rowHeight - 1);
    const QPen solid(state.colors.CursorFrame, 1);
    QPen dotted = solid;
    dotted.setStyle(Qt::DotLine);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(cursor.character ? dotted : solid);
    painter.drawRect(hexCellRect);
    painter.setPen(cursor.character ? solid : dotted);
    painter.drawRect(charCellRect);
    if (!cursor.character) {
        const double x = L.CellX(L.HexCell(c, cursor.nibble));
        painter.fillRect(QRectF(x, y + rowHeight - 3, cw, 2), state.colors.CursorFrame);
    }
}

void HexRowPainter::PaintRowsThroughQt(QPainter& painter, const PaintState& state, int width, int bottom)
{
    const THexEditorColors& colors = state.colors;
    painter.fillRect(QRect(0, 0, width, bottom), colors.Background);
    for (const MarkFill& mark : marks_)
        painter.fillRect(mark.rect, mark.selected ? colors.PositionBackground : colors.ChangedBackground);
    painter.setFont(state.font);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (int kind = 0; kind < kTextKinds; ++kind) {
        painter.setPen(TextColour(colors, kind));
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

bool HexRowPainter::ComposeRows(QPainter& painter, const PaintState& state, int width, int bottom)
{
    const THexEditorColors& colors = state.colors;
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
        if (TextColour(colors, kind).alpha() != 255 || BackgroundOf(colors, kind).alpha() != 255)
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
        composer_.SetColours(kind, TextColour(colors, kind), BackgroundOf(colors, kind));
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

    painter.fillRect(QRect(0, 0, width, bottom), colors.Background);
    // What is laid over the background: the marks, then every glyph's box as it goes.
    taken_.Reset(target.clip);
    target.taken = &taken_;
    for (const MarkFill& mark : marks_) {
        painter.fillRect(mark.rect, mark.selected ? colors.PositionBackground : colors.ChangedBackground);
        const QRectF device = mark.rect.translated(target.originX, target.originY);
        taken_.Mark(QRect(QPoint(int(std::floor(device.left())) - 1, int(std::floor(device.top())) - 1),
                          QPoint(int(std::ceil(device.right())) + 1, int(std::ceil(device.bottom())) + 1)));
    }
    painter.setFont(state.font);
    for (int kind = 0; kind < kTextKinds; ++kind) {
        // The marked kinds lie on their marks' colours, which the pixels themselves are checked for.
        const bool plain = kind != kChangedText && kind != kSelectedText;
        for (const PlacedSymbol& placed : placed_[std::size_t(kind)])
            if (symbolGlyphs_[std::size_t(placed.symbol)] != 0)
                composer_.Draw(target, painter, kind, placed.symbol, placed.x, placed.baseline, plain);
        painter.setPen(TextColour(colors, kind));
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

void HexRowPainter::BuildGlyphTiles()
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

}  // namespace tessevo
