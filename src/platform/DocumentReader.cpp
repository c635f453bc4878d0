#include "platform/DocumentReader.h"

#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DocumentReader::~DocumentReader()
{
    close();
}

Result<DocumentReader::Kind> DocumentReader::kindOf(const DocPath &path)
{
    struct stat st;
    if (::stat(path.bytes().constData(), &st) != 0)
        return systemFailure(errno);
    return S_ISREG(st.st_mode) ? Kind::Regular : Kind::NotRegular;
}

Result<DocumentReader::Kind> DocumentReader::open(const DocPath &path)
{
    close();
    m_size = -1;
    const Result<Kind> kind = kindOf(path);
    if (!kind || kind.value() != Kind::Regular)
        return kind;
    // Non-blocking, so that a file swapped for a pipe after the look above
    // still cannot hold the open; the kind is checked again on the handle.
    // A name that is a link (or became one meanwhile) is not followed: the
    // links are resolved first, and the file they end at is opened.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    const QByteArray &bytes = path.bytes();
    int fd = ::open(bytes.constData(), flags);
    if (fd < 0 && errno == ELOOP) {
        char *real = ::realpath(bytes.constData(), nullptr);
        if (!real)
            return systemFailure(errno);
        fd = ::open(real, flags);
        const int openError = errno;
        std::free(real);
        errno = openError;
    }
    if (fd < 0) {
        const int openError = errno;
        if (openError == ELOOP)
            return Kind::NotRegular;
        return systemFailure(openError);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Kind::NotRegular;
    }
    m_fd = fd;
    m_status = st;
    m_size = st.st_size;
    m_offset = 0;
    m_atEnd = false;
    return Kind::Regular;
}

qint64 DocumentReader::read(char *buffer, qint64 size)
{
    if (m_fd < 0)
        return -1;
    // A regular file gives less than asked at its end: the read that would
    // say so is spared. Only once the size it had when opened is reached,
    // though, as some file systems give short pieces before the end.
    if (m_atEnd)
        return 0;
    const ssize_t n = Descriptor::retry([&] { return ::read(m_fd, buffer, size_t(size)); });
    if (n < 0)
        return -1;
    m_offset += n;
    m_atEnd = n < size && m_offset >= m_size;
    return n;
}

qint64 DocumentReader::readAt(qint64 offset, char *buffer, qint64 size)
{
    if (m_fd < 0)
        return -1;
    qint64 have = 0;
    while (have < size) {
        const ssize_t n =
            Descriptor::retry([&] { return ::pread(m_fd, buffer + have, size_t(size - have), off_t(offset + have)); });
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        have += n;
    }
    return have;
}

void DocumentReader::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
