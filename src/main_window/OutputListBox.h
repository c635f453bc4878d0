#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QAbstractItemView>

#include <memory>
#include <vector>

class QTimer;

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
    explicit LineListModel(QObject *parent = nullptr);
    ~LineListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void append(const QString &line);
    // Replaces the text of a line already appended, shown or not yet; costs
    // the length of the new text, whatever the list holds.
    void setText(int row, const QString &line);
    void clear();
    int count() const { return m_count; }
    // One line, shown or not yet, exactly as it was given.
    QString text(int row) const;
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
        // Characters; the top bit tells a line stored two bytes per character.
        quint32 lengthAndWidth;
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
    int m_shown = 0;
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

    void addItem(const QString &line) { m_model->append(line); }
    // Replaces a line already added, shown or not yet (for a line that
    // arrived cut off and is delivered again, longer).
    void setItemText(int row, const QString &text) { m_model->setText(row, text); }
    void clear() { m_model->clear(); }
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
