#include "graphs/gGraphView.h"

#include "graphs/gGraph.h"
#include "graphs/gLineChart.h"
#include "graphs/minMaxWidget.h"

#include "DormLib/common/machineType.h"
#include "DormLib/model/day.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QTimeZone>
#include <QWidgetAction>

#include <algorithm>

// The context menu of one graph: clones, plots, flag overlays and dotted lines. The actions carry
// everything the slots need in their data, "<graph name>|<rest>", so a slot never trusts the menu.

namespace {

// Clones and titles of one graph are numbered 1 to this.
constexpr int kMaxClones = 99;

// The graph name and the text after the last bar of an action's data.
void splitData(const QAction *action, QString &name, QString &rest)
{
    const QString data = action ? action->data().toString() : QString();
    name = data.section(QLatin1Char('|'), 0, 0);
    rest = data.section(QLatin1Char('|'), -1);
}

// What an action's data names: the graph, its first line chart (null when the view has no such
// graph or that layer is no gLineChart) and the rest of the data, read as a number where it is one.
struct MenuTarget {
    gGraph *graph = nullptr;
    gLineChart *chart = nullptr;
    QString rest;
    bool isNumber = false;
    int number = 0;
};

MenuTarget menuTarget(const gGraphView &view, const QAction *action)
{
    MenuTarget target;
    QString name;
    splitData(action, name, target.rest);
    target.graph = view.findGraph(name);
    target.chart = target.graph ? target.graph->firstLineChart() : nullptr;
    target.number = target.rest.toInt(&target.isNumber);
    return target;
}

QString entryData(const gGraph *graph, qulonglong value)
{
    return QStringLiteral("%1|%2").arg(graph->name()).arg(value);
}

void hideEmpty(QMenu *menu, int least)
{
    menu->menuAction()->setVisible(menu->actions().size() >= least);
}

} // namespace

void gGraphView::addMenuHeader(QMenu *menu, const QString &title)
{
    QFont font = QApplication::font();
    font.setWeight(QFont::Bold);
    font.setPointSize(font.pointSize() + 3);
    auto *header = new QAction(title, menu);
    header->setFont(font);
    header->setData(QString());
    header->setEnabled(false);
    QAction *first = menu->actions().value(0, nullptr);
    QAction *separator = menu->insertSeparator(first);
    menu->insertAction(separator, header);
}

QAction *gGraphView::addCheckEntry(QMenu *menu, const QString &text, const QString &toolTip, const QString &data,
                                   bool checked)
{
    // Owned by the sub-menu, so that clearing it for the next opening deletes them.
    auto *action = new QWidgetAction(menu);
    auto *box = new QCheckBox(text);
    box->setMouseTracking(true);
    box->setToolTip(toolTip);
    const QString highlight = QApplication::palette().color(QPalette::Highlight).name();
    box->setStyleSheet(QStringLiteral("QCheckBox { padding-left: 5px; padding-top: 3px; padding-bottom: 3px; "
                                      "spacing: 5px; }QCheckBox:hover { background: %1; }QCheckBox::indicator { "
                                      "width: 16px; height: 16px; border: 1px solid #888888; border-radius: 3px; "
                                      "background-color: white; }QCheckBox::indicator:checked { "
                                      "background-color: #0078d4; border-color: #005a9e; image: "
                                      "url(:/icons/white_tick.png); }")
                           .arg(highlight));
    box->setChecked(checked);
    action->setDefaultWidget(box);
    action->setCheckable(true);
    action->setChecked(checked);
    action->setData(data);
    connect(box, &QCheckBox::toggled, action, &QAction::setChecked);
    connect(box, &QCheckBox::clicked, action, &QAction::trigger);
    menu->addAction(action);
    return action;
}

