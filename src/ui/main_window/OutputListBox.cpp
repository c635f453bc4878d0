/*
 * Keeps the lines of an output list in packed memory and paints those in view as rows of equal
 * height. append() and setText() write through store() and reserve() into blocks, and a timer lets
 * flush() announce appended lines in batches. Lines are numbered as held, up to m_count; the
 * model's rows map to them through m_rows while a filter is set. Lines below m_shown have been
 * shown or judged by the filter, the rest wait for flush(). The view finds rows by dividing by the
 * row height, with the vertical bar's value as the first row.
 */
#include "ui/main_window/OutputListBox.h"

#include "core/PathCodec.h"
#include "ui/main_window/DisplayTick.h"
#include "ui/main_window/QuietScrollBar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Short lines share blocks of this size; a longer line gets a block of its
// own, so that it can grow in place when it is delivered again, longer.
constexpr quint32 kBlockBytes = 256 * 1024;
constexpr quint32 kOwnBlockFrom = kBlockBytes / 4;
// The two flags sit above the 30 bits of length in one field, so the length must be masked out
// before use, and a flag is added with a bitwise or.
constexpr quint32 kWide = 0x80000000u;
constexpr quint32 kAnnouncement = 0x40000000u;
constexpr quint32 kLengthMask = 0x3FFFFFFFu;
// The length field holds 31 bits, two bytes per character at most.
constexpr qsizetype kMaxLineLength = 0x3FFFFFFF;

} // namespace

LineListModel::LineListModel(QObject *parent) : QAbstractListModel(parent), m_flushTimer(new QTimer(this))
{
    // One shot per batch; append() starts the next. A coarse timer may be off by several percent
    // and so miss the tick that the delay is computed for.
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setTimerType(Qt::PreciseTimer);
    connect(m_flushTimer, &QTimer::timeout, this, &LineListModel::flush);
}

LineListModel::~LineListModel() = default;

// Lines that wait for flush() are left out: the view may learn of new rows only through the
// model's begin and end calls.
int LineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (isFiltered() ? int(m_rows.size()) : m_shown);
}

int LineListModel::lineOfRow(int row) const
{
    if (row < 0)
        return -1;
    if (isFiltered())
        return size_t(row) < m_rows.size() ? m_rows[size_t(row)] : -1;
    return row < m_shown ? row : -1;
}

QVariant LineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const int row = lineOfRow(index.row());
    if (row < 0)
        return {};
    // A line megabytes long would cost the view seconds to lay out; what
    // fits on a screen is shown, the rest is kept.
    constexpr qsizetype kShown = 4096;
    const Line &line = lineAt(row);
    const bool cut = (line.lengthAndWidth & kLengthMask) > kShown;
    QString shown = textOf(line, kShown);
    if (cut)
        shown += QChar(0x2026);
    // Paths in the lines keep bytes that are not UTF-8; they show as U+FFFD.
    return PathCodec::display(shown);
}

// Finds room for a line's bytes and writes its block and offset into `where`; the caller must fill
// the bytes, which start out uninitialized. A line being replaced keeps its place if the new text
// fits, gets a bigger buffer if its block is its own, and otherwise is placed like a new one.
char *LineListModel::reserve(quint32 bytes, Line &where, const Line *replacing)
{
    if (replacing) {
        Block &block = m_blocks[replacing->block];
        const quint32 length = replacing->lengthAndWidth & kLengthMask;
        const quint32 oldBytes = (replacing->lengthAndWidth & kWide) ? 2 * length : length;
        // Only the last line of the shared block in use can grow in place. With offset 100, 50 old
        // bytes and used at 150, 80 new bytes move used to 180; a shorter text gives the spare
        // bytes back.
        const bool atEnd =
            static_cast<qint64>(replacing->block) == m_current && replacing->offset + oldBytes == block.used;
        if (bytes <= oldBytes || (atEnd && replacing->offset + bytes <= block.capacity)) {
            if (atEnd)
                block.used = replacing->offset + bytes;
            where.block = replacing->block;
            where.offset = replacing->offset;
            return block.bytes.get() + where.offset;
        }
        // The block keeps its index, so no other line's place changes. The old text can go because
        // the new one is copied from the caller's string.
        if (block.own) {
            block.bytes = std::make_unique_for_overwrite<char[]>(bytes);
            block.capacity = block.used = bytes;
            where.block = replacing->block;
            where.offset = 0;
            return block.bytes.get();
        }
        // Elsewhere; the old place stays unused.
    }
    // m_current stays as it is, so short lines go on filling the shared block they were in.
    // Growing m_blocks moves the Block records but not the character arrays they own.
    if (bytes >= kOwnBlockFrom) {
        Block own;
        own.bytes = std::make_unique_for_overwrite<char[]>(bytes);
        own.capacity = own.used = bytes;
        own.own = true;
        m_blocks.push_back(std::move(own));
        where.block = static_cast<quint32>(m_blocks.size() - 1);
        where.offset = 0;
        return m_blocks.back().bytes.get();
    }
    if (m_current < 0
        || m_blocks[static_cast<size_t>(m_current)].capacity - m_blocks[static_cast<size_t>(m_current)].used < bytes) {
        Block shared;
        shared.bytes = std::make_unique_for_overwrite<char[]>(kBlockBytes);
        shared.capacity = kBlockBytes;
        m_blocks.push_back(std::move(shared));
        m_current = static_cast<qint64>(m_blocks.size() - 1);
    }
    Block &block = m_blocks[static_cast<size_t>(m_current)];
    where.block = static_cast<quint32>(m_current);
    where.offset = block.used;
    block.used += bytes;
    return block.bytes.get() + where.offset;
}

