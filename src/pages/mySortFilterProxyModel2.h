#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// The profile table's proxy: the filter looks at the name, brand, model and person columns
// only; the person column sorts by "last, first" and the import column by date.
class MySortFilterProxyModel2 : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit MySortFilterProxyModel2(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    int dateColumn = 4;
    int nameColumn = 5;
    // The format the import dates were written in.
    QString dateFormat;
};
