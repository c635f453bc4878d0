#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <optional>
#include <vector>

// One row of the file list: name, folder (ending in a separator) and the size
// taken once when the entry was made.
struct FileEntry
{
    QString fileName;
    QString folder;
    std::optional<quint64> size;

    QString fullPath() const { return folder + fileName; }
};

// The file list as a plain table: appended at the end, never sorted,
// duplicates allowed.
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { FileNameColumn = 0, PathColumn = 1, SizeColumn = 2, ColumnCount = 3 };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int count() const { return static_cast<int>(m_entries.size()); }
    const FileEntry &entry(int row) const { return m_entries[static_cast<size_t>(row)]; }

    // Appends name and folder of the path; the size is set separately so that
    // a failing size lookup leaves the entry without one.
    int append(const QString &fullPath);
    void setSize(int row, quint64 size);
    // Appends an entry per path with its size, in one insertion. When a size
    // lookup fails, the entries before it stay, the failing one stays without
    // a size, the rest are not added, and the error is passed on.
    void appendAll(const QStringList &fullPaths);
    void clear();
    // Removes the given rows (any order, duplicates ignored).
    void removeRowsList(std::vector<int> rows);

private:
    std::vector<FileEntry> m_entries;
};
