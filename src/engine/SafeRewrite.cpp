#include "engine/SafeRewrite.h"

#include "engine/BackupStore.h"
#include "platform/Descriptor.h"
#include "platform/DocumentLock.h"
#include "platform/FileSystem.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

BackupManifest::FileStamp stampOf(const struct stat &st)
{
    return {static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec),
            static_cast<qint64>(st.st_mtim.tv_nsec)};
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QByteArray resolved(const QByteArray &path, int *error)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real) {
        *error = errno;
        return {};
    }
    QByteArray out(real);
    std::free(real);
    return out;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Renames without replacing anything: a copy that appeared meanwhile is
// not overwritten unseen. Sets errno to EEXIST when the name is taken.
bool renameNoReplace(int dirFd, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(dirFd, from.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // File systems without that flag: a new link fails on a taken name too.
    if (::linkat(dirFd, from.constData(), dirFd, to.constData(), 0) != 0)
        return false;
    ::unlinkat(dirFd, from.constData(), 0);
    return true;
}

} // namespace

SafeRewrite SafeRewrite::prepare(const DocPath &path, const struct stat *held)
{
    SafeRewrite r;
    r.m_requested = path;
    const auto refuse = [&r](const QString &why) {
        r.m_plan = Plan::Refused;
        r.m_reason = why;
        return std::move(r);
    };
    const auto writeBack = [&r, &refuse](const QString &why) {
        Result<ScopedFd> output = createAnonymousFile();
        if (!output)
            return refuse(QStringLiteral("no room for tidy's output: ") + output.failure().text);
        r.m_tempFd = output.value().release();
        r.m_plan = Plan::WriteBack;
        r.m_reason = why;
        return std::move(r);
    };

    const QByteArray &bytes = path.bytes();
    const QByteArray requestedName = path.fileName().bytes();
    if (bytes.isEmpty() || requestedName.isEmpty() || requestedName == "." || requestedName == "..")
        return refuse(QStringLiteral("not a file name"));

    int error = 0;
    QByteArray target = resolved(bytes, &error);
    QByteArray folder;
    QByteArray name;
    if (!target.isEmpty()) {
        const qsizetype slash = target.lastIndexOf('/');
        folder = target.left(slash > 0 ? slash : 1);
        name = target.mid(slash + 1);
    } else {
        if (error != ENOENT)
            return refuse(systemErrorText(error));
        struct stat lst;
        if (::lstat(bytes.constData(), &lst) == 0)
            return refuse(QStringLiteral("a link that leads nowhere"));
        // A copy that does not exist yet: its folder must.
        const QByteArray requestedFolder = path.folder().bytes();
        folder = resolved(requestedFolder.isEmpty() ? QByteArray(".") : requestedFolder, &error);
        if (folder.isEmpty())
            return refuse(systemErrorText(error));
        name = requestedName;
        target = joined(folder, name);
    }
    r.m_target = DocPath::fromBytes(target);
    r.m_targetName = name;

    r.m_dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r.m_dirFd < 0)
        return refuse(QStringLiteral("its folder cannot be opened: ") + systemErrorText(errno));
    struct stat st;
    bool mayRename = true;
    QString whyNot;
    if (::fstatat(r.m_dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            return refuse(QStringLiteral("not a regular file"));
        // The document tidy reads is the one opened; a name that leads
        // elsewhere by now must not receive its output.
        if (held && !sameInode(st, *held))
            return refuse(QStringLiteral("it was replaced while it was being read"));
        r.m_targetExisted = true;
        r.m_seen = seenOf(held ? *held : st);
        // A file that may not be written is not replaced, even where its
        // folder would allow the rename.
        if (::faccessat(r.m_dirFd, name.constData(), W_OK, AT_EACCESS) != 0) {
            r.m_plan = Plan::ReadOnly;
            r.m_reason = QStringLiteral("no permission to write it");
            return r;
        }
        // A rename would give this name a file of its own and leave the
        // other names with the old text.
        if (st.st_nlink > 1) {
            mayRename = false;
            whyNot = QStringLiteral("the file has more than one link");
        }
        // In a folder like /tmp only a file's owner may rename over it.
        struct stat dst;
        if (mayRename && ::fstat(r.m_dirFd, &dst) == 0 && (dst.st_mode & S_ISVTX) && ::geteuid() != 0
            && st.st_uid != ::geteuid() && dst.st_uid != ::geteuid()) {
            mayRename = false;
            whyNot = QStringLiteral("only the file's owner may replace it in its folder");
        }
    } else if (errno != ENOENT) {
        return refuse(systemErrorText(errno));
    }
    if (!mayRename)
        return writeBack(whyNot);

    Failure noFile;
    if (Result<ScopedFd> unnamed = createUnnamedFileAt(r.m_dirFd); unnamed) {
        r.m_tempFd = unnamed.value().release();
    } else {
        noFile = unnamed.failure();
        const int code = noFile.code;
        // No unnamed files there: a hidden name, where the folder allows new files at all.
        if (code != EACCES && code != EPERM && code != EROFS) {
            if (Result<NamedFile> named = createHiddenTempFileAt(r.m_dirFd, name); named) {
                r.m_tempName = named->name;
                r.m_tempFd = named.value().fd.release();
            } else {
                noFile = named.failure();
            }
        }
    }
    if (r.m_tempFd < 0) {
        const QString why = QStringLiteral("no new file can be made in its folder: ") + noFile.text;
        if (!r.m_targetExisted)
            return refuse(why);
        return writeBack(why);
    }
    r.m_plan = Plan::Atomic;
    return r;
}

