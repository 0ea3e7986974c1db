#include "pages/eventTreeWidgetItem.h"

EventTreeWidgetItem::~EventTreeWidgetItem() = default;

bool EventTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    return data(0, Qt::UserRole).toLongLong() < other.data(0, Qt::UserRole).toLongLong();
}
