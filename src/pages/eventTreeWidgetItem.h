#pragma once

#include <QTreeWidgetItem>

// A line of the events tab's "All" group: lines sort by the moment they jump to (their
// Qt::UserRole data, ms since the epoch), not by their text.
class EventTreeWidgetItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ~EventTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem &other) const override;
};
