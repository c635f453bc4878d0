/*
 * Holds the rows of the file list and, apart from them, the results of runs, and serves both to a
 * Qt view. An entry names its slot and the slot names the entry's row, so every change that moves
 * rows has to bring the two back into step. A run gets a tag from beginResult and later hands it
 * to setResult, which finds the row again through rowOf or drops the result when the entry is
 * gone. A tag is the slot number plus m_firstTag, and that base moves up whenever the slots are
 * dropped.
 */
#include "ui/main_window/FileListModel.h"

#include "platform/FolderSearch.h"
#include "platform/SystemError.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <algorithm>

namespace {

// One picture per kind of result, the theme's where it has one. A change
// that was only found, not made, never shows the picture of a saved file.
QIcon resultIcon(const DocumentResult &result, std::vector<QIcon> &icons)
{
    enum Kind { Clean, Changed, WouldChange, Warnings, Errors, Failed, Stopped, Kinds };
    // Filled on the first call and reused after that, since a view asks for decorations at each
    // repaint. The enum values are the positions in the vector, with Kinds as its size.
    if (icons.empty()) {
        QStyle *style = QApplication::style();
        const auto icon = [style](const char *theme, QStyle::StandardPixmap fallback) {
            return QIcon::fromTheme(QLatin1String(theme), style->standardIcon(fallback));
        };
        icons.resize(Kinds);
        icons[Clean] = icon("emblem-default", QStyle::SP_DialogApplyButton);
        icons[Changed] = icon("document-save", QStyle::SP_DialogSaveButton);
        icons[WouldChange] = icon("document-edit", QStyle::SP_FileIcon);
        icons[Warnings] = icon("dialog-warning", QStyle::SP_MessageBoxWarning);
        icons[Errors] = icon("dialog-error", QStyle::SP_MessageBoxCritical);
        icons[Failed] = icon("process-stop", QStyle::SP_BrowserStop);
        icons[Stopped] = icon("media-playback-stop", QStyle::SP_MediaStop);
    }
    // The order decides which picture wins: a stop hides everything else, and a failure, error or
    // warning hides the fact that the document changed. Only a result without any of these gets as
    // far as the changed and checkOnly tests.
    if (result.stopped)
        return icons[Stopped];
    switch (result.worst()) {
    case DocumentResult::Worst::Failed:
        return icons[Failed];
    case DocumentResult::Worst::Error:
        return icons[Errors];
    case DocumentResult::Worst::Warning:
        return icons[Warnings];
    case DocumentResult::Worst::Clean:
        break;
    }
    if (!result.changed)
        return icons[Clean];
    return result.checkOnly ? icons[WouldChange] : icons[Changed];
}

QString resultTip(const DocumentResult &result)
{
    QString tip = result.exit.text();
    if (!result.failure.isEmpty())
        tip += QLatin1Char('\n') + result.failure;
    return tip;
}

} // namespace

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
    if (!index.isValid() || index.row() >= count())
        return {};
    if (index.column() == ResultColumn) {
        const DocumentResult *r = result(index.row());
        if (!r)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return r->text();
        case Qt::DecorationRole:
            return resultIcon(*r, m_icons);
        case Qt::ToolTipRole:
            return resultTip(*r);
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    const FileEntry &e = entry(index.row());
    switch (index.column()) {
    // Bytes that are not UTF-8 show as U+FFFD; the entry keeps them.
    case FileNameColumn:
        return e.fileName.display();
    case PathColumn:
        return e.folder.display();
    case SizeColumn:
        // An entry without a size shows an empty cell, while an empty file shows "0".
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
    case ResultColumn:
        return QStringLiteral("Result");
    default:
        return {};
    }
}

int FileListModel::append(const DocPath &fullPath)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_entries.push_back(FileEntry{fullPath.fileName(), fullPath.folder(), std::nullopt});
    endInsertRows();
    return row;
}

// The row is not checked here: it must be an existing one, such as the row append just returned.
void FileListModel::setSize(int row, quint64 size)
{
    m_entries[static_cast<size_t>(row)].size = size;
    const QModelIndex cell = index(row, SizeColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void FileListModel::appendFound(FoundFileList &&found, const std::function<void()> &pump)
{
    std::vector<FileEntry> added;
    added.reserve(found.files.size());
    // Each folder's bytes once, shared by its entries.
    std::vector<DocPath> folders;
    folders.reserve(size_t(found.folders.size()));
    for (const QString &folder : std::as_const(found.folders))
        folders.push_back(DocPath::fromText(folder));
    // Kept as a plain number because found.clear() below destroys the record it came from, and the
    // error is raised only after the entries are in the list.
    int failure = 0;
    for (FoundFile &f : found.files) {
        added.push_back(FileEntry{DocPath::fromText(f.name), folders.at(f.folder), std::nullopt});
        if (f.error != 0) {
            failure = f.error;
            break;
        }
        added.back().size = f.size;
        if (pump)
            pump();
    }
    // Gone before the insertion, so the list and the search's records never
    // take memory at the same time beyond this point.
    found.clear();
    // The first row is worked out in here, after the last pump, so rows that came or went while
    // events were served do not upset the insertion.
    appendEntries(std::move(added));
    if (failure != 0)
        raiseOSError(failure);
}

void FileListModel::appendEntries(std::vector<FileEntry> &&added)
{
    if (added.empty())
        return;
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    // An empty list takes over the new vector as it is, which spares a second block of memory and
    // the moving of each entry.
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
    dropSlots();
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
        // Clamped to the rows that exist: with 5 rows, the range -3 to 1 marks rows 0 and 1, and 7
        // to 9 marks none.
        for (int row = std::max(first, 0); row <= std::min(last, total - 1); ++row) {
            marked[static_cast<size_t>(row)] = true;
            any = true;
        }
    }
    if (!any)
        return;
    // Neighbouring marked rows join into one run: rows 1, 2 and 5 become the runs 1 to 2 and 5 to
    // 5, so two signals instead of three.
    std::vector<std::pair<int, int>> runs;
    for (int row = 0; row < total; ++row) {
        if (!marked[static_cast<size_t>(row)])
            continue;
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
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (marked[i])
                continue;
            // Kept entries close up towards the front in their old order. Until the first gap both
            // indexes are equal, and the test avoids moving an entry onto itself.
            if (kept != i)
                m_entries[kept] = std::move(m_entries[i]);
            ++kept;
        }
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
        renumberSlots();
        endResetModel();
        return;
    }
    // From the back, so the rows of the earlier runs stay where they are.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_entries.erase(m_entries.begin() + it->first, m_entries.begin() + it->second + 1);
        // The slots learn their rows before anyone hears of the removal.
        if (it + 1 == runs.rend())
            renumberSlots();
        endRemoveRows();
    }
}

