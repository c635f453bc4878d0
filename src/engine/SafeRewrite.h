#pragma once

#include "core/DocPath.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

class BackupStore;
struct stat;

// Replaces one file by tidy's output, so that whatever stops tidy, the
// program or the disk leaves either the old file or the whole new one.
//
// tidy never writes the file, nor any file by name: its output comes
// through a pipe and is written here, through a descriptor only this object
// holds, every write checked. The target is the document itself (rewritten
// in place) or the prefixed copy beside it (which may not exist yet):
//
//   SafeRewrite rewrite = SafeRewrite::prepare(target, &documentAsOpened);
//   switch (rewrite.plan()) {
//   case SafeRewrite::Plan::Refused:   // nothing to run; rewrite.reason()
//   default:                           // run tidy, output to rewrite.append()
//       if it ended by itself with status 0 or 1 and its output was read
//       to the end:
//           SafeRewrite::CommitResult r = rewrite.commit(&backups);
//       otherwise just let `rewrite` go: nothing is left behind and the
//       target stays as it was
//   }
//
// Move-only; one per entry, used by one thread at a time.
class SafeRewrite
{
public:
    enum class Plan {
        // The output goes to a new file beside the target that has no name
        // until it is complete; one rename puts it in place.
        Atomic,
        // The file cannot be replaced by a rename (it has more than one
        // link and every name must see the new text; its folder allows no
        // new file or no rename by this user): the output is kept aside and
        // written back into the file itself, once its original is safely
        // copied to the run's backups.
        WriteBack,
        // The file may not be written: tidy may still look at it, but
        // nothing will be replaced.
        ReadOnly,
        // Not a file that may be written at all: a folder, a device, a link
        // that leads nowhere, a path that cannot be resolved.
        Refused,
    };

    enum class Outcome {
        // The target now holds the output; a backup was kept when a store
        // was given.
        Replaced,
        // The target did not exist and now does; recorded for Undo.
        Created,
        // The output equals the target byte for byte: nothing was touched.
        Unchanged,
        // tidy wrote nothing: a target that is not empty was kept, and
        // one that did not exist was not made.
        EmptyOutput,
        // Nothing was replaced; `message` says why.
        Failed,
    };

    struct CommitResult
    {
        Outcome outcome = Outcome::Failed;
        // For EmptyOutput and Failed, a line for the Errors list; for
        // Replaced and Created, a note on what could not be kept or recorded.
        QString message;
        // Replaced: false when the new file could not be given the old one's
        // owner or group (only the superuser may give files away).
        bool ownerKept = true;
    };

    // Looks at the target (symbolic links resolved, so a link stays a link
    // and the file it leads to is rewritten) and sets up where the output
    // goes. `held` is the document as it was opened and read, for a rewrite
    // in place: the name must still lead to that very file.
    static SafeRewrite prepare(const DocPath &path, const struct stat *held = nullptr);

    SafeRewrite() = default;
    ~SafeRewrite();
    SafeRewrite(SafeRewrite &&other) noexcept;
    SafeRewrite &operator=(SafeRewrite &&other) noexcept;
    SafeRewrite(const SafeRewrite &) = delete;
    SafeRewrite &operator=(const SafeRewrite &) = delete;

    Plan plan() const { return m_plan; }
    // Why the plan is not Atomic.
    const QString &reason() const { return m_reason; }
    // The path as given.
    const DocPath &requestedPath() const { return m_requested; }
    // The file that is rewritten: links resolved.
    const DocPath &targetPath() const { return m_target; }
    // Whether the target existed when prepared.
    bool targetExisted() const { return m_targetExisted; }
    // After a commit that replaced the target: where its original was kept.
    const DocPath &keptPath() const { return m_kept; }

    // A piece of the output, written at once. The first failure (a full
    // disk, a quota, an I/O error) is kept and fails the commit; what comes
    // after it is dropped.
    void append(const char *data, qint64 size);
    // The system's code of the first failed write, or 0.
    int writeError() const { return m_writeError; }

    // Call only after tidy ended with status 0 or 1 and its output was read
    // to its end. Replaces the target by the output (keeping its owner,
    // group, permission bits, ACLs and extended attributes), first keeping
    // the original in `backups` when given; a target that did not exist is
    // created with the default mode. Empty output never replaces a
    // non-empty target, and output equal to the target leaves it untouched.
    // Whatever fails leaves the target as it was.
    CommitResult commit(BackupStore *backups);
    // Drops the output, if any is left.
    void discard();

    // Removes what a rewrite killed between naming its new file and the
    // rename left in `folder` (hidden names of the form hiddenTempName
    // makes, regular files of this user), unless someone holds the lock of
    // the document the name belongs to. Returns how many went.
    static int removeLeftovers(const DocPath &folder);

private:
    CommitResult commitExisting(BackupStore *backups, const struct stat &target);
    CommitResult commitNew(BackupStore *backups, bool *exists);
    CommitResult writeBack(BackupStore *backups, const struct stat &target);
    CommitResult failed(const QString &why);
    Result<void> nameOutput();
    void syncFolder(BackupStore *backups);

    // The target as it was when tidy was about to read it: a target that
    // differs at the end was changed while tidy ran (saved from an editor,
    // say), and tidy's output of the old text must not replace it.
    struct Seen
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 mtimeSec = 0;
        qint64 mtimeNsec = 0;
        qint64 ctimeSec = 0;
        qint64 ctimeNsec = 0;
        bool operator==(const Seen &) const = default;
    };
    static Seen seenOf(const struct stat &st);

    Plan m_plan = Plan::Refused;
    QString m_reason;
    DocPath m_requested;
    DocPath m_target;
    DocPath m_kept;
    bool m_targetExisted = false;
    Seen m_seen;
    // The target's folder, the target's name in it, and the output: a file
    // without a name in that folder (or, where the file system has none, a
    // hidden name), or one outside it for a write-back.
    int m_dirFd = -1;
    QByteArray m_targetName;
    QByteArray m_tempName;
    int m_tempFd = -1;
    qint64 m_written = 0;
    int m_writeError = 0;
};
