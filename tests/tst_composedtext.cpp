// The hex editor's page text put together from glyph tiles must be, pixel for pixel, what Qt's own text
// drawing paints: every case paints the same page both ways and compares the images whole. The cases are
// the ones where a tile copy could go wrong: marks and a selection under the glyphs, fonts with fractional
// advances, a page pushed over the image's edge, a painter that is translated or clipped, a repaint of
// part of the widget, tiles reused after a change of colours.

#include "platform/hexeditor/THexEditor.h"
#include "support/ImageDifference.h"

#include "support/AppFixture.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessevo;
using namespace tessevo::test;

namespace {


QByteArray RandomBytes(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator generator(20261222);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

}  // namespace

class tst_ComposedText : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<THexEditor> editor;

    void Load(const QByteArray& bytes)
    {
        const QString path = dir->filePath(QStringLiteral("data.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY(editor->LoadDataFile(path));
    }

    // The page painted by PaintRows into an image of that format, filled first, the painter moved by
    // shift and clipped to clip when it is not empty.
    QImage Painted(bool composed, QImage::Format format, QPoint shift, const QRect& clip)
    {
        editor->SetComposedText(composed);
        QImage image(editor->size(), format);
        image.fill(QColor(12, 34, 56));
        QPainter painter(&image);
        painter.translate(shift);
        if (!clip.isEmpty())
            painter.setClipRect(clip);
        editor->PaintRows(painter, editor->TopRow(), editor->VisibleRows());
        return image;
    }

    // Paints the page both ways with paint(composed) and compares, again after idle moments until the
    // page is composed (the glyphs of a new page are drawn by Qt while their tiles are built when idle),
    // then once more with every tile there. expectComposed false: a painter the tiles cannot serve.
    template <class Paint>
    void CompareUntilComposed(Paint paint, bool expectComposed = true)
    {
        const QImage qt = paint(false);
        bool composedOnce = false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::uint64_t before = editor->ComposedPaints();
            const QImage composed = paint(true);
            const bool wasComposed = editor->ComposedPaints() > before;
            const QString difference = FirstDifference(qt, composed);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("paint %1%2: %3")
                                                          .arg(attempt)
                                                          .arg(wasComposed ? " (composed)" : "")
                                                          .arg(difference)));
            if (composedOnce || (wasComposed && !expectComposed))
                break;
            composedOnce = wasComposed;
            if (!composedOnce && !expectComposed && attempt >= 3)
                break;
            QTest::qWait(10);
        }
        QCOMPARE(composedOnce, expectComposed);
    }

    void ComparePaints(QImage::Format format, QPoint shift = QPoint(), const QRect& clip = QRect())
    {
        CompareUntilComposed([&](bool composed) { return Painted(composed, format, shift, clip); }, clip.isEmpty());
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        editor = std::make_unique<THexEditor>();
        editor->resize(649, 577);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    }
    void cleanup()
    {
        editor.reset();
        dir.reset();
    }

    void samePixelsAsQt_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<int>("format");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<QRect>("clip");

        const int rgb32 = QImage::Format_RGB32, argb = QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("window's font") << 16 << false << false << false << rgb32 << QPoint() << QRect();
        QTest::newRow("marks and selection") << 16 << false << false << true << rgb32 << QPoint() << QRect();
        QTest::newRow("premultiplied image") << 16 << false << false << true << argb << QPoint() << QRect();
        QTest::newRow("decimal offsets") << 16 << false << true << true << rgb32 << QPoint() << QRect();
        QTest::newRow("11 px") << 11 << false << false << true << rgb32 << QPoint() << QRect();
        QTest::newRow("13 px bold") << 13 << true << false << true << rgb32 << QPoint() << QRect();
        QTest::newRow("21 px") << 21 << false << false << true << argb << QPoint() << QRect();
        QTest::newRow("moved right and down") << 16 << false << false << true << rgb32 << QPoint(3, 5) << QRect();
        QTest::newRow("over the top-left edge") << 16 << false << false << true << rgb32 << QPoint(-7, -9) << QRect();
        QTest::newRow("over the bottom-right edge") << 16 << false << false << true << argb << QPoint(40, 31) << QRect();
        QTest::newRow("clipped") << 16 << false << false << true << rgb32 << QPoint() << QRect(100, 50, 301, 203);
    }
    void samePixelsAsQt()
    {
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, decimal);
        QFETCH(bool, marks);
        QFETCH(int, format);
        QFETCH(QPoint, shift);
        QFETCH(QRect, clip);

        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        editor->setFont(font);
        if (decimal)
            editor->SetOffsetDisplay(odDec);
        Load(RandomBytes(4096));
        editor->SetTopRow(7);
        if (marks) {
            // Changed bytes here and there (one run across a row's end), a selection across rows and the
            // cursor in the character column.
            for (const std::int64_t at : {std::int64_t(7 * 16 + 3), std::int64_t(8 * 16 + 15), std::int64_t(9 * 16)}) {
                editor->SetSelStart(at);
                QTest::keyClicks(editor.get(), QStringLiteral("5A"));
            }
            editor->SetSelStart(10 * 16 + 9);
            editor->SetSelEnd(12 * 16 + 4);
            QTest::keyClick(editor.get(), Qt::Key_Tab);
        }

        ComparePaints(QImage::Format(format), shift, clip);
    }

    void fractionalTranslationIsQtsOwn()
    {
        // A painter translated by part of a pixel: the tiles cannot serve it, Qt draws every glyph.
        Load(RandomBytes(4096));
        editor->SetSelStart(100);
        editor->SetSelEnd(300);
        CompareUntilComposed(
            [&](bool composed) {
                editor->SetComposedText(composed);
                QImage image(editor->size(), QImage::Format_RGB32);
                image.fill(Qt::black);
                QPainter painter(&image);
                painter.translate(0.375, 0.5);
                editor->PaintRows(painter, editor->TopRow(), editor->VisibleRows());
                return image;
            },
            false);
    }

    void newColoursAreTakenUp()
    {
        Load(RandomBytes(1024));
        editor->SetSelStart(40);
        editor->SetSelEnd(70);
        ComparePaints(QImage::Format_RGB32);
        THexEditorColors colors = editor->Colors();
        colors.Background = QColor(240, 240, 230);
        colors.OddColumn = QColor(Qt::darkGreen);
        colors.PositionBackground = QColor(Qt::darkMagenta);
        editor->SetColors(colors);
        ComparePaints(QImage::Format_RGB32);
    }

    void separatorShortenedWhileTilesWait_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("four characters to none") << QStringLiteral("::::") << QString();
        QTest::newRow("three characters to one") << QStringLiteral(" | ") << QStringLiteral(":");
    }
    void separatorShortenedWhileTilesWait()
    {
        // A new page is drawn by Qt and its tiles are left to an idle moment. When the separator loses
        // characters before that moment, the page placed last names symbols that are no longer there:
        // their tiles must not be built (they were read past the end of the glyph table).
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Hidden, so that no repaint of the widget places the page again before the idle moment comes.
        editor->hide();
        Load(RandomBytes(4096));
        editor->SetOffsetSeparator(before);
        const std::uint64_t composedBefore = editor->ComposedPaints();
        Painted(true, QImage::Format_RGB32, QPoint(), QRect());
        QCOMPARE(editor->ComposedPaints(), composedBefore);   // the tiles wait for an idle moment
        editor->SetOffsetSeparator(after);
        QTest::qWait(20);
        ComparePaints(QImage::Format_RGB32);
    }

    void widgetRepaintsAsQtDoes_data()
    {
        QTest::addColumn<QRect>("region");
        QTest::newRow("whole widget") << QRect();
        QTest::newRow("a few rows") << QRect(0, 100, 649, 60);
        QTest::newRow("cut through glyphs") << QRect(133, 47, 211, 95);
    }
    void widgetRepaintsAsQtDoes()
    {
        // The widget's own paint event, rendered as the window system would ask for it.
        QFETCH(QRect, region);
        Load(RandomBytes(2048));
        editor->SetSelStart(100);
        editor->SetSelEnd(300);
        CompareUntilComposed([&](bool composed) {
            editor->SetComposedText(composed);
            QImage image(editor->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            editor->render(&image, QPoint(), region.isEmpty() ? QRegion() : QRegion(region));
            return image;
        });
    }
};

QTEST_MAIN(tst_ComposedText)
#include "tst_composedtext.moc"
