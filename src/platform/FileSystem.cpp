/*
 * Wraps the system calls that the rest of the program uses to inspect, read, compare, copy and
 * replace files. Most functions return a Result carrying errno, so the code is picked up straight
 * after the failing call, before a cleanup call can overwrite it. A replacement is prepared under
 * a hidden temporary name and then renamed over the target. Creating or linking such a name is
 * retried with a fresh one from hiddenTempName while the system reports EEXIST. Functions that
 * take a folder descriptor keep working in that folder even if its path is renamed meanwhile.
 */
#include "platform/FileSystem.h"

#include "core/PathCodec.h"
#include "platform/Descriptor.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

QByteArray encodePath(const QString &path)
{
    return PathCodec::encode(path);
}

QString decodePath(const QByteArray &path)
{
    return PathCodec::decode(path);
}

// Links are followed. A folder counts as 0 bytes, and a name that does not exist at all is a
// failure with the code of stat.
Result<quint64> sizeOf(const DocPath &path)
{
    struct stat st;
    if (::stat(path.bytes().constData(), &st) != 0) {
        // Saved because the lstat below overwrites errno, and the caller should learn why stat
        // failed.
        const int error = errno;
        // A link whose target is gone is still an entry of its folder.
        if (::lstat(path.bytes().constData(), &st) == 0)
            return quint64(0);
        return systemFailure(error);
    }
    if (S_ISDIR(st.st_mode))
        return quint64(0);
    return static_cast<quint64>(st.st_size);
}

quint64 fileSizeOf(const QString &path)
{
    const Result<quint64> size = sizeOf(DocPath::fromText(path));
    if (!size)
        raiseOSError(size.failure().code);
    return size.value();
}

bool isExistingFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(encodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Keeps the slash, so folderPart and namePart joined give the path back: "/a/b.htm" splits into
// "/a/" and "b.htm". Without a slash the folder is empty, not ".".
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

// Only puts the current folder in front; "..", "." and links stay as written. If the current
// folder cannot be determined, the path comes back still relative.
QString absolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    // getcwd gives the folder's own bytes, whatever they are.
    QByteArray buffer(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles: 4096, 8192 and so on. Other errors,
    // such as a current folder that was deleted, end the attempt.
    while (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        if (errno != ERANGE)
            return path;
        buffer.resize(buffer.size() * 2);
    }
    // Built from the plain pointer so that the text stops at the first NUL; the buffer as a whole
    // would carry its padding zeros into the path.
    const QString current = decodePath(QByteArray(buffer.constData()));
    return withTrailingSeparator(current) + path;
}

Result<QByteArray> readWholeFile(const QString &path)
{
    const ScopedFd fd(::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid())
        return systemFailure(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return systemFailure(errno);
    // Code 0 marks a failure that has no system error behind it.
    if (!S_ISREG(st.st_mode))
        return Failure{0, QStringLiteral("not a regular file")};
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    const ssize_t got = Descriptor::readFully(fd.get(), bytes.data(), static_cast<size_t>(bytes.size()));
    if (got < 0)
        return systemFailure(errno);
    // The file may have shrunk since fstat; without the cut the tail would be uninitialised
    // memory. Bytes appended after fstat are not read.
    bytes.truncate(got);
    return bytes;
}

namespace {

// Runs of U+FFFD count as one: a decoder may give one per bad byte or one per
// broken sequence.
QString foldReplacements(const QString &text)
{
    // "a", U+FFFD, U+FFFD, "b" becomes "a", U+FFFD, "b"; separate runs stay separate.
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
    // lstat rather than stat, so that a link with a missing target still counts as an entry.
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
    // Names that differ only in their undecodable bytes can look the same when shown. With two
    // fits there is no telling which was meant, so the result is empty rather than a guess.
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

// Bytes per read when files are compared or copied: enough to keep the calls
// few, small enough that a document of any size costs the same memory.
constexpr size_t kPieceSize = 64 * 1024;

} // namespace

// Finds the real entry behind a path that was turned into display text and lost its undecodable
// bytes. It walks the path part by part, looking up in the folder found so far each part that has
// U+FFFD and does not exist as written. An entry whose name really contains U+FFFD is therefore
// kept as it is.
QString recoverLossyPath(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter) || entryExists(path))
        return path;
    // "/a/b" splits into "", "a" and "b": the empty first part leaves `done` empty, and the slash
    // put before part 1 then yields "/a".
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
        // `folder` is empty in two cases: at part 1 of an absolute path, which is searched in "/",
        // and at the first part of a relative one, searched in ".".
        const QString searchIn =
            folder.isEmpty() ? (path.startsWith(QLatin1Char('/')) && i == 1 ? QStringLiteral("/") : QStringLiteral("."))
                             : folder;
        const QString name = uniqueNameShownAs(searchIn, part);
        // All or nothing: a half-recovered path would name something the user never gave.
        if (name.isEmpty())
            return path;
        done = (i == 0 ? QString() : done + QLatin1Char('/')) + name;
    }
    return done;
}

