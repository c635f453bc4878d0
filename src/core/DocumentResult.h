#pragma once

#include "core/DocPath.h"

#include <QString>
#include <QStringList>

// How the child of one document ended.
struct ExitStatus
{
    bool started = false;  // a child was started at all
    bool signaled = false; // ended by a signal rather than by exit
    int code = 0;          // exit status when not signaled
    int signal = 0;        // the signal's number when signaled

    // "exit status 1", "signal 9 (SIGKILL)", "not started".
    QString text() const;
};

// The outcome of one document in a run.
struct DocumentResult
{
    bool processed = false; // the entry was reached by a run
    bool failed = false;    // tidy could not do its work (see `failure`)
    bool stopped = false;   // the user stopped the run while it was going
    bool changed = false;   // tidy's output differs from the document
    // The run only compared tidy's output with the document and wrote
    // nothing: a change is one that would have been made.
    bool checkOnly = false;
    int warnings = 0;
    int errors = 0;
    int access = 0; // accessibility findings
    ExitStatus exit;
    QString failure; // why it failed, for the tooltip and the report
    // Where the document as tidy read it was kept when the run replaced it;
    // empty when the document itself still is what tidy read.
    DocPath original;
    // The file the run replaced or created, as its backups name it: the
    // document itself or, with `wroteCopy`, its copy. Empty when the run
    // wrote nothing.
    DocPath written;
    bool wroteCopy = false;
    // The run whose backups can take `written` back (see BackupManifest).
    QString backupRun;
    // A document skipped because it declares one charset while its bytes
    // are another: that charset and tidy's switches to read it so (see
    // EncodingSniffer::Choice), for running it again.
    QString bytesCharset;
    QStringList bytesSwitches;
    // What Undo made of the file the run wrote.
    enum class Undone { No, Restored, CopyRemoved, CopyRestored };
    Undone undone = Undone::No;

    // Undo took back what the run wrote: `removed` when it removed a copy
    // the run had made. The document (or its copy) is as it was before the
    // run, so nothing is changed any more; the findings still hold, as they
    // are about what tidy read.
    void markUndone(bool removed);

    // The worst of the document, in the order a script cares about.
    enum class Worst { Clean = 0, Warning = 1, Error = 2, Failed = 3 };
    Worst worst() const;

    // The one thing a summary counts the document under, from the least to
    // the worst: accessibility findings rank above warnings and below
    // errors, as tidy ranks them.
    enum class Outcome { Clean, Changed, WouldChange, Warnings, Access, Errors, Failed, Stopped };
    Outcome outcome() const;

    // "changed" once tidy's output was written, "would change" when the run
    // only checked, "restored", "copy removed" or "copy restored" once Undo
    // took the change back; then the counts: "changed, 3 warnings", "1 error,
    // 2 warnings, 5 access"; "clean", "failed", "stopped"; empty for an
    // entry no run has reached.
    QString text() const;
};

// The kinds of result the file list can be narrowed to, in the order its
// filter box offers them.
enum class ResultFilter { All, WithErrors, WithWarnings, Failed, Changed };

// Whether an entry with the result is listed under the filter; an entry no
// run has reached (null) only under All. Accessibility findings count as
// warnings, as the Progress list shows them; a change that a check found
// counts as a change.
bool passesFilter(const DocumentResult *result, ResultFilter filter);

// Name of a signal as the system calls it ("SIGKILL"), or "signal N".
QString signalName(int signal);
