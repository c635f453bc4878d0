#include "engine/BackupStore.h"

#include "core/PathCodec.h"
#include "platform/AppPaths.h"
#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using BackupManifest::Entry;
using BackupManifest::FileStamp;

namespace {

std::atomic<bool> g_hardLinksAllowed{true};
// Tells apart the runs that one process begins within one millisecond.
std::atomic<int> g_runSequence{0};

const char kManifestName[] = "manifest";

FileStamp stampOf(const struct stat &st)
{
    return {static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec),
            static_cast<qint64>(st.st_mtim.tv_nsec)};
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString reasonOf(int code)
{
    return systemErrorText(code);
}

bool writeLine(int fd, const QByteArray &line)
{
    // One write per line on a descriptor opened for appending, so lines of
    // two writers never interleave and a crash cuts at most the last line.
    return Descriptor::writeFully(fd, line.constData(), static_cast<size_t>(line.size()));
}

QByteArray readAll(int fd)
{
    QByteArray out;
    char buffer[16384];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = Descriptor::retry([&] { return ::pread(fd, buffer, sizeof buffer, offset); });
        if (n <= 0)
            return out;
        out.append(buffer, n);
        offset += n;
    }
}

// The folder and every missing folder above it, new ones private to the user.
int openFolderCreating(const QString &path)
{
    const QByteArray bytes = encodePath(path);
    for (qsizetype slash = bytes.indexOf('/', 1); slash > 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0700);
    ::mkdir(bytes.constData(), 0700);
    return ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QStringList runIdsOldestFirst(int rootFd)
{
    QStringList ids;
    const int listFd = ::dup(rootFd);
    if (listFd < 0)
        return ids;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return ids;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QString::fromLatin1(entry->d_name);
        if (BackupManifest::isRunId(name))
            ids << name;
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end(), BackupManifest::runIdLess);
    return ids;
}

// A run folder that Undo or pruning looks at.
struct RunFolder
{
    ScopedFd dir;
    ScopedFd manifestFd;
    BackupManifest::Manifest manifest;

    bool open(int rootFd, const QString &id)
    {
        dir.reset(::openat(rootFd, id.toLatin1().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir.isValid() || !ownedAlone(dir.get()))
            return false;
        manifestFd.reset(::openat(dir.get(), kManifestName, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!manifestFd.isValid() || ::fstat(manifestFd.get(), &st) != 0 || !S_ISREG(st.st_mode)
            || !ownedAlone(manifestFd.get()))
            return false;
        reread();
        return true;
    }
    // Undo acts on what the manifest names: one that someone else could
    // have written is not trusted.
    static bool ownedAlone(int fd)
    {
        struct stat st;
        return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
    }
    void reread() { manifest = BackupManifest::parse(readAll(manifestFd.get())); }
    // Only a run that holds something can be taken back.
    bool isUndoable() const { return manifest.valid && !manifest.undone && !manifest.entries.isEmpty(); }
    // The recording store holds the lock for as long as the run goes.
    bool tryLock() const { return ::flock(manifestFd.get(), LOCK_EX | LOCK_NB) == 0; }
};

void removeRunFolder(int rootFd, const QString &id)
{
    const QByteArray name = id.toLatin1();
    RunFolder run;
    if (run.open(rootFd, id) && !run.tryLock())
        return; // still recording: its store removes nothing and keeps it
    if (!run.dir.isValid())
        return;
    const int listFd = ::dup(run.dir.get());
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        if (qstrcmp(n, ".") != 0 && qstrcmp(n, "..") != 0)
            ::unlinkat(run.dir.get(), n, 0);
    }
    ::closedir(dir);
    ::unlinkat(rootFd, name.constData(), AT_REMOVEDIR);
}

void pruneRuns(int rootFd, const QString &keep)
{
    QStringList ids = runIdsOldestFirst(rootFd);
    ids.removeAll(keep);
    const qsizetype excess = ids.size() + 1 - BackupStore::keptRuns;
    for (qsizetype i = 0; i < excess; ++i)
        removeRunFolder(rootFd, ids[i]);
}

// The parts of a recorded path: its folder opened, and its name.
struct PlaceOf
{
    ScopedFd folder;
    QByteArray name;

