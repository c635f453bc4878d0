#pragma once

#include "core/DocumentResult.h"

#include <QString>

// What a whole run came to, counted per document.
struct RunSummary
{
    int files = 0;
    int clean = 0;   // no warning, no error, not failed (changed or not)
    int changed = 0; // tidy's output differs from the document
    int withWarnings = 0;
    int withErrors = 0;
    int failed = 0; // stopped ones included
    DocumentResult::Worst worst = DocumentResult::Worst::Clean;

    void add(const DocumentResult &result);

    // "N files: A clean, B changed, C with warnings, D with errors, E failed",
    // followed by ", in T s" when a duration is given (milliseconds >= 0).
    QString text(qint64 milliseconds = -1) const;
};
