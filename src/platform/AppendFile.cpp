#include "platform/AppendFile.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace AppendFile {

int open(const QString &path, qint64 *endOffset)
{
    const int fd = ::open(encodePath(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd == -1)
        return -1;
    // One writer at a time, readers welcome: an advisory lock that every
    // instance of the program takes before writing.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    *endOffset = ::lseek(fd, 0, SEEK_END);
    return fd;
}

void write(int handle, const QByteArray &bytes)
{
    [[maybe_unused]] const ssize_t written = ::write(handle, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void close(int handle)
{
    if (handle != -1)
        ::close(handle);
}

} // namespace AppendFile
