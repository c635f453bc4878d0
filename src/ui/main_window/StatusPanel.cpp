/*
 * Draws one line of text at a limited rate: setText keeps the newest text and requests a paint at
 * once or through a single-shot timer, judged by the clock that paintEvent restarts.
 */
#include "ui/main_window/StatusPanel.h"

#include "ui/main_window/DisplayTick.h"

#include <QPainter>
#include <QTimer>

StatusPanel::StatusPanel(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_repaintTimer(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_repaintTimer->setSingleShot(true);
    m_repaintTimer->setTimerType(Qt::PreciseTimer);
    connect(m_repaintTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void StatusPanel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The clock is invalid until the first paint. A timer already running is left alone, since its
    // paint will read the latest m_text.
    if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= kRepaintMs)
        update();
    else if (!m_repaintTimer->isActive())
        m_repaintTimer->start(DisplayTick::msUntilNext());
}

QSize StatusPanel::sizeHint() const
{
    return {100, fontMetrics().height() + 2};
}

void StatusPanel::paintEvent(QPaintEvent *)
{
    m_sincePaint.start();
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // A panel 100 wide leaves 96 for text.
    const QRect room = rect().adjusted(2, 0, -2, 0);
    // A text cut off at the panel's edge would read as a shorter one.
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, room.width()));
}