void gGraphView::populateMenus(gGraph *graph)
{
    if (!graph)
        return;
    if (graph->isSnapshot()) {
        m_snapshotAction->setText(tr("Remove Clone"));
        m_snapshotAction->setData(graph->name() + QStringLiteral("|remove"));
    } else {
        m_snapshotAction->setText(tr("Clone %1 Graph").arg(graph->title()));
        m_snapshotAction->setData(graph->name() + QStringLiteral("|snapshot"));
    }

    gLineChart *chart = graph->firstLineChart();
    bool lineKind = false;
    bool scaled = false;
    for (Layer *layer : graph->layers()) {
        lineKind = lineKind || layer->layerType() == KindLineChart;
        scaled = scaled || layer->layerType() == KindOverviewBars || layer->layerType() == KindSummaryChart;
    }

    m_limitsMenu->clear();
    if (lineKind || scaled) {
        auto *limits = new QWidgetAction(m_limitsMenu);
        limits->setDefaultWidget(new MinMaxWidget(graph));
        m_limitsMenu->addAction(limits);
    }
    m_limitsMenu->menuAction()->setVisible(lineKind || scaled);

    m_linesMenu->clear();
    m_plotsMenu->clear();
    m_oximeterOverlaysMenu->clear();
    m_cpapOverlaysMenu->clear();
    if (!chart) {
        for (QMenu *menu : {m_linesMenu, m_plotsMenu, m_oximeterOverlaysMenu, m_cpapOverlaysMenu})
            menu->menuAction()->setVisible(false);
        return;
    }

    // The flow curve is too busy for reference lines.
    if (chart->code() != ch::FlowRate) {
        const QList<DottedLine> &lines = chart->dotLines();
        for (int i = 0; i < lines.size(); ++i) {
            const DottedLine &line = lines.at(i);
            if (!chart->plotEnabled(line.code()) || !line.available())
                continue;
            const schema::Channel &channel = schema::channel[line.code()];
            const QString label = channel.calc().value(calcType(line.type())).label();
            addCheckEntry(m_linesMenu, label, QString(), entryData(graph, qulonglong(i)),
                          chart->dotEnabled(line.code(), line.type()));
        }
    }
    hideEmpty(m_linesMenu, 1);

    Day *day = chart->day();
    for (ChannelID code : chart->codes()) {
        if (day && !day->channelHasData(code))
            continue;
        const schema::Channel &channel = schema::channel[code];
        addCheckEntry(m_plotsMenu, channel.label(), channel.description(), entryData(graph, code),
                      chart->plotEnabled(code));
    }
    hideEmpty(m_plotsMenu, 2);

    if (!m_linesMenu->isEmpty())
        addMenuHeader(m_linesMenu, graph->title());
    if (!m_plotsMenu->isEmpty())
        addMenuHeader(m_plotsMenu, graph->title());

    quint32 mask = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    if (p_profile && p_profile->general && p_profile->general->showUnknownFlags())
        mask |= schema::ALWAYS_MINOR;
    const QList<ChannelID> flags = day ? day->getSortedMachineChannels(mask) : QList<ChannelID>();
    int cpapChecked = 0;
    int oximeterChecked = 0;
    for (ChannelID code : flags) {
        const schema::Channel &channel = schema::channel[code];
        QMenu *menu = channel.machineType() == MT_CPAP       ? m_cpapOverlaysMenu
                      : channel.machineType() == MT_OXIMETER ? m_oximeterOverlaysMenu
                                                             : nullptr;
        const bool on = chart->flagsEnabled(code);
        if (!menu)
            continue;
        QAction *action = addCheckEntry(menu, channel.fullname(), channel.description(), entryData(graph, code), on);
        qobject_cast<QWidgetAction *>(action)->defaultWidget()->setPalette(m_contextMenu->palette());
        (menu == m_cpapOverlaysMenu ? cpapChecked : oximeterChecked) += on ? 1 : 0;
    }
    const auto finishOverlays = [graph](QMenu *menu, int checked, const QString &group) {
        menu->menuAction()->setVisible(!menu->isEmpty());
        if (menu->isEmpty())
            return;
        menu->addSeparator();
        QAction *all = checked > 0 ? menu->addAction(tr("Hide All Events")) : menu->addAction(tr("Show All Events"));
        all->setData(QStringLiteral("%1|%2:%3")
                         .arg(graph->name(), checked > 0 ? QStringLiteral("HideAll") : QStringLiteral("ShowAll"), group));
        addMenuHeader(menu, graph->title());
    };
    finishOverlays(m_cpapOverlaysMenu, cpapChecked, QStringLiteral("CPAP"));
    finishOverlays(m_oximeterOverlaysMenu, oximeterChecked, QStringLiteral("OXI"));
}

