#pragma once
// The hex editor's rows as pixels: for the rows asked for, the offsets, the hex digits and the characters
// of the bytes, the change marks and the selection under them, and the cursor's frame, painted on any
// QPainter (a widget's, or a QImage's without a widget).
//
// Contract. The painter holds no bytes and no editing state: each paint is given the model, the layout,
// the cursor, the selection and the colours (PaintState), reads the bytes of its rows once through
// ByteModel::Read and shows a byte that could not be read as "??" in both columns, in the Unreadable
// colour (a selection still shows over it). It keeps only what makes a paint cheap: the glyph of every
// symbol in the font it was given (SetFont), the symbols placed by the last paint and the glyph tiles
// of GlyphComposer. Text goes one of two ways, pixel for pixel the same: composed from the tiles where
// the painter's device allows it (a raster image of a composable format, unscaled, at whole pixels, one
// rectangle of it to paint in, opaque colours), else through Qt's glyph runs. A page with many glyphs
// not seen yet is drawn by Qt, and its tiles are built in slices in the next idle moments of the event
// loop, so that its next paint is composed. Telling of a file changed behind the editor's back (which a
// read may find) is the caller's.

#include "platform/hexeditor/GlyphComposer.h"
#include "platform/hexeditor/model/ByteModel.h"
#include "platform/hexeditor/model/HexCursor.h"
#include "platform/hexeditor/model/HexLayout.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace tessevo {

enum TOffsetDisplay { odHex, odDec };

struct THexEditorColors {
    QColor Background = QColor(Qt::white);
    QColor PositionBackground = QColor(0x80, 0, 0);   // maroon
    QColor PositionText = QColor(Qt::white);
    QColor ChangedBackground = QColor(255, 255, 168);   // light yellow
    QColor ChangedText = QColor(0x80, 0, 0);
    QColor CursorFrame = QColor(0, 0, 0x80);   // navy
    QColor Offset = QColor(Qt::black);
    QColor OddColumn = QColor(Qt::blue);
    QColor EvenColumn = QColor(0, 0, 0x80);
    QColor Unreadable = QColor(0x80, 0x80, 0x80);   // "??" where the file could not be read
};

class HexRowPainter {
public:
    // What one paint shows; every reference is read during PaintRows only.
    struct PaintState {
        const ByteModel& model;
        const HexLayout& layout;      // its charWidth, rowHeight and offsetDigits as the font gives them
        const HexCursor& cursor;
        const HexSelection& selection;
        const THexEditorColors& colors;
        const QFont& font;            // the font the text is drawn in: the one given to SetFont
        TOffsetDisplay offsetDisplay = odHex;
        bool cursorFrame = true;      // the cursor's frame is drawn (FocusFrame)
    };

    HexRowPainter();
    HexRowPainter(const HexRowPainter&) = delete;
    HexRowPainter& operator=(const HexRowPainter&) = delete;

    // ---- Set-up ----
    // The font and the offset separator the rows are painted with. The glyphs are found again, and the
    // tiles dropped, only when either differs from the last call's.
    void SetFont(const QFont& font, const QString& separator);
    // From the top of a cell to the baseline of its text, in whole pixels (the font's ascent rounded up).
    int Ascent() const { return ascent_; }

    // ---- Painting ----
    // Paints rows [firstRow, firstRow + rows) at the top of the painter's device: background, offsets,
    // digits, characters, marks, selection and the cursor's frame, across the device's width (width,
    // when the painter has no device). Rows outside the data (before row 0 or after the last) are blank.
    void PaintRows(QPainter& painter, const PaintState& state, std::int64_t firstRow, int rows, int width);
    // On (the default), the text of a raster-painted page is composed from glyph tiles; off, it is
    // always drawn by Qt.
    void SetComposedText(bool on) { composedText_ = on; }
    bool ComposedText() const { return composedText_; }
    // Paints so far whose text was composed from tiles.
    std::uint64_t ComposedPaints() const { return composedPaints_; }

private:
    // The kinds of text, one pen a kind; a symbol names what a cell shows: a hex digit (0-15), a byte's
    // character (16 + byte) or a character of the separator (272 + its place).
    enum TextKind { kOffsetText, kOddText, kEvenText, kChangedText, kSelectedText, kUnreadableText, kTextKinds };
    static constexpr int kCharSymbols = 16, kSeparatorSymbols = 16 + 256;
    struct PlacedSymbol {
        double x;
        int baseline;
        int symbol;
    };
    struct MarkFill {
        QRectF rect;
        bool selected;
    };

    void FindGlyphs();                     // the glyph of each symbol in the font
    void PlaceRows(const PaintState& state, std::int64_t firstRow, int rows);   // fills placed_ and marks_
    bool ComposeRows(QPainter& painter, const PaintState& state, int width, int bottom);   // false: cannot
    void PaintRowsThroughQt(QPainter& painter, const PaintState& state, int width, int bottom);
    void PaintCursorFrame(QPainter& painter, const PaintState& state, std::int64_t firstRow, int rows);
    void BuildGlyphTiles();                // when idle, for the page painted last
    static QColor TextColour(const THexEditorColors& colors, int kind);
    static QColor BackgroundOf(const THexEditorColors& colors, int kind);

    std::array<QChar, 256> characters_;    // what the character column shows for each byte
    QFont font_;                           // the font and separator the glyphs were found for
    QString separator_;
    bool hasFont_ = false;
    int ascent_ = 0;
    QRawFont rawFont_;                     // the font, for placing glyphs without laying out text
    std::vector<QChar> symbolChars_;       // the character of each symbol
    std::vector<quint32> symbolGlyphs_;    // its glyph (0: the font lacks it, drawn as text)
    bool composedText_ = true;
    std::uint64_t composedPaints_ = 0;
    GlyphComposer composer_;
    QTimer tileTimer_;
    QImage::Format tileFormat_ = QImage::Format_Invalid;
    // Kept between paints so that a paint allocates nothing.
    std::array<std::vector<PlacedSymbol>, kTextKinds> placed_;
    std::vector<std::uint8_t> rowBytes_;   // the bytes of the rows placed last
    std::vector<MarkFill> marks_;
    GlyphComposer::Taken taken_;           // what lies over the background of a page being composed
};

}  // namespace tessevo
