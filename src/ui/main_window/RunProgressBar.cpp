#include "ui/main_window/RunProgressBar.h"

#include "core/RunProgress.h"
#include "ui/main_window/DisplayTick.h"

#include <QTimer>

RunProgressBar::RunProgressBar(QWidget *parent) : QProgressBar(parent), m_catchUp(new QTimer(this))
{
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    m_catchUp->setSingleShot(true);
    m_catchUp->setTimerType(Qt::PreciseTimer);
    connect(m_catchUp, &QTimer::timeout, this, [this] { present(true); });
}

void RunProgressBar::setProgress(int done, int total, qint64 elapsedMs)
{
    m_done = done;
    m_total = total;
    m_elapsedMs = elapsedMs;
    // The first and the last figures are shown at once: a run of a few
    // entries never leaves the bar behind.
    present(done == 0 || done >= total);
}

QString RunProgressBar::progressText() const
{
    return RunProgress::text(m_done, m_total, m_elapsedMs);
}

void RunProgressBar::present(bool now)
{
    if (!now && m_sinceShown.isValid() && m_sinceShown.elapsed() < DisplayTick::kPeriodMs) {
        if (!m_catchUp->isActive())
            m_catchUp->start(DisplayTick::msUntilNext());
        return;
    }
    m_catchUp->stop();
    m_sinceShown.start();
    setRange(0, qMax(1, m_total));
    setValue(qMin(m_done, qMax(1, m_total)));
    // The format is shown as it is: a "%" in it would be taken for a figure.
    setFormat(progressText().replace(QLatin1Char('%'), QLatin1String("%%")));
}
