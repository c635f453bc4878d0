#pragma once

#include "core/DocumentResult.h"

#include <QString>

// What a whole run came to. Each document is counted once, under its
// outcome (DocumentResult::outcome), so the counts add up to `files`.
struct RunSummary
{
    int files = 0;
    int clean = 0;       // nothing to report, tidy's output the same
    int changed = 0;     // nothing to report, tidy's output written
    int wouldChange = 0; // nothing to report, tidy's output only compared
    int withWarnings = 0;
    int withAccess = 0; // accessibility findings at worst
    int withErrors = 0;
    int failed = 0;
    int stopped = 0;
    // Documents of which the run only compared tidy's output.
    int checkedOnly = 0;
    DocumentResult::Worst worst = DocumentResult::Worst::Clean;

    void add(const DocumentResult &result);

    // The user stopped the run, which had taken on `entries` entries.
    void markStopped(int entries);
    bool wasStopped() const { return m_entries >= 0; }

    // "N files: A clean, B changed, C with warnings, D with access findings,
    // E with errors, F failed", ", G stopped" when some were. A run that only
    // checked says "would change" for "changed" (both when it did both); a
    // stopped one begins "Stopped after N of M files: ". Followed by
    // ", in T s" when a duration is given (milliseconds >= 0).
    QString text(qint64 milliseconds = -1) const;

private:
    int m_entries = -1;
};
