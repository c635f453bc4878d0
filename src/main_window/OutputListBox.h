#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QTableView>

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
    int count() const { return static_cast<int>(m_lines.size()); }
    // One line, shown or not yet, exactly as it was given.
    QString text(int row) const;
    // Every line, shown or not yet.
    QStringList lines() const;
    // Shows the lines that wait for the next batch.
    void flush();

    // Bytes held for the lines' text and their index, for measurements.
    qint64 bytesHeld() const;

    static constexpr int kBatchMs = 100;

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
    char *reserve(quint32 bytes, Line &where, const Line *replacing);

    std::vector<Line> m_lines;
    std::vector<Block> m_blocks;
    // The block that short lines are appended to, or -1.
    qint64 m_current = -1;
    int m_shown = 0;
    QTimer *m_flushTimer;
};

// An output list: a single column of uniform, fixed-height rows. A list view
// lays out every row again whenever rows are added; this view adds a row at
// the cost of the row, so a flush costs what it adds, not what the list holds.
class OutputListBox : public QTableView
{
    Q_OBJECT

public:
    explicit OutputListBox(QWidget *parent = nullptr);

    void addItem(const QString &line) { m_model->append(line); }
    // Replaces a line already added (for a line that arrived cut off and is
    // delivered again, longer).
    void setItemText(int row, const QString &text) { m_model->setText(row, text); }
    void clear() { m_model->clear(); }
    int count() const { return m_model->count(); }
    QString text(int row) const { return m_model->text(row); }
    QStringList lines() const { return m_model->lines(); }
    LineListModel *lineModel() const { return m_model; }

private:
    LineListModel *m_model;
};
