#include "platform/hexeditor/GlyphComposer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessevo {

namespace {

constexpr int kFractions = 64;   // Qt places glyphs in 64ths of a pixel

// One glyph painted by Qt into image at (x, baseline), as a one-glyph run: Qt draws each glyph of a run
// on its own, so this is what a longer run gives for it.
void PaintGlyph(QPainter& painter, const QRawFont& rawFont, quint32 glyph, QPointF at)
{
    QGlyphRun run;
    run.setRawFont(rawFont);
    run.setGlyphIndexes({glyph});
    run.setPositions({at});
    painter.drawGlyphRun(QPointF(0, 0), run);
}

// Whether the count pixels from line all hold value; four at a time where SSE2 is.
inline bool AllEqual(const QRgb* line, int count, QRgb value)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(int(value));
    for (; i + 4 <= count; i += 4) {
        const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(have, wanted)) != 0xFFFF)
            return false;
    }
#endif
    for (; i < count; ++i)
        if (line[i] != value)
            return false;
    return true;
}

// count pixels copied; a row of a glyph is a few pixels, too short for a call to memcpy to pay. From
// four pixels on, the last four are copied last, over what is already there.
inline void CopyPixels(QRgb* to, const QRgb* from, int count)
{
#if defined(__SSE2__)
    if (count >= 4) {
        for (int i = 0; i + 4 < count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 4),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 4)));
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        to[i] = from[i];
}

}  // namespace

void GlyphComposer::SetFont(const QFont& font, const QRawFont& rawFont, std::vector<quint32> symbolGlyphs)
{
    font_ = font;
    rawFont_ = rawFont;
    symbolGlyphs_ = std::move(symbolGlyphs);
    // A box of four cells by two rows around the glyph: the widest glyph of a fixed-pitch font stays far
    // inside it; one that reaches its edge is never copied.
    const QFontMetricsF metrics(font);
    const int cell = int(std::ceil(std::max(metrics.maxWidth(), metrics.horizontalAdvance(QLatin1Char('W')))));
    const int line = int(std::ceil(metrics.height()));
    boxWidth_ = 4 * cell + 8;
    boxLeft_ = (boxWidth_ - cell) / 2;
    boxHeight_ = 2 * line + 8;
    boxBaseline_ = int(std::ceil(metrics.ascent())) + line / 2 + 4;
    DropTiles();
}

void GlyphComposer::SetKinds(int kinds)
{
    if (int(kinds_.size()) == kinds)
        return;
    kinds_.assign(std::size_t(kinds), Kind{});
    DropTiles();
}

void GlyphComposer::SetColours(int kind, const QColor& pen, const QColor& background)
{
    Kind& k = kinds_[std::size_t(kind)];
    if (k.pen == pen && k.background == background)
        return;
    k.pen = pen;
    k.background = background;
    k.backgroundPixel = qPremultiply(background.rgba());   // opaque: the pixel of either format
    DropTiles();
}

bool GlyphComposer::Composable(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

void GlyphComposer::DropTiles()
{
    tiles_.clear();
    pixels_.clear();
    index_.assign(kinds_.size() * symbolGlyphs_.size() * kFractions, 0);
}

void GlyphComposer::Taken::Reset(const QRect& area)
{
    area_ = area;
    everything_ = false;
    wordsPerRow_ = (area.width() + 63) / 64;
    bits_.assign(std::size_t(wordsPerRow_) * std::size_t(std::max(0, area.height())), 0);
}

void GlyphComposer::Taken::Mark(const QRect& box)
{
    const QRect inside = box & area_;
    if (!inside.isEmpty())
        TakeClear(inside);
}

bool GlyphComposer::Taken::TakeClear(const QRect& box)
{
    const int x0 = box.left() - area_.left(), x1 = box.right() + 1 - area_.left();
    const int w0 = x0 / 64, w1 = (x1 - 1) / 64;
    auto bitsFrom = [](int from, int to) {   // bits [from, to) of a word, 0 <= from < to <= 64
        return (to - from == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (to - from)) - 1) << from;
    };
    std::uint64_t* row = bits_.data() + std::size_t(box.top() - area_.top()) * std::size_t(wordsPerRow_) + w0;
    std::uint64_t seen = 0;
    if (w0 == w1) {
        // A glyph's box, nearly always: one word a row.
        const std::uint64_t mask = bitsFrom(x0 % 64, (x1 - 1) % 64 + 1);
        for (int y = 0; y < box.height(); ++y, row += wordsPerRow_) {
            seen |= *row & mask;
            *row |= mask;
        }
        return !everything_ && seen == 0;
    }
    for (int y = 0; y < box.height(); ++y, row += wordsPerRow_) {
        for (int w = w0; w <= w1; ++w) {
            const std::uint64_t mask = bitsFrom(w == w0 ? x0 % 64 : 0, w == w1 ? (x1 - 1) % 64 + 1 : 64);
            seen |= row[w - w0] & mask;
            row[w - w0] |= mask;
        }
    }
    return !everything_ && seen == 0;
}

