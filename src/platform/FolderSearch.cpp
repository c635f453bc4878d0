#include "platform/FolderSearch.h"

#include "platform/FileSystem.h"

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
    // The folder goes into the shared list when its first match is found.
    qint64 folderIndex = -1;
    while (const dirent *entry = ::readdir(dir)) {
        if (m_pump)
            m_pump();
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        const QByteArrayView rawName(raw, static_cast<qsizetype>(std::strlen(raw)));
        const bool match = matches(rawName);
        bool isFolder = entry->d_type == DT_DIR;
        int error = 0;
        quint64 size = 0;
        // A folder's size is 0 and needs no lookup; anything else that is
        // listed, or that may be a link to a folder, is looked at once.
        if (!isFolder && (match || entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)) {
            struct stat target;
            if (::fstatat(fd, raw, &target, 0) == 0) {
                // Links to folders are followed like folders.
                isFolder = S_ISDIR(target.st_mode);
                size = isFolder ? 0 : static_cast<quint64>(target.st_size);
            } else {
                error = errno;
                // A link whose target is gone is still an entry of its folder.
                if (::fstatat(fd, raw, &target, AT_SYMLINK_NOFOLLOW) == 0)
                    error = 0;
            }
        }
        QString name;
        if (isFolder || match)
            name = decodePath(QByteArray::fromRawData(rawName.data(), rawName.size()));
        if (isFolder) {
            const int sub = ::openat(fd, raw, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0)
                searchFolder(sub, folder + name + QLatin1Char('/'), found);
        }
        if (match) {
            if (folderIndex < 0) {
                folderIndex = found.folders.size();
                found.folders.append(folder);
            }
            found.files.push_back(FoundFile{std::move(name), static_cast<quint32>(folderIndex), error, size});
        }
    }
    ::closedir(dir);
}
