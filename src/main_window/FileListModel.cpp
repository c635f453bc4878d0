#include "main_window/FileListModel.h"

#include "platform/FileSystem.h"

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
    case FileNameColumn:
        return e.fileName;
    case PathColumn:
        return e.folder;
    case SizeColumn:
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
    const int row = count();
    beginInsertRows({}, row, row);
    m_entries.push_back(FileEntry{namePart(fullPath), folderPart(fullPath), std::nullopt});
    endInsertRows();
    return row;
}

void FileListModel::setSize(int row, quint64 size)
{
    m_entries[static_cast<size_t>(row)].size = size;
    const QModelIndex cell = index(row, SizeColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void FileListModel::appendAll(const QStringList &fullPaths)
{
    std::vector<FileEntry> added;
    added.reserve(static_cast<size_t>(fullPaths.size()));
    std::exception_ptr failure;
    for (const QString &path : fullPaths) {
        added.push_back(FileEntry{namePart(path), folderPart(path), std::nullopt});
        try {
            added.back().size = fileSizeOf(path);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    if (!added.empty()) {
        const int first = count();
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        m_entries.insert(m_entries.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        endInsertRows();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void FileListModel::clear()
{
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void FileListModel::removeRowsList(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Many scattered rows: one reset is far cheaper than a signal per range.
    if (rows.size() > 64) {
        beginResetModel();
        std::vector<FileEntry> kept;
        kept.reserve(m_entries.size() - rows.size());
        size_t next = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (next < rows.size() && static_cast<size_t>(rows[next]) == i) {
                ++next;
                continue;
            }
            kept.push_back(std::move(m_entries[i]));
        }
        m_entries = std::move(kept);
        endResetModel();
        return;
    }
    // Contiguous ranges from the back, so earlier indexes stay valid.
    auto it = rows.rbegin();
    while (it != rows.rend()) {
        const int last = *it;
        int first = last;
        ++it;
        while (it != rows.rend() && *it == first - 1) {
            first = *it;
            ++it;
        }
        beginRemoveRows({}, first, last);
        m_entries.erase(m_entries.begin() + first, m_entries.begin() + last + 1);
        endRemoveRows();
    }
}
