#pragma once

#include "core/DocPath.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class QTimer;

// tidy's messages of a run by kind (tidy's message identifier): how many of
// each, and in which documents. Kinds are numbered from 1 in the order they
// first appear; the output lists keep each line's number, so that choosing
// a kind can show its lines alone.
class MessageKinds : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { KindColumn, CountColumn, DocumentsColumn, ColumnCount };

    explicit MessageKinds(QObject *parent = nullptr);

    // The kind's number; a new identifier gets the next one. A message
    // without an identifier has a kind too, the empty identifier.
    quint32 kindOf(const QString &id);
    // A message of the kind in the document of the file list's entry.
    void add(quint32 kind, quint32 entry, const DocPath &document);
    // Takes back one that add() counted.
    void remove(quint32 kind, quint32 entry);
    void clear();

    QString idOf(quint32 kind) const;
    int countOf(quint32 kind) const;
    // The documents (as announced) that hold the kind's messages, in the
    // order they first did.
    QList<DocPath> documentsOf(quint32 kind) const;
    // Every message counted.
    int total() const { return m_total; }
    quint32 kindAtRow(int row) const { return row >= 0 && row < int(m_kinds.size()) ? quint32(row + 1) : 0; }
    int kinds() const { return int(m_kinds.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Kind
    {
        QString id;
        int count = 0;
        // Messages per entry, and the entries in their first order.
        std::map<quint32, int> perEntry;
        std::vector<quint32> order;
    };
    // Counts change with every line of a run: the view hears of them at
    // most a few times a second.
    void changedSoon();

    std::vector<Kind> m_kinds;
    QHash<QString, quint32> m_byId;
    QHash<quint32, DocPath> m_documents;
    int m_total = 0;
    QTimer *m_changed;
};