void GlyphComposer::Draw(const Target& target, QPainter& painter, int kind, int symbol, double x, int baseline,
                         bool onPlainBackground)
{
    // Where Qt puts it: the position in 64ths, cut as Qt cuts it; the whole pixel and the sub-pixel
    // fraction, which picks the tile.
    const int fixed = int(x * kFractions);
    const Tile& tile = TileFor(kind, symbol, fixed % kFractions, target.format);
    const int left = target.originX + fixed / kFractions + tile.left;
    const int top = target.originY + baseline + tile.top;
    const quint32 glyph = symbolGlyphs_[std::size_t(symbol)];
    if (!tile.usable || left < target.clip.left() || top < target.clip.top()
        || left + tile.width > target.clip.right() + 1 || top + tile.height > target.clip.bottom() + 1) {
        // Qt changes no pixel outside the box of the pixels a tile reaches; a glyph without a tile may
        // change any.
        if (target.taken) {
            if (tile.usable)
                target.taken->Mark(QRect(left, top, tile.width, tile.height));
            else
                target.taken->MarkAll();
        }
        DrawThroughQt(painter, kind, glyph, x, baseline);
        return;
    }
    if (tile.width == 0)
        return;   // a blank
    uchar* const first = target.bits + top * target.stride + qsizetype(left) * qsizetype(sizeof(QRgb));
    const QRgb* const spans = pixels_.data() + tile.data;
    const QRgb* const pixels = spans + tile.height;
    if (target.taken && target.taken->TakeClear(QRect(left, top, tile.width, tile.height)) && onPlainBackground) {
        // Nothing but the background under the whole box: its rows go as they are.
        const QRgb* from = pixels;
        for (int row = 0; row < tile.height; ++row, from += tile.width)
            CopyPixels(reinterpret_cast<QRgb*>(first + row * target.stride), from, tile.width);
        return;
    }
    const QRgb background = kinds_[std::size_t(kind)].backgroundPixel;
    for (int row = 0; row < tile.height; ++row) {
        const int start = int(spans[row] & 0xFFFF), end = int(spans[row] >> 16);
        const auto* line = reinterpret_cast<const QRgb*>(first + row * target.stride);
        if (!AllEqual(line + start, end - start, background)) {
            DrawThroughQt(painter, kind, glyph, x, baseline);
            return;
        }
    }
    const QRgb* from = pixels;
    for (int row = 0; row < tile.height; ++row, from += tile.width) {
        const int start = int(spans[row] & 0xFFFF), end = int(spans[row] >> 16);
        auto* line = reinterpret_cast<QRgb*>(first + row * target.stride);
        CopyPixels(line + start, from + start, end - start);
    }
}

void GlyphComposer::DrawThroughQt(QPainter& painter, int kind, quint32 glyph, double x, int baseline) const
{
    painter.setPen(kinds_[std::size_t(kind)].pen);
    PaintGlyph(painter, rawFont_, glyph, QPointF(x, baseline));
}