// One character above 0xFF doubles the bytes of the whole line, as the width is chosen per line.
// Entry, position, kind and the announcement flag are left zero for the caller to set.
LineListModel::Line LineListModel::store(const QString &line, const Line *replacing)
{
    const qsizetype length = std::min(line.size(), kMaxLineLength);
    const char16_t *source = reinterpret_cast<const char16_t *>(line.constData());
    const bool narrow = std::all_of(source, source + length, [](char16_t c) { return c <= 0xFF; });
    const auto bytes = static_cast<quint32>(narrow ? length : 2 * length);
    Line where{};
    char *target = reserve(bytes, where, replacing);
    if (narrow) {
        for (qsizetype i = 0; i < length; ++i)
            target[i] = static_cast<char>(source[i]);
    } else {
        // A wide line may begin at an odd offset, after a narrow one of odd length, so its
        // characters are copied as bytes here and in textOf() rather than accessed in place as
        // 16-bit units.
        std::memcpy(target, source, bytes);
    }
    where.lengthAndWidth = static_cast<quint32>(length) | (narrow ? 0 : kWide);
    return where;
}

void LineListModel::append(const QString &line, const Origin &origin)
{
    if (size_t(m_count) == m_pages.size() * kPageLines)
        m_pages.push_back(std::make_unique_for_overwrite<Line[]>(kPageLines));
    Line stored = store(line, nullptr);
    if (origin.announcement)
        stored.lengthAndWidth |= kAnnouncement;
    stored.entry = origin.entry;
    stored.sourceLine = origin.position.line;
    stored.sourceColumn = origin.position.column;
    stored.kind = origin.kind;
    lineAt(m_count) = stored;
    ++m_count;
    if (!m_flushTimer->isActive())
        m_flushTimer->start(DisplayTick::msUntilNext());
}

// Rewrites a held line, then brings its row in step with the filter. A line not yet below m_shown
// needs no signal, as flush() will judge it with its new kind.
void LineListModel::setText(int row, const QString &line, SourcePosition position, quint32 kind)
{
    if (row < 0 || row >= m_count)
        return;
    Line &target = lineAt(row);
    // The record is copied first, because the assignment wipes the entry and the announcement flag
    // that are put back below.
    const Line replacing = target;
    target = store(line, &replacing);
    target.lengthAndWidth |= replacing.lengthAndWidth & kAnnouncement;
    target.entry = replacing.entry;
    target.sourceLine = position.line;
    target.sourceColumn = position.column;
    target.kind = kind;
    if (row >= m_shown)
        return;
    int shownRow = row;
    if (isFiltered()) {
        auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row);
        const bool shown = it != m_rows.end() && *it == row;
        // A line whose kind is known once it is whole may join the kind
        // shown, or leave it. Only the last line changes: its row is the
        // last one.
        if (shown != accepted(target)) {
            if (!shown) {
                // The announcement goes in as a row of its own before the line does, each between
                // its own begin and end call, so that the view's row numbers hold at both steps.
                // The search keeps it from being put in twice.
                if (const int announcement = announcementJoining(row); announcement >= 0) {
                    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), announcement);
                    if (at == m_rows.end() || *at != announcement) {
                        const int place = int(at - m_rows.begin());
                        beginInsertRows({}, place, place);
                        m_rows.insert(at, announcement);
                        endInsertRows();
                    }
                }
            }
            // The row may have moved by the announcement put above it.
            it = std::lower_bound(m_rows.begin(), m_rows.end(), row);
            if (shown) {
                const int at = int(it - m_rows.begin());
                beginRemoveRows({}, at, at);
                m_rows.erase(it);
                endRemoveRows();
            } else {
                const int at = int(it - m_rows.begin());
                beginInsertRows({}, at, at);
                m_rows.insert(it, row);
                endInsertRows();
            }
            return;
        }
        if (!shown)
            return;
        shownRow = int(it - m_rows.begin());
    }
    const QModelIndex cell = index(shownRow);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

