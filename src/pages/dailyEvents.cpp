#include "pages/daily.h"

void Daily::UpdateEventsTree(QTreeWidget *, Day *) {}
void Daily::on_treeWidget_itemClicked(QTreeWidgetItem *, int) {}
void Daily::on_treeWidget_itemSelectionChanged() {}
