#pragma once

#include "DormLib/schema/channel.h"

#include <QAtomicInteger>
#include <QList>
#include <QRect>
#include <QtGlobal>

class Day;
class gGraph;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QRegion;
class QWheelEvent;

// Where a graph puts a layer: one of its four margins or the plot area.
enum LayerPlacement { PlaceLeft = 0, PlaceRight = 1, PlaceTop = 2, PlaceBottom = 3, PlaceCentre = 4 };

// What a graph needs to know about a layer: only kinds other than KindGeneric count towards its y
// bounds, and a KindLineChart layer becomes the graph's line chart. 3 is not used.
enum LayerKind {
    KindGeneric = 0,
    KindLineChart = 1,
    KindOverviewBars = 2,
    KindLabelArea = 4,
    KindSummaryChart = 5
};

// One drawable element of a graph: an axis, a grid, a chart. Graphs hold layers by reference count
// (m_refCount) and delete a layer when the last holder lets go; the day is only borrowed.
class Layer
{
public:
    explicit Layer(ChannelID code);

    virtual void recalculate(gGraph *graph);
    virtual ~Layer();
    // Null: the layer cannot be copied. Copyable layers make one of their own class and CloneInto it.
    virtual Layer *Clone() { return nullptr; }
    virtual void SetDay(Day *day);
    virtual void SetCode(ChannelID code) { m_code = code; }
    virtual bool isEmpty();
    virtual bool isSelected() { return false; }
    virtual void deselect() {}
    virtual void setMinimumHeight(int height) { m_minimumHeight = height; }
    virtual int minimumHeight() { return m_minimumHeight; }
    virtual int minimumWidth() { return 0; }
    virtual qint64 MinX();
    virtual qint64 MaxX();
    virtual float MinY() { return m_minY; }
    virtual float MaxY() { return m_maxY; }
    virtual float physMinY() { return m_physMinY; }
    virtual float physMaxY() { return m_physMaxY; }
    virtual void setMinX(qint64 value) { m_minX = value; }
    virtual void setMaxX(qint64 value) { m_maxX = value; }
    virtual void setMinY(float value) { m_minY = value; }
    virtual void setMaxY(float value) { m_maxY = value; }
    virtual void dataChanged() {}
    virtual void paint(QPainter &painter, gGraph &graph, const QRegion &region) = 0;
    virtual bool wheelEvent(QWheelEvent *event, gGraph *graph);
    virtual bool mouseMoveEvent(QMouseEvent *event, gGraph *graph);
    virtual bool mousePressEvent(QMouseEvent *event, gGraph *graph);
    virtual bool mouseReleaseEvent(QMouseEvent *event, gGraph *graph);
    virtual bool mouseDoubleClickEvent(QMouseEvent *event, gGraph *graph);
    virtual bool keyPressEvent(QKeyEvent *event, gGraph *graph);
    virtual float actualMinY() { return 0; }
    virtual float actualMaxY() { return 0; }

    void setLayout(LayerPlacement placement, qint16 width, qint16 height, qint16 order);
    // Copies every base field except m_minimumHeight, which the target's constructor chose.
    void CloneInto(Layer *target) const;

    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    LayerPlacement position() const { return m_placement; }
    void setPosition(LayerPlacement placement) { m_placement = placement; }
    const QRect &rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }
    ChannelID code() const { return m_code; }
    LayerKind layerType() const { return m_kind; }
    void setLayerType(LayerKind kind) { m_kind = kind; }
    Day *day() const { return m_day; }
    void setDayPointer(Day *day) { m_day = day; }
    bool movable() const { return m_movable; }
    void setMovable(bool movable) { m_movable = movable; }
    qint16 width() const { return m_width; }
    qint16 height() const { return m_height; }
    qint16 offsetX() const { return m_offsetX; }
    qint16 offsetY() const { return m_offsetY; }
    void setOffsets(qint16 x, qint16 y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }
    qint16 order() const { return m_order; }
    // Set and cleared by a background job while the GUI thread reads it.
    bool isRecalculating() const { return m_recalculating.loadAcquire(); }
    void setRecalculating(bool on) { m_recalculating.storeRelease(on); }

    // Holders (graphs and groups) count themselves in and out.
    qint16 refCount() const { return m_refCount; }
    void addRef() { ++m_refCount; }
    // Counts one holder out; true when the caller held the last reference and must delete the layer.
    bool releaseRef() { return m_refCount-- <= 1; }

private:
    qint16 m_refCount = 0;
    Day *m_day = nullptr;
    bool m_visible = true;
    bool m_movable = false;
    qint64 m_minX = 0;
    qint64 m_maxX = 0;
    float m_minY = 0;
    float m_maxY = 0;
    float m_physMinY = 0;
    float m_physMaxY = 0;
    ChannelID m_code;
    qint16 m_width = 0;
    qint16 m_height = 0;
    qint16 m_offsetX = 0;
    qint16 m_offsetY = 0;
    qint16 m_order = 0;
    LayerPlacement m_placement = PlaceCentre;
    QRect m_rect;
    QAtomicInteger<bool> m_recalculating{false};
    LayerKind m_kind = KindGeneric;
    int m_minimumHeight = 0;

protected:
    void setPhysMinY(float value) { m_physMinY = value; }
    void setPhysMaxY(float value) { m_physMaxY = value; }
    // The stored bounds, which MinX/MaxX answer only without a day.
    qint64 storedMinX() const { return m_minX; }
    qint64 storedMaxX() const { return m_maxX; }
};

// The lowest (or highest) x bound the layers answer, passing over 0 (no data) and, when asked, the
// empty layers; 0 when nothing is left.
qint64 layersXBound(const QList<Layer *> &layers, bool lowest, bool skipEmpty);

// A layer made of child layers, which it owns outright and deletes with itself.
class LayerGroup : public Layer
{
public:
    LayerGroup();
    ~LayerGroup() override;

    void SetDay(Day *day) override;
    bool isEmpty() override;
    qint64 MinX() override;
    qint64 MaxX() override;
    float MinY() override;
    float MaxY() override;
    bool wheelEvent(QWheelEvent *event, gGraph *graph) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;
    bool mousePressEvent(QMouseEvent *event, gGraph *graph) override;
    bool mouseReleaseEvent(QMouseEvent *event, gGraph *graph) override;
    bool mouseDoubleClickEvent(QMouseEvent *event, gGraph *graph) override;
    bool keyPressEvent(QKeyEvent *event, gGraph *graph) override;

    virtual void AddLayer(Layer *layer);

    const QList<Layer *> &layers() const { return m_layers; }

private:
    // Offers the event to each child in order until one takes it.
    template <typename Event>
    bool forward(bool (Layer::*handler)(Event *, gGraph *), Event *event, gGraph *graph);

    QList<Layer *> m_layers;
};
