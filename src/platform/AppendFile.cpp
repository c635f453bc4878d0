#include "platform/AppendFile.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppendFile {

int open(const QString &path, qint64 *endOffset)
{
    // A named pipe under the log's name would hold the report in the open
    // until someone reads it: opened without waiting, and only a regular
    // file is written to.
    const int fd =
        ::open(encodePath(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd == -1)
        return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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
