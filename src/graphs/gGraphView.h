#pragma once

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QPoint>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

class Day;
class gGraph;
class gParentToolTip;
class gToolTip;
class QAction;
class QMenu;
class QPinchGesture;
class QScrollBar;
class QTimer;
class QFont;
class QPainter;

// How far the view draws rotated queued text along its run from its point: the text's middle lies
// this many pixels down (at 90 degrees) from the point.
constexpr int kRotatedTextShift = 6;

// A text a layer queued at a point (baseline) while painting; the view draws it above the graphs.
struct TextQue {
    short x = 0;
    short y = 0;
    float angle = 0;
    QString text;
    QColor color;
    QFont *font = nullptr; // not owned; null draws in the graph font
    bool antialias = true;
};

// A text a layer queued into a rectangle with alignment flags.
struct TextQueRect {
    QRectF rect;
    int flags = 0;
    QString text;
    float angle = 0;
    QColor color;
    QFont *font = nullptr; // not owned; null draws in the graph font
    bool antialias = true;
};

// A vertical stack of graphs over one shared time axis. Owns its graphs; graphs of one group share
// their x range. Draws with QPainter only.
class gGraphView : public QOpenGLWidget
{
    Q_OBJECT

public:
    // owner is the page the view belongs to when that page wants the "100% zoom level" action.
    explicit gGraphView(QWidget *parent = nullptr, gGraphView *shared = nullptr, QWidget *owner = nullptr);
    ~gGraphView() override;

    // Registration: graphs call this from their constructor.
    void addGraph(gGraph *graph, qint16 group = 0);
    const QList<gGraph *> &graphs() const { return m_graphs; }
    int size() const { return m_graphs.size(); }
    gGraph *findGraph(const QString &name) const { return m_graphsByName.value(name, nullptr); }
    gGraph *findGraphTitle(const QString &title) const;
    // Graphs that are visible and not empty; snapshots count too.
    int visibleGraphs() const;
    // True when every graph is a snapshot or empty, and for a view without graphs.
    bool isEmpty() const;
    void deselect();

    // Graph order: the named graphs first, in the given order; the rest keep their relative order.
    void setGraphOrder(bool pinFirst, const QStringList &names);
    void resetGraphOrder(bool pinFirst);
    void saveDefaultGraphOrder();
    // Puts a graph of the view just before next, in the order shown and in the default order;
    // at the end when next is null or not in the view.
    void moveGraphBefore(gGraph *graph, const gGraph *next);
    const QList<gGraph *> &defaultGraphOrder() const { return m_defaultGraphs; }

    // The layout record: order, sizes, pins, y scaling and line-chart switches of every graph that
    // is not a snapshot. Applying returns false only for a record of another kind.
    QByteArray serializeSettings() const;
    bool deserializeSettings(const QByteArray &data);
    // Stores and loads the record under title: in the database when folder is empty, else (and
    // without a database or profile row) in "<title>.dzg" of folder or the profile's data folder.
    void SaveSettings(const QString &title, const QString &folder);
    bool LoadSettings(const QString &title, const QString &folder);

    void setDay(Day *day);
    Day *day() const { return m_day; }

    // x range
    void SetXBounds(qint64 start, qint64 end, qint16 group = 0, bool redraw = true);
    void GetXBounds(qint64 &start, qint64 &end) const;
    void ResetBounds();

    // Layout and scrolling
    float totalHeight() const;
    float scaledTotalHeight() const;
    void updateScale();
    void updateScrollBar();
    void setScrollBar(QScrollBar *scrollBar);
    QScrollBar *scrollBar() const { return m_scrollBar; }
    float verticalScale() const { return m_scaleY; }
    int verticalOffset() const { return m_offsetY; }
    // Lays out one frame: gives every graph on screen its rectangle and lists the scrolled and the
    // pinned graphs in painting order. False when nothing was laid out.
    bool layoutGraphs(QList<gGraph *> &scrolled, QList<gGraph *> &pinned);

    // Painting: one whole frame on any painter (the widget or a pixmap).
    bool paintView(QPainter &painter);
    bool renderGraphs(QPainter &painter);
    void queueText(const QString &text, short x, short y, float angle, QColor color, QFont *font, bool antialias);
    void queueTextRect(const QString &text, const QRectF &rect, int flags, float angle, QColor color, QFont *font,
                       bool antialias);
    void drawTextQueue(QPainter &painter);
    const QList<TextQue> &textQueue() const { return m_textQue; }
    const QList<TextQueRect> &textQueueRect() const { return m_textQueRect; }
    // The frame the screen shows, in a pixmap.
    QPixmap renderPixmap();
    // Captions of the current range.
    QString dateRangeText() const;
    QString timeRangeText() const;
    // The channels of the daily page's day, by kind, to the debug log.
    void dumpInfo();
    // The marker a pinned graph draws beside its title; null when the icon is missing.
    const QPixmap &pinImage() const { return m_pinImage; }

