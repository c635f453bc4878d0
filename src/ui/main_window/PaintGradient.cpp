/*
 * Steps through the pixel lines of a rectangle and draws each in a colour interpolated between two
 * neighbouring list entries, so n + 1 colours give n bands.
 */
#include "ui/main_window/PaintGradient.h"

#include "platform/Exceptions.h"

#include <QPainter>
#include <QPen>

#include <cmath>

void PaintGradient(QPainter &painter, const QRect &rect, bool leftToRight, const QList<QColor> &colors)
{
    const int n = static_cast<int>(colors.size()) - 1;
    // An empty list gives -1 and a single colour 0, so both end here before the span is divided by
    // n.
    if (n <= 0)
        throw EMathError(QStringLiteral("Es müssen mindestens zwei Farben angegeben werden."));

    // QRect's right()/bottom() are inclusive; the span is the exclusive width.
    const int left = rect.left();
    const int top = rect.top();
    const int span = leftToRight ? rect.width() : rect.height();

    struct Rgb
    {
        int r, g, b;
    };
    std::vector<Rgb> rgb;
    rgb.reserve(colors.size());
    for (const QColor &c : colors) {
        const QColor plain = c.toRgb();
        rgb.push_back({plain.red(), plain.green(), plain.blue()});
    }

    // The caller's pen is put back at the end, whatever colours the lines used.
    const QPen saved = painter.pen();
    QPen pen = saved;
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);

    // Ties go to the even neighbour, like the rounding of the original maths.
    const int band = static_cast<int>(std::nearbyint(static_cast<double>(span) / n));
    for (int i = 0; i < n; ++i) {
        // Inner bands run one line into the next band, which repaints it in the same colour; the
        // last one takes what is left of the span. With a span of 525 and three bands, band is
        // 175, m is 175, 175 and 174, and the last line lies at 350 + 174 = 524.
        const int m = (i < n - 1) ? band : span - i * band - 1;
        const Rgb &from = rgb[static_cast<size_t>(i)];
        const Rgb &to = rgb[static_cast<size_t>(i) + 1];
        for (int j = 0; j <= m; ++j) {
            const int offset = i * band + j;
            // A band of a single line (tiny windows) takes its first colour.
            const double t = m > 0 ? static_cast<double>(j) / m : 0.0;
            const int r = static_cast<int>((to.r - from.r) * t + from.r);
            const int g = static_cast<int>((to.g - from.g) * t + from.g);
            const int b = static_cast<int>((to.b - from.b) * t + from.b);
            pen.setColor(QColor(r, g, b));
            painter.setPen(pen);
            if (leftToRight) {
                const int x = left + offset;
                painter.drawLine(QPoint(x, top), QPoint(x, top + rect.height() - 1));
            } else {
                const int y = top + offset;
                painter.drawLine(QPoint(left, y), QPoint(left + rect.width() - 1, y));
            }
        }
    }
    painter.setPen(saved);
}
