#pragma once

#include <QColor>
#include <QList>
#include <QRect>

class QPainter;

// Paints the rectangle in bands from each colour to the next, one line per
// pixel; leftToRight picks vertical lines. Throws EMathError for fewer than
// two colours.
void PaintGradient(QPainter &painter, const QRect &rect, bool leftToRight, const QList<QColor> &colors);
