#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct FoundFileList;

// One row of the file list: name, folder (ending in a separator) and the size
// taken once when the entry was made. Both texts are the system's bytes as
// core/PathCodec.h keeps them; entries of one folder share its text.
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
    // Turns what a folder search found into entries, calling `pump` after
    // each one so that the caller can serve events between slices, and shows
    // them in one insertion at the end. Nothing is looked up here: a size
    // that the search could not take is raised at its own entry, so the
    // entries before it stay, the failing one stays without a size and the
    // rest are not added. `found` is used up.
    void appendFound(FoundFileList &&found, const std::function<void()> &pump = {});
    void clear();
    // Removes the rows of the given ranges, first and last row included (any
    // order, overlaps allowed), in time linear in the rows.
    void removeRowRanges(std::vector<std::pair<int, int>> ranges);

private:
    void appendEntries(std::vector<FileEntry> &&added);

    std::vector<FileEntry> m_entries;
};