SafeRewrite::~SafeRewrite()
{
    discard();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

SafeRewrite::SafeRewrite(SafeRewrite &&other) noexcept
    : m_plan(other.m_plan),
      m_reason(std::move(other.m_reason)),
      m_requested(std::move(other.m_requested)),
      m_target(std::move(other.m_target)),
      m_kept(std::move(other.m_kept)),
      m_targetExisted(other.m_targetExisted),
      m_seen(other.m_seen),
      m_dirFd(std::exchange(other.m_dirFd, -1)),
      m_targetName(std::move(other.m_targetName)),
      m_tempName(std::move(other.m_tempName)),
      m_tempFd(std::exchange(other.m_tempFd, -1)),
      m_written(other.m_written),
      m_writeError(other.m_writeError)
{
    other.m_plan = Plan::Refused;
}

SafeRewrite &SafeRewrite::operator=(SafeRewrite &&other) noexcept
{
    if (this != &other) {
        discard();
        if (m_dirFd >= 0)
            ::close(m_dirFd);
        m_plan = std::exchange(other.m_plan, Plan::Refused);
        m_reason = std::move(other.m_reason);
        m_requested = std::move(other.m_requested);
        m_target = std::move(other.m_target);
        m_kept = std::move(other.m_kept);
        m_targetExisted = other.m_targetExisted;
        m_seen = other.m_seen;
        m_dirFd = std::exchange(other.m_dirFd, -1);
        m_targetName = std::move(other.m_targetName);
        m_tempName = std::move(other.m_tempName);
        m_tempFd = std::exchange(other.m_tempFd, -1);
        m_written = other.m_written;
        m_writeError = other.m_writeError;
    }
    return *this;
}

void SafeRewrite::append(const char *data, qint64 size)
{
    if (m_tempFd < 0 || m_writeError != 0 || size <= 0)
        return;
    if (!Descriptor::writeFully(m_tempFd, data, size_t(size))) {
        m_writeError = errno ? errno : EIO;
        return;
    }
    m_written += size;
}

void SafeRewrite::discard()
{
    if (m_tempFd >= 0) {
        // Only our own file goes: if someone put another one under the
        // name, it is theirs.
        struct stat own, named;
        if (!m_tempName.isEmpty() && ::fstat(m_tempFd, &own) == 0
            && ::fstatat(m_dirFd, m_tempName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(own, named))
            ::unlinkat(m_dirFd, m_tempName.constData(), 0);
        ::close(m_tempFd);
        m_tempFd = -1;
    }
    m_tempName.clear();
}

SafeRewrite::Seen SafeRewrite::seenOf(const struct stat &st)
{
    return {quint64(st.st_dev),         quint64(st.st_ino),        qint64(st.st_size),        qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)};
}

SafeRewrite::CommitResult SafeRewrite::failed(const QString &why)
{
    discard();
    // A copy that did not exist is not "replaced"; the reader learns that
    // nothing was written.
    return {Outcome::Failed,
            m_target.display()
                + (m_targetExisted ? QStringLiteral(": not replaced: ") : QStringLiteral(": not written: ")) + why,
            true};
}

SafeRewrite::CommitResult SafeRewrite::commit(BackupStore *backups)
{
    if (m_plan == Plan::ReadOnly)
        return failed(m_reason);
    if ((m_plan != Plan::Atomic && m_plan != Plan::WriteBack) || m_tempFd < 0)
        return failed(QStringLiteral("no output to put in place"));
    // Every byte tidy gave must be in the file, or a cut-off document would
    // pass for the whole one.
    if (m_writeError != 0)
        return failed(systemErrorText(m_writeError));
    // A file under a name of its own: what counts is that the name still
    // leads to it, and not to something placed there meanwhile.
    if (!m_tempName.isEmpty()) {
        struct stat own, named;
        if (::fstat(m_tempFd, &own) != 0 || ::fstatat(m_dirFd, m_tempName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
            || !sameInode(own, named))
            return failed(QStringLiteral("its new file was removed or replaced meanwhile"));
    }

    // A name that was a link must still lead to the file tidy's text is
    // for: re-pointed meanwhile, it names a document the user now means.
    if (m_targetExisted && m_requested != m_target) {
        int error = 0;
        if (resolved(m_requested.bytes(), &error) != m_target.bytes())
            return failed(QStringLiteral("%1 was re-pointed while tidy ran").arg(m_requested.display()));
    }
    struct stat target;
    if (::fstatat(m_dirFd, m_targetName.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0)
        return commitExisting(backups, target);
    if (errno != ENOENT)
        return failed(systemErrorText(errno));
    if (m_targetExisted)
        return failed(QStringLiteral("it was removed while tidy ran"));
    // tidy wrote nothing (no markup asked for, say): an empty copy would
    // pass for tidy's text, so none is made, as a document is kept.
    if (m_written == 0) {
        discard();
        return {Outcome::EmptyOutput, m_target.display() + QStringLiteral(": tidy wrote nothing, no copy was made"),
                true};
    }
    bool exists = false;
    CommitResult result = commitNew(backups, &exists);
    if (!exists)
        return result;
    // Someone made the file since tidy started: it is replaced like any other.
    if (::fstatat(m_dirFd, m_targetName.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(systemErrorText(errno));
    return commitExisting(backups, target);
}

Result<void> SafeRewrite::nameOutput()
{
    if (!m_tempName.isEmpty())
        return {};
    Result<QByteArray> named = nameUnnamedFileAt(m_tempFd, m_dirFd, m_targetName);
    if (!named)
        return named.failure();
    m_tempName = named.value();
    return {};
}

SafeRewrite::CommitResult SafeRewrite::commitExisting(BackupStore *backups, const struct stat &target)
{
    if (!S_ISREG(target.st_mode))
        return failed(QStringLiteral("it is no longer a regular file"));
    if (m_plan == Plan::Atomic && target.st_nlink > 1)
        return failed(QStringLiteral("it got a second link while tidy ran"));
    // Left as it is now: the text tidy cleaned is no longer the file's.
    if (m_targetExisted && seenOf(target) != m_seen)
        return failed(QStringLiteral("it changed while tidy ran"));
    struct stat output;
    if (::fstat(m_tempFd, &output) != 0)
        return failed(systemErrorText(errno));
    if (output.st_size == 0 && target.st_size > 0) {
        discard();
        return {Outcome::EmptyOutput, m_target.display() + QStringLiteral(": tidy wrote nothing, the file is kept"),
                true};
    }
    ScopedFd current(::openat(m_dirFd, m_targetName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat cst;
    if (!current.isValid() || ::fstat(current.get(), &cst) != 0 || !sameInode(cst, target))
        return failed(QStringLiteral("it changed while tidy ran"));
    if (sameFileContents(current.get(), m_tempFd)) {
        // Nothing to do, and nothing done: no backup, the time stays.
        discard();
        return {Outcome::Unchanged, QString(), true};
    }
    if (m_plan == Plan::WriteBack)
        return writeBack(backups, target);

    // What the document carries besides its text goes with it; where some
    // of it cannot, the document stays as it is rather than lose it.
    const bool ownerKept = adoptOwnerAndMode(m_tempFd, target.st_uid, target.st_gid, target.st_mode).ok();
    if (const Result<void> attributes = copyExtendedAttributes(current.get(), m_tempFd); !attributes)
        return failed(
            QStringLiteral("its extended attributes or ACL could not be kept (%1)").arg(attributes.failure().text));
    // The bytes reach the disk before the name does, or a crash could leave
    // the name on an empty file.
    if (::fsync(m_tempFd) != 0)
        return failed(systemErrorText(errno));
    int backupId = -1;
    if (backups) {
        const Result<int> kept = backups->keepOriginal(m_dirFd, m_targetName, m_target, target, false);
        if (!kept)
            return failed(kept.failure().text);
        backupId = kept.value();
        // The record that lets Undo take it back is on disk before the
        // document changes.
        struct stat now;
        if (::fstat(m_tempFd, &now) != 0) {
            const int code = errno;
            backups->dropKept(backupId);
            return failed(systemErrorText(code));
        }
        if (const Result<void> recorded = backups->recordReplaced(backupId, stampOf(now)); !recorded) {
            backups->dropKept(backupId);
            return failed(recorded.failure().text);
        }
    }
    // Named only now, right before the rename: a process killed in between
    // leaves a name behind (removeLeftovers takes it away later).
    if (const Result<void> named = nameOutput(); !named) {
        if (backups)
            backups->dropKept(backupId);
        return failed(named.failure().text);
    }
    if (::renameat(m_dirFd, m_tempName.constData(), m_dirFd, m_targetName.constData()) != 0) {
        const int code = errno;
        if (backups)
            backups->dropKept(backupId);
        return failed(systemErrorText(code));
    }
    m_tempName.clear();
    if (backups)
        m_kept = backups->keptPath(backupId);
    syncFolder(backups);
    discard();
    return {Outcome::Replaced, QString(), ownerKept};
}

SafeRewrite::CommitResult SafeRewrite::writeBack(BackupStore *backups, const struct stat &target)
{
    // Every name of the file sees the new text, but it is written over the
    // old one: only with its original copied aside first.
    if (!backups)
        return failed(QStringLiteral("%1, and no backup can be kept").arg(m_reason));
    const Result<int> kept = backups->keepOriginal(m_dirFd, m_targetName, m_target, target, true);
    if (!kept)
        return failed(kept.failure().text);
    const int backupId = kept.value();
    struct stat output;
    if (::fstat(m_tempFd, &output) != 0) {
        backups->dropKept(backupId);
        return failed(systemErrorText(errno));
    }
    // The record names the time the file will carry, so it can be written
    // before the file changes.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const BackupManifest::FileStamp stamp{qint64(output.st_size), qint64(now.tv_sec), qint64(now.tv_nsec)};
    if (const Result<void> recorded = backups->recordReplaced(backupId, stamp); !recorded) {
        backups->dropKept(backupId);
        return failed(recorded.failure().text);
    }
    const DocPath keptAt = backups->keptPath(backupId);
    ScopedFd file(::openat(m_dirFd, m_targetName.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat fst;
    if (!file.isValid() || ::fstat(file.get(), &fst) != 0 || !sameInode(fst, target) || seenOf(fst) != m_seen) {
        const QString why = file.isValid() ? QStringLiteral("it changed while tidy ran") : systemErrorText(errno);
        backups->dropKept(backupId);
        return failed(why);
    }
    // Room for the new text is taken before a byte of the old one is
    // overwritten, so a full disk leaves the document as it was.
    if (output.st_size > target.st_size && ::fallocate(file.get(), 0, 0, output.st_size) != 0 && errno != EOPNOTSUPP) {
        const int code = errno;
        backups->dropKept(backupId);
        return failed(systemErrorText(code));
    }
    const Result<void> copied = copyFileContents(m_tempFd, file.get());
    const bool written = copied && ::ftruncate(file.get(), output.st_size) == 0;
    const struct timespec times[2] = {{0, UTIME_OMIT}, now};
    if (!written || ::futimens(file.get(), times) != 0 || ::fsync(file.get()) != 0) {
        const int code = copied ? errno : copied.failure().code;
        discard();
        // Part of the new text may be in the file: the original is safe in
        // the backups, and Undo puts it back.
        return {Outcome::Failed,
                m_target.display()
                    + QStringLiteral(": writing it failed (%1); its original is kept at %2, Undo restores it")
                          .arg(systemErrorText(code), keptAt.display()),
                true};
    }
    m_kept = keptAt;
    discard();
    return {Outcome::Replaced, QString(), true};
}

void SafeRewrite::syncFolder(BackupStore *backups)
{
    // Either way the file behind the name is whole: the rename alone may be
    // lost to a power loss, leaving the old file. A run syncs its folders
    // together (see BackupStore).
    if (backups)
        backups->syncFolderLater(m_dirFd);
    else
        ::fsync(m_dirFd);
}

SafeRewrite::CommitResult SafeRewrite::commitNew(BackupStore *backups, bool *exists)
{
    // What a new file is given by any program that makes one.
    ::fchmod(m_tempFd, 0666 & ~currentUmask());
    if (::fsync(m_tempFd) != 0)
        return failed(systemErrorText(errno));
    if (const Result<void> named = nameOutput(); !named)
        return failed(named.failure().text);
    if (!renameNoReplace(m_dirFd, m_tempName, m_targetName)) {
        if (errno == EEXIST) {
            *exists = true;
            return {};
        }
        return failed(systemErrorText(errno));
    }
    m_tempName.clear();
    CommitResult result{Outcome::Created, QString(), true};
    struct stat now;
    if (backups && ::fstat(m_tempFd, &now) == 0) {
        if (const Result<void> recorded = backups->recordCreated(m_target, stampOf(now)); !recorded)
            result.message =
                m_target.display()
                + QStringLiteral(": written, but Undo cannot take it back (%1)").arg(recorded.failure().text);
    }
    syncFolder(backups);
    discard();
    return result;
}

int SafeRewrite::removeLeftovers(const DocPath &folder)
{
    ScopedFd dir(::open(folder.bytes().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        return 0;
    const int listFd = ::dup(dir.get());
    DIR *list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!list) {
        if (listFd >= 0)
            ::close(listFd);
        return 0;
    }
    static const QByteArray marker = QByteArrayLiteral(".velquin-");
    constexpr int randomLength = 6;
    QList<QByteArray> found;
    while (const dirent *entry = ::readdir(list)) {
        const QByteArray name(entry->d_name);
        const qsizetype at = name.size() - randomLength - marker.size();
        if (name.startsWith('.') && at > 1 && name.mid(at, marker.size()) == marker)
            found.append(name);
    }
    ::closedir(list);
    int removed = 0;
    for (const QByteArray &name : std::as_const(found)) {
        struct stat st;
        if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || st.st_nlink != 1)
            continue;
        // Whoever works on the document now may be about to rename it into
        // place: its lock says so.
        const QByteArray document = name.mid(1, name.size() - 1 - marker.size() - randomLength);
        DocumentLock lock(folder.join(DocPath::fromBytes(document)));
        if (lock.tryAcquire() == DocumentLock::State::Busy)
            continue;
        if (::unlinkat(dir.get(), name.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}
