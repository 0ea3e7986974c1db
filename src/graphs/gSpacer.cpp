#include "graphs/gSpacer.h"

gSpacer::gSpacer(int size)
    : Layer(0)
    , m_size(size)
{
}

gSpacer::~gSpacer() = default;

int gSpacer::minimumWidth()
{
    if (position() != PlaceLeft && position() != PlaceRight)
        return Layer::minimumWidth();
    return width() > 0 ? width() : m_size;
}

int gSpacer::minimumHeight()
{
    if (position() != PlaceTop && position() != PlaceBottom)
        return Layer::minimumHeight();
    return height() > 0 ? height() : m_size;
}