LineListModel::Origin LineListModel::origin(int row) const
{
    if (row < 0 || row >= m_count)
        return {};
    const Line &line = lineAt(row);
    Origin o;
    o.entry = line.entry;
    o.position = SourcePosition{line.sourceLine, line.sourceColumn};
    o.announcement = (line.lengthAndWidth & kAnnouncement) != 0;
    o.kind = line.kind;
    return o;
}

void LineListModel::setEntryFilter(EntryFilter filter)
{
    m_filter = std::move(filter);
    refilter();
}

// The entry filter has the first word: it can turn away a line of the chosen kind, and an
// announcement too. An announcement passes the kind filter through m_kindEntries, which must
// therefore be filled before announcements are judged.
bool LineListModel::accepted(const Line &line) const
{
    if (m_filter && !m_filter(line.entry))
        return false;
    if (!m_kind || line.kind == m_kind)
        return true;
    return (line.lengthAndWidth & kAnnouncement) && m_kindEntries.count(line.entry) != 0;
}

int LineListModel::announcementJoining(int row)
{
    const Line &line = lineAt(row);
    if (!m_kind || line.kind != m_kind || (m_filter && !m_filter(line.entry)) || !m_kindEntries.insert(line.entry).second)
        return -1;
    // An entry's lines follow its announcement without a break.
    for (int before = row - 1; before >= 0; --before) {
        const Line &earlier = lineAt(before);
        if (earlier.entry != line.entry)
            return -1;
        if (earlier.lengthAndWidth & kAnnouncement)
            return before;
    }
    return -1;
}

void LineListModel::setKindFilter(quint32 kind)
{
    m_kind = kind;
    refilter();
}

void LineListModel::refilter()
{
    // The reset shows the waiting lines as well, so no batch is due any more.
    m_flushTimer->stop();
    beginResetModel();
    std::vector<int>().swap(m_rows);
    // An entry's announcement goes with its lines of the kind shown, in the
    // lists that have some.
    m_kindEntries.clear();
    // Two passes are needed: an announcement comes before the lines that decide whether it is
    // shown.
    if (m_kind) {
        for (int row = 0; row < m_count; ++row) {
            const Line &line = lineAt(row);
            if (line.kind == m_kind && (!m_filter || m_filter(line.entry)))
                m_kindEntries.insert(line.entry);
        }
    }
    if (isFiltered()) {
        for (int row = 0; row < m_count; ++row) {
            if (accepted(lineAt(row)))
                m_rows.push_back(row);
        }
    }
    m_shown = m_count;
    endResetModel();
}

QString LineListModel::textOf(const Line &line, qsizetype limit) const
{
    const qsizetype length = std::min<qsizetype>(line.lengthAndWidth & kLengthMask, limit);
    const char *bytes = m_blocks[line.block].bytes.get() + line.offset;
    if (!(line.lengthAndWidth & kWide))
        return QString::fromLatin1(bytes, length);
    QString out(length, Qt::Uninitialized);
    std::memcpy(out.data(), bytes, static_cast<size_t>(2 * length));
    return out;
}

QString LineListModel::text(int row) const
{
    if (row < 0 || row >= m_count)
        return {};
    return textOf(lineAt(row), kMaxLineLength);
}

QStringList LineListModel::lines() const
{
    QStringList out;
    out.reserve(count());
    for (int row = 0; row < count(); ++row)
        out.append(text(row));
    return out;
}

qint64 LineListModel::bytesHeld() const
{
    qint64 total = static_cast<qint64>(m_pages.capacity() * sizeof(void *) + m_pages.size() * kPageLines * sizeof(Line)
                                       + m_blocks.capacity() * sizeof(Block) + m_rows.capacity() * sizeof(int));
    for (const Block &block : m_blocks)
        total += block.capacity;
    return total;
}

