/*
 * Tallies a run's documents and words the result as one line. add() takes each finished document,
 * markStopped() records how many entries a stopped run had taken on, and text() reads both. The
 * order of the add() calls does not matter, because the counts only grow and the worst result only
 * rises.
 */
#include "core/RunSummary.h"

#include <QStringList>

void RunSummary::add(const DocumentResult &result)
{
    ++files;
    if (result.checkOnly)
        ++checkedOnly;
    switch (result.outcome()) {
    case DocumentResult::Outcome::Clean:
        ++clean;
        break;
    case DocumentResult::Outcome::Changed:
        ++changed;
        break;
    case DocumentResult::Outcome::WouldChange:
        ++wouldChange;
        break;
    case DocumentResult::Outcome::Warnings:
        ++withWarnings;
        break;
    case DocumentResult::Outcome::Access:
        ++withAccess;
        break;
    case DocumentResult::Outcome::Errors:
        ++withErrors;
        break;
    case DocumentResult::Outcome::Failed:
        ++failed;
        break;
    case DocumentResult::Outcome::Stopped:
        ++stopped;
        break;
    }
    // Compared by number, so the enumerators of Worst have to stay in order of severity.
    const DocumentResult::Worst w = result.worst();
    if (int(w) > int(worst))
        worst = w;
}

void RunSummary::markStopped(int entries)
{
    // Any value from 0 up makes wasStopped() true; the initial -1 stands for a run that was not
    // stopped.
    m_entries = entries;
}

QString RunSummary::text(qint64 milliseconds) const
{
    const auto filesWord = [](int n) { return n == 1 ? QStringLiteral("file") : QStringLiteral("files"); };
    // The noun follows the number right before it, which is the total in a stopped run: "Stopped
    // after 1 of 5 files".
    QString line =
        wasStopped() ? QStringLiteral("Stopped after %1 of %2 %3: ").arg(files).arg(m_entries).arg(filesWord(m_entries))
                     : QStringLiteral("%1 %2: ").arg(files).arg(filesWord(files));
    QStringList parts;
    parts << QStringLiteral("%1 clean").arg(clean);
    // A run that wrote nothing names no document changed; one that wrote
    // names what it wrote, and what it only checked beside it.
    const bool onlyChecked = files > 0 && checkedOnly == files;
    if (!onlyChecked)
        parts << QStringLiteral("%1 changed").arg(changed);
    if (onlyChecked || wouldChange > 0)
        parts << QStringLiteral("%1 would change").arg(wouldChange);
    parts << QStringLiteral("%1 with warnings").arg(withWarnings)
          << QStringLiteral("%1 with access findings").arg(withAccess)
          << QStringLiteral("%1 with errors").arg(withErrors) << QStringLiteral("%1 failed").arg(failed);
    if (stopped > 0)
        parts << QStringLiteral("%1 stopped").arg(stopped);
    line += parts.join(QStringLiteral(", "));
    // Dividing by 1000.0 keeps the fraction: 2340 ms reads "in 2.3 s".
    if (milliseconds >= 0)
        line += QStringLiteral(", in %1 s").arg(QString::number(milliseconds / 1000.0, 'f', 1));
    return line;
}
