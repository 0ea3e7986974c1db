#pragma once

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

// A rounded check box filling rect (inclusive corners), ticked when checked.
void drawCheckBox(QPainter *painter, const QRect &rect, bool checked);
