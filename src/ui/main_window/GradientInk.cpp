#include "ui/main_window/GradientInk.h"

#include "ui/main_window/StatusPanel.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

// Black, and for disabled text a grey that still reads on silver: disabled
// text faded to the desktop's light grey disappears into the gradient.
const QColor kInk(0, 0, 0);
const QColor kDisabledInk(0x47, 0x47, 0x47);

// Widgets whose text lies on what is behind them, not on a field of their own.
bool drawsOnItsParent(const QWidget *widget)
{
    return qobject_cast<const QLabel *>(widget) || qobject_cast<const QGroupBox *>(widget)
           || qobject_cast<const QStatusBar *>(widget) || qobject_cast<const StatusPanel *>(widget);
}

} // namespace

GradientInk::GradientInk(QWidget *window, const QList<QWidget *> &overGradient)
    : QObject(window), m_window(window), m_overGradient(overGradient)
{
    window->installEventFilter(this);
    apply();
}

QColor GradientInk::lightest()
{
    return QColor(255, 255, 255);
}

QColor GradientInk::darkest()
{
    return QColor(192, 192, 192);
}

double GradientInk::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void GradientInk::apply()
{
    m_applying = true;
    const QPalette desktop = QApplication::palette();
    for (QWidget *top : std::as_const(m_overGradient)) {
        // The label of a check box, a radio button or a label is window
        // text; a group's title is text in some styles.
        QPalette ink;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor colour = group == QPalette::Disabled ? kDisabledInk : kInk;
            ink.setColor(group, QPalette::WindowText, colour);
            if (qobject_cast<QGroupBox *>(top))
                ink.setColor(group, QPalette::Text, colour);
        }
        top->setPalette(ink);
        // What draws text on a field of its own (a spin box, an edit, the
        // box of a check box) takes its text colour back from the desktop,
        // to go with the desktop's field colour.
        for (QWidget *inner : top->findChildren<QWidget *>()) {
            if (inner->isWindow())
                continue;
            QPalette own;
            if (qobject_cast<QGroupBox *>(inner)) {
                own = ink;
            } else if (!drawsOnItsParent(inner)) {
                for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    own.setColor(group, QPalette::Text, desktop.color(group, QPalette::Text));
            } else {
                continue;
            }
            inner->setPalette(own);
        }
    }
    m_applying = false;
}

bool GradientInk::eventFilter(QObject *watched, QEvent *event)
{
    // A new desktop palette: the fields inside take its text colour again.
    if (watched == m_window && event->type() == QEvent::ApplicationPaletteChange && !m_applying)
        apply();
    return QObject::eventFilter(watched, event);
}
