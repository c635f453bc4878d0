/*
 * Turns a run's counts and elapsed time into status text. text() asks remainingMs() for an
 * estimate and adds remainingText() only when one comes back.
 */
#include "core/RunProgress.h"

namespace RunProgress {

std::optional<qint64> remainingMs(int done, int total, qint64 elapsedMs)
{
    // Turning away a done of 0 also keeps the division below from dividing by zero.
    if (done <= 0 || total <= done || elapsedMs < kFirstEstimateMs)
        return std::nullopt;
    // In 64 bits: 2,500 entries of an hour each still fit.
    return elapsedMs * qint64(total - done) / qint64(done);
}

QString remainingText(qint64 ms)
{
    const qint64 seconds = (qMax<qint64>(ms, 0) + 999) / 1000;
    // Whole fives, rounded up: 41 s gives (41 + 4) / 5 * 5 = 45, and 0 s is raised to 5.
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(qMax<qint64>(5, (seconds + 4) / 5 * 5));
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("about %1 h left").arg(minutes / 60);
    return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString text(int done, int total, qint64 elapsedMs)
{
    QString shown = QStringLiteral("%1 of %2").arg(done).arg(total);
    if (const std::optional<qint64> rest = remainingMs(done, total, elapsedMs))
        shown += QStringLiteral(" - ") + remainingText(*rest);
    return shown;
}

} // namespace RunProgress
