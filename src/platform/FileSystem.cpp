#include "platform/FileSystem.h"

#include "core/PathCodec.h"
#include "platform/SystemError.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray encodePath(const QString &path)
{
    return PathCodec::encode(path);
}

QString decodePath(const QByteArray &path)
{
    return PathCodec::decode(path);
}

quint64 fileSizeOf(const QString &path)
{
    struct stat st;
    if (::stat(encodePath(path).constData(), &st) != 0) {
        const int error = errno;
        // A link whose target is gone is still an entry of its folder.
        if (::lstat(encodePath(path).constData(), &st) == 0)
            return 0;
        raiseOSError(error);
    }
    if (S_ISDIR(st.st_mode))
        return 0;
    return static_cast<quint64>(st.st_size);
}

bool isExistingFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(encodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString folderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString namePart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString withTrailingSeparator(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString absolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    // getcwd gives the folder's own bytes, whatever they are.
    QByteArray buffer(4096, '\0');
    while (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        if (errno != ERANGE)
            return path;
        buffer.resize(buffer.size() * 2);
    }
    const QString current = decodePath(QByteArray(buffer.constData()));
    return withTrailingSeparator(current) + path;
}

QByteArray readWholeFile(const QString &path, bool *ok)
{
    *ok = false;
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qsizetype got = 0;
        *ok = true;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n > 0) {
                got += n;
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                *ok = false;
                break;
            }
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}
