#include "graphs/gFooBar.h"

gFooBar::gFooBar(int size, QColor color1, QColor color2)
    : Layer(0)
    , m_size(size)
    , m_color1(color1)
    , m_color2(color2)
{
}

gFooBar::~gFooBar() = default;
