#include "engine/FileCollector.h"

#include "platform/DocumentReader.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

FileCollector::FileCollector(FolderSearch::Pump pump, const StopRequest *stop) : m_pump(std::move(pump)), m_stop(stop)
{
}

void FileCollector::searchFolder(const QString &folder, FoundFileList &found) const
{
    FolderSearch search(m_pump, m_stop);
    search.search(folder, found);
}

void FileCollector::addNamed(const QStringList &paths, FoundFileList &found, const Rejected &rejected,
                             const std::function<void()> &searching) const
{
    bool searched = false;
    for (const QString &path : paths) {
        if (isExistingFolder(path)) {
            if (!searched && searching)
                searching();
            searched = true;
            FoundFileList inFolder;
            searchFolder(withTrailingSeparator(path), inFolder);
            const quint32 offset = quint32(found.folders.size());
            found.folders += inFolder.folders;
            for (FoundFile &file : inFolder.files) {
                if (file.error != 0) {
                    rejected(inFolder.folders.at(file.folder) + file.name, systemErrorText(file.error));
                    continue;
                }
                file.folder += offset;
                found.files.push_back(std::move(file));
            }
            continue;
        }
        const Result<DocumentReader::Kind> kind = DocumentReader::kindOf(DocPath::fromText(path));
        if (!kind) {
            rejected(path, kind.failure().text);
            continue;
        }
        if (kind.value() == DocumentReader::Kind::NotRegular) {
            rejected(path, QStringLiteral("not a regular file"));
            continue;
        }
        const Result<quint64> size = sizeOf(DocPath::fromText(path));
        if (!size) {
            rejected(path, size.failure().text);
            continue;
        }
        const QString folder = folderPart(path);
        if (found.folders.isEmpty() || found.folders.constLast() != folder)
            found.folders.append(folder);
        found.files.push_back(
            FoundFile{namePart(path), quint32(found.folders.size() - 1), 0, size.value(), FoundFile::Kind::Regular});
    }
}

std::vector<FileCollector::Below> FileCollector::documentsUnder(const QString &folder) const
{
    FoundFileList found;
    // The check needs no sizes: a page its folder lists as a regular file
    // is taken as one without a look of its own.
    FolderSearch search(m_pump, m_stop);
    search.setPagesOnly(true);
    search.search(folder, found);
    const QString prefix = withTrailingSeparator(folder);
    std::vector<Below> documents;
    documents.reserve(size_t(found.size()));
    for (qsizetype i = 0; i < found.size(); ++i) {
        // The search looked at each entry already: a folder is known as one.
        const FoundFile::Kind kind = found.files[size_t(i)].kind;
        if (kind == FoundFile::Kind::Folder)
            continue;
        const QString entry = found.fullPath(i);
        documents.push_back(
            {entry, entry.startsWith(prefix) ? entry.mid(prefix.size()) : entry, kind == FoundFile::Kind::Regular});
    }
    return documents;
}
