#pragma once

#include <QString>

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
    QString original;

    // The worst of the document, in the order a script cares about.
    enum class Worst { Clean = 0, Warning = 1, Error = 2, Failed = 3 };
    Worst worst() const;

    // The one thing a summary counts the document under, from the least to
    // the worst: accessibility findings rank above warnings and below
    // errors, as tidy ranks them.
    enum class Outcome { Clean, Changed, WouldChange, Warnings, Access, Errors, Failed, Stopped };
    Outcome outcome() const;

    // "changed" once tidy's output was written, "would change" when the run
    // only checked; then the counts: "changed, 3 warnings", "1 error,
    // 2 warnings, 5 access"; "clean", "failed", "stopped"; empty for an
    // entry no run has reached.
    QString text() const;
};

// Name of a signal as the system calls it ("SIGKILL"), or "signal N".
QString signalName(int signal);
