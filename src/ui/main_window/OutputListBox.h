#pragma once

#include "core/MessageSort.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QTimer;

// Where a line of an output list comes from: the file list entry it belongs
// to (its tag, 0 for none) and the place in that document that it names.
struct LineOrigin
{
    quint32 entry = 0;
    SourcePosition position;
    bool announcement = false; // the "Processing file" line of the entry
    // The kind of tidy's message (see MessageKinds), 0 for none.
    quint32 kind = 0;
};

// The lines of an output list. Lines are stored at once but shown in batches:
// a run appends several lines per document, and redrawing the list for each
// of them would cost the window more than tidy's whole run.
//
// A run can print millions of lines, so the text is held compactly: one byte
// per character for a line that Latin-1 can hold (tidy's lines nearly
// always are), two bytes otherwise, packed into blocks that never move once
// written, so appending never copies what is already held.
class LineListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using Origin = LineOrigin;
    // Which entries' lines are shown.
    using EntryFilter = std::function<bool(quint32 entry)>;

    explicit LineListModel(QObject *parent = nullptr);
    ~LineListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void append(const QString &line, const Origin &origin = {});
    // Replaces the text of a line already appended, shown or not yet; costs
    // the length of the new text, whatever the list holds. The line keeps
    // its entry and takes the new position.
    void setText(int row, const QString &line, SourcePosition position = {}, quint32 kind = 0);
    // Takes back the last line, shown or not yet: a line that turned out,
    // once whole, not to belong to this list. Its text stays held until the
    // list is cleared.
    void removeLast();
    void clear();
    // Lines held, shown or not yet, whatever the filter; the rows of text(),
    // origin() and setText() count all of them.
    int count() const { return m_count; }
    // One line, shown or not yet, exactly as it was given.
    QString text(int row) const;
    Origin origin(int row) const;
    // Shows only the lines of the entries the filter accepts; an empty
    // function shows them all. Costs one look at every line held.
    void setEntryFilter(EntryFilter filter);
    // Shows only the lines of one kind of message as well, each with its
    // entry's announcement above them; 0 shows every kind.
    void setKindFilter(quint32 kind);
    quint32 kindFilter() const { return m_kind; }
    bool isFiltered() const { return bool(m_filter) || m_kind != 0; }
    // The line that a row of the model shows.
    int lineOfRow(int row) const;
    // Every line, shown or not yet.
    QStringList lines() const;
    // Shows the lines that wait for the next batch.
    void flush();

    // Bytes held for the lines' text and their index, for measurements.
    qint64 bytesHeld() const;

    static constexpr int kBatchMs = 100; // at most; batches end on the window's shared display tick

private:
    struct Line
    {
        quint32 block;
        quint32 offset;
        // Characters; the top bit tells a line stored two bytes per
        // character, the next one an entry's announcement.
        quint32 lengthAndWidth;
        quint32 entry;
        qint32 sourceLine;
        qint32 sourceColumn;
        quint32 kind;
    };
    struct Block
    {
        std::unique_ptr<char[]> bytes;
        quint32 capacity = 0;
        quint32 used = 0;
        // Holds a single long line and nothing else.
        bool own = false;
    };

    Line store(const QString &line, const Line *replacing);
    bool accepted(const Line &line) const;
    // The line `row`, of the kind shown, is its entry's first of the kind:
    // the entry's announcement, met before it and left out then, is the
    // row to show above it; -1 where there is none or it is known already.
    int announcementJoining(int row);
    void refilter();
    QString textOf(const Line &line, qsizetype limit) const;
    char *reserve(quint32 bytes, Line &where, const Line *replacing);
    Line &lineAt(int row) { return m_pages[size_t(row) / kPageLines][size_t(row) % kPageLines]; }
    const Line &lineAt(int row) const { return m_pages[size_t(row) / kPageLines][size_t(row) % kPageLines]; }

    // The lines' places in pages of fixed size: one growing array would be
    // copied, and its new memory touched, all at once now and then, a pause
    // of tens of milliseconds at a million lines.
    static constexpr size_t kPageLines = 4096;
    std::vector<std::unique_ptr<Line[]>> m_pages;
    int m_count = 0;
    std::vector<Block> m_blocks;
    // The block that short lines are appended to, or -1.
    qint64 m_current = -1;
    // Lines held that the model shows, or has looked at when filtered.
    int m_shown = 0;
    EntryFilter m_filter;
    quint32 m_kind = 0;
    // With a kind shown: the entries that have lines of it here.
    std::unordered_set<quint32> m_kindEntries;
    // With a filter: the lines shown, in order.
    std::vector<int> m_rows;
    QTimer *m_flushTimer;
};

// An output list: one column of uniform rows, as many as a run prints. The
// list and table views of the toolkit keep something per row and redo work
// for all rows when rows are added (a list view lays out every row on each
// flush, a table view's header grows one array per row that is copied as it
// grows); this view keeps nothing per row, so a flush costs what it adds,
// whatever the list holds. It scrolls by rows; the width it scrolls over is
// that of the widest line painted so far.
class OutputListBox : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit OutputListBox(QWidget *parent = nullptr);

    void addItem(const QString &line, const LineListModel::Origin &origin = {}) { m_model->append(line, origin); }
    // Replaces a line already added, shown or not yet (for a line that
    // arrived cut off and is delivered again, longer).
    void setItemText(int row, const QString &text, SourcePosition position = {}, quint32 kind = 0)
    {
        m_model->setText(row, text, position, kind);
    }
    void clear() { m_model->clear(); }
    void removeLastItem() { m_model->removeLast(); }
    int count() const { return m_model->count(); }
    QString text(int row) const { return m_model->text(row); }
    QStringList lines() const { return m_model->lines(); }
    LineListModel *lineModel() const { return m_model; }

    int rowHeight() const { return m_rowHeight; }

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int firstVisibleRow() const;
    // Rows that fit in the viewport, the last one whole.
    int visibleRows() const;
    int rowAt(int y) const;

    LineListModel *m_model;
    int m_rowHeight = 1;
    int m_contentWidth = 0;
};
