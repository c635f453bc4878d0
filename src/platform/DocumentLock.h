#pragma once

#include "core/DocPath.h"

#include <QString>

// Keeps two runs (of this process or of two Velquin processes, of any user)
// from working on one document at the same time. Take it before the entry's
// tidy starts, give it up after its output was put in place:
//
//   DocumentLock lock(documentPath);
//   if (lock.tryAcquire() == DocumentLock::State::Busy)
//       ... show "waiting for <name>", try again from a timer ...
//   // or, without a window: lock.acquire();
//   ... prepare, run tidy, commit ...
//   // released when `lock` goes (or by release())
//
// The lock is the system's advisory lock (flock) on the document itself: it
// needs no lock files that could be left behind, holds between users who
// share a folder and whatever state folders their processes use, and covers
// every name of a file with several links. Since a document is replaced by a
// rename, a process that waited may wake holding the lock of the file that
// was just replaced; the lock therefore checks, once it has it, that the path
// still names the locked file, and otherwise starts over with the new one.
//
// Only Velquin takes this lock; other programs are not kept out.
class DocumentLock
{
public:
    enum class State {
        // Nothing asked yet, or given up.
        Unlocked,
        Held,
        // Another holder has it (tryAcquire only).
        Busy,
        // The document cannot be opened to lock it (missing, not a regular
        // file, not readable); error() says why. Nothing is held.
        Failed,
    };

    explicit DocumentLock(const DocPath &path);
    ~DocumentLock();
    DocumentLock(const DocumentLock &) = delete;
    DocumentLock &operator=(const DocumentLock &) = delete;

    // Returns at once: Held, Busy or Failed.
    State tryAcquire();
    // Waits as long as another holder keeps it: Held or Failed.
    State acquire();
    void release();

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::Held; }
    const DocPath &path() const { return m_path; }
    const QString &error() const { return m_error; }

private:
    State take(bool wait);

    DocPath m_path;
    QString m_error;
    State m_state = State::Unlocked;
    int m_fd = -1;
};
