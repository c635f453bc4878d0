#include "main_window/OutputListBox.h"

#include "core/PathCodec.h"

#include <QHeaderView>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Short lines share blocks of this size; a longer line gets a block of its
// own, so that it can grow in place when it is delivered again, longer.
constexpr quint32 kBlockBytes = 256 * 1024;
constexpr quint32 kOwnBlockFrom = kBlockBytes / 4;
constexpr quint32 kWide = 0x80000000u;
// The length field holds 31 bits, two bytes per character at most.
constexpr qsizetype kMaxLineLength = 0x3FFFFFFF;

} // namespace

LineListModel::LineListModel(QObject *parent)
    : QAbstractListModel(parent), m_flushTimer(new QTimer(this))
{
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kBatchMs);
    connect(m_flushTimer, &QTimer::timeout, this, &LineListModel::flush);
}

LineListModel::~LineListModel() = default;

int LineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant LineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown || role != Qt::DisplayRole)
        return {};
    // Paths in the lines keep bytes that are not UTF-8; they show as U+FFFD.
    return PathCodec::display(text(index.row()));
}

char *LineListModel::reserve(quint32 bytes, Line &where, const Line *replacing)
{
    if (replacing) {
        Block &block = m_blocks[replacing->block];
        const quint32 length = replacing->lengthAndWidth & ~kWide;
        const quint32 oldBytes = (replacing->lengthAndWidth & kWide) ? 2 * length : length;
        const bool atEnd = static_cast<qint64>(replacing->block) == m_current
                        && replacing->offset + oldBytes == block.used;
        if (bytes <= oldBytes || (atEnd && replacing->offset + bytes <= block.capacity)) {
            if (atEnd)
                block.used = replacing->offset + bytes;
            where.block = replacing->block;
            where.offset = replacing->offset;
            return block.bytes.get() + where.offset;
        }
        if (block.own) {
            block.bytes = std::make_unique_for_overwrite<char[]>(bytes);
            block.capacity = block.used = bytes;
            where.block = replacing->block;
            where.offset = 0;
            return block.bytes.get();
        }
        // Elsewhere; the old place stays unused.
    }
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
    if (m_current < 0 || m_blocks[static_cast<size_t>(m_current)].capacity - m_blocks[static_cast<size_t>(m_current)].used < bytes) {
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
        std::memcpy(target, source, bytes);
    }
    where.lengthAndWidth = static_cast<quint32>(length) | (narrow ? 0 : kWide);
    return where;
}

void LineListModel::append(const QString &line)
{
    m_lines.push_back(store(line, nullptr));
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void LineListModel::setText(int row, const QString &line)
{
    Line &target = m_lines.at(static_cast<size_t>(row));
    const Line replacing = target;
    target = store(line, &replacing);
    if (row < m_shown) {
        const QModelIndex cell = index(row);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

QString LineListModel::text(int row) const
{
    const Line &line = m_lines.at(static_cast<size_t>(row));
    const qsizetype length = line.lengthAndWidth & ~kWide;
    const char *bytes = m_blocks[line.block].bytes.get() + line.offset;
    if (!(line.lengthAndWidth & kWide))
        return QString::fromLatin1(bytes, length);
    QString out(length, Qt::Uninitialized);
    std::memcpy(out.data(), bytes, static_cast<size_t>(2 * length));
    return out;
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
    qint64 total = static_cast<qint64>(m_lines.capacity() * sizeof(Line) + m_blocks.capacity() * sizeof(Block));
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
    beginInsertRows({}, m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

void LineListModel::clear()
{
    m_flushTimer->stop();
    beginResetModel();
    std::vector<Line>().swap(m_lines);
    std::vector<Block>().swap(m_blocks);
    m_current = -1;
    m_shown = 0;
    endResetModel();
}

OutputListBox::OutputListBox(QWidget *parent)
    : QTableView(parent), m_model(new LineListModel(this))
{
    setModel(m_model);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    // Every row has the same fixed height, so adding rows never measures one.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}