// Readers of `path` see either the old content or the complete new one. Until the rename, work
// happens on a temporary file in the same folder, since a rename cannot cross file systems. On
// failure that file is removed and the target is left as it was.
Result<void> writeFileAtomically(const QString &path, const QByteArray &data)
{
    const QByteArray target = encodePath(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    // A path that is empty or ends in a slash has no file name to write to.
    if (name.isEmpty())
        return systemFailure(EISDIR);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return systemFailure(errno);
    Result<NamedFile> created = createHiddenTempFileAt(dirFd, name);
    if (!created) {
        ::close(dirFd);
        return created.failure();
    }
    const QByteArray tempName = created->name;
    // Taken out of the ScopedFd because the result of close is checked below.
    const int fd = created.value().fd.release();
    int error = 0;
    // The file was created as 0600, so it gets the mode of an ordinary new file here: with a umask
    // of 022 that is 0644. The fsync comes before the rename, or a crash could leave the name on a
    // file whose data never reached the disk.
    if (!Descriptor::writeFully(fd, data.constData(), static_cast<size_t>(data.size()))
        || ::fchmod(fd, 0666 & ~currentUmask()) != 0 || ::fsync(fd) != 0)
        error = errno;
    // Some file systems report a failed write only at close. An earlier error is kept, as it is
    // the cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(dirFd, tempName.constData(), dirFd, name.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlinkat(dirFd, tempName.constData(), 0);
    else
        ::fsync(dirFd);
    ::close(dirFd);
    if (error != 0)
        return systemFailure(error);
    return {};
}

QByteArray hiddenTempName(const QByteArray &name)
{
    // Hidden, and ending in neither ".htm" nor ".html", so that a folder
    // search running meanwhile never lists it as a document.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray marker = QByteArrayLiteral(".velquin-");
    constexpr int randomLength = 6;
    // Keeps the result within NAME_MAX: with 255, the dot, the 9 bytes of the marker and the 6
    // random ones leave 239 for the name, and longer names are cut.
    const qsizetype room = NAME_MAX - 1 - marker.size() - randomLength;
    QByteArray out = '.' + name.left(room) + marker;
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < randomLength; ++i)
        out.append(alphabet[random->bounded(static_cast<int>(sizeof alphabet - 1))]);
    return out;
}

// The caller owns the returned file and has to rename or unlink it.
Result<NamedFile> createHiddenTempFileAt(int dirFd, const QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenTempName(name);
        // O_EXCL makes the call fail on a name already taken, a link included, instead of opening
        // it. Mode 0600 keeps other users out until the caller sets the final mode.
        const int fd = ::openat(dirFd, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return NamedFile{ScopedFd(fd), candidate};
        if (errno != EEXIST)
            return systemFailure(errno);
    }
    return systemFailure(EEXIST);
}

// Gives an existing file a second, hidden name; the first one stays. Both folders must be on one
// file system, otherwise linkat fails with EXDEV and there is no retry.
Result<QByteArray> linkHiddenTempAt(int fromDirFd, const QByteArray &fromName, int toDirFd, const QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenTempName(name);
        if (::linkat(fromDirFd, fromName.constData(), toDirFd, candidate.constData(), 0) == 0)
            return candidate;
        if (errno != EEXIST)
            return systemFailure(errno);
    }
    return systemFailure(EEXIST);
}

bool sameFileContents(int fdA, int fdB)
{
    struct stat a;
    return ::fstat(fdA, &a) == 0 && sameFileContents(fdA, qint64(a.st_size), fdB);
}

// For a caller that already knows the size of the first file, which spares an fstat. Different
// sizes settle the question without reading.
bool sameFileContents(int fdA, qint64 sizeA, int fdB)
{
    struct stat b;
    if (::fstat(fdB, &b) != 0 || sizeA != qint64(b.st_size))
        return false;
    // Kept from call to call: a check compares one small file after another.
    static thread_local QByteArray bufferA(kPieceSize, Qt::Uninitialized);
    static thread_local QByteArray bufferB(kPieceSize, Qt::Uninitialized);
    off_t offset = 0;
    for (;;) {
        const ssize_t na = Descriptor::readFullyAt(fdA, bufferA.data(), kPieceSize, offset);
        const ssize_t nb = Descriptor::readFullyAt(fdB, bufferB.data(), kPieceSize, offset);
        // A read error counts as different, so true means that the contents were really compared
        // to the end.
        if (na < 0 || nb < 0 || na != nb)
            return false;
        if (na == 0)
            return true;
        if (std::memcmp(bufferA.constData(), bufferB.constData(), static_cast<size_t>(na)) != 0)
            return false;
        offset += na;
    }
}

// The source is read by explicit offset from its start, while `to` is written without one: the
// caller has to position it.
Result<void> copyFileContents(int from, int to)
{
    QByteArray buffer(kPieceSize, Qt::Uninitialized);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = Descriptor::readFullyAt(from, buffer.data(), kPieceSize, offset);
        if (n < 0)
            return systemFailure(errno);
        if (n == 0)
            return {};
        if (!Descriptor::writeFully(to, buffer.constData(), static_cast<size_t>(n)))
            return systemFailure(errno);
        offset += n;
    }
}

