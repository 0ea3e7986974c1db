#include "graphs/myLabel.h"

#include <QApplication>
#include <QPainter>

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

void MyLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setFont(m_font);
    painter.drawText(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)), m_alignment, m_text);
}
