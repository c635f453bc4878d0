/*
 * Makes, reads and inspects files through system calls on encoded paths, and takes write access
 * away for as long as an object lives. The RawFiles helpers report failure in what they return:
 * false, a mode of 0 or a marker text. Unwritable tests the effect of its steps instead of
 * trusting their results, and its destructor undoes them in reverse order.
 */
#include "support/RawFiles.h"

#include "platform/FileSystem.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace RawFiles {

bool write(const QString &path, const QByteArray &bytes, mode_t mode)
{
    const int fd = ::open(encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    // One write may take only part of the bytes, so the loop goes on from where the last one
    // stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0 && errno != EINTR) {
            ::close(fd);
            return false;
        }
        if (n > 0)
            done += n;
    }
    // Some file systems report a failed write only on close.
    return ::close(fd) == 0;
}

QByteArray read(const QString &path)
{
    return readWholeFile(path).valueOr(QByteArray("<unreadable>"));
}

QStringList entries(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(encodePath(folder).constData());
    if (!dir)
        return {QStringLiteral("<no folder>")};
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << decodePath(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order, and tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

struct stat statOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(encodePath(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

struct stat lstatOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(encodePath(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

bool setMtime(const QString &path, qint64 sec, long nsec)
{
    // UTIME_OMIT leaves the access time alone; with AT_SYMLINK_NOFOLLOW a link is stamped itself,
    // not its target.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(sec), nsec}};
    return ::utimensat(AT_FDCWD, encodePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace RawFiles

namespace {

bool chattr(const QString &flag, const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("chattr"));
    if (tool.isEmpty())
        return false;
    return QProcess::execute(tool, {flag, path}) == 0;
}

bool writable(const QString &path)
{
    return ::access(encodePath(path).constData(), W_OK) == 0;
}

} // namespace

Unwritable::Unwritable(const QString &path) : m_path(path)
{
    const QByteArray bytes = encodePath(path);
    m_mode = RawFiles::statOf(path).st_mode & 07777;
    ::chmod(bytes.constData(), m_mode & ~0222u);
    // Only root can still write after the chmod and also set the attribute.
    if (writable(path) && ::geteuid() == 0)
        m_immutable = chattr(QStringLiteral("+i"), path);
    m_active = !writable(path);
}

Unwritable::~Unwritable()
{
    // First, because chmod fails on an immutable file.
    if (m_immutable)
        chattr(QStringLiteral("-i"), m_path);
    ::chmod(encodePath(m_path).constData(), m_mode);
}