void gGraphView::onPlotsClicked(QAction *action)
{
    const MenuTarget target = menuTarget(*this, action);
    gLineChart *chart = target.chart;
    if (!chart)
        return;
    const auto code = ChannelID(std::max(0, target.number));
    chart->setPlotEnabled(code, !chart->plotEnabled(code));
    target.graph->SetMinY(target.graph->MinY());
    target.graph->SetMaxY(target.graph->MaxY());
    target.graph->timedRedraw(0);
}

void gGraphView::onOverlaysClicked(QAction *action)
{
    const MenuTarget target = menuTarget(*this, action);
    gLineChart *chart = target.chart;
    if (!chart)
        return;
    if (target.isNumber) {
        const auto code = ChannelID(target.number);
        const bool on = !chart->flagsEnabled(code);
        chart->setFlagsEnabled(code, on);
        if (qobject_cast<QWidgetAction *>(action))
            action->setChecked(on);
        timedRedraw(0);
        return;
    }

    const QString command = target.rest.section(QLatin1Char(':'), 0, 0);
    const QString group = target.rest.section(QLatin1Char(':'), -1).toUpper();
    if (command != QLatin1String("HideAll") && command != QLatin1String("ShowAll"))
        return;
    const bool on = command == QLatin1String("ShowAll");
    const MachineType type = group == QLatin1String("CPAP") ? MT_CPAP
                             : group == QLatin1String("OXI") ? MT_OXIMETER
                                                              : MT_UNKNOWN;
    const QList<ChannelID> codes = chart->flagSwitches().keys();
    for (ChannelID code : codes) {
        if (schema::channel[code].machineType() == type)
            chart->setFlagsEnabled(code, on);
    }
    QMenu *menu = type == MT_CPAP ? m_cpapOverlaysMenu : type == MT_OXIMETER ? m_oximeterOverlaysMenu : nullptr;
    if (!menu)
        return;
    for (QAction *entry : menu->actions()) {
        if (entry->isCheckable())
            entry->setChecked(on);
    }
}

void gGraphView::onLinesClicked(QAction *action)
{
    const MenuTarget target = menuTarget(*this, action);
    gLineChart *chart = target.chart;
    if (!chart)
        return;
    const int index = target.number;
    // The list may have changed since the menu was filled.
    if (target.isNumber && index >= 0 && index < chart->dotLines().size()) {
        const DottedLine line = chart->dotLines().at(index);
        // The registry's line is shared by every chart of the channel.
        QMap<schema::ChannelCalcType, schema::ChannelCalc> &calcs = schema::channel[line.code()].calc();
        schema::ChannelCalc &calc = calcs[calcType(line.type())];
        calc.enabled = !calc.enabled;
        chart->setDotEnabled(line.code(), line.type(), !chart->dotEnabled(line.code(), line.type()));
    }
    timedRedraw(0);
}

void gGraphView::onSnapshotGraphToggle()
{
    QString name;
    QString rest;
    splitData(m_snapshotAction, name, rest);
    const QString command = rest.toLower();
    gGraph *graph = findGraph(name);
    if (!graph)
        return;
    if (command == QLatin1String("snapshot")) {
        if (!cloneGraph(graph))
            return;
    } else if (command == QLatin1String("remove")) {
        removeClone(graph);
    }
    qDebug() << command << name;
}