void LineListModel::flush()
{
    m_flushTimer->stop();
    const int total = count();
    if (total == m_shown)
        return;
    if (isFiltered()) {
        // Only the lines added since the last batch are looked at.
        const int before = int(m_rows.size());
        // Gathered first, because beginInsertRows() must name the last new row before m_rows
        // changes: with 40 rows and 3 added, rows 40 to 42. The tests on the last elements below
        // keep m_rows ascending and free of duplicates, which the searches in setText() rely on.
        std::vector<int> added;
        for (int row = m_shown; row < total; ++row) {
            // A kind chosen while a run goes: an entry whose first line of
            // it comes now gets its announcement above it too.
            if (const int announcement = announcementJoining(row); announcement >= 0
                                                                   && (added.empty() || added.back() < announcement)
                                                                   && (m_rows.empty() || m_rows.back() < announcement))
                added.push_back(announcement);
            if (accepted(lineAt(row)))
                added.push_back(row);
        }
        // Lines the filter left out count as looked at too, or the next flush would go over them
        // again.
        m_shown = total;
        if (added.empty())
            return;
        beginInsertRows({}, before, before + int(added.size()) - 1);
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        endInsertRows();
        return;
    }
    beginInsertRows({}, m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

// m_shown must go down with the count when the line was below it. Otherwise the next line appended
// would take a number under m_shown, and flush() would pass it over.
void LineListModel::removeLast()
{
    if (m_count == 0)
        return;
    const int row = m_count - 1;
    if (row >= m_shown) {
        --m_count; // not shown yet
        return;
    }
    // Shown, or looked at by the filter and left out.
    if (isFiltered()) {
        if (!m_rows.empty() && m_rows.back() == row) {
            const int shownRow = int(m_rows.size()) - 1;
            beginRemoveRows({}, shownRow, shownRow);
            m_rows.pop_back();
            m_shown = --m_count;
            endRemoveRows();
        } else {
            m_shown = --m_count;
        }
        return;
    }
    beginRemoveRows({}, row, row);
    m_shown = --m_count;
    endRemoveRows();
}

void LineListModel::clear()
{
    m_flushTimer->stop();
    beginResetModel();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<std::unique_ptr<Line[]>>().swap(m_pages);
    m_count = 0;
    std::vector<Block>().swap(m_blocks);
    m_current = -1;
    m_shown = 0;
    std::vector<int>().swap(m_rows);
    // Kinds are those of one run's messages.
    m_kind = 0;
    m_kindEntries.clear();
    endResetModel();
}

OutputListBox::OutputListBox(QWidget *parent) : QAbstractItemView(parent), m_model(new LineListModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal, this));
    // The bars change with every batch of a run. Drawn opaque, they repaint
    // alone; otherwise every widget beneath them, down to the window's
    // gradient, is drawn again ten times a second.
    verticalScrollBar()->setAutoFillBackground(true);
    horizontalScrollBar()->setAutoFillBackground(true);
    // At least 1, since rowAt() and visibleRows() divide by it.
    m_rowHeight = std::max(1, fontMetrics().height() + 2);
    // The base class has a virtual for rows about to go, when rowCount() is still the old one.
    // This signal comes once they are gone, so the bar's range fits the new count.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateGeometries();
        viewport()->update();
    });
}

int OutputListBox::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

// Rounded down, so 205 pixels hold 10 rows of 20. The minimum of 1 keeps paging moving in a
// viewport lower than a row.
int OutputListBox::visibleRows() const
{
    return std::max(1, viewport()->height() / m_rowHeight);
}

// With the bar at 100 and rows of 20 pixels, y = 45 is row 102. The result is -1 above the
// viewport or past the last row.
int OutputListBox::rowAt(int y) const
{
    if (y < 0)
        return -1;
    const qint64 row = qint64(firstVisibleRow()) + y / m_rowHeight;
    return row < m_model->rowCount() ? int(row) : -1;
}

// Computed in 64 bits, as the pixel distance to a far row can exceed an int; rows out of view
// return an empty rectangle before the value is narrowed. The width covers at least the viewport,
// so a short line's row still spans it.
QRect OutputListBox::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model)
        return {};
    const qint64 top = (qint64(index.row()) - firstVisibleRow()) * m_rowHeight;
    if (top < -m_rowHeight || top > viewport()->height())
        return {};
    return QRect(-horizontalOffset(), int(top), std::max(viewport()->width(), m_contentWidth), m_rowHeight);
}

// The bar clamps values outside its range, so a negative first row needs no check. With 10 rows
// fitting, row 50 at the bottom makes row 41 the first.
void OutputListBox::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int first = firstVisibleRow();
    const int rows = visibleRows();
    switch (hint) {
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        verticalScrollBar()->setValue(row - rows + 1);
        break;
    case PositionAtCenter:
        verticalScrollBar()->setValue(row - rows / 2);
        break;
    case EnsureVisible:
        if (row < first)
            verticalScrollBar()->setValue(row);
        else if (row >= first + rows)
            verticalScrollBar()->setValue(row - rows + 1);
        break;
    }
}

