#include "DormLib/common/checkBoxPainter.h"

#include <QImage>
#include <QPainter>

void drawCheckBox(QPainter *painter, const QRect &rect, bool checked)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(checked ? "#005a9e" : "#888888"), 1, Qt::SolidLine));
    painter->setBrush(checked ? QColor("#0078d4") : QColor(Qt::white));
    painter->drawRoundedRect(QRectF(rect), 3, 3);
    if (checked) {
        // Loaded once and kept: the lists repaint every row on each hover.
        static const QImage tick(QStringLiteral(":/icons/white_tick.png"));
        if (!tick.isNull()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(rect.adjusted(2, 2, -2, -2), tick);
        }
    }
    painter->restore();
}
