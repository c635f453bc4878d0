#pragma once

#include <QByteArray>
#include <QString>

class BackupStore;
struct stat;

// Replaces one file by tidy's output in a single rename, so that whatever
// stops tidy or the program leaves either the old file or the whole new one.
//
// The target is the document itself (rewritten in place) or the prefixed
// copy beside it (which may not exist yet):
//
//   SafeRewrite rewrite = SafeRewrite::prepare(target);
//   switch (rewrite.plan()) {
//   case SafeRewrite::Plan::Atomic:    // tidy ... -o rewrite.tempPath() document
//       run tidy; if it ended by itself with status 0 or 1:
//           SafeRewrite::CommitResult r = rewrite.commit(&backups);
//       otherwise just let `rewrite` go (or call discard()): the temporary
//       file is removed and the target stays as it was
//   case SafeRewrite::Plan::Direct:    // tidy writes the target itself, as
//       ...                            // before: -m, or -o <copy path>
//   case SafeRewrite::Plan::Refused:   // nothing to run; rewrite.reason()
//   }
//
// The object owns the temporary file: it is removed on every way out that
// does not rename it into place (destructor included). Move-only; one per
// entry, used by one thread at a time.
class SafeRewrite
{
public:
    enum class Plan {
        // tidy writes tempPath(); commit() puts it in place.
        Atomic,
        // The file cannot be replaced by a rename (it has more than one
        // link, it may not be written, no new file can be made in its
        // folder): tidy writes the target itself, as it always did.
        Direct,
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
        // tidy wrote nothing, the target is not empty and was kept.
        EmptyOutput,
        // Nothing was replaced; `message` says why.
        Failed,
    };

    struct CommitResult
    {
        Outcome outcome = Outcome::Failed;
        // For EmptyOutput and Failed, a line for the Errors list.
        QString message;
        // Replaced: false when the new file could not be given the old one's
        // owner or group (only the superuser may give files away).
        bool ownerKept = true;
    };

    // Looks at the target (symbolic links resolved, so a link stays a link
    // and the file it leads to is rewritten) and, for Atomic, makes the
    // temporary file beside it: new, mode 0600, a name nobody can foresee.
    static SafeRewrite prepare(const QString &path);

    SafeRewrite() = default;
    ~SafeRewrite();
    SafeRewrite(SafeRewrite &&other) noexcept;
    SafeRewrite &operator=(SafeRewrite &&other) noexcept;
    SafeRewrite(const SafeRewrite &) = delete;
    SafeRewrite &operator=(const SafeRewrite &) = delete;

    Plan plan() const { return m_plan; }
    // Why the plan is Direct or Refused.
    const QString &reason() const { return m_reason; }
    // The path as given.
    const QString &requestedPath() const { return m_requested; }
    // The file that is rewritten: links resolved (Atomic and Direct).
    const QString &targetPath() const { return m_target; }
    // Where tidy writes its output (Atomic only).
    const QString &tempPath() const { return m_temp; }
    // Whether the target existed when prepared.
    bool targetExisted() const { return m_targetExisted; }
    // After a commit that replaced the target: where its original was kept.
    const QString &keptPath() const { return m_kept; }

    // Call only after tidy ended with status 0 or 1. Replaces the target by
    // the output (keeping its permission bits, and its owner and group where
    // the process may), first keeping the original in `backups` when given;
    // a target that did not exist is created with the default mode. Empty
    // output never replaces a non-empty target, and output equal to the
    // target leaves it untouched. The temporary file is gone afterwards in
    // every case.
    CommitResult commit(BackupStore *backups);
    // Removes the temporary file, if any is left.
    void discard();

private:
    CommitResult commitExisting(BackupStore *backups, const struct stat &target);
    CommitResult commitNew(BackupStore *backups, bool *exists);
    CommitResult failed(const QString &why);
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
    QString m_requested;
    QString m_target;
    QString m_temp;
    QString m_kept;
    bool m_targetExisted = false;
    Seen m_seen;
    // The target's folder, the target's and the temporary file's names in
    // it, and the temporary file itself.
    int m_dirFd = -1;
    QByteArray m_targetName;
    QByteArray m_tempName;
    int m_tempFd = -1;
};
