#include "graphs/gXAxisPressure.h"

#include "graphs/gXAxis.h"

gXAxisPressure::gXAxisPressure(QColor color)
    : Layer(0)
    , m_color(color)
{
}

gXAxisPressure::~gXAxisPressure() = default;

Layer *gXAxisPressure::Clone()
{
    auto *copy = new gXAxisPressure(m_color);
    CloneInto(copy);
    return copy;
}

int gXAxisPressure::minimumHeight()
{
    return axisMinimumHeight();
}
