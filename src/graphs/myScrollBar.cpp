#include "graphs/myScrollBar.h"

MyScrollBar::MyScrollBar(QWidget *parent)
    : QScrollBar(parent)
{
}
