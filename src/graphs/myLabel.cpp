#include "graphs/myLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

MyLabel::MyLabel(QWidget *parent)
    : QWidget(parent)
    , m_font(QApplication::font())
{
}

void MyLabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void MyLabel::setFont(const QFont &font)
{
    m_font = font;
}

void MyLabel::setAlignment(int flags)
{
    m_alignment = flags;
    update();
}

void MyLabel::doRedraw()
{
    update();
}

QString MyLabel::fitted(const QString &text, int width, QFont &font)
{
    if (width <= 0 || text.contains(QLatin1Char('\n')))
        return text;
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed <= width)
        return text;
    // A narrow window gets a smaller text before a shortened one; a text cut at both ends (as a
    // centred one would be) reads as another date.
    const qreal scale = std::max(kSmallestScale, qreal(width) / needed);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * scale)));
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

void MyLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QFont font = m_font;
    const QString shown = fitted(m_text, width(), font);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)), m_alignment, shown);
}
