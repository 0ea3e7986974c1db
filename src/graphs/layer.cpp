#include "graphs/layer.h"

#include "DormLib/model/day.h"

Layer::Layer(ChannelID code)
    : m_code(code)
{
}

Layer::~Layer() = default;

void Layer::recalculate(gGraph *graph)
{
    Q_UNUSED(graph)
}

void Layer::SetDay(Day *day)
{
    m_day = day;
    if (!day)
        return;
    m_minX = day->channelFirst(m_code);
    m_maxX = day->channelLast(m_code);
    m_minY = day->Min(m_code);
    m_maxY = day->Max(m_code);
}

bool Layer::isEmpty()
{
    return !(m_day && m_day->channelExists(m_code));
}

qint64 Layer::MinX()
{
    return m_day ? m_day->first() : m_minX;
}

qint64 Layer::MaxX()
{
    return m_day ? m_day->last() : m_maxX;
}

bool Layer::wheelEvent(QWheelEvent *, gGraph *)
{
    return false;
}

bool Layer::mouseMoveEvent(QMouseEvent *, gGraph *)
{
    return false;
}

bool Layer::mousePressEvent(QMouseEvent *, gGraph *)
{
    return false;
}

bool Layer::mouseReleaseEvent(QMouseEvent *, gGraph *)
{
    return false;
}

bool Layer::mouseDoubleClickEvent(QMouseEvent *, gGraph *)
{
    return false;
}

bool Layer::keyPressEvent(QKeyEvent *, gGraph *)
{
    return false;
}

void Layer::setLayout(LayerPlacement placement, qint16 width, qint16 height, qint16 order)
{
    m_placement = placement;
    m_width = width;
    m_height = height;
    m_order = order;
}

void Layer::CloneInto(Layer *target) const
{
    const int minimumHeight = target->m_minimumHeight;
    *target = *this;
    target->m_minimumHeight = minimumHeight;
}

qint64 layersXBound(const QList<Layer *> &layers, bool lowest, bool skipEmpty)
{
    qint64 result = 0;
    for (Layer *layer : layers) {
        if (skipEmpty && layer->isEmpty())
            continue;
        const qint64 value = lowest ? layer->MinX() : layer->MaxX();
        if (value != 0 && (result == 0 || (lowest ? value < result : value > result)))
            result = value;
    }
    return result;
}

// --- LayerGroup ---------------------------------------------------------------

LayerGroup::LayerGroup()
    : Layer(0)
{
}

LayerGroup::~LayerGroup()
{
    qDeleteAll(m_layers);
    m_layers.clear();
}

void LayerGroup::AddLayer(Layer *layer)
{
    if (!layer)
        return;
    m_layers.append(layer);
    layer->addRef();
}

void LayerGroup::SetDay(Day *day)
{
    setDayPointer(day);
    for (Layer *layer : std::as_const(m_layers))
        layer->SetDay(day);
}

bool LayerGroup::isEmpty()
{
    if (!day() || m_layers.isEmpty())
        return true;
    for (Layer *layer : std::as_const(m_layers)) {
        if (!layer->isEmpty())
            return false;
    }
    return true;
}

qint64 LayerGroup::MinX()
{
    return layersXBound(m_layers, true, false);
}

qint64 LayerGroup::MaxX()
{
    return layersXBound(m_layers, false, false);
}

// A flat child (minimum equal to maximum) has no range to contribute.
float LayerGroup::MinY()
{
    bool found = false;
    float result = 0;
    for (Layer *layer : std::as_const(m_layers)) {
        const float low = layer->MinY();
        if (low == layer->MaxY())
            continue;
        if (!found || low < result)
            result = low;
        found = true;
    }
    return result;
}

float LayerGroup::MaxY()
{
    bool found = false;
    float result = 0;
    for (Layer *layer : std::as_const(m_layers)) {
        const float high = layer->MaxY();
        if (high == layer->MinY())
            continue;
        if (!found || high > result)
            result = high;
        found = true;
    }
    return result;
}

template <typename Event>
bool LayerGroup::forward(bool (Layer::*handler)(Event *, gGraph *), Event *event, gGraph *graph)
{
    bool taken = false;
    for (Layer *layer : std::as_const(m_layers)) {
        taken = (layer->*handler)(event, graph);
        if (taken)
            break;
    }
    return taken;
}

bool LayerGroup::wheelEvent(QWheelEvent *event, gGraph *graph)
{
    return forward(&Layer::wheelEvent, event, graph);
}

bool LayerGroup::mouseMoveEvent(QMouseEvent *event, gGraph *graph)
{
    return forward(&Layer::mouseMoveEvent, event, graph);
}

bool LayerGroup::mousePressEvent(QMouseEvent *event, gGraph *graph)
{
    return forward(&Layer::mousePressEvent, event, graph);
}

bool LayerGroup::mouseReleaseEvent(QMouseEvent *event, gGraph *graph)
{
    return forward(&Layer::mouseReleaseEvent, event, graph);
}

bool LayerGroup::mouseDoubleClickEvent(QMouseEvent *event, gGraph *graph)
{
    return forward(&Layer::mouseDoubleClickEvent, event, graph);
}

bool LayerGroup::keyPressEvent(QKeyEvent *event, gGraph *graph)
{
    return forward(&Layer::keyPressEvent, event, graph);
}
