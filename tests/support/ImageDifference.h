#pragma once
// Comparing two pictures of a widget pixel for pixel, for tests that hold one way of painting against
// another.

#include <QImage>
#include <QString>

namespace tessevo::test {

// Where two images differ first ("pixel (x, y): Qt …, composed …"), or an empty text when they are the
// same; expected is Qt's own drawing, actual the composed one.
QString FirstDifference(const QImage& expected, const QImage& actual);

}  // namespace tessevo::test
