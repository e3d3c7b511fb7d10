/*
 * Compares two images of the same size and format row by row and reports the first pixel whose
 * value differs.
 */
#include "support/ImageDifference.h"

namespace tessevo::test {

QString FirstDifference(const QImage& expected, const QImage& actual)
{
    // Settled first because the loops take their bounds from expected alone and would run past a
    // smaller actual.
    if (expected.size() != actual.size() || expected.format() != actual.format())
        return QStringLiteral("size or format differ");
    for (int y = 0; y < expected.height(); ++y) {
        // Scan lines are read as 32-bit values, so callers must pass 32-bit formats.
        const auto* a = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x)
            if (a[x] != b[x])
                return QStringLiteral("pixel (%1, %2): Qt %3, composed %4")
                    .arg(x)
                    .arg(y)
                    .arg(a[x], 8, 16, QLatin1Char('0'))
                    .arg(b[x], 8, 16, QLatin1Char('0'));
    }
    return QString();
}

}  // namespace tessevo::test
