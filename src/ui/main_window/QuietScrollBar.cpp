/*
 * Records the handle's place and the two end states at each paint, and drops slider changes that
 * would draw the same picture again.
 */
#include "ui/main_window/QuietScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
}

QuietScrollBar::Look QuietScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look shown;
    shown.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // The arrows are drawn dimmed at either end.
    shown.atMinimum = value() == minimum();
    shown.atMaximum = value() == maximum();
    return shown;
}

void QuietScrollBar::sliderChange(SliderChange change)
{
    // Before the first paint there is nothing to compare with. A change of orientation goes to the
    // base class in any case, whose handler schedules the repaint.
    if (m_hasPainted && change != SliderOrientationChange && look() == m_painted)
        return;
    QScrollBar::sliderChange(change);
}

void QuietScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    m_painted = look();
    m_hasPainted = true;
}
