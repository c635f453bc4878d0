#include "platform/AppendFile.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppendFile {

Result<Opened> open(const QString &path)
{
    // A named pipe under the log's name would hold the report in the open
    // until someone reads it: opened without waiting, and only a regular
    // file is written to.
    const int fd =
        ::open(encodePath(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd == -1)
        return systemFailure(errno);
    struct stat st
    {
    };
    const bool looked = ::fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
        const int code = looked ? EINVAL : errno;
        ::close(fd);
        return systemFailure(code);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // One writer at a time, readers welcome: an advisory lock that every
    // instance of the program takes before writing.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        return systemFailure(code);
    }
    return Opened{fd, ::lseek(fd, 0, SEEK_END)};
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
