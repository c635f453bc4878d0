/*
 * Turns the record of one document's run into a rank, a summary category and a line of text, and
 * decides which filters list it. The rank, category, text and filter test only read the record, so
 * they follow its fields at the time of the call; markUndone() is the one function here that
 * alters it. The category builds on the rank, while the text and the filter go to the fields
 * themselves.
 */
#include "core/DocumentResult.h"

#include <QStringList>

QString signalName(int signal)
{
    // The numbers are the same on every Linux architecture this builds for;
    // the core stays free of the system's headers.
    switch (signal) {
    case 1:
        return QStringLiteral("SIGHUP");
    case 2:
        return QStringLiteral("SIGINT");
    case 3:
        return QStringLiteral("SIGQUIT");
    case 4:
        return QStringLiteral("SIGILL");
    case 5:
        return QStringLiteral("SIGTRAP");
    case 6:
        return QStringLiteral("SIGABRT");
    case 7:
        return QStringLiteral("SIGBUS");
    case 8:
        return QStringLiteral("SIGFPE");
    case 9:
        return QStringLiteral("SIGKILL");
    case 10:
        return QStringLiteral("SIGUSR1");
    case 11:
        return QStringLiteral("SIGSEGV");
    case 12:
        return QStringLiteral("SIGUSR2");
    case 13:
        return QStringLiteral("SIGPIPE");
    case 14:
        return QStringLiteral("SIGALRM");
    case 15:
        return QStringLiteral("SIGTERM");
    case 24:
        return QStringLiteral("SIGXCPU");
    case 25:
        return QStringLiteral("SIGXFSZ");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

QString ExitStatus::text() const
{
    // Tested first: a default status has code 0 and would otherwise read as "exit status 0".
    if (!started)
        return QStringLiteral("not started");
    if (signaled)
        return QStringLiteral("signal %1 (%2)").arg(signal).arg(signalName(signal));
    return QStringLiteral("exit status %1").arg(code);
}

void DocumentResult::markUndone(bool removed)
{
    // With this cleared, text() gives "restored" in place of "changed", and the Changed filter no
    // longer lists the entry.
    changed = false;
    original = DocPath();
    // Without a copy, `removed` has no effect.
    if (!wroteCopy)
        undone = Undone::Restored;
    else
        undone = removed ? Undone::CopyRemoved : Undone::CopyRestored;
}

DocumentResult::Worst DocumentResult::worst() const
{
    if (failed || stopped)
        return Worst::Failed;
    // The exit code counts beside the findings, so code 2 with no errors counted still ranks as
    // Error. It is read only for a child that started and was not signaled, as it holds no exit
    // status otherwise.
    if (errors > 0 || (exit.started && !exit.signaled && exit.code >= 2))
        return Worst::Error;
    if (warnings > 0 || access > 0 || (exit.started && !exit.signaled && exit.code == 1))
        return Worst::Warning;
    return Worst::Clean;
}

DocumentResult::Outcome DocumentResult::outcome() const
{
    // Must come before the switch, since worst() folds stopped into Failed.
    if (stopped)
        return Outcome::Stopped;
    switch (worst()) {
    case Worst::Failed:
        return Outcome::Failed;
    case Worst::Error:
        return Outcome::Errors;
    case Worst::Warning:
        // With 3 warnings and 5 access findings this gives Access; exit code 1 with neither gives
        // Warnings.
        return access > 0 ? Outcome::Access : Outcome::Warnings;
    case Worst::Clean:
        break;
    }
    if (changed)
        return checkOnly ? Outcome::WouldChange : Outcome::Changed;
    return Outcome::Clean;
}

QString DocumentResult::text() const
{
    if (!processed)
        return QString();
    // From here a stopped or failed document shows that one word, without its counts.
    if (stopped)
        return QStringLiteral("stopped");
    if (failed)
        return QStringLiteral("failed");
    QStringList parts;
    if (changed)
        parts << (checkOnly ? QStringLiteral("would change") : QStringLiteral("changed"));
    switch (undone) {
    case Undone::No:
        break;
    case Undone::Restored:
        parts << QStringLiteral("restored");
        break;
    case Undone::CopyRemoved:
        parts << QStringLiteral("copy removed");
        break;
    case Undone::CopyRestored:
        parts << QStringLiteral("copy restored");
        break;
    }
    if (errors > 0)
        parts << (errors == 1 ? QStringLiteral("1 error") : QStringLiteral("%1 errors").arg(errors));
    if (warnings > 0)
        parts << (warnings == 1 ? QStringLiteral("1 warning") : QStringLiteral("%1 warnings").arg(warnings));
    if (access > 0)
        parts << QStringLiteral("%1 access").arg(access);
    // Reached with nothing changed, undone or counted.
    if (parts.isEmpty())
        return QStringLiteral("clean");
    return parts.join(QStringLiteral(", "));
}

bool passesFilter(const DocumentResult *result, ResultFilter filter)
{
    // Settled before the null test, so that entries without a result pass too.
    if (filter == ResultFilter::All)
        return true;
    if (!result || !result->processed)
        return false;
    switch (filter) {
    case ResultFilter::WithErrors:
        return result->errors > 0;
    case ResultFilter::WithWarnings:
        return result->warnings > 0 || result->access > 0;
    case ResultFilter::Failed:
        return result->failed || result->stopped;
    case ResultFilter::Changed:
        return result->changed;
    case ResultFilter::All:
        break;
    }
    return true;
}
