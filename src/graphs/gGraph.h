#pragma once

#include "graphs/layer.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class Day;
class gGraphView;
class gLineChart;
class QPainter;
class QPixmap;
class QRectF;
class QRegion;
class QTimer;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// Where the middle of a graph's title, read along the graph's height (graphTop to graphBottom)
// and length pixels long, goes: at preferred as far as the whole title then lies in the part of
// the graph in view (shownTop to shownBottom); nowhere when that part is shorter than the title.
// A title longer than its whole graph stays at preferred.
std::optional<int> titleMiddle(int preferred, int length, int graphTop, int graphBottom, int shownTop,
                               int shownBottom);

// One graph of a gGraphView: a titled strip with margins and a plot area, its layers, the x range it
// shows, its y bounds and y scaling mode. The view owns its graphs; a graph holds its layers by
// reference count.
class gGraph : public QObject
{
    Q_OBJECT

public:
    // Registers the graph with the view (which then owns it); a name the view already has gets "-1".
    gGraph(const QString &name, gGraphView *view, const QString &title, const QString &units, int height,
           qint16 group = 0);
    ~gGraph() override;

    virtual void ResetBounds();
    virtual void SetXBounds(qint64 minx, qint64 maxx);
    virtual qint64 MinX();
    virtual qint64 MaxX();
    virtual float MinY();
    virtual float MaxY();
    virtual float physMinY();
    virtual float physMaxY();
    virtual void SetMinX(qint64 value);
    virtual void SetMaxX(qint64 value);
    virtual void SetMinY(float value);
    virtual void SetMaxY(float value);
    virtual void setForceMinY(float value);
    virtual void setForceMaxY(float value);
    virtual float RecMinY() { return m_overrideMinY; }
    virtual float RecMaxY() { return m_overrideMaxY; }
    virtual void setRecMinY(float value) { m_overrideMinY = value; }
    virtual void setRecMaxY(float value) { m_overrideMaxY = value; }
    virtual float OverrideMinY() { return m_overrideMinY; }
    virtual float OverrideMaxY() { return m_overrideMaxY; }

    // Layers
    void AddLayer(Layer *layer, LayerPlacement placement = PlaceCentre, qint16 width = 0, qint16 height = 0,
                  qint16 order = 0, bool movable = false, qint16 x = 0, qint16 y = 0);
    const QList<Layer *> &layers() const { return m_layers; }
    // The graph's line chart: the last line-chart layer added or found; null when that layer is
    // not a gLineChart.
    gLineChart *getLineChart();
    // The first line-chart layer when it is a gLineChart: the chart whose switches the context
    // menu shows and the layout record keeps.
    gLineChart *firstLineChart() const;
    void setDay(Day *day);
    Day *day() const { return m_day; }
    void dataChanged();
    bool isEmpty();
    bool isSelected();
    void deselect();
    int minimumHeight();
    void resize(int width, int height);

    // Painting: lays the layers out inside the region's bounding rectangle and paints them.
    virtual void paint(QPainter &painter, const QRegion &region);
    // The graph alone in an image of that size; printing enlarges fonts and sizes for paper.
    QPixmap renderPixmap(int width, int height, bool printing = false);
    // Texts go to the view's queue and are drawn above every graph.
    void renderText(const QString &text, short x, short y, float angle = 0.0F, QColor color = Qt::black,
                    QFont *font = nullptr, bool antialias = true);
    void renderTextRect(const QString &text, const QRectF &rect, int flags, float angle = 0.0F,
                        QColor color = Qt::black, QFont *font = nullptr, bool antialias = true);
    // A timeout below 1 takes the TooltipTimeout setting.
    void ToolTip(const QString &text, int x, int y, int placement, int timeout = 0);

    // Y scaling
    void roundY(float &miny, float &maxy);
    int yScalingMode() const { return m_yScalingMode; }
    void setYScalingMode(int mode);
    bool dynamicScaling() const { return m_dynamicScaling; }
    void cycleYScaling();
    QString yAxisToolTip();
    void ZoomX(double factor, int originX);

    // Input, in view coordinates: the layers under the pointer see an event first.
    virtual void wheelEvent(QWheelEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void mouseDoubleClickEvent(QMouseEvent *event);
    virtual void keyPressEvent(QKeyEvent *event);
    virtual void keyReleaseEvent(QKeyEvent *event);
    // While a selection is dragged or Alt-select is on, layers leave out their hover details.
    bool isAltSelect() const;
    qint16 lastClickX() const { return m_lastClickX; }
    int wheelDelta() const { return m_wheelDelta; }

    // The view's services
    void timedRedraw(int ms);
    float printScaleX() const;
    float printScaleY() const;
    double currentTime() const;
    void startTimeout(int ms);

    // Plain state
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    const QString &units() const { return m_units; }
    void setUnits(const QString &units) { m_units = units; }
    gGraphView *graphView() const { return m_graphView; }
    // For a graph made without a view that a view then takes in.
    void setGraphView(gGraphView *view) { m_graphView = view; }
    float height() const { return m_height; }
    void setHeight(float height) { m_height = height; }
    int minGraphHeight() const { return m_minGraphHeight; }
    int minPlotHeight() const { return m_minPlotHeight; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isPinned() const { return m_pinned; }
    void setPinned(bool pinned) { m_pinned = pinned; }
    bool isSnapshot() const { return m_snapshot; }
    void setSnapshot(bool snapshot) { m_snapshot = snapshot; }
    bool zoomLocked() const { return m_zoomLocked; }
    void setZoomLocked(bool locked) { m_zoomLocked = locked; }
    bool selectionBlocked() const { return m_selectionBlocked; }
    void setBlockSelect(bool blocked) { m_selectionBlocked = blocked; }
    bool showTitle() const { return m_showTitle; }
    void setShowTitle(bool show) { m_showTitle = show; }
    bool printing() const { return m_printing; }
    void setPrinting(bool printing) { m_printing = printing; }
    qint16 group() const { return m_group; }
    void setGroup(qint16 group) { m_group = group; }
    const QRect &rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }
    const QFont &titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont &font) { m_titleFont = font; }
    bool selecting() const { return m_selecting; }
    void setSelecting(bool on) { m_selecting = on; }
    const QRect &selection() const { return m_selection; }
    void setSelection(const QRect &selection) { m_selection = selection; }
    bool xAxisDirty() const { return m_xAxisDirty; }
    void setXAxisDirty(bool dirty) { m_xAxisDirty = dirty; }

