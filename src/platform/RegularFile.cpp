#include "platform/RegularFile.h"

#include "platform/Descriptor.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

Status statusOfFailedOpen(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Status::Missing;
    // A folder opened for writing, a pipe without a reader, a device
    // without its driver: the name is there, but holds no file.
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return Status::NotRegular;
    default:
        return Status::Unreadable;
    }
}

Opened openRegular(const QString &path, int accessMode)
{
    Opened result;
    // O_NONBLOCK lets the open of a named pipe or a device return at once
    // instead of waiting for the other end, however long that takes.
    const int fd = Descriptor::retry(
        [&] { return ::open(encodePath(path).constData(), accessMode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (fd < 0) {
        result.error = errno;
        result.status = statusOfFailedOpen(result.error);
        return result;
    }
    ScopedFd owned(fd);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        result.error = errno;
        result.status = Status::Unreadable;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = Status::NotRegular;
        return result;
    }
    // A regular file takes no notice of the flag today; cleared all the same,
    // so that no file system may answer a read with EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.status = Status::Open;
    result.fd = std::move(owned);
    result.size = qint64(st.st_size);
    return result;
}

// Appends up to `count` bytes; false on a read error.
bool readMore(int fd, QByteArray &bytes, qint64 count, bool *ended)
{
    const qsizetype before = bytes.size();
    bytes.resize(before + qsizetype(count));
    const ssize_t got = Descriptor::readFully(fd, bytes.data() + before, size_t(count));
    if (got < 0) {
        bytes.truncate(before);
        return false;
    }
    bytes.truncate(before + qsizetype(got));
    *ended = got < count;
    return true;
}

} // namespace

Opened openForReading(const QString &path)
{
    return openRegular(path, O_RDONLY);
}

Opened openForWriting(const QString &path)
{
    return openRegular(path, O_WRONLY);
}

Content read(const QString &path, qint64 limit)
{
    Content content;
    const Opened opened = openForReading(path);
    content.status = opened.status;
    if (opened.status != Status::Open)
        return content;
    content.size = opened.size;
    const int fd = opened.fd.get();

    // The size the file gave is taken as a first guess only: it may grow
    // while it is read, and some files tell no size at all.
    constexpr qint64 piece = 64 * 1024;
    qint64 want = qBound(qint64(0), opened.size, limit);
    if (want == 0)
        want = qMin(piece, limit);
    bool ended = false;
    for (;;) {
        if (!readMore(fd, content.bytes, want, &ended)) {
            content = Content();
            content.status = Status::Unreadable;
            return content;
        }
        if (ended || content.bytes.size() >= limit)
            break;
        want = qMin(piece, limit - content.bytes.size());
    }
    if (!ended) {
        char extra = 0;
        content.cut = Descriptor::retry([&] { return ::read(fd, &extra, 1); }) > 0;
    }
    return content;
}

} // namespace RegularFile
