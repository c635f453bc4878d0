#include "ui/main_window/ResultFilterModel.h"

#include "ui/main_window/FileListModel.h"

ResultFilterModel::ResultFilterModel(FileListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    // Results change while a run goes: rows come and go with them.
    setDynamicSortFilter(true);
}

void ResultFilterModel::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // Unfiltered, nothing is shown through this model: it lets go of the
    // list, so that it keeps no mapping that every change of the list
    // would have to keep up to date.
    if (kind == Kind::All) {
        setSourceModel(nullptr);
        return;
    }
    if (!sourceModel())
        setSourceModel(m_source);
    else
        invalidateFilter();
}

int ResultFilterModel::sourceRow(int row) const
{
    return mapToSource(index(row, 0)).row();
}

bool ResultFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return passesFilter(m_kind == Kind::All ? nullptr : m_source->result(sourceRow), m_kind);
}
