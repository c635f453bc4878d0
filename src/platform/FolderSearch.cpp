#include "platform/FolderSearch.h"

#include "platform/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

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

void FolderSearch::search(const QString &folder, QStringList &found)
{
    m_entered.clear();
    searchFolder(folder, found);
}

void FolderSearch::searchFolder(const QString &folderIn, QStringList &found)
{
    const QString folder = withTrailingSeparator(folderIn);
    const QByteArray encoded = encodePath(folder);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return;
    struct stat st;
    if (::fstat(::dirfd(dir), &st) != 0
        || !m_entered.insert(FolderId{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)}).second) {
        ::closedir(dir);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (m_pump)
            m_pump();
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        const QString name = decodePath(QByteArray(raw));
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Links to folders are followed like folders.
            struct stat target;
            isFolder = ::stat(encodePath(folder + name).constData(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            searchFolder(folder + name, found);
        if (matches(name))
            found.append(folder + name);
    }
    ::closedir(dir);
}
