#pragma once

#include "core/BackupManifest.h"
#include "core/DocPath.h"
#include "core/Result.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct stat;

// The backups of one run, and Undo of the runs kept.
//
// A run makes one BackupStore and hands it to every SafeRewrite::commit of
// the run; the store keeps each original before it is replaced and records
// the copies the run creates. Nothing is written until the first of these:
// a run that replaced nothing leaves no trace. Its folder is
// <root>/<run id>/ (mode 0700) with the kept originals and a manifest (see
// core/BackupManifest.h). While the store lives it holds a lock on its
// manifest, so Undo and the pruning of old runs leave the run alone; destroy
// the store (or call finish()) when the run is over.
//
//   BackupStore backups;                        // at the start of the run
//   ... rewrite.commit(&backups) per document ...
//   backups.finish();                           // the run is over
//   const int n = backups.replacedCount();      // for the status text
//   ...
//   BackupStore::UndoResult r = BackupStore::undoLastRun();  // the Undo button
//
// The recording side is safe to use from several threads at once.
//
// What reaches the disk when: a document's new text is on disk before its
// rename (SafeRewrite syncs the new file; a backup that had to be copied is
// synced too before the document is replaced), and so is the manifest's
// record that the document is being replaced: a record that cannot be
// written (a full disk) keeps the document as it is. The names in the run
// folder and the renames in the documents' folders are synced together, at
// most every kSyncIntervalMs while the run goes and once at its end, rather
// than for every document: every name points at either the old file,
// untouched, or the new one, whole.
class BackupStore
{
public:
    // Runs kept: starting the 11th removes the oldest.
    static constexpr int keptRuns = 10;
    // Longest time the records of a going run stay in memory only.
    static constexpr int kSyncIntervalMs = 2000;
    // Folders whose renames wait for the next sync at most.
    static constexpr int kFoldersHeld = 64;

    // <user state folder>/backups/.
    static QString defaultRoot();

    explicit BackupStore(const QString &root = defaultRoot());
    ~BackupStore();
    BackupStore(const BackupStore &) = delete;
    BackupStore &operator=(const BackupStore &) = delete;

    // Empty until the run wrote its first record.
    QString runId() const;
    // Documents replaced and copies created so far.
    int replacedCount() const;
    int createdCount() const;
    // Why the run's folder could not be made, empty while nothing failed.
    QString error() const;
    // Ends the run: gives up the lock so that Undo may take it back.
    void finish();

    struct UndoResult
    {
        // False when there was no run left to undo.
        bool found = false;
        QString runId;
        int restored = 0;
        int removed = 0;
        // The paths put back and the copies removed, as the run recorded
        // them, so that whoever shows the run's results can say so.
        QList<DocPath> restoredPaths;
        QList<DocPath> removedPaths;
        // One line per document that was left as it is, with the reason.
        QStringList errors;
        // undoRun only: the newest run was not the one asked for, and
        // nothing was touched.
        bool otherRun = false;
    };
    // Takes back the newest run that is not undone yet, whatever process made
    // it: puts every original it kept back in place (one rename each) and
    // removes the copies it created. A file changed since the run is left
    // alone and named in `errors`. The run is then marked undone, so the next
    // call takes back the run before it. A run still going is not touched.
    static UndoResult undoLastRun(const QString &root = defaultRoot());
    // The same, but only when the newest run is still `runId`: a person who
    // agreed to take back one run never has another taken back instead (one
    // made or undone meanwhile, by another window). Otherwise `otherRun`.
    static UndoResult undoRun(const QString &runId, const QString &root = defaultRoot());

    struct RunInfo
    {
        QString runId;
        int replaced = 0;
        int created = 0;
        // Documents and copies the run wrote, each counted once however
        // often the run wrote it.
        int documents = 0;
        // Where it worked: the deepest folder that holds all it wrote.
        DocPath folder;
        // Another store (this process's or another's) still records into it.
        bool inProgress = false;
    };
    // The run that undoLastRun would take back, if any.
    static std::optional<RunInfo> lastUndoableRun(const QString &root = defaultRoot());

    // Tests: false makes every backup and every restore a copy, as across
    // file systems. True by default.
    static void setHardLinksAllowed(bool allowed);

private:
    friend class SafeRewrite;

    static UndoResult undoNewest(const QString &root, const QString *expected);

    // Keeps the original named `name` in the folder `dirFd` before it is
    // replaced; `expected` is what the caller found there. `copy` when the
    // file itself will be overwritten, so a second name for it would keep
    // nothing. Gives the id for recordReplaced/dropKept.
    Result<int> keepOriginal(int dirFd, const QByteArray &name, const DocPath &path, const struct stat &expected,
                             bool copy);
    // Records, on disk before it returns, that the original kept under `id`
    // is about to be replaced by a file with the stamp `result`. A failure
    // (the record cannot be written or synced) means the document must stay
    // as it is.
    Result<void> recordReplaced(int id, const BackupManifest::FileStamp &result);
    // Where the original kept under `id` lies.
    DocPath keptPath(int id) const;
    // The replacement did not happen after all: the kept original goes.
    void dropKept(int id);
    // Records a copy the run made, on disk before it returns.
    Result<void> recordCreated(const DocPath &path, const BackupManifest::FileStamp &stamp);
    // A file was renamed into the folder `dirFd`: the rename reaches the disk
    // with the run's next sync.
    void syncFolderLater(int dirFd);

    // The run's folder and manifest, made with the first record.
    Result<void> ensureRunLocked();
    // One line, unsynced; false with errno set.
    bool appendLocked(const QByteArray &line);
    // Appends and syncs the record.
    Result<void> recordLocked(const QByteArray &line);
    void syncLocked();
    void syncIfDueLocked();

    QString m_root;
    mutable QMutex m_mutex;
    QString m_runId;
    QString m_error;
    int m_rootFd = -1;
    int m_runDirFd = -1;
    int m_manifestFd = -1;
    // Opened folders by device and inode.
    QHash<QPair<quint64, quint64>, int> m_foldersToSync;
    QElapsedTimer m_sinceSync;
    int m_nextId = 1;
    int m_replaced = 0;
    int m_created = 0;
    bool m_finished = false;
    QHash<int, QByteArray> m_backupNames;
    // Recorded as replaced; a replacement that failed after its record is
    // no longer counted.
    QSet<int> m_replacedIds;
};
