/*
 * Takes write access to a path away and gives it back, using chmod and, where that is not enough,
 * the inode's immutable flag set by ioctl. The constructor asks access() after each step, so
 * m_readOnly reports the effect and not the attempt.
 */
#include "support/ReadOnlyPath.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool setImmutable(const QByteArray &path, bool on)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only this one bit changes; the file's other attribute flags are read first and written
        // back as they were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

ReadOnlyPath::ReadOnlyPath(const QString &path) : m_path(path)
{
    const QByteArray bytes = encodePath(m_path);
    struct stat st
    {
    };
    if (::stat(bytes.constData(), &st) != 0)
        return;
    ::chmod(bytes.constData(), st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    if (::access(bytes.constData(), W_OK) != 0) {
        m_readOnly = true;
        return;
    }
    m_immutable = setImmutable(bytes, true);
    m_readOnly = m_immutable && ::access(bytes.constData(), W_OK) != 0;
}

ReadOnlyPath::~ReadOnlyPath()
{
    const QByteArray bytes = encodePath(m_path);
    // While the flag is set the chmod below would be refused.
    if (m_immutable)
        setImmutable(bytes, false);
    struct stat st
    {
    };
    if (::stat(bytes.constData(), &st) == 0)
        ::chmod(bytes.constData(), st.st_mode | S_IWUSR);
}
