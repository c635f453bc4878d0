/*
 * Keeps the listed files in one flat vector and tells attached views about each change to it. Rows
 * arrive singly through append, with setSize filling in the size later, or as a whole search
 * result through appendFound, which gathers entries apart before appendEntries inserts them. A row
 * number is simply a position in the vector, so removing rows shifts the later ones and a number
 * kept from before may then mean another file.
 */
#include "main_window/FileListModel.h"

#include "core/PathCodec.h"
#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"
#include "platform/SystemError.h"

#include <algorithm>

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    const FileEntry &e = entry(index.row());
    switch (index.column()) {
    // Bytes that are not UTF-8 show as U+FFFD; the entry keeps them.
    case FileNameColumn:
        return PathCodec::display(e.fileName);
    case PathColumn:
        return PathCodec::display(e.folder);
    case SizeColumn:
        // An entry without a size shows an empty cell, which keeps it apart from an empty file's
        // "0".
        return e.size ? QString::number(*e.size) : QString();
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case FileNameColumn:
        return QStringLiteral("Filename");
    case PathColumn:
        return QStringLiteral("Path");
    case SizeColumn:
        return QStringLiteral("Size");
    default:
        return {};
    }
}

int FileListModel::append(const QString &fullPath)
{
    // The count before the insertion is the new entry's row; the caller can pass it to setSize.
    const int row = count();
    beginInsertRows({}, row, row);
    m_entries.push_back(FileEntry{namePart(fullPath), folderPart(fullPath), std::nullopt});
    endInsertRows();
    return row;
}

void FileListModel::setSize(int row, quint64 size)
{
    // The row is not checked here: it must lie between 0 and count() - 1.
    m_entries[static_cast<size_t>(row)].size = size;
    const QModelIndex cell = index(row, SizeColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void FileListModel::appendFound(FoundFileList &&found, const std::function<void()> &pump)
{
    std::vector<FileEntry> added;
    added.reserve(found.files.size());
    int failure = 0;
    for (FoundFile &f : found.files) {
        added.push_back(FileEntry{std::move(f.name), found.folders.at(f.folder), std::nullopt});
        // The failing entry is already in `added`, so it stays, without a size. The error is
        // raised only after the insertion has ended, so the views already know the rows that were
        // kept.
        if (f.error != 0) {
            failure = f.error;
            break;
        }
        added.back().size = f.size;
        // The entries are still in a local vector here, so events served by `pump` find the model
        // unchanged; the first new row is worked out only afterwards.
        if (pump)
            pump();
    }
    // Gone before the insertion, so the list and the search's records never
    // take memory at the same time beyond this point.
    found.clear();
    appendEntries(std::move(added));
    if (failure != 0)
        raiseOSError(failure);
}

void FileListModel::appendEntries(std::vector<FileEntry> &&added)
{
    // With nothing to add, the last row would come before the first, which beginInsertRows does
    // not allow.
    if (added.empty())
        return;
    const int first = count();
    // Both ends are inclusive: adding 3 entries to 5 announces rows 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    if (m_entries.empty()) {
        m_entries = std::move(added);
    } else {
        m_entries.reserve(m_entries.size() + added.size());
        m_entries.insert(m_entries.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    }
    endInsertRows();
}

void FileListModel::clear()
{
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    m_entries.shrink_to_fit();
    endResetModel();
}

void FileListModel::removeRowRanges(std::vector<std::pair<int, int>> ranges)
{
    const int total = count();
    // Marking the rows and walking them once keeps this linear however the
    // ranges come: scattered, unsorted or overlapping.
    std::vector<bool> marked(static_cast<size_t>(total), false);
    bool any = false;
    for (const auto &[first, last] : ranges) {
        // Clamped to the list: with 3 rows, the range -2 to 9 marks rows 0 to 2, and a range whose
        // last row precedes its first marks none.
        for (int row = std::max(first, 0); row <= std::min(last, total - 1); ++row) {
            marked[static_cast<size_t>(row)] = true;
            any = true;
        }
    }
    if (!any)
        return;
    std::vector<std::pair<int, int>> runs;
    for (int row = 0; row < total; ++row) {
        if (!marked[static_cast<size_t>(row)])
            continue;
        // Adjacent marked rows join into one run: rows 1, 2 and 5 give (1, 2) and (5, 5).
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    // Each removal signal costs the view time in proportion to the whole
    // list: past a few runs, one reset is far cheaper.
    constexpr size_t kSignalledRuns = 64;
    if (runs.size() > kSignalledRuns) {
        beginResetModel();
        size_t kept = 0;
        // Moves the kept entries forward in their old order, each at most once, and then cuts off
        // the tail.
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (marked[i])
                continue;
            if (kept != i)
                m_entries[kept] = std::move(m_entries[i]);
            ++kept;
        }
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
        endResetModel();
        return;
    }
    // From the back, so the rows of the earlier runs stay where they are.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_entries.erase(m_entries.begin() + it->first, m_entries.begin() + it->second + 1);
        endRemoveRows();
    }
}
