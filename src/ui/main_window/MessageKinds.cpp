/*
 * Counts messages per kind and per file list entry, and offers the tallies as a table with one row
 * per kind. kindOf() turns an identifier into a number, which add() and remove() then take to
 * adjust the counts. A kind's number is its row plus 1, so a row stays in place until clear(),
 * even at a count of 0. New rows are announced at once, while changed counts reach the views
 * through one delayed signal that covers the whole table.
 */
#include "ui/main_window/MessageKinds.h"


#include <QTimer>

#include <algorithm>

MessageKinds::MessageKinds(QObject *parent) : QAbstractTableModel(parent), m_changed(new QTimer(this))
{
    m_changed->setSingleShot(true);
    m_changed->setInterval(200);
    connect(m_changed, &QTimer::timeout, this, [this] {
        if (!m_kinds.empty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_kinds.size()) - 1, ColumnCount - 1));
    });
}

// With three kinds held, a new identifier gets row 3 and number 4. The hash gives it the same
// number from then on, until clear().
quint32 MessageKinds::kindOf(const QString &id)
{
    if (const auto found = m_byId.constFind(id); found != m_byId.constEnd())
        return *found;
    const int row = int(m_kinds.size());
    beginInsertRows({}, row, row);
    m_kinds.push_back(Kind{id, 0, {}, {}});
    endInsertRows();
    const quint32 kind = quint32(row + 1);
    m_byId.insert(id, kind);
    return kind;
}

// A number that kindOf() did not give, 0 among them, is ignored. The counter per entry starts at
// 0, so the entry joins the order with its first message alone.
void MessageKinds::add(quint32 kind, quint32 entry, const DocPath &document)
{
    if (kind == 0 || kind > m_kinds.size())
        return;
    Kind &k = m_kinds[kind - 1];
    ++k.count;
    if (k.perEntry[entry]++ == 0)
        k.order.push_back(entry);
    // The path given first stays for the entry. remove() leaves it in place, as other kinds may
    // still refer to it.
    if (!m_documents.contains(entry))
        m_documents.insert(entry, document);
    ++m_total;
    changedSoon();
}

// An entry that add() did not count under this kind changes nothing. With its last message the
// entry leaves the order too, and a later add() puts it at the end.
void MessageKinds::remove(quint32 kind, quint32 entry)
{
    if (kind == 0 || kind > m_kinds.size())
        return;
    Kind &k = m_kinds[kind - 1];
    const auto found = k.perEntry.find(entry);
    if (found == k.perEntry.end())
        return;
    --k.count;
    --m_total;
    if (--found->second == 0) {
        k.perEntry.erase(found);
        std::erase(k.order, entry);
    }
    changedSoon();
}

void MessageKinds::clear()
{
    // A reset makes the views read everything again, so the waiting signal has nothing left to
    // tell.
    m_changed->stop();
    beginResetModel();
    m_kinds.clear();
    m_byId.clear();
    m_documents.clear();
    m_total = 0;
    endResetModel();
}

QString MessageKinds::idOf(quint32 kind) const
{
    return kind == 0 || kind > m_kinds.size() ? QString() : m_kinds[kind - 1].id;
}

int MessageKinds::countOf(quint32 kind) const
{
    return kind == 0 || kind > m_kinds.size() ? 0 : m_kinds[kind - 1].count;
}

QList<DocPath> MessageKinds::documentsOf(quint32 kind) const
{
    QList<DocPath> documents;
    if (kind == 0 || kind > m_kinds.size())
        return documents;
    for (const quint32 entry : m_kinds[kind - 1].order)
        documents << m_documents.value(entry);
    return documents;
}

// A running timer is left alone: restarting it with each message would put the signal off for as
// long as messages keep coming less than 200 ms apart.
void MessageKinds::changedSoon()
{
    if (!m_changed->isActive())
        m_changed->start();
}

int MessageKinds::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_kinds.size());
}

int MessageKinds::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MessageKinds::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_kinds.size()))
        return {};
    const Kind &kind = m_kinds[size_t(index.row())];
    // The first few documents are all a row shows.
    const auto documents = [this, &kind](qsizetype most) {
        QList<DocPath> some;
        for (size_t i = 0; i < kind.order.size() && some.size() < most; ++i)
            some << m_documents.value(kind.order[i]);
        return some;
    };
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case KindColumn:
            return kind.id.isEmpty() ? QStringLiteral("(no identifier)") : kind.id;
        case CountColumn:
            return kind.count;
        case DocumentsColumn: {
            // The names alone: the whole paths are in the tip.
            QStringList names;
            for (const DocPath &document : documents(5))
                names << document.fileName().display();
            // Seven documents show as "7: " with the first five names and ", ..." after them.
            const qsizetype all = qsizetype(kind.order.size());
            QString text = QString::number(all) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
            if (all > 5)
                text += QStringLiteral(", ...");
            return text;
        }
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == DocumentsColumn) {
        QStringList shown;
        for (const DocPath &document : documents(30))
            shown << document.display();
        if (kind.order.size() > 30)
            shown << QStringLiteral("and %1 more").arg(kind.order.size() - 30);
        return shown.join(QLatin1Char('\n'));
    }
    if (role == Qt::TextAlignmentRole && index.column() == CountColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant MessageKinds::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KindColumn:
        return QStringLiteral("Kind");
    case CountColumn:
        return QStringLiteral("Count");
    case DocumentsColumn:
        return QStringLiteral("Documents");
    default:
        return {};
    }
}
