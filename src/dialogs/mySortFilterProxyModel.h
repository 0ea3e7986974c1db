#pragma once

#include <QSortFilterProxyModel>

// Filters the channel rows of a two-level table and never hides a top-level (category) row, so a
// category stays visible even when none of its channels match.
class MySortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
