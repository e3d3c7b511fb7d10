#pragma once
// Text of a fixed-pitch grid put into an image from tiles that Qt painted once, pixel for pixel what Qt's
// own text drawing gives, at a fraction of its cost: Qt blends every pixel of every glyph's mask; a page
// of the hex editor is some 1800 glyphs, and that blending was four fifths of its repaint.
//
// Why the copy is exact: Qt's result for a pixel depends only on the pixel's value before, the glyph's
// coverage there and the pen. A tile is a glyph at one sub-pixel position painted by Qt over a solid
// background; wherever every pixel the glyph reaches still holds that background, copying the tile gives
// Qt's result. Where any of them does not (ink of a neighbour, a background of another colour, the image's
// edge), that glyph alone is drawn by Qt, in its turn. Glyphs go through in the order Qt would draw them.
//
// Units: x in pixels, fractional (the cells of a hinted font are); baselines in whole pixels.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;

namespace tessevo {

class GlyphComposer {
public:
    // ---- Set-up ----
    // The font and the glyph of each symbol (0: the font lacks it; such a symbol is never drawn here).
    // Drops every tile.
    void SetFont(const QFont& font, const QRawFont& rawFont, std::vector<quint32> symbolGlyphs);
    // The pen and the background a kind of text is drawn with (both opaque); a change drops that kind's
    // tiles. kind: 0 .. kinds - 1, kinds set by SetKinds.
    void SetKinds(int kinds);
    void SetColours(int kind, const QColor& pen, const QColor& background);
    // Whether an image of that format can be composed: RGB32 and ARGB32_Premultiplied.
    static bool Composable(QImage::Format format);

    // ---- Drawing ----
    // Which pixels may no longer hold the background: a bit a pixel of an area, set by box.
    class Taken {
    public:
        void Reset(const QRect& area);    // all clear
        void Mark(const QRect& box);      // box brought inside the area
        void MarkAll() { everything_ = true; }
        // Whether box (inside the area) was all clear; marks it.
        bool TakeClear(const QRect& box);

    private:
        QRect area_;
        int wordsPerRow_ = 0;
        bool everything_ = false;
        std::vector<std::uint64_t> bits_;
    };

    // The pixels being composed: those of the raster image a painter paints on, seen through that
    // painter's whole-pixel translation (origin) and writable inside clip (device pixels). taken, when
    // given, covers the clip and holds where anything but the background of the kinds that Draw is told
    // lie on it was laid: the pixels of a glyph whose box is clear there are copied without a look.
    struct Target {
        uchar* bits = nullptr;
        qsizetype stride = 0;
        int originX = 0, originY = 0;
        QRect clip;
        QImage::Format format = QImage::Format_Invalid;
        Taken* taken = nullptr;
    };
    // Draws symbol (its glyph not 0) with its baseline at (x >= 0, baseline) in kind's pen into target,
    // which painter paints on: from the tile when the pixels it reaches hold kind's background and lie
    // inside the clip, else through painter, whose pen then is kind's. onPlainBackground: the background
    // under the glyph is the one target.taken speaks of.
    void Draw(const Target& target, QPainter& painter, int kind, int symbol, double x, int baseline,
              bool onPlainBackground);

    // Whether Draw has the tile of symbol at x in kind's colours for an image of that format; Prepare
    // builds it ahead of a Draw. A tile costs a few of Qt's glyph drawings, so a caller with a page of
    // new glyphs may have them drawn by Qt and build their tiles when it is idle.
    bool HasTile(int kind, int symbol, double x, QImage::Format format) const;
    void Prepare(int kind, int symbol, double x, QImage::Format format);

    // Tiles built since SetFont (for a look at how much they are shared).
    std::size_t TileCount() const { return tiles_.size(); }

private:
    struct Tile {
        bool usable = false;       // false: the glyph reached the edge of the box it was painted in
        int left = 0, top = 0;     // of the pixels it reaches, from (the whole pixel of x, baseline)
        int width = 0, height = 0;
        // In pixels_: height spans (start | end << 16: the pixels [start, end) of a row the glyph reaches),
        // then width × height pixels, the glyph painted over the kind's background.
        std::size_t data = 0;
    };
    struct Kind {
        QColor pen, background;
        QRgb backgroundPixel = 0;
    };

    const Tile& TileFor(int kind, int symbol, int fraction, QImage::Format format);
    std::size_t SlotOf(int kind, int symbol, double x) const;
    Tile BuildTile(int kind, int symbol, int fraction, QImage::Format format);
    void DrawThroughQt(QPainter& painter, int kind, quint32 glyph, double x, int baseline) const;
    void DropTiles();

    QFont font_;
    QRawFont rawFont_;
    std::vector<quint32> symbolGlyphs_;
    std::vector<Kind> kinds_;
    QImage::Format format_ = QImage::Format_Invalid;   // the tiles' format
    // Tile of (kind, symbol, fraction of x in 64ths): an index into tiles_ + 1, 0 when not built yet.
    std::vector<std::uint32_t> index_;
    std::vector<Tile> tiles_;
    std::vector<QRgb> pixels_;             // the spans and pixels of every tile, side by side
    int boxWidth_ = 0, boxHeight_ = 0, boxLeft_ = 0, boxBaseline_ = 0;
};

}  // namespace tessevo