void FileListModel::renumberSlots()
{
    if (m_slots.empty())
        return;
    // With no entry left, all tags can be retired together and the memory of the slots given back.
    if (m_entries.empty()) {
        dropSlots();
        return;
    }
    // First every slot counts as orphaned, then each remaining entry claims its own. Those still
    // at -1 afterwards belonged to removed entries, so none of them keeps an old row that now
    // holds another entry.
    for (ResultSlot &slot : m_slots)
        slot.row = -1;
    for (size_t row = 0; row < m_entries.size(); ++row) {
        const qint32 s = m_entries[row].resultSlot;
        if (s >= 0)
            m_slots[size_t(s)].row = int(row);
    }
    // A removed entry's result is of no use any more; its slot stays so that
    // its tag names nothing.
    for (ResultSlot &slot : m_slots) {
        if (slot.row < 0)
            slot.result = DocumentResult();
    }
}

void FileListModel::dropSlots()
{
    // Has to come before the swap, while the old size is still known. With a base of 1 and 4
    // slots, the tags 1 to 4 were in use; the base becomes 5, so rowOf finds nothing for the old
    // ones.
    m_firstTag += EntryTag(m_slots.size());
    std::vector<ResultSlot>().swap(m_slots);
}

void FileListModel::clearResults(int rows)
{
    rows = std::min(rows, count());
    int first = -1;
    int last = -1;
    // The span to announce is found before anything is emptied, because emptying also resets the
    // processed flag looked at here. One signal covers the first to the last affected row,
    // including rows between them that had no result.
    for (const ResultSlot &slot : m_slots) {
        if (slot.row >= 0 && slot.row < rows && slot.result.processed) {
            first = first < 0 ? slot.row : std::min(first, slot.row);
            last = std::max(last, slot.row);
        }
    }
    if (first < 0)
        return;
    for (ResultSlot &slot : m_slots) {
        if (slot.row >= 0 && slot.row < rows)
            slot.result = DocumentResult();
    }
    Q_EMIT dataChanged(index(first, ResultColumn), index(last, ResultColumn),
                       {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
}

FileListModel::EntryTag FileListModel::beginResult(int row)
{
    const EntryTag tag = tagFor(row);
    if (tag == 0)
        return 0;
    // The reference is taken after tagFor, which may add a slot and so move the whole vector.
    ResultSlot &slot = m_slots[size_t(tag - m_firstTag)];
    if (slot.result.processed) {
        slot.result = DocumentResult();
        const QModelIndex cell = index(row, ResultColumn);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
    }
    return tag;
}

FileListModel::EntryTag FileListModel::tagFor(int row)
{
    if (row < 0 || row >= count())
        return 0;
    FileEntry &e = m_entries[size_t(row)];
    if (e.resultSlot < 0) {
        // The number is read before the slot is added, so it is the new slot's index: with 3 slots
        // and a base of 1, the entry gets slot 3 and tag 4.
        e.resultSlot = qint32(m_slots.size());
        m_slots.push_back(ResultSlot{DocumentResult(), row});
    }
    return m_firstTag + EntryTag(e.resultSlot);
}

void FileListModel::setResult(EntryTag tag, const DocumentResult &result)
{
    // A row of 0 or more also proves that the tag lies within the slots, so the index below needs
    // no check of its own.
    const int row = rowOf(tag);
    if (row < 0)
        return;
    m_slots[size_t(tag - m_firstTag)].result = result;
    const QModelIndex cell = index(row, ResultColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
}

const DocumentResult *FileListModel::result(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    const qint32 s = m_entries[size_t(row)].resultSlot;
    if (s < 0 || !m_slots[size_t(s)].result.processed)
        return nullptr;
    // Points into the slot vector: tagFor, beginResult, removing rows or clearing can make it
    // invalid, so it should not be kept across them.
    return &m_slots[size_t(s)].result;
}

FileListModel::EntryTag FileListModel::tagOf(int row) const
{
    if (row < 0 || row >= count())
        return 0;
    const qint32 s = m_entries[size_t(row)].resultSlot;
    // Unlike tagFor, this never makes a slot, so asking leaves an untaken entry untaken.
    return s < 0 ? 0 : m_firstTag + EntryTag(s);
}

int FileListModel::rowOf(EntryTag tag) const
{
    // The first test must come first: the tags are unsigned, and a smaller one would wrap round in
    // the subtraction. It also turns away tag 0, as the base starts at 1. A removed entry passes
    // both tests, but its slot holds row -1.
    if (tag < m_firstTag || tag - m_firstTag >= m_slots.size())
        return -1;
    return m_slots[size_t(tag - m_firstTag)].row;
}