    // Base margins before print scaling.
    qint16 marginLeft() const { return m_marginLeft; }
    qint16 marginRight() const { return m_marginRight; }
    qint16 marginTop() const { return m_marginTop; }
    qint16 marginBottom() const { return m_marginBottom; }
    void setMargins(qint16 left, qint16 right, qint16 top, qint16 bottom);
    // Margins in effect during the last paint.
    qint16 left() const { return m_left; }
    qint16 right() const { return m_right; }
    qint16 top() const { return m_top; }
    qint16 bottom() const { return m_bottom; }
    void setPaintMargins(qint16 left, qint16 right, qint16 top, qint16 bottom);

    // Current and full ranges as last set or computed.
    qint64 minX() const { return m_minX; }
    qint64 maxX() const { return m_maxX; }
    qint64 fullMinX() const { return m_fullMinX; }
    qint64 fullMaxX() const { return m_fullMaxX; }
    // The x range the graph draws: its full range when zoom-locked, else its current range.
    qint64 shownMinX() const { return m_zoomLocked ? m_fullMinX : m_minX; }
    qint64 shownMaxX() const { return m_zoomLocked ? m_fullMaxX : m_maxX; }
    float minY() const { return m_minY; }
    float maxY() const { return m_maxY; }
    float fullMinY() const { return m_fullMinY; }
    float fullMaxY() const { return m_fullMaxY; }
    bool forceMinY() const { return m_forceMinY; }
    bool forceMaxY() const { return m_forceMaxY; }
    float forcedMinY() const { return m_forcedMinY; }
    float forcedMaxY() const { return m_forcedMaxY; }

public slots:
    void Timeout();

private:
    bool yScalingAvailable();
    // The range input works on ([lo, hi]: the full range when zoom-locked) and the plot width.
    void inputRange(qint64 &lo, qint64 &hi) const;
    int plotWidth() const { return m_rect.width() - m_left - m_right; }
    // Offers an event to the layers whose rectangle holds p; with stopWhenTaken the first layer that
    // takes it ends the round. True when a layer took it.
    template <typename Event>
    bool offerToLayers(bool (Layer::*handler)(Event *, gGraph *), Event *event, const QPoint &p, bool stopWhenTaken);
    void dragSelection(const QPoint &p, int w, double k);
    void pan(QMouseEvent *event, int w, double k);
    // A click inside the plot area: Shift shows the event window, the buttons zoom.
    void click(QMouseEvent *event, const QPoint &p, int w, double k, qint64 lo);

    qint64 m_maxX = 0;
    qint64 m_minX = 0;
    qint64 m_fullMaxX = 0;
    qint64 m_fullMinX = 0;
    float m_maxY = 0;
    float m_minY = 0;
    float m_fullMaxY = 0;
    float m_fullMinY = 0;
    float m_forcedMinY = 0;
    float m_forcedMaxY = 0;
    float m_overrideMinY = 0;
    float m_overrideMaxY = 0;
    float m_physMinY = 0;
    float m_physMaxY = 0;
    qint16 m_left = 0;
    qint16 m_right = 0;
    qint16 m_top = 0;
    qint16 m_bottom = 0;
    Layer *m_lineChart = nullptr;
    bool m_dynamicScaling = false;
    QTimer *m_timer = nullptr;
    bool m_xAxisDirty = true;
    qint16 m_marginLeft = 0;
    qint16 m_marginRight = 15;
    qint16 m_marginTop = 14;
    qint16 m_marginBottom = 5;
    QString m_name;
    gGraphView *m_graphView = nullptr;
    QString m_title;
    QString m_units;
    QList<Layer *> m_layers;
    float m_height = 0;
    int m_minGraphHeight = 60;
    bool m_visible = true;
    bool m_zoomLocked = false;
    qint16 m_group = 0;
    Day *m_day = nullptr;
    bool m_forceMinY = false;
    bool m_forceMaxY = false;
    bool m_showTitle = true;
    bool m_printing = false;
    bool m_pinned = false;
    QFont m_titleFont;
    int m_yScalingMode = 0;
    bool m_selectionBlocked = false;
    QRect m_rect;
    int m_minPlotHeight = 25;
    bool m_snapshot = false;
    bool m_selecting = false;
    QRect m_selection;
    qint16 m_lastClickX = 0;
    int m_wheelDelta = 0;
};