    // Repaints
    void timedRedraw(int ms);
    void takeFocus();

    // Plain state
    gGraphView *sharedView() const { return m_shared; }
    QWidget *ownerWidget() const { return m_owner; }
    const QString &emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text) { m_emptyText = text; }
    // The resource path of the picture for a page without data; the owner chooses it.
    const QString &emptyImage() const { return m_emptyImage; }
    void setEmptyImage(const QString &path) { m_emptyImage = path; }
    bool showSeparators() const { return m_showSeparators; }
    void setShowSeparators(bool show) { m_showSeparators = show; }
    bool showEmptyMessage() const { return m_showEmptyMessage; }
    void setShowEmptyMessage(bool show) { m_showEmptyMessage = show; }
    float printScaleX() const { return m_printScaleX; }
    float printScaleY() const { return m_printScaleY; }
    void setPrintScale(float x, float y);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double time) { m_currentTime = time; }
    QPoint lastMousePos() const { return m_mouse; }
    void setLastMousePos(const QPoint &pos) { m_mouse = pos; }
    bool altSelect() const { return m_metaSelect; }
    void setAltSelect(bool on) { m_metaSelect = on; }
    // Input state the graphs' handlers read and write: the graph of the last normal press, where it
    // was pressed (view pixels) and how far the pointer travelled since.
    gGraph *selectedGraph() const;
    void setSelectedGraph(gGraph *graph);
    QPoint pressedPoint() const { return m_pressedPoint; }
    void setPressedPoint(const QPoint &point) { m_pressedPoint = point; }
    int travel() const { return m_travel; }
    void setTravel(int travel) { m_travel = travel; }
    gGraph *menuGraph() const { return m_menuGraph; }
    void setMenuGraph(gGraph *graph) { m_menuGraph = graph; }
    // The graph popoutGraph copies; the context menu sets it.
    gGraph *popoutSource() const { return m_popoutGraph; }
    void setPopoutSource(gGraph *graph) { m_popoutGraph = graph; }
    gToolTip *toolTip() const { return m_tooltip; }
    gParentToolTip *parentToolTip() const { return m_parentToolTip; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QTimer *refreshTimer() const { return m_timer; }
    QWidget *borrowedFocusWidget() const { return m_focusWidget; }
    // Mouse gestures in progress and where they stand.
    bool resizing() const { return m_sizer; }
    bool reordering() const { return m_dragging; }
    bool buttonDown() const { return m_buttonDown; }
    int dragIndex() const { return m_graphSelected; }
    QPoint releasedPoint() const { return m_releasedPoint; }
    // Fills the clone entry and the sub-menus of the context menu for graph.
    void populateMenus(gGraph *graph);
    // Empties the graph list; with deleteGraphs the graphs are deleted too.
    void clearGraphs(bool deleteGraphs = true);
    // Earlier x ranges, newest first.
    const QList<QPair<qint64, qint64>> &zoomHistory() const { return m_zoomHistory; }

signals:
    void updateCurrentTime(double time);
    void updateRange(double start, double end);
    void GraphsChanged();
    void XBoundsChanged(qint64 start, qint64 end);

public slots:
    void scrollbarValueChanged(int value);
    void refreshTimeout();
    void redraw();
    void resetLayout();
    void resetZoom();
    void dataChanged();
    void togglePin();
    // Copies the pop-out source, with clones of its layers, into a view of its own in the pop-out
    // window.
    void popoutGraph();
    // Context menu choices; each reads everything it needs from the action's data.
    void onSnapshotGraphToggle();
    void onPlotsClicked(QAction *action);
    void onOverlaysClicked(QAction *action);
    void onLinesClicked(QAction *action);
    bool hasSnapshots() const;

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintGL() override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // The gap under every graph, in pixels.
    static constexpr int kGraphSpacing = 4;

    void pinchTriggered(QPinchGesture *gesture);
    void createContextMenu();
    bool takesPart(gGraph *graph) const;
    // One pass of the layout: places the graphs of one band starting at y.
    int layoutPass(float y, bool pinned, QList<gGraph *> &drawList);
    void drawSeparators(QPainter &painter, const QList<gGraph *> &drawList, const QColor (&colors)[3]);
    // The pinned band's height in the last layout.
    float m_pinnedBand = 0;
    // Unpins every graph that is not a snapshot, then pins first when pinFirst and it is set.
    void applyPinFirst(bool pinFirst, gGraph *first);
    // Where SaveSettings and LoadSettings keep the record as a file.
    QString settingsFilePath(const QString &title, const QString &folder) const;
    // The open profile's row in the database; 0 without a database, profile or row.
    static qint64 profileRow();
    // Walks the graphs of one band as input sees them, from y, calling visit(graph, index, top, bottom)
    // for each; skipAbove passes over graphs entirely above the widget. Returns whether a visit took
    // the pointer and leaves in y where the walk ended.
    template <typename Visit>
    bool inputPass(bool pinned, float &y, bool skipAbove, Visit visit);
    // The pinned band, then the scrolled one unless the pinned band took the pointer.
    template <typename Visit>
    bool inputPasses(bool skipAbove, Visit visit);
    void reorderStep(int y);
    void pushZoomHistory();
    // Moves group's range to start, kept inside [fullMin, fullMax] with its span, after recording
    // the current range in the zoom history.
    void panTo(double start, qint64 span, qint64 fullMin, qint64 fullMax, qint16 group);
    gGraph *graphAt(int index) const;
    // One group above every group of the view's graphs, for a graph that zooms on its own.
    qint16 nextGroup() const;
    // Gives target a copy of each of source's layers that can be copied, held by target alone.
    static void copyLayers(const gGraph *source, gGraph *target);
    // A check-box entry of a sub-menu, carrying data and starting checked or not.
    QAction *addCheckEntry(QMenu *menu, const QString &text, const QString &toolTip, const QString &data,
                           bool checked);
    // The bold title header and separator that open a filled sub-menu.
    static void addMenuHeader(QMenu *menu, const QString &title);
    // False when every clone title of graph is taken.
    bool cloneGraph(gGraph *graph);
    void removeClone(gGraph *graph);
    void forgetGraph(gGraph *graph);
    float inputScale() const;

    gToolTip *m_tooltip = nullptr;
    gParentToolTip *m_parentToolTip = nullptr;
    QTimer *m_timer = nullptr;
    QMenu *m_limitsMenu = nullptr;
    QMenu *m_linesMenu = nullptr;
    QMenu *m_plotsMenu = nullptr;
    QMenu *m_oximeterOverlaysMenu = nullptr;
    QMenu *m_cpapOverlaysMenu = nullptr;
    Day *m_day = nullptr;
    gGraphView *m_shared = nullptr;
    QList<gGraph *> m_graphs;
    QList<gGraph *> m_defaultGraphs;
    QHash<QString, gGraph *> m_graphsByName;
    int m_offsetY = 0;
    float m_scaleY = 0;
    QPointer<QWidget> m_focusWidget;
    QScrollBar *m_scrollBar = nullptr;
    QString m_emptyText;
    QString m_emptyImage;
    bool m_showSeparators = true;
    qint64 m_minX = 0;
    qint64 m_maxX = 0;
    float m_printScaleX = 1.0F;
    float m_printScaleY = 1.0F;
    double m_currentTime = 0;
    QMenu *m_contextMenu = nullptr;
    QAction *m_pinAction = nullptr;
    QAction *m_popoutAction = nullptr;
    QAction *m_snapshotAction = nullptr;
    QAction *m_zoomAction = nullptr;
    gGraph *m_menuGraph = nullptr;
    gGraph *m_popoutGraph = nullptr;
    QWidget *m_owner = nullptr;
    bool m_showEmptyMessage = true;
    QPoint m_mouse;
    bool m_metaSelect = false;
    QPointer<gGraph> m_selectedGraph;
    bool m_sizer = false;
    int m_sizerIndex = 0;
    QPoint m_sizerPoint;
    bool m_buttonDown = false;
    QPoint m_releasedPoint;
    bool m_dragging = false;
    int m_graphSelected = 0;
    QPoint m_lastTravel;
    QList<QPair<qint64, qint64>> m_zoomHistory;
    QElapsedTimer m_horizClock;
    QElapsedTimer m_vertClock;
    QPoint m_pressedPoint;
    int m_travel = 0;
    qint64 m_pinchStartMinX = 0;
    qint64 m_pinchStartMaxX = 0;
    QList<TextQue> m_textQue;
    QList<TextQueRect> m_textQueRect;
    QPixmap m_pinImage;
};
