#include "engine/SafeRewrite.h"

#include "core/PathCodec.h"
#include "engine/BackupStore.h"
#include "platform/FileSystem.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

SafeRewrite SafeRewrite::prepare(const QString &path)
{
    SafeRewrite r;
    r.m_requested = path;
    const auto refuse = [&r](const QString &why) {
        r.m_plan = Plan::Refused;
        r.m_reason = why;
        return std::move(r);
    };
    const auto direct = [&r](const QString &why) {
        r.m_plan = Plan::Direct;
        r.m_reason = why;
        return std::move(r);
    };

    const QByteArray bytes = encodePath(path);
    const QByteArray requestedName = encodePath(namePart(path));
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
        const QByteArray requestedFolder = encodePath(folderPart(path));
        folder = resolved(requestedFolder.isEmpty() ? QByteArray(".") : requestedFolder, &error);
        if (folder.isEmpty())
            return refuse(systemErrorText(error));
        name = requestedName;
        target = joined(folder, name);
    }
    r.m_target = decodePath(target);
    r.m_targetName = name;

    r.m_dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r.m_dirFd < 0)
        return direct(QStringLiteral("its folder cannot be opened: ") + systemErrorText(errno));
    struct stat st;
    if (::fstatat(r.m_dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            return refuse(QStringLiteral("not a regular file"));
        r.m_targetExisted = true;
        r.m_seen = seenOf(st);
        // A rename would give this name a file of its own and leave the
        // other names with the old text.
        if (st.st_nlink > 1)
            return direct(QStringLiteral("the file has more than one link"));
        // A rename needs only the folder's permission: a read-only document
        // is left for tidy, which refuses to write it, as it always did.
        if (::faccessat(r.m_dirFd, name.constData(), W_OK, AT_EACCESS) != 0)
            return direct(QStringLiteral("the file may not be written"));
        // In a folder like /tmp only a file's owner may rename over it.
        struct stat dst;
        if (::fstat(r.m_dirFd, &dst) == 0 && (dst.st_mode & S_ISVTX) && ::geteuid() != 0 && st.st_uid != ::geteuid()
            && dst.st_uid != ::geteuid())
            return direct(QStringLiteral("only the file's owner may replace it in its folder"));
    } else if (errno != ENOENT) {
        return refuse(systemErrorText(errno));
    }

    r.m_tempFd = createHiddenTempFileAt(r.m_dirFd, name, &r.m_tempName);
    if (r.m_tempFd < 0)
        return direct(QStringLiteral("no temporary file can be made in its folder: ") + systemErrorText(errno));
    r.m_temp = decodePath(joined(folder, r.m_tempName));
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
      m_temp(std::move(other.m_temp)),
      m_kept(std::move(other.m_kept)),
      m_targetExisted(other.m_targetExisted),
      m_seen(other.m_seen),
      m_dirFd(std::exchange(other.m_dirFd, -1)),
      m_targetName(std::move(other.m_targetName)),
      m_tempName(std::move(other.m_tempName)),
      m_tempFd(std::exchange(other.m_tempFd, -1))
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
        m_temp = std::move(other.m_temp);
        m_kept = std::move(other.m_kept);
        m_targetExisted = other.m_targetExisted;
        m_seen = other.m_seen;
        m_dirFd = std::exchange(other.m_dirFd, -1);
        m_targetName = std::move(other.m_targetName);
        m_tempName = std::move(other.m_tempName);
        m_tempFd = std::exchange(other.m_tempFd, -1);
    }
    return *this;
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
    m_temp.clear();
}

SafeRewrite::Seen SafeRewrite::seenOf(const struct stat &st)
{
    return {quint64(st.st_dev),         quint64(st.st_ino),        qint64(st.st_size),        qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)};
}

SafeRewrite::CommitResult SafeRewrite::failed(const QString &why)
{
    discard();
    return {Outcome::Failed, PathCodec::display(m_target) + QStringLiteral(": ") + why, true};
}

