#pragma once

#include "core/DocumentResult.h"

#include <QSortFilterProxyModel>

class FileListModel;

// The file list as the filter box shows it: only the entries whose run
// result is of the chosen kind, in list order. Never sorts.
class ResultFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using Kind = ResultFilter;

    explicit ResultFilterModel(FileListModel *source, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    // The row of the file list that a row of this model shows.
    int sourceRow(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    FileListModel *m_source;
    Kind m_kind = Kind::All;
};
