#include "pages/mySortFilterProxyModel2.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The role of the person column's sort key (see ProfileSelector).
constexpr int kNameSortRole = Qt::UserRole + 3;

} // namespace

MySortFilterProxyModel2::MySortFilterProxyModel2(QObject *parent)
    : QSortFilterProxyModel(parent), dateFormat(QLocale::system().dateFormat(QLocale::ShortFormat))
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

bool MySortFilterProxyModel2::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QRegularExpression expression = filterRegularExpression();
    for (int column : {0, 1, 2, 5}) {
        const QModelIndex index = sourceModel()->index(sourceRow, column, sourceParent);
        if (expression.match(sourceModel()->data(index).toString()).hasMatch())
            return true;
    }
    return false;
}

bool MySortFilterProxyModel2::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (left.column() == nameColumn) {
        return QString::compare(left.data(kNameSortRole).toString(), right.data(kNameSortRole).toString(),
                                Qt::CaseInsensitive)
               < 0;
    }
    if (left.column() == dateColumn) {
        const QDate leftDate = QDate::fromString(left.data().toString(), dateFormat);
        const QDate rightDate = QDate::fromString(right.data().toString(), dateFormat);
        if (leftDate.isValid() && rightDate.isValid())
            return leftDate < rightDate;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
