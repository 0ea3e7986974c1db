#pragma once

#include <QScrollBar>

// The vertical scroll bar a page puts beside its graph view.
class MyScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit MyScrollBar(QWidget *parent = nullptr);
};