// x is not looked at: a click to the right of the text still finds the row.
QModelIndex OutputListBox::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    return row < 0 ? QModelIndex() : m_model->index(row);
}

// Without a current row the move starts from the first visible one. Actions not listed leave the
// row as it is, and the clamp stops paging at the first and last row.
QModelIndex OutputListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : firstVisibleRow();
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        next = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - visibleRows();
        break;
    case MovePageDown:
        next = row + visibleRows();
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = rows - 1;
        break;
    default:
        break;
    }
    return m_model->index(std::clamp(next, 0, rows - 1));
}

int OutputListBox::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int OutputListBox::verticalOffset() const
{
    return firstVisibleRow() * m_rowHeight;
}

// Lines the filter leaves out are not rows of the model at all, so there is no hidden row to
// report.
bool OutputListBox::isIndexHidden(const QModelIndex &) const
{
    return false;
}

// A rectangle that ends below the last row selects down to that row. One that begins below it
// gives an empty selection, still passed on so that the command can clear the old one.
void OutputListBox::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect r = rect.normalized();
    int first = rowAt(std::max(r.top(), 0));
    int last = rowAt(std::min(r.bottom(), viewport()->height() - 1));
    if (last < 0)
        last = m_model->rowCount() - 1;
    if (first < 0 || last < first) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(m_model->index(first), m_model->index(last)), command);
}

QRegion OutputListBox::visualRegionForSelection(const QItemSelection &selection) const
{
    // Only the visible part of each range: a selection may span more rows
    // than a region can hold.
    QRegion region;
    const int first = firstVisibleRow();
    // Takes in one row beyond the whole ones, for the row cut off at the bottom.
    const int last = first + visibleRows();
    for (const QItemSelectionRange &range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom)
            continue;
        region += QRect(0, (top - first) * m_rowHeight, viewport()->width(), (bottom - top + 1) * m_rowHeight);
    }
    return region;
}

// Runs on model resets, thus on clear() and on a change of filter. The widest line belonged to the
// old contents, so the width returns to 0 before updateGeometries() reads it, and painting
// measures it anew.
void OutputListBox::reset()
{
    QAbstractItemView::reset();
    m_contentWidth = 0;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    updateGeometries();
}

// The vertical range ends where the last row is whole at the bottom: 1000 rows with 40 fitting
// give 0 to 960. It has to run again after a change of row count, row height or content width.
void OutputListBox::updateGeometries()
{
    const int rows = m_model->rowCount();
    const int fit = visibleRows();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(fit);
    verticalScrollBar()->setRange(0, std::max(0, rows - fit));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void OutputListBox::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // Only rows that land in view need painting.
    if (start <= firstVisibleRow() + visibleRows())
        viewport()->update();
}

void OutputListBox::scrollContentsBy(int, int)
{
    // The vertical bar counts rows, not pixels: paint afresh.
    viewport()->update();
}

void OutputListBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int rows = m_model->rowCount();
    // With the bar at 100 and rows of 20 pixels, a rectangle from y = 40 to 99 paints rows 102 to
    // 104. An empty model makes last -1, and the loop does not run.
    const int first = firstVisibleRow() + std::max(0, event->rect().top()) / m_rowHeight;
    const int last = std::min(rows - 1, firstVisibleRow() + event->rect().bottom() / m_rowHeight);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    int widest = m_contentWidth;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        option.state = QStyle::State_Enabled;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        if (isActiveWindow())
            option.state |= QStyle::State_Active;
        itemDelegate()->paint(&painter, option, index);
        // Measured while painting, so lines out of view cost nothing; the horizontal range grows
        // as wider lines come into view.
        widest = std::max(widest, itemDelegate()->sizeHint(option, index).width());
    }
    if (widest > m_contentWidth) {
        m_contentWidth = widest;
        // Not while painting: the bars may change the viewport's size.
        QMetaObject::invokeMethod(
            this, [this] { updateGeometries(); }, Qt::QueuedConnection);
    }
}

void OutputListBox::changeEvent(QEvent *event)
{
    QAbstractItemView::changeEvent(event);
    // The row height must follow the font before updateGeometries(), which computes the bar's
    // range from it.
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = std::max(1, fontMetrics().height() + 2);
        updateGeometries();
        viewport()->update();
    }
}