SafeRewrite::CommitResult SafeRewrite::commit(BackupStore *backups)
{
    if (m_plan != Plan::Atomic || m_tempFd < 0)
        return failed(QStringLiteral("no output to put in place"));
    // tidy was handed a path; what counts is that the path still names the
    // file made for it, and not something placed there meanwhile.
    struct stat own, named;
    if (::fstat(m_tempFd, &own) != 0 || ::fstatat(m_dirFd, m_tempName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !sameInode(own, named))
        return failed(QStringLiteral("the output file was removed or replaced, not replaced"));

    struct stat target;
    if (::fstatat(m_dirFd, m_targetName.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0)
        return commitExisting(backups, target);
    if (errno != ENOENT)
        return failed(systemErrorText(errno) + QStringLiteral(", not replaced"));
    bool exists = false;
    CommitResult result = commitNew(backups, &exists);
    if (!exists)
        return result;
    // Someone made the file since tidy started: it is replaced like any other.
    if (::fstatat(m_dirFd, m_targetName.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(systemErrorText(errno) + QStringLiteral(", not replaced"));
    return commitExisting(backups, target);
}

SafeRewrite::CommitResult SafeRewrite::commitExisting(BackupStore *backups, const struct stat &target)
{
    if (!S_ISREG(target.st_mode))
        return failed(QStringLiteral("no longer a regular file, not replaced"));
    if (target.st_nlink > 1)
        return failed(QStringLiteral("got a second link while tidy ran, not replaced"));
    // Left as it is now: the text tidy cleaned is no longer the file's.
    if (m_targetExisted && seenOf(target) != m_seen)
        return failed(QStringLiteral("changed while tidy ran, not replaced"));
    struct stat output;
    if (::fstat(m_tempFd, &output) != 0)
        return failed(systemErrorText(errno) + QStringLiteral(", not replaced"));
    if (output.st_size == 0 && target.st_size > 0) {
        discard();
        return {Outcome::EmptyOutput,
                PathCodec::display(m_target) + QStringLiteral(": tidy wrote nothing, the file is kept"), true};
    }
    {
        ScopedFd current(::openat(m_dirFd, m_targetName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat cst;
        if (current.isValid() && ::fstat(current.get(), &cst) == 0 && sameInode(cst, target)
            && sameFileContents(current.get(), m_tempFd)) {
            // Nothing to do, and nothing done: no backup, the time stays.
            discard();
            return {Outcome::Unchanged, QString(), true};
        }
    }

    const bool ownerKept = adoptOwnerAndMode(m_tempFd, target.st_uid, target.st_gid, target.st_mode);
    // The bytes reach the disk before the name does, or a crash could leave
    // the name on an empty file.
    if (::fsync(m_tempFd) != 0)
        return failed(systemErrorText(errno) + QStringLiteral(", not replaced"));
    int backupId = -1;
    if (backups) {
        QString error;
        backupId = backups->keepOriginal(m_dirFd, m_targetName, m_target, target, &error);
        if (backupId < 0)
            return failed(error + QStringLiteral(", not replaced"));
    }
    if (::renameat(m_dirFd, m_tempName.constData(), m_dirFd, m_targetName.constData()) != 0) {
        const int code = errno;
        if (backups)
            backups->dropKept(backupId);
        return failed(systemErrorText(code) + QStringLiteral(", not replaced"));
    }
    m_tempName.clear();
    struct stat now;
    if (backups && ::fstat(m_tempFd, &now) == 0)
        backups->recordReplaced(backupId, stampOf(now));
    if (backups)
        m_kept = backups->keptPath(backupId);
    syncFolder(backups);
    discard();
    return {Outcome::Replaced, QString(), ownerKept};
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
    // What tidy's own write would have given the new file.
    ::fchmod(m_tempFd, 0666 & ~currentUmask());
    if (::fsync(m_tempFd) != 0)
        return failed(systemErrorText(errno) + QStringLiteral(", not written"));
    if (!renameNoReplace(m_dirFd, m_tempName, m_targetName)) {
        if (errno == EEXIST) {
            *exists = true;
            return {};
        }
        return failed(systemErrorText(errno) + QStringLiteral(", not written"));
    }
    m_tempName.clear();
    struct stat now;
    if (backups && ::fstat(m_tempFd, &now) == 0)
        backups->recordCreated(m_target, stampOf(now));
    syncFolder(backups);
    discard();
    return {Outcome::Created, QString(), true};
}
