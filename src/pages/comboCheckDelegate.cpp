#include "pages/comboCheckDelegate.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr int kCheckRowHeight = 26;

} // namespace

ComboCheckDelegate::~ComboCheckDelegate() = default;

void ComboCheckDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!index.model() || !state.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    painter->save();

    const bool selected = item.state & QStyle::State_Selected;
    painter->fillRect(item.rect, item.palette.brush(selected ? QPalette::Highlight : QPalette::Base));

    const QRect &row = item.rect;
    const int middle = (row.top() + row.bottom()) / 2;
    drawCheckBox(painter, QRect(QPoint(row.left() + 5, middle - 8), QPoint(row.left() + 20, middle + 7)),
                 state.toInt() == Qt::Checked);

    painter->setFont(item.font);
    painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect textRect(QPoint(row.left() + 26, row.top()), QPoint(row.right() - 5, row.bottom()));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, item.text);
    painter->restore();
}

QSize ComboCheckDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(Qt::CheckStateRole).isValid() && size.height() < kCheckRowHeight)
        size.setHeight(kCheckRowHeight);
    return size;
}
