/*
 * Turns folders and file paths into found files that name their folder by an index into a shared
 * list. addNamed() searches each folder into a list of its own and merges that in, while single
 * files are checked and sized on the spot. documentsUnder() runs the same kind of search but keeps
 * plain paths. The pump and stop request given at construction reach each search.
 */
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
            // Indexes in `inFolder` start at its own first folder, so they move up by the folders
            // already listed: with 3 in `found`, index 1 becomes 4. The count must be taken before
            // the lists are joined.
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
        // Compares with the last folder only: files from a, a, b, a list the folders a, b, a. The
        // file's folder is thus the last entry in either case.
        if (found.folders.isEmpty() || found.folders.constLast() != folder)
            found.folders.append(folder);
        found.files.push_back(FoundFile{namePart(path), quint32(found.folders.size() - 1), 0, size.value()});
    }
}

std::vector<FileCollector::Below> FileCollector::documentsUnder(const QString &folder) const
{
    QStringList found;
    FolderSearch(m_pump, m_stop).search(folder, found);
    const QString prefix = withTrailingSeparator(folder);
    std::vector<Below> documents;
    documents.reserve(size_t(found.size()));
    for (const QString &entry : found) {
        if (isExistingFolder(entry))
            continue;
        // For the folder /d, the entry /d/s/p.html gets s/p.html as its part below.
        documents.push_back({entry, entry.startsWith(prefix) ? entry.mid(prefix.size()) : entry});
    }
    return documents;
}
