#pragma once

#include "DormLib/common/checkBoxPainter.h"

#include <QStyledItemDelegate>

class QPainter;
class QRect;

// Paints the rows of a drop-down check list: rows with check-state data get a check box of
// their own before the text and a height of at least 26; other rows are painted as usual.
class ComboCheckDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~ComboCheckDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
