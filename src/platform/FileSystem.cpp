#include "platform/FileSystem.h"

#include "core/PathCodec.h"
#include "platform/SystemError.h"

#include <QStringList>


#include <cerrno>
#include <dirent.h>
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

namespace {

// Runs of U+FFFD count as one: a decoder may give one per bad byte or one per
// broken sequence.
QString foldReplacements(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter && !out.isEmpty() && out.back() == QChar::ReplacementCharacter)
            continue;
        out.append(c);
    }
    return out;
}

bool entryExists(const QString &path)
{
    struct stat st;
    return ::lstat(encodePath(path).constData(), &st) == 0;
}

// The one name in `folder` that is shown as `shown`, or an empty text.
QString uniqueNameShownAs(const QString &folder, const QString &shown)
{
    DIR *dir = ::opendir(encodePath(folder).constData());
    if (!dir)
        return {};
    const QString wanted = foldReplacements(shown);
    QString found;
    int fits = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = decodePath(QByteArray(entry->d_name));
        if (PathCodec::hasRawBytes(name) && foldReplacements(PathCodec::display(name)) == wanted) {
            found = name;
            ++fits;
        }
    }
    ::closedir(dir);
    return fits == 1 ? found : QString();
}

} // namespace

QString recoverLossyPath(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter) || entryExists(path))
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QString done;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const QString folder = i == 0 ? QString() : done;
        const QString next = (i == 0 ? QString() : done + QLatin1Char('/')) + part;
        if (!part.contains(QChar::ReplacementCharacter) || entryExists(next)) {
            done = next;
            continue;
        }
        const QString searchIn = folder.isEmpty() ? (path.startsWith(QLatin1Char('/')) && i == 1 ? QStringLiteral("/")
                                                                                                 : QStringLiteral("."))
                                                  : folder;
        const QString name = uniqueNameShownAs(searchIn, part);
        if (name.isEmpty())
            return path;
        done = (i == 0 ? QString() : done + QLatin1Char('/')) + name;
    }
    return done;
}