bool gGraphView::cloneGraph(gGraph *graph)
{
    QString base = graph->name() + QLatin1Char(';');
    if (graph->day()) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(graph->minX(), QTimeZone::systemTimeZone()).date();
        const QLocale locale = QLocale::system();
        base += locale.toString(date, locale.dateFormat(QLocale::LongFormat));
    }
    QString name;
    for (int n = 1; n <= kMaxClones && name.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!m_graphsByName.contains(candidate))
            name = candidate;
    }
    QString title;
    for (int n = 1; n <= kMaxClones && title.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("%1-%2").arg(graph->title()).arg(n);
        const bool taken = std::any_of(m_graphs.cbegin(), m_graphs.cend(),
                                       [&](const gGraph *g) { return g && g->title() == candidate; });
        if (!taken)
            title = candidate;
    }
    if (title.isEmpty() || name.isEmpty())
        return false;

    auto *clone = new gGraph(name, nullptr, title, graph->units(), int(graph->height()), graph->group());
    clone->setHeight(graph->height());
    const int at = m_graphs.indexOf(graph);
    m_graphs.insert(at + 1, clone);
    m_graphsByName.insert(name, clone);
    clone->setGraphView(this);
    copyLayers(graph, clone);
    clone->setGroup(nextGroup());

    Day *day = graph->day();
    clone->setDay(day);
    if (day)
        ++day->useCount;
    clone->SetMinX(graph->minX());
    clone->SetMaxX(graph->maxX());
    if (graph->zoomLocked()) {
        clone->setZoomLocked(true);
        clone->setBlockSelect(true);
    }
    if (graph->selectionBlocked())
        clone->setBlockSelect(true);
    clone->setYScalingMode(graph->yScalingMode());
    clone->setSnapshot(true);

    emit GraphsChanged();
    updateScale();
    timedRedraw(0);
    return true;
}

void gGraphView::removeClone(gGraph *graph)
{
    if (Day *day = graph->day())
        day->useCount = std::max(0, day->useCount - 1);
    m_graphsByName.remove(graph->name());
    m_graphs.removeAll(graph);
    m_defaultGraphs.removeAll(graph);
    forgetGraph(graph);
    delete graph;
    updateScale();
    timedRedraw(0);
    emit GraphsChanged();
}

bool gGraphView::hasSnapshots() const
{
    return std::any_of(m_graphs.cbegin(), m_graphs.cend(), [](const gGraph *g) { return g && g->isSnapshot(); });
}

void gGraphView::clearGraphs(bool deleteGraphs)
{
    const QList<gGraph *> graphs = m_graphs;
    m_graphs.clear();
    m_graphsByName.clear();
    // The default order would otherwise bring back graphs that are gone.
    m_defaultGraphs.clear();
    for (gGraph *graph : graphs)
        forgetGraph(graph);
    if (deleteGraphs)
        qDeleteAll(graphs);
}

// Drops the view's own references to a graph that leaves it.
void gGraphView::forgetGraph(gGraph *graph)
{
    if (m_menuGraph == graph)
        m_menuGraph = nullptr;
    if (m_popoutGraph == graph)
        m_popoutGraph = nullptr;
    if (m_selectedGraph == graph)
        m_selectedGraph = nullptr;
    m_sizer = false;
    m_dragging = false;
}

qint16 gGraphView::nextGroup() const
{
    qint16 group = 0;
    for (const gGraph *graph : m_graphs) {
        if (graph)
            group = std::max(group, graph->group());
    }
    return qint16(group + 1);
}

void gGraphView::copyLayers(const gGraph *source, gGraph *target)
{
    for (Layer *layer : source->layers()) {
        Layer *clone = layer->Clone();
        if (!clone)
            continue;
        // A clone inherits the original's holders; the copy is its only one.
        while (clone->refCount() > 0)
            clone->releaseRef();
        target->AddLayer(clone, clone->position(), clone->width(), clone->height(), clone->order(), clone->movable(),
                         clone->offsetX(), clone->offsetY());
    }
}
