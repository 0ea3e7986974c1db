#include "dialogs/treeCheckDelegate.h"

#include "DormLib/common/checkBoxPainter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

bool hasCheckBox(const QModelIndex &index)
{
    return index.data(Qt::CheckStateRole).isValid();
}

int boxSize(const QRect &item)
{
    const int h = item.height();
    if (h < 15)
        return 10;
    return h <= 20 ? h - 4 : 16;
}

} // namespace

QRect TreeCheckDelegate::checkBoxRect(const QRect &item, bool hasText)
{
    const int s = boxSize(item);
    const int left = hasText ? item.left() + 4 : item.left() + (item.width() - s) / 2;
    return QRect(left, item.top() + (item.height() - s) / 2, s, s);
}

int TreeCheckDelegate::textLeft(const QRect &item)
{
    return item.left() + boxSize(item) + 8;
}

void TreeCheckDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!hasCheckBox(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();

    QStyleOptionViewItem background(opt);
    background.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay);
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, opt.widget);

    const QRect item = opt.rect;
    if (!opt.text.isEmpty()) {
        const QRect textRect(QPoint(textLeft(item), item.top()), QPoint(item.right() - 4, item.bottom()));
        const QString text = opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width());
        QPalette::ColorGroup group = QPalette::Disabled;
        if (opt.state & QStyle::State_Enabled)
            group = (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, role));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    drawCheckBox(painter, checkBoxRect(item, !opt.text.isEmpty()), checked);
}

QSize TreeCheckDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (hasCheckBox(index) && size.height() < 21)
        size.setHeight(20);
    return size;
}

void TreeCheckDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    if (!hasCheckBox(index)) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    QRect rect = option.rect;
    rect.setLeft(textLeft(option.rect));
    editor->setGeometry(rect);
}

bool TreeCheckDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !(option.state & QStyle::State_Enabled)
        || !hasCheckBox(index))
        return false;

    auto toggle = [&]() {
        const int state = index.data(Qt::CheckStateRole).toInt();
        int next;
        if (flags & Qt::ItemIsUserTristate)
            next = (state + 1) % 3;
        else
            next = state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        return model->setData(index, next, Qt::CheckStateRole);
    };

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const bool hasText = !index.data(Qt::DisplayRole).toString().isEmpty();
        if (!checkBoxRect(option.rect, hasText).contains(mouse->position().toPoint()))
            return false;
        if (event->type() == QEvent::MouseButtonRelease)
            return toggle();
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select)
            return toggle();
        return false;
    }
    default:
        return false;
    }
}
