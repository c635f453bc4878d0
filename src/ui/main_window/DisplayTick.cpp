/*
 * Counts from one clock, started by the first call, so all callers share its instants.
 */
#include "ui/main_window/DisplayTick.h"

#include <QElapsedTimer>

namespace DisplayTick {

int msUntilNext()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    // At 230 ms this gives 70; at exactly 200 it gives 100, not 0.
    return int(kPeriodMs - clock.elapsed() % kPeriodMs);
}

} // namespace DisplayTick
