#include "platform/FolderSearch.h"

#include "core/NameOrder.h"
#include "platform/FileSystem.h"
#include "platform/StopRequest.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString FoundFileList::fullPath(qsizetype i) const
{
    const FoundFile &f = files[static_cast<size_t>(i)];
    return folders.at(f.folder) + f.name;
}

QStringList FoundFileList::fullPaths() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(fullPath(i));
    return out;
}

void FoundFileList::clear()
{
    folders.clear();
    files.clear();
    files.shrink_to_fit();
}

bool FolderSearch::matches(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot + 1, 3);
    if (ext.size() != 3)
        return false;
    for (qsizetype i = 0; i < 3; ++i) {
        QChar c = ext[i];
        // Only A to Z are folded, as the comparison always did.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
        if (c != QLatin1String("htm")[i])
            return false;
    }
    return true;
}

bool FolderSearch::matches(QByteArrayView name)
{
    // A dot is never part of a longer UTF-8 sequence nor of a kept byte, and
    // a byte over 0x7F can never stand for h, t or m: so the bytes answer
    // exactly as the decoded name would, without decoding every name.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || name.size() - dot - 1 < 3)
        return false;
    for (qsizetype i = 0; i < 3; ++i) {
        char c = name[dot + 1 + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        if (c != "htm"[i])
            return false;
    }
    return true;
}

void FolderSearch::search(const QString &folder, FoundFileList &found)
{
    m_entered.clear();
    const QString start = withTrailingSeparator(folder);
    const int fd = ::open(encodePath(start).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        searchFolder(fd, start, found);
}

void FolderSearch::search(const QString &folder, QStringList &found)
{
    FoundFileList all;
    search(folder, all);
    found.append(all.fullPaths());
}

bool FolderSearch::stopped() const
{
    return m_stop && m_stop->isRequested();
}

namespace {

// A folder's entry as read, before it is looked at.
struct ListedName
{
    QByteArray bytes;
    unsigned char type;
    QString name;
    QString key;
};

// Every name of the open folder but "." and "..", in the order of
// core/NameOrder. The file system's own order (hash order on most Linux
// file systems) differs from folder to folder and from copy to copy.
std::vector<ListedName> orderedNames(DIR *dir, bool pagesOnly)
{
    std::vector<ListedName> names;
    while (const dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        // Neither listed nor searched: a file of another kind of name needs
        // no place in the order, unless every entry gets its pump.
        const bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (pagesOnly && !mayBeFolder && !FolderSearch::matches(QByteArrayView(raw)))
            continue;
        QByteArray bytes(raw);
        QString name = decodePath(bytes);
        QString key = NameOrder::key(name);
        names.push_back(ListedName{std::move(bytes), entry->d_type, std::move(name), std::move(key)});
    }
    std::sort(names.begin(), names.end(),
              [](const ListedName &a, const ListedName &b) { return NameOrder::less(a.key, a.bytes, b.key, b.bytes); });
    return names;
}

} // namespace

// Takes ownership of `dirFd`. Entries are looked at relative to the open
// folder: no path is resolved again per entry, and a long path costs nothing.
void FolderSearch::searchFolder(int dirFd, const QString &folder, FoundFileList &found)
{
    struct stat st;
    if (::fstat(dirFd, &st) != 0
        || !m_entered.insert(FolderId{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)}).second) {
        ::close(dirFd);
        return;
    }
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const int fd = ::dirfd(dir);
    const std::vector<ListedName> names = orderedNames(dir, m_pagesOnly);
    // The folder goes into the shared list when its first match is found.
    qint64 folderIndex = -1;
    for (const ListedName &entry : names) {
        if (m_pump)
            m_pump();
        if (stopped())
            break;
        const char *raw = entry.bytes.constData();
        const QByteArrayView rawName(entry.bytes);
        const bool match = matches(rawName);
        bool isFolder = entry.type == DT_DIR;
        int error = 0;
        quint64 size = 0;
        FoundFile::Kind kind = isFolder ? FoundFile::Kind::Folder : FoundFile::Kind::Unknown;
        // A folder's size is 0 and needs no lookup; anything else that is
        // listed, or that may be a link to a folder, is looked at once.
        if (m_pagesOnly && match && entry.type == DT_REG) {
            kind = FoundFile::Kind::Regular;
        } else if (!isFolder && (match || entry.type == DT_UNKNOWN || entry.type == DT_LNK)) {
            struct stat target;
            if (::fstatat(fd, raw, &target, 0) == 0) {
                // Links to folders are followed like folders.
                isFolder = S_ISDIR(target.st_mode);
                size = isFolder ? 0 : static_cast<quint64>(target.st_size);
                kind = isFolder                  ? FoundFile::Kind::Folder
                       : S_ISREG(target.st_mode) ? FoundFile::Kind::Regular
                                                 : FoundFile::Kind::Other;
            } else {
                error = errno;
                // A link whose target is gone is still an entry of its folder.
                if (::fstatat(fd, raw, &target, AT_SYMLINK_NOFOLLOW) == 0)
                    error = 0;
            }
        }
        QString name;
        if (isFolder || match)
            name = entry.name;
        if (isFolder) {
            const int sub = ::openat(fd, raw, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0)
                searchFolder(sub, folder + name + QLatin1Char('/'), found);
            // A folder whose search was stopped is not listed either: its
            // contents may be missing.
            if (stopped())
                break;
        }
        if (match) {
            if (folderIndex < 0) {
                folderIndex = found.folders.size();
                found.folders.append(folder);
            }
            found.files.push_back(FoundFile{std::move(name), static_cast<quint32>(folderIndex), error, size, kind});
        }
    }
    ::closedir(dir);
}