std::size_t GlyphComposer::SlotOf(int kind, int symbol, double x) const
{
    return (std::size_t(kind) * symbolGlyphs_.size() + std::size_t(symbol)) * kFractions
           + std::size_t(int(x * kFractions) % kFractions);
}

bool GlyphComposer::HasTile(int kind, int symbol, double x, QImage::Format format) const
{
    return format == format_ && index_[SlotOf(kind, symbol, x)] != 0;
}

void GlyphComposer::Prepare(int kind, int symbol, double x, QImage::Format format)
{
    TileFor(kind, symbol, int(x * kFractions) % kFractions, format);
}

const GlyphComposer::Tile& GlyphComposer::TileFor(int kind, int symbol, int fraction, QImage::Format format)
{
    if (format != format_) {
        format_ = format;
        DropTiles();
    }
    std::uint32_t& slot = index_[(std::size_t(kind) * symbolGlyphs_.size() + std::size_t(symbol)) * kFractions + std::size_t(fraction)];
    if (slot == 0) {
        tiles_.push_back(BuildTile(kind, symbol, fraction, format));
        slot = std::uint32_t(tiles_.size());
    }
    return tiles_[slot - 1];
}

GlyphComposer::Tile GlyphComposer::BuildTile(int kind, int symbol, int fraction, QImage::Format format)
{
    const Kind& k = kinds_[std::size_t(kind)];
    const quint32 glyph = symbolGlyphs_[std::size_t(symbol)];
    const QPointF at(boxLeft_ + double(fraction) / kFractions, boxBaseline_);
    auto paint = [&](const QColor& background, const QColor& pen) {
        QImage image(boxWidth_, boxHeight_, format);
        image.fill(background);
        QPainter painter(&image);
        painter.setFont(font_);
        painter.setPen(pen);
        PaintGlyph(painter, rawFont_, glyph, at);
        return image;
    };
    // The glyph in the kind's colours, and white on black and black on white: the pixels it reaches are
    // those any of the three changed.
    const QImage painted = paint(k.background, k.pen);
    const QImage onBlack = paint(Qt::black, Qt::white);
    const QImage onWhite = paint(Qt::white, Qt::black);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const auto* paintedPixels = reinterpret_cast<const QRgb*>(painted.constBits());
    const auto* onBlackPixels = reinterpret_cast<const QRgb*>(onBlack.constBits());
    const auto* onWhitePixels = reinterpret_cast<const QRgb*>(onWhite.constBits());
    const qsizetype stride = painted.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto reached = [&](int x, int y) {
        const qsizetype at = y * stride + x;
        return paintedPixels[at] != k.backgroundPixel || onBlackPixels[at] != black || onWhitePixels[at] != white;
    };

    Tile tile;
    tile.usable = true;
    int minX = boxWidth_, maxX = -1, minY = boxHeight_, maxY = -1;
    for (int y = 0; y < boxHeight_; ++y)
        for (int x = 0; x < boxWidth_; ++x)
            if (reached(x, y)) {
                if (x == 0 || y == 0 || x == boxWidth_ - 1 || y == boxHeight_ - 1)
                    tile.usable = false;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0) {
        return tile;   // a blank: nothing to copy
    }
    if (!tile.usable)
        return tile;
    tile.left = minX - boxLeft_;
    tile.top = minY - boxBaseline_;
    tile.width = maxX - minX + 1;
    tile.height = maxY - minY + 1;
    tile.data = pixels_.size();
    for (int row = 0; row < tile.height; ++row) {
        int start = tile.width, end = 0;
        for (int i = 0; i < tile.width; ++i)
            if (reached(minX + i, minY + row)) {
                start = std::min(start, i);
                end = i + 1;
            }
        pixels_.push_back(start < end ? QRgb(start) | QRgb(end) << 16 : 0);
    }
    for (int row = 0; row < tile.height; ++row) {
        const QRgb* line = paintedPixels + (minY + row) * stride + minX;
        pixels_.insert(pixels_.end(), line, line + tile.width);
    }
    return tile;
}

}  // namespace tessevo
