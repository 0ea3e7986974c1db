#pragma once

#include <QStyledItemDelegate>

// Draws and toggles the check boxes of the channel tables' Name and Overview cells itself: a click
// toggles only inside the box, so a click on the name can start editing it and a double-click in
// the box neither toggles twice nor opens an editor.
class TreeCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The box of an item rectangle: beside the text when there is some, centred when not.
    static QRect checkBoxRect(const QRect &item, bool hasText);
    // Where the text starts, right of the box.
    static int textLeft(const QRect &item);
};
