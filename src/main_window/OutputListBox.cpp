/*
 * Feeds the lines of an output list to its view in batches. append stores a line at once and
 * starts a one-shot timer; flush then announces all waiting lines in one insertion. Rows below
 * m_shown are known to the view, and later lines stay hidden until the next flush.
 */
#include "main_window/OutputListBox.h"

#include <QTimer>

LineListModel::LineListModel(QObject *parent)
    : QAbstractListModel(parent), m_flushTimer(new QTimer(this))
{
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kBatchMs);
    connect(m_flushTimer, &QTimer::timeout, this, &LineListModel::flush);
}

int LineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant LineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown || role != Qt::DisplayRole)
        return {};
    const QString &line = m_lines.at(index.row());
    // A line megabytes long would cost the view seconds to lay out; what
    // fits on a screen is shown, the rest is kept.
    constexpr qsizetype kShown = 4096;
    if (line.size() > kShown)
        return QStringView(line).first(kShown).toString() + QChar(0x2026);
    return line;
}

void LineListModel::append(const QString &line)
{
    m_lines.append(line);
    // A running timer is left alone: restarting it for each line would put off the batch for as
    // long as lines keep coming quickly.
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void LineListModel::setLine(int row, const QString &line)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines[row] = line;
    // A line still waiting has no row in the view yet; flush will show its new text.
    if (row < m_shown) {
        const QModelIndex cell = index(row);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void LineListModel::flush()
{
    m_flushTimer->stop();
    const int total = static_cast<int>(m_lines.size());
    if (total == m_shown)
        return;
    // With 10 lines shown and 14 stored, this announces rows 10 to 13.
    beginInsertRows({}, m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

void LineListModel::clear()
{
    m_flushTimer->stop();
    beginResetModel();
    m_lines.clear();
    m_shown = 0;
    endResetModel();
}

OutputListBox::OutputListBox(QWidget *parent)
    : QListView(parent), m_model(new LineListModel(this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}
