#pragma once

#include "core/DocPath.h"
#include "core/DocumentResult.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct FoundFileList;

// One row of the file list: name, folder (ending in a separator) and the size
// taken once when the entry was made. Entries of one folder share its bytes.
struct FileEntry
{
    DocPath fileName;
    DocPath folder;
    std::optional<quint64> size;
    // Where the entry's run result is kept (see FileListModel), or -1 for
    // an entry no run has taken.
    qint32 resultSlot = -1;

    DocPath fullPath() const { return folder.join(fileName); }
};

// The file list as a plain table: appended at the end, never sorted,
// duplicates allowed.
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { FileNameColumn = 0, PathColumn = 1, SizeColumn = 2, ResultColumn = 3, ColumnCount = 4 };

    // An entry that a run has taken, as the run's lines and its result name
    // it: it stays with the entry when rows before it are removed, and never
    // names another entry, also after the list was cleared. 0 names none.
    using EntryTag = quint32;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int count() const { return static_cast<int>(m_entries.size()); }
    const FileEntry &entry(int row) const { return m_entries[static_cast<size_t>(row)]; }

    // Appends name and folder of the path; the size is set separately so that
    // a failing size lookup leaves the entry without one.
    int append(const DocPath &fullPath);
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

    // Empties the results of the first `rows` entries, for a run that
    // will take them.
    void clearResults(int rows);
    // A run takes the entry: its result is emptied until the run records a
    // new one. Returns the entry's tag.
    EntryTag beginResult(int row);
    // The entry's tag, given it now if it had none; its result stays.
    EntryTag tagFor(int row);
    // Records the result of the entry with the tag, wherever it stands now;
    // nothing when it was removed meanwhile.
    void setResult(EntryTag tag, const DocumentResult &result);
    // The entry's result, or nullptr when no run has recorded one.
    const DocumentResult *result(int row) const;
    // The entry's tag, 0 when no run has taken it.
    EntryTag tagOf(int row) const;
    // The row of the entry with the tag, or -1 when it is gone.
    int rowOf(EntryTag tag) const;

private:
    struct ResultSlot
    {
        DocumentResult result;
        int row = -1; // -1: the entry was removed
    };

    void appendEntries(std::vector<FileEntry> &&added);
    // Rows moved: each slot learns its entry's row anew.
    void renumberSlots();
    void dropSlots();

    std::vector<FileEntry> m_entries;
    // Results live beside the list, only for entries a run has taken, so
    // an entry that was never run costs nothing more than its slot number.
    // Slots are not reused while the list has entries: a removed entry's tag
    // must not come to name another one. Tags go on counting across
    // clearings, so lines of an earlier list never name a new entry.
    std::vector<ResultSlot> m_slots;
    EntryTag m_firstTag = 1;
    // The Result column's pictures, made when first shown.
    mutable std::vector<QIcon> m_icons;
};