    bool open(const DocPath &path)
    {
        name = path.fileName().bytes();
        folder.reset(::open(path.folder().bytes().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return folder.isValid() && !name.isEmpty();
    }
};

bool stampAt(int dirFd, const QByteArray &name, struct stat *st)
{
    return ::fstatat(dirFd, name.constData(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st->st_mode);
}

// A new file beside the document with the original's bytes, mode, owner and
// time, ready to be renamed over it. Its name, or empty with `error` set.
QByteArray stageOriginal(int runDirFd, const Entry &entry, int docDirFd, const QByteArray &docName, QString *error)
{
    const QByteArray backupName = encodePath(entry.backupName);
    ScopedFd backup(::openat(runDirFd, backupName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat bst;
    if (!backup.isValid() || ::fstat(backup.get(), &bst) != 0 || !S_ISREG(bst.st_mode)) {
        *error = QStringLiteral("its backup is missing");
        return {};
    }
    if (stampOf(bst) != entry.original) {
        *error = QStringLiteral("its backup has changed");
        return {};
    }

    QByteArray tempName;
    ScopedFd temp;
    int code = 0;
    // A second link where the folders share a file system; a copy elsewhere.
    Result<QByteArray> linked =
        g_hardLinksAllowed ? linkHiddenTempAt(runDirFd, backupName, docDirFd, docName) : Failure{EXDEV, {}};
    if (linked) {
        tempName = linked.value();
        temp.reset(::openat(docDirFd, tempName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        code = errno;
    } else if (Result<NamedFile> created = createHiddenTempFileAt(docDirFd, docName); created) {
        tempName = created->name;
        temp = std::move(created.value().fd);
        if (const Result<void> copied = copyFileContents(backup.get(), temp.get()); !copied) {
            *error = reasonOf(copied.failure().code);
            ::unlinkat(docDirFd, tempName.constData(), 0);
            return {};
        }
    } else {
        code = created.failure().code;
    }
    if (!temp.isValid()) {
        *error = reasonOf(code);
        if (!tempName.isEmpty())
            ::unlinkat(docDirFd, tempName.constData(), 0);
        return {};
    }

    // A linked backup is the original file itself and needs nothing of this;
    // a copy gets back what the original had, as far as the process may.
    (void)adoptOwnerAndMode(temp.get(), entry.uid, entry.gid, entry.mode);
    struct stat tst;
    ::fstat(temp.get(), &tst);
    if (stampOf(tst) != entry.original) {
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(entry.original.mtimeSec),
                                           static_cast<long>(entry.original.mtimeNsec)}};
        ::futimens(temp.get(), times);
    }
    if (::fsync(temp.get()) != 0) {
        *error = reasonOf(errno);
        ::unlinkat(docDirFd, tempName.constData(), 0);
        return {};
    }
    return tempName;
}

QString lineFor(const DocPath &path, const QString &what)
{
    return path.display() + QStringLiteral(": ") + what;
}

void undoCreated(const Entry &entry, BackupStore::UndoResult *result)
{
    PlaceOf place;
    struct stat st;
    if (!place.open(entry.path) || ::fstatat(place.folder.get(), place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return; // gone already: nothing to take back
    if (!S_ISREG(st.st_mode) || stampOf(st) != entry.result) {
        result->errors << lineFor(entry.path, QStringLiteral("changed since the run, not removed"));
        return;
    }
    if (::unlinkat(place.folder.get(), place.name.constData(), 0) != 0) {
        result->errors << lineFor(entry.path, QStringLiteral("cannot be removed: ") + reasonOf(errno));
        return;
    }
    ::fsync(place.folder.get());
    ++result->removed;
    result->removedPaths << entry.path;
}

// Puts the original back into the document's own file: a file with more
// than one name was rewritten through itself, and every name must see the
// original again; a folder that allows no new file allows no rename either.
bool restoreThroughTheFile(int runDirFd, const Entry &entry, const PlaceOf &place, const struct stat &current,
                           QString *error)
{
    ScopedFd backup(
        ::openat(runDirFd, encodePath(entry.backupName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat bst;
    if (!backup.isValid() || ::fstat(backup.get(), &bst) != 0 || !S_ISREG(bst.st_mode) || stampOf(bst) != entry.original) {
        *error = QStringLiteral("its backup is missing or has changed");
        return false;
    }
    ScopedFd file(::openat(place.folder.get(), place.name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat fst;
    if (!file.isValid() || ::fstat(file.get(), &fst) != 0) {
        *error = reasonOf(errno);
        return false;
    }
    if (fst.st_dev != current.st_dev || fst.st_ino != current.st_ino || stampOf(fst) != entry.result) {
        *error = QStringLiteral("changed since the run");
        return false;
    }
    // Room first, so a full disk stops it before a byte is overwritten.
    if (bst.st_size > fst.st_size && ::fallocate(file.get(), 0, 0, bst.st_size) != 0 && errno != EOPNOTSUPP) {
        *error = reasonOf(errno);
        return false;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(entry.original.mtimeSec),
                                       static_cast<long>(entry.original.mtimeNsec)}};
    if (const Result<void> copied = copyFileContents(backup.get(), file.get()); !copied) {
        *error = reasonOf(copied.failure().code);
        return false;
    }
    if (::ftruncate(file.get(), bst.st_size) != 0 || ::futimens(file.get(), times) != 0 || ::fsync(file.get()) != 0) {
        *error = reasonOf(errno);
        return false;
    }
    return true;
}

void undoReplaced(int runDirFd, const Entry &entry, BackupStore::UndoResult *result)
{
    PlaceOf place;
    struct stat st;
    const bool present = place.open(entry.path) && stampAt(place.folder.get(), place.name, &st);
    const bool recorded = entry.result.size >= 0;
    if (present && !recorded && stampOf(st) == entry.original)
        return; // the run stopped before it replaced this one
    if (!present || !recorded || stampOf(st) != entry.result) {
        result->errors << lineFor(entry.path, recorded
                                                  ? QStringLiteral("changed since the run, not restored")
                                                  : QStringLiteral("not known to be the run's output, not restored"));
        return;
    }
    QString error;
    const auto throughTheFile = [&] {
        if (!restoreThroughTheFile(runDirFd, entry, place, st, &error)) {
            result->errors << lineFor(entry.path, QStringLiteral("cannot be restored: ") + error);
            return;
        }
        ::unlinkat(runDirFd, encodePath(entry.backupName).constData(), 0);
        ++result->restored;
        result->restoredPaths << entry.path;
    };
    if (st.st_nlink > 1 || ::faccessat(place.folder.get(), ".", W_OK, AT_EACCESS) != 0) {
        throughTheFile();
        return;
    }
    const QByteArray tempName = stageOriginal(runDirFd, entry, place.folder.get(), place.name, &error);
    if (tempName.isEmpty()) {
        result->errors << lineFor(entry.path, QStringLiteral("cannot be restored: ") + error);
        return;
    }
    // Looked at again just before the rename: an editor may have saved it
    // while the original was being copied.
    if (!stampAt(place.folder.get(), place.name, &st) || stampOf(st) != entry.result) {
        ::unlinkat(place.folder.get(), tempName.constData(), 0);
        result->errors << lineFor(entry.path, QStringLiteral("changed since the run, not restored"));
        return;
    }
    if (::renameat(place.folder.get(), tempName.constData(), place.folder.get(), place.name.constData()) != 0) {
        const int code = errno;
        ::unlinkat(place.folder.get(), tempName.constData(), 0);
        result->errors << lineFor(entry.path, QStringLiteral("cannot be restored: ") + reasonOf(code));
        return;
    }
    ::fsync(place.folder.get());
    // The original is back in place; its backup name goes, so the restored
    // document has a single link again.
    ::unlinkat(runDirFd, encodePath(entry.backupName).constData(), 0);
    ++result->restored;
    result->restoredPaths << entry.path;
}

} // namespace

QString BackupStore::defaultRoot()
{
    return AppPaths::userStateDir() + QStringLiteral("backups/");
}

BackupStore::BackupStore(const QString &root) : m_root(withTrailingSeparator(root))
{
}

BackupStore::~BackupStore()
{
    finish();
}

QString BackupStore::runId() const
{
    QMutexLocker lock(&m_mutex);
    return m_runId;
}

int BackupStore::replacedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_replaced;
}

int BackupStore::createdCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_created;
}

QString BackupStore::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void BackupStore::finish()
{
    QMutexLocker lock(&m_mutex);
    m_finished = true;
    // On disk before Undo may take the run.
    syncLocked();
    if (m_manifestFd >= 0) {
        ::close(m_manifestFd); // gives up the run's lock
        m_manifestFd = -1;
    }
    for (int *fd : {&m_runDirFd, &m_rootFd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void BackupStore::syncLocked()
{
    if (m_manifestFd >= 0) {
        ::fdatasync(m_manifestFd);
        // The names of the kept originals and of the manifest, and the run's
        // folder itself.
        ::fsync(m_runDirFd);
        ::fsync(m_rootFd);
    }
    // The renames that put the new files in place. After the first of these
    // syncs the journal holds most of the rest already, so they cost little.
    for (const int fd : std::as_const(m_foldersToSync)) {
        ::fsync(fd);
        ::close(fd);
    }
    m_foldersToSync.clear();
    m_sinceSync.start();
}

void BackupStore::syncIfDueLocked()
{
    if (m_foldersToSync.size() >= kFoldersHeld || !m_sinceSync.isValid() || m_sinceSync.elapsed() >= kSyncIntervalMs)
        syncLocked();
}

void BackupStore::syncFolderLater(int dirFd)
{
    struct stat st;
    if (::fstat(dirFd, &st) != 0) {
        ::fsync(dirFd);
        return;
    }
    QMutexLocker lock(&m_mutex);
    const QPair<quint64, quint64> key(quint64(st.st_dev), quint64(st.st_ino));
    if (!m_foldersToSync.contains(key)) {
        const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            ::fsync(dirFd);
            return;
        }
        m_foldersToSync.insert(key, fd);
    }
    syncIfDueLocked();
}

void BackupStore::setHardLinksAllowed(bool allowed)
{
    g_hardLinksAllowed = allowed;
}

Result<void> BackupStore::ensureRunLocked()
{
    if (m_runDirFd >= 0)
        return {};
    if (m_finished)
        return Failure{0, QStringLiteral("the run is over")};
    // Kept for error(): the status text says why nothing could be kept.
    const auto fail = [this](int code, const QString &folder, const QString &why) {
        m_error = QStringLiteral("%1: %2").arg(PathCodec::display(folder), why);
        return Failure{code, m_error};
    };
    ScopedFd root(openFolderCreating(m_root));
    struct stat rst;
    if (!root.isValid() || ::fstat(root.get(), &rst) != 0)
        return fail(errno, m_root, reasonOf(errno));
    // Backups hold the user's documents: a folder that someone else owns
    // could be read or changed by them.
    if (rst.st_uid != ::geteuid())
        return fail(0, m_root, QStringLiteral("belongs to another user"));

    QString id;
    for (int attempt = 0;; ++attempt) {
        id = BackupManifest::runId(QDateTime::currentMSecsSinceEpoch(), ::getpid(), ++g_runSequence);
        if (::mkdirat(root.get(), id.toLatin1().constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt > 100)
            return fail(errno, m_root + id, reasonOf(errno));
    }
    ScopedFd runDir(::openat(root.get(), id.toLatin1().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ScopedFd manifest;
    if (runDir.isValid())
        manifest.reset(::openat(runDir.get(), kManifestName,
                                O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!manifest.isValid() || ::flock(manifest.get(), LOCK_EX | LOCK_NB) != 0
        || !writeLine(manifest.get(), BackupManifest::headerLine())) {
        const Failure failure = fail(errno, m_root + id, reasonOf(errno));
        if (runDir.isValid())
            ::unlinkat(runDir.get(), kManifestName, 0);
        ::unlinkat(root.get(), id.toLatin1().constData(), AT_REMOVEDIR);
        return failure;
    }
    m_runId = id;
    m_error.clear();
    m_runDirFd = runDir.release();
    m_manifestFd = manifest.release();
    pruneRuns(root.get(), id);
    m_rootFd = root.release();
    // The new folder reaches the disk with the run's first sync.
    m_sinceSync.start();
    return {};
}

bool BackupStore::appendLocked(const QByteArray &line)
{
    return writeLine(m_manifestFd, line);
}

Result<int> BackupStore::keepOriginal(int dirFd, const QByteArray &name, const DocPath &path,
                                      const struct stat &expected, bool copy)
{
    QMutexLocker lock(&m_mutex);
    if (const Result<void> run = ensureRunLocked(); !run)
        return run.failure();
    const int id = m_nextId++;
    // The number keeps names apart; the document's name helps a person who
    // restores by hand.
    const QByteArray backupName = QByteArray::number(id).rightJustified(6, '0') + '-' + name.left(200);
    const auto fail = [&](const QString &why, int code = 0) {
        ::unlinkat(m_runDirFd, backupName.constData(), 0);
        return Failure{code, QStringLiteral("no backup could be kept: ") + why};
    };
    const auto failWithErrno = [&] {
        const int code = errno;
        return fail(reasonOf(code), code);
    };

    bool linked = false;
    if (g_hardLinksAllowed && !copy) {
        // A second name for the original costs no space and no time: the
        // document gets a new file by the rename, the old one stays here.
        if (::linkat(dirFd, name.constData(), m_runDirFd, backupName.constData(), 0) == 0) {
            struct stat st;
            if (::fstatat(m_runDirFd, backupName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(st, expected)
                || stampOf(st) != stampOf(expected))
                return fail(QStringLiteral("the document changed meanwhile"));
            linked = true;
        } else if (errno == ENOENT) {
            return failWithErrno();
        }
    }
    if (!linked) {
        ScopedFd source(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat st;
        if (!source.isValid() || ::fstat(source.get(), &st) != 0)
            return failWithErrno();
        if (!sameInode(st, expected) || stampOf(st) != stampOf(expected))
            return fail(QStringLiteral("the document changed meanwhile"));
        ScopedFd copy(
            ::openat(m_runDirFd, backupName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy.isValid())
            return failWithErrno();
        if (const Result<void> copied = copyFileContents(source.get(), copy.get()); !copied)
            return fail(reasonOf(copied.failure().code), copied.failure().code);
        if (::fstat(source.get(), &st) != 0 || stampOf(st) != stampOf(expected))
            return fail(QStringLiteral("the document changed meanwhile"));
        // A copy is new data: on disk before the document is replaced, or a
        // crash could leave a record whose backup holds no original.
        const struct timespec times[2] = {expected.st_atim, expected.st_mtim};
        if (::futimens(copy.get(), times) != 0 || ::fsync(copy.get()) != 0)
            return failWithErrno();
    }

    Entry entry;
    entry.kind = Entry::Kind::Replaced;
    entry.id = id;
    entry.backupName = decodePath(backupName);
    entry.mode = expected.st_mode & 07777;
    entry.uid = expected.st_uid;
    entry.gid = expected.st_gid;
    entry.path = path;
    entry.original = stampOf(expected);
    // Written before the document is replaced; on disk with the run's next
    // sync (see the class comment for what a power loss may cost).
    if (!appendLocked(BackupManifest::keptLine(entry)))
        return failWithErrno();
    m_backupNames.insert(id, backupName);
    return id;
}

Result<void> BackupStore::recordLocked(const QByteArray &line)
{
    if (m_manifestFd < 0)
        return Failure{0, QStringLiteral("no backup could be kept: the run is over")};
    if (!appendLocked(line) || ::fdatasync(m_manifestFd) != 0) {
        const int code = errno;
        return Failure{code, QStringLiteral("the backup record could not be written: ") + reasonOf(code)};
    }
    return {};
}

Result<void> BackupStore::recordReplaced(int id, const FileStamp &result)
{
    QMutexLocker lock(&m_mutex);
    if (Result<void> recorded = recordLocked(BackupManifest::replacedLine(id, result)); !recorded)
        return recorded;
    ++m_replaced;
    m_replacedIds.insert(id);
    syncIfDueLocked();
    return {};
}

DocPath BackupStore::keptPath(int id) const
{
    QMutexLocker lock(&m_mutex);
    const QByteArray name = m_backupNames.value(id);
    if (name.isEmpty() || m_runId.isEmpty())
        return DocPath();
    return DocPath::fromText(m_root + m_runId).join(DocPath::fromBytes(name));
}

void BackupStore::dropKept(int id)
{
    QMutexLocker lock(&m_mutex);
    if (m_manifestFd < 0)
        return;
    appendLocked(BackupManifest::droppedLine(id));
    if (m_replacedIds.remove(id))
        --m_replaced;
    const QByteArray name = m_backupNames.take(id);
    if (!name.isEmpty())
        ::unlinkat(m_runDirFd, name.constData(), 0);
}

Result<void> BackupStore::recordCreated(const DocPath &path, const FileStamp &stamp)
{
    QMutexLocker lock(&m_mutex);
    if (Result<void> run = ensureRunLocked(); !run)
        return run;
    if (Result<void> recorded = recordLocked(BackupManifest::createdLine(path, stamp)); !recorded)
        return recorded;
    ++m_created;
    syncIfDueLocked();
    return {};
}

BackupStore::UndoResult BackupStore::undoLastRun(const QString &root)
{
    return undoNewest(root, nullptr);
}

BackupStore::UndoResult BackupStore::undoRun(const QString &runId, const QString &root)
{
    return undoNewest(root, &runId);
}

BackupStore::UndoResult BackupStore::undoNewest(const QString &root, const QString *expected)
{
    UndoResult result;
    ScopedFd rootFd(::open(encodePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat rst;
    if (!rootFd.isValid() || ::fstat(rootFd.get(), &rst) != 0 || rst.st_uid != ::geteuid())
        return result;
    QStringList ids = runIdsOldestFirst(rootFd.get());
    std::reverse(ids.begin(), ids.end());
    for (const QString &id : std::as_const(ids)) {
        RunFolder run;
        if (!run.open(rootFd.get(), id) || !run.isUndoable())
            continue;
        result.found = true;
        result.runId = id;
        if (expected && id != *expected) {
            result.otherRun = true;
            return result;
        }
        if (!run.tryLock()) {
            result.errors << QStringLiteral("%1: the run is still going, nothing was undone").arg(id);
            return result;
        }
        // Another Undo may have taken it back while this one waited.
        run.reread();
        if (!run.isUndoable()) {
            result = UndoResult();
            continue;
        }
        // Newest first, so a document that the run replaced twice (listed
        // twice) goes back through its middle version to the first original.
        const QList<Entry> &entries = run.manifest.entries;
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            if (it->kind == Entry::Kind::Created)
                undoCreated(*it, &result);
            else
                undoReplaced(run.dir.get(), *it, &result);
        }
        if (!writeLine(run.manifestFd.get(), BackupManifest::undoneLine()) || ::fdatasync(run.manifestFd.get()) != 0)
            result.errors << QStringLiteral("%1: cannot be marked as undone: %2").arg(id, reasonOf(errno));
        return result;
    }
    return result;
}

std::optional<BackupStore::RunInfo> BackupStore::lastUndoableRun(const QString &root)
{
    ScopedFd rootFd(::open(encodePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.isValid())
        return std::nullopt;
    QStringList ids = runIdsOldestFirst(rootFd.get());
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        RunFolder run;
        if (!run.open(rootFd.get(), *it) || !run.isUndoable())
            continue;
        RunInfo info;
        info.runId = *it;
        QList<DocPath> written;
        for (const Entry &entry : std::as_const(run.manifest.entries)) {
            if (entry.kind == Entry::Kind::Created)
                ++info.created;
            else if (entry.result.size >= 0)
                ++info.replaced;
            else
                continue;
            written << entry.path;
        }
        std::sort(written.begin(), written.end());
        written.erase(std::unique(written.begin(), written.end()), written.end());
        info.documents = int(written.size());
        info.folder = BackupManifest::commonFolder(written);
        info.inProgress = !run.tryLock();
        return info;
    }
    return std::nullopt;
}