unsigned currentUmask()
{
    // umask() can only be read by setting it, which would race with files
    // that other threads create meanwhile; the kernel shows it here instead.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "Umask:" followed by a tab and "0022" gives 18, which is
                // 022.
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mask & 0777;
            }
        }
    }
    // The usual default, for when /proc is not mounted or the line is not there.
    return 022;
}

// Success means that owner and group both match. EPERM may still come back after the group or mode
// was changed, so a caller can treat it as a partial result.
Result<void> adoptOwnerAndMode(int fd, unsigned uid, unsigned gid, unsigned mode)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return systemFailure(errno);
    if (st.st_uid != uid || st.st_gid != gid) {
        // Refused unless privileged; the group alone may still be ours to give.
        if (::fchown(fd, uid, gid) != 0 && errno == EPERM && st.st_gid != gid) {
            if (::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
                // Not a group of this user: the file keeps ours.
            }
        }
        ::fstat(fd, &st);
    }
    const bool ownerKept = st.st_uid == uid && st.st_gid == gid;
    // Set-user-ID and set-group-ID bits would lend the rights of a different owner or group than
    // intended, so they are dropped unless both were adopted: 04755 becomes 0755.
    mode_t wanted = mode & 07777;
    if (!ownerKept)
        wanted &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    // After the ownership change, because fchown can clear the set-ID bits; `st` was read again
    // for this comparison.
    if ((st.st_mode & 07777) != wanted)
        ::fchmod(fd, wanted);
    if (!ownerKept)
        return systemFailure(EPERM);
    return {};
}

// The file has no name and vanishes when its last descriptor closes, unless nameUnnamedFileAt
// links it first. O_EXCL is left out because it would forbid that link. File systems without
// O_TMPFILE support give a failure.
Result<ScopedFd> createUnnamedFileAt(int dirFd)
{
    ScopedFd fd(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return systemFailure(errno);
    return fd;
}

Result<QByteArray> nameUnnamedFileAt(int fd, int dirFd, const QByteArray &name)
{
    // The descriptor's own entry in /proc names the file: linking it needs
    // no privilege, unlike a link by descriptor alone.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenTempName(name);
        // The entry in /proc is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
        // link that entry instead of the open file.
        if (::linkat(AT_FDCWD, self.constData(), dirFd, candidate.constData(), AT_SYMLINK_FOLLOW) == 0)
            return candidate;
        if (errno != EEXIST)
            return systemFailure(errno);
    }
    return systemFailure(EEXIST);
}

// Lives in memory and belongs to no folder; the text is only a label for debugging, so several
// such files can share it.
Result<ScopedFd> createAnonymousFile()
{
    ScopedFd fd(::memfd_create("velquin-output", MFD_CLOEXEC));
    if (!fd.isValid())
        return systemFailure(errno);
    return fd;
}

namespace {

// The names of a file's extended attributes that this process can see.
bool attributeNames(int fd, std::vector<QByteArray> *names)
{
    names->clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        // A file system without attributes counts as having an empty list, not as an error.
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        QByteArray list(size, Qt::Uninitialized);
        const ssize_t got = ::flistxattr(fd, list.data(), size_t(list.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        // Each name ends in a NUL, so the split leaves an empty last piece, which is skipped.
        for (const QByteArray &name : list.left(got).split('\0')) {
            if (!name.isEmpty())
                names->push_back(name);
        }
        return true;
    }
    return false;
}

// Asks for the size, then reads. ERANGE means the value grew in between, and the size is asked
// again. On false, errno tells the caller why.
bool attributeValue(int fd, const QByteArray &name, QByteArray *value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(size);
        const ssize_t got = ::fgetxattr(fd, name.constData(), value->data(), size_t(value->size()));
        if (got >= 0) {
            value->resize(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

} // namespace

// Makes the attributes of `to` match those of `from`: with a and b on the source and b and c on
// the target, c is removed and a and b are set. One failure does not stop the rest; the names that
// could not be handled form the failure's text, and its code is that of the last one.
Result<void> copyExtendedAttributes(int from, int to)
{
    std::vector<QByteArray> wanted, present;
    if (!attributeNames(from, &wanted) || !attributeNames(to, &present)) {
        const int code = errno;
        return Failure{code, QStringLiteral("(the list of attributes: %1)").arg(systemErrorText(code))};
    }
    QStringList lost;
    int code = 0;
    for (const QByteArray &name : present) {
        // ENODATA means that the attribute has gone already, which is the result wanted.
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.constData()) != 0
            && errno != ENODATA) {
            code = errno;
            lost.append(QString::fromUtf8(name));
        }
    }
    QByteArray value;
    for (const QByteArray &name : wanted) {
        if (!attributeValue(from, name, &value)) {
            // Gone since it was listed: nothing to keep.
            if (errno == ENODATA)
                continue;
            code = errno;
            lost.append(QString::fromUtf8(name));
            continue;
        }
        // Flags of 0 create the attribute or replace its value, so those present on both files
        // need no separate case.
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
            code = errno;
            lost.append(QString::fromUtf8(name));
        }
    }
    if (!lost.isEmpty())
        return Failure{code, lost.join(QStringLiteral(", "))};
    return {};
}
