#include "pages/overview.h"

#include "pages/comboCheckDelegate.h"
#include "pages/dateErrorDisplay.h"
#include "pages/graphNames.h"
#include "pages/narrowBarButtons.h"
#include "pages/overviewLayout.h"
#include "pages/saveGraphLayoutSettings.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "graphs/gAHIChart.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gOverviewGraph.h"
#include "graphs/gPressureChart.h"
#include "graphs/gSessionTimesChart.h"
#include "graphs/gTTIAChart.h"
#include "graphs/gUsageChart.h"
#include "graphs/gXAxisDay.h"
#include "graphs/gXGrid.h"
#include "graphs/gYAxis.h"
#include "graphs/gYAxisTime.h"
#include "graphs/gYAxisWeight.h"
#include "graphs/myLabel.h"
#include "graphs/myScrollBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QLocale>

#include <algorithm>

using namespace graphNames;

namespace {

const QString kLayoutName = QStringLiteral("Overview");

// y-axis kinds of createGraph.
enum AxisKind { AxisPlain = 0, AxisTime = 1, AxisWeight = 2 };

// Channels a summary chart cannot show: the AHI and therapy-pressure waveforms have charts of
// their own.
bool hasOwnChart(ChannelID id)
{
    return id == ch::AHI || id == ch::Pressure;
}

Qt::CheckState checkState(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

QFont enlargedFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * double(1.3F));
    return font;
}

} // namespace

Overview::Overview(QWidget *parent, gGraphView *shared)
    : QWidget(parent),
      ui(new Ui::Overview),
      sharedView(shared),
      // Loaded before the first build: the graph list may be filled while it runs.
      iconOn(new QIcon(QStringLiteral(":/icons/session-on.png"))),
      iconOff(new QIcon(QStringLiteral(":/icons/session-off.png"))),
      iconUpDown(new QIcon(QStringLiteral(":/icons/up-down.png"))),
      iconWarning(new QIcon(QStringLiteral(":/icons/warning.png"))),
      hideAllText(tr("Hide All Graphs")),
      showAllText(tr("Show All Graphs"))
{
    ui->setupUi(this);
    new NarrowBarButtons(ui->frame, {ui->graphHelp, ui->layout});

    setUpDateEdits();
    turnCalendarPages = true;

    auto *areaLayout = new QVBoxLayout(ui->graphArea);
    areaLayout->setContentsMargins(1, 1, 1, 1);
    auto *frame = new QFrame(ui->graphArea);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(false);
    areaLayout->addWidget(frame, 1);
    graphLayout = new QHBoxLayout(frame);
    graphLayout->setSpacing(0);
    graphLayout->setContentsMargins(0, 0, 0, 0);

    graphView = new gGraphView(ui->graphArea, sharedView, this);
    graphView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    graphView->setEmptyText(txtNoDataAvailable);

    scrollbar = new MyScrollBar(ui->graphArea);
    scrollbar->setOrientation(Qt::Vertical);
    scrollbar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    scrollbar->setMaximumWidth(20);
    graphView->setScrollBar(scrollbar);
    graphLayout->addWidget(graphView, 1);
    graphLayout->addWidget(scrollbar, 0);

    dateLabel = new MyLabel(this);
    dateLabel->setAlignment(Qt::AlignVCenter);
    dateLabel->setText(tr("[Date Widget]"));
    dateLabel->setFont(enlargedFont(dateLabel->font()));
    QPalette palette = dateLabel->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, QBrush(Qt::blue, Qt::SolidPattern));
    dateLabel->setPalette(palette);
    ui->dateLayout->addWidget(dateLabel, 1);

    graphsBuilt = false;
    rebuildGraphs(false);

    if (p_profile)
        ui->rangeCombo->setCurrentIndex(p_profile->general->lastOverviewRange());

    ui->graphCombo->view()->setItemDelegate(new ComboCheckDelegate(ui->graphCombo));

    graphView->resetLayout();
    graphView->saveDefaultGraphOrder();
    for (gGraph *graph : graphView->graphs())
        defaultGraphNames << graph->name();
    graphView->LoadSettings(kLayoutName, QString());
    graphView->setEmptyImage(QStringLiteral(":/icons/logo-md.png"));

    dateErrorDisplay = new DateErrorDisplay(this);
    connect(ui->dateStart->calendarWidget(), &QCalendarWidget::currentPageChanged, this,
            &Overview::dateStart_currentPageChanged);
    connect(ui->dateEnd->calendarWidget(), &QCalendarWidget::currentPageChanged, this,
            &Overview::dateEnd_currentPageChanged);
    connect(graphView, &gGraphView::updateCurrentTime, this, &Overview::on_LineCursorUpdate);
    connect(graphView, &gGraphView::updateRange, this, &Overview::on_RangeUpdate);
    connect(graphView, &gGraphView::GraphsChanged, this, &Overview::updateGraphCombo);
    connect(graphView, &gGraphView::XBoundsChanged, this, &Overview::on_XBoundsChanged);
}

Overview::~Overview()
{
    disconnect(graphView, nullptr, this, nullptr);
    disconnect(ui->dateStart->calendarWidget(), nullptr, this, nullptr);
    disconnect(ui->dateEnd->calendarWidget(), nullptr, this, nullptr);
    disconnectSummaryCharts();
    graphView->SaveSettings(kLayoutName, QString());
    delete ui;
    delete dateErrorDisplay;
    delete iconOn;
    delete iconOff;
    delete iconUpDown;
    delete iconWarning;
    delete layoutManager;
}

void Overview::refreshGraphs()
{
    graphView->setDay(nullptr);
    updateEmptyText();
    on_rangeCombo_activated(ui->rangeCombo->currentIndex());
}

void Overview::rebuildGraphs(bool reset)
{
    qint64 minx = 0;
    qint64 maxx = 0;
    if (reset)
        graphView->GetXBounds(minx, maxx);
    if (graphsBuilt)
        graphView->SaveSettings(kLayoutName, QString());
    graphsBuilt = false;

    disconnectSummaryCharts();
    graphView->clearGraphs(true);
    createCharts();

    if (reset) {
        graphView->resetLayout();
        graphView->setDay(nullptr);
        graphView->SetXBounds(minx, maxx, 0, false);
        graphView->resetLayout();
        updateGraphCombo();
    }
    graphView->LoadSettings(kLayoutName, QString());
    graphsBuilt = true;
}

void Overview::onRebuildGraphs()
{
    rebuildGraphs(true);
}

void Overview::resetFont()
{
    dateLabel->setFont(enlargedFont(QApplication::font()));
}

void Overview::resetGraphLayout()
{
    graphView->resetLayout();
}

void Overview::resetGraphOrder(int kind)
{
    Q_UNUSED(kind)
    graphView->setGraphOrder(false, defaultGraphNames);
    graphView->resetLayout();
}

gGraph *Overview::createGraph(const QString &name, const QString &title, const QString &units, int yAxisKind)
{
    const int height = appSettings ? appSettings->graphHeight() : 180;
    auto *graph = new gGraph(name, graphView, title, units, height, 0);
    Layer *axis = nullptr;
    if (yAxisKind == AxisTime)
        axis = new gYAxisTime(false, Qt::black);
    else if (yAxisKind == AxisWeight)
        axis = new gYAxisWeight(p_profile ? p_profile->general->unitSystem() : 0, Qt::black);
    else
        axis = new gYAxis(Qt::black);
    graph->AddLayer(axis, PlaceLeft, 60, 0);
    graph->AddLayer(new gXAxisDay(Qt::black), PlaceBottom, 0, 30);
    graph->AddLayer(new gXGrid(QColor::fromString("black")), PlaceCentre, 0, 0);
    return graph;
}

void Overview::createCharts()
{
    if (!monitoredCharts.isEmpty())
        disconnectSummaryCharts();
    monitoredCharts.clear();
    ahiChart = nullptr;
    usageChart = nullptr;
    pressureChart = nullptr;
    ttiaChart = nullptr;
    weightLayer = nullptr;
    bmiLayer = nullptr;
    feelingLayer = nullptr;
    if (!p_profile)
        return;

    const bool rdi = p_profile->general->calculateRDI();
    ahiGraph = createGraph(QStringLiteral("AHIBreakdown"), rdi ? txtRDI : txtAHI,
                           rdi ? tr("Respiratory\nDisturbance\nIndex") : tr("Apnea\nHypopnea\nIndex"), AxisPlain);
    ahiChart = new gAHIChart();
    ahiGraph->AddLayer(ahiChart);

    usageGraph = createGraph(kGraphUsage, tr("Usage"), tr("Usage\n(hours)"), AxisPlain);
    usageChart = new gUsageChart();
    usageGraph->AddLayer(usageChart);

    sessionTimesGraph = createGraph(QStringLiteral("New Session"), tr("Session Times"), tr("Session Times"), AxisTime);
    sessionTimesChart = new gSessionTimesChart();
    sessionTimesGraph->AddLayer(sessionTimesChart);

    pressureGraph = createGraph(QStringLiteral("Pressure Settings"), txtPressure,
                                txtPressure + QStringLiteral("\n(") + txtUnitCmH2O + QLatin1Char(')'), AxisPlain);
    pressureChart = new gPressureChart();
    pressureGraph->AddLayer(pressureChart);

    ttiaGraph = createGraph(QStringLiteral("TTIA"), tr("Total Time in Apnea"), tr("Total Time in Apnea\n(Minutes)"),
                            AxisPlain);
    ttiaChart = new gTTIAChart();
    ttiaGraph->AddLayer(ttiaChart);

    // By id: the registry's hash has no stable order, and the graph order of a profile without a
    // stored layout should not change from one run to the next.
    QList<ChannelID> ids = schema::channel.channels().keys();
    std::sort(ids.begin(), ids.end());
    const bool steadyBreathing = p_profile->cpap->steadyBreathing() == 2;
    for (ChannelID id : std::as_const(ids)) {
        const schema::Channel &channel = schema::channel[id];
        if (!channel.showInOverview())
            continue;
        if (!steadyBreathing && (id == ch::SteadyBreathing || id == ch::SteadyBreathingSpan))
            continue;
        const QString title = channel.fullname().length() > 16 ? channel.label() : channel.fullname();
        gGraph *graph = createGraph(channel.code(), title, channel.description(), AxisPlain);
        const QColor colour = schema::channel[id].defaultColor();
        gSummaryChart *chart = nullptr;
        switch (channel.type()) {
        case schema::FLAG:
        case schema::MINOR_FLAG:
            chart = new gSummaryChart(channel.code(), channel.machineType());
            chart->addSlice(id, SummaryType::PerHour, colour);
            break;
        case schema::SPAN:
            chart = new gSummaryChart(channel.code(), MT_CPAP);
            chart->addSlice(id, SummaryType::TimePercent, colour);
            break;
        case schema::WAVEFORM:
            if (!hasOwnChart(id))
                chart = new gSummaryChart(id, channel.machineType());
            break;
        case schema::ALWAYS_MINOR:
            chart = new gSummaryChart(channel.code(), MT_CPAP);
            chart->addSlice(id, SummaryType::PerHour, colour);
            break;
        default:
            break;
        }
        if (!chart)
            continue;
        graph->AddLayer(chart);
        monitoredCharts.insert(chart, graph);
        chart->setEmpty(false);
    }

    const auto journalGraph = [this](const QString &name, const QString &title, const QString &units, int axis,
                                     ChannelID code, gOverviewGraph *&layer) {
        gGraph *graph = createGraph(name, title, units, axis);
        layer = new gOverviewGraph(name, 1);
        layer->setMachineType(MT_JOURNAL);
        layer->addSlice(code, QColor::fromString("black"), SummaryType::SettingAvg, 0.0F);
        graph->AddLayer(layer);
        return graph;
    };
    weightGraph = journalGraph(kGraphWeight, txtWeight, txtWeight, AxisWeight, ch::Weight, weightLayer);
    bmiGraph = journalGraph(kGraphBMI, txtBMI, tr("Body\nMass\nIndex"), AxisPlain, ch::BMI, bmiLayer);
    feelingGraph = journalGraph(kGraphFeeling, txtFeeling, tr("How you felt\n(1-10)"), AxisPlain, ch::FeelingMeter,
                                feelingLayer);

    connectSummaryCharts();
}

void Overview::connectSummaryCharts()
{
    for (gSummaryChart *chart : monitoredCharts.keys())
        connect(chart, &gSummaryChart::summaryChartEmpty, this, &Overview::on_summaryChartEmpty);
}

void Overview::disconnectSummaryCharts()
{
    for (gSummaryChart *chart : monitoredCharts.keys())
        disconnect(chart, &gSummaryChart::summaryChartEmpty, this, &Overview::on_summaryChartEmpty);
    monitoredCharts.clear();
}

// --- graph list -------------------------------------------------------------------------------

void Overview::updateGraphCombo()
{
    markGraphsByRange();
    QComboBox *combo = ui->graphCombo;
    combo->clear();
    combo->addItem(*iconUpDown, QString(), true);
    for (gGraph *graph : graphView->graphs()) {
        if (!graph || graph->isEmpty())
            continue;
        const bool visible = graph->visible();
        combo->addItem(visible ? *iconOn : *iconOff, graph->title(), visible);
        combo->setItemData(combo->count() - 1, checkState(visible), Qt::CheckStateRole);
    }
    combo->addItem(*iconOn, hideAllText, true);
    combo->setCurrentIndex(0);
    setGraphText();
    updateEmptyText();
}

void Overview::setGraphText()
{
    QComboBox *combo = ui->graphCombo;
    int listed = 0;
    int hidden = 0;
    for (gGraph *graph : graphView->graphs()) {
        if (!graph || graph->isEmpty())
            continue;
        ++listed;
        if (!graph->visible())
            ++hidden;
    }
    const int last = combo->count() - 1;
    combo->setItemIcon(0, hidden == 0 ? *iconUpDown : *iconWarning);
    if (hidden > 0) {
        combo->setItemText(0, QObject::tr("%1 of %2 Graphs").arg(listed - hidden).arg(listed));
        if (hidden == listed && last > 0)
            combo->setItemText(last, showAllText);
    } else {
        combo->setItemText(0, QObject::tr("%1 Graphs").arg(listed));
        if (last > 0)
            combo->setItemText(last, hideAllText);
    }
    if (last > 0)
        combo->setItemData(last, checkState(hidden == 0), Qt::CheckStateRole);
}

void Overview::setGraphVisible(int index, bool visible, bool applyToGraph)
{
    QComboBox *combo = ui->graphCombo;
    combo->setItemData(index, visible, Qt::UserRole);
    combo->setItemIcon(index, visible ? *iconOn : *iconOff);
    combo->setItemData(index, checkState(visible), Qt::CheckStateRole);
    if (!applyToGraph)
        return;
    if (gGraph *graph = graphView->findGraphTitle(combo->itemText(index)))
        graph->setVisible(visible);
}

void Overview::on_graphCombo_activated(int index)
{
    if (index < 0)
        return;
    QComboBox *combo = ui->graphCombo;
    if (index > 0) {
        const bool last = index == combo->count() - 1;
        const bool visible = !combo->itemData(index, Qt::UserRole).toBool();
        if (last) {
            for (int i = 1; i <= combo->count() - 2; ++i)
                setGraphVisible(i, visible, true);
        }
        setGraphVisible(index, visible, !last);
        combo->hidePopup();
    }
    combo->setCurrentIndex(0);
    updateEmptyText();
    setGraphText();
    graphView->updateScale();
    graphView->redraw();
}

void Overview::updateEmptyText()
{
    // Beyond the summary entry and the all-graphs entry the list holds graphs with data only.
    const bool switchedOff = graphView->visibleGraphs() == 0 && ui->graphCombo->count() > 2;
    graphView->setEmptyText(switchedOff ? txtGraphsSwitchedOff : txtNoDataAvailable);
}

// --- charts that found no data ----------------------------------------------------------------

void Overview::on_summaryChartEmpty(gSummaryChart *chart, qint64 first, qint64 last, bool empty)
{
    Q_UNUSED(first)
    Q_UNUSED(last)
    // The list follows the range's days (markGraphsByRange); a paint of those days finds the same.
    // Only a report that differs from the list, for a range the page has not seen, lists again.
    const auto found = monitoredCharts.constFind(chart);
    if (found == monitoredCharts.constEnd())
        return;
    const bool listed = ui->graphCombo->findText(found.value()->title()) > 0;
    if (listed == empty)
        updateGraphCombo();
}

void Overview::on_XBoundsChanged(qint64 minx, qint64 maxx)
{
    setDateRange(QDateTime::fromMSecsSinceEpoch(minx).date(), QDateTime::fromMSecsSinceEpoch(maxx).date(), false);
}

void Overview::markGraphsByRange()
{
    if (!uiStartDate.isValid() || !uiEndDate.isValid())
        return;
    bool changed = false;
    const auto mark = [&changed](auto *layer, bool empty) {
        if (!layer || layer->isEmpty() == empty)
            return;
        layer->setEmpty(empty);
        changed = true;
    };
    QList<gSummaryChart *> charts = monitoredCharts.keys();
    charts << ahiChart << usageChart << pressureChart << ttiaChart;
    for (gSummaryChart *chart : std::as_const(charts))
        mark(chart, chart && !chart->hasDataBetween(uiStartDate, uiEndDate));
    for (gOverviewGraph *layer : {weightLayer, bmiLayer, feelingLayer})
        mark(layer, layer && !layer->hasDataBetween(uiStartDate, uiEndDate));
    if (changed) {
        graphView->updateScale();
        graphView->redraw();
    }
}

// --- labels and buttons -----------------------------------------------------------------------

void Overview::on_LineCursorUpdate(double time)
{
    if (time > 1.0) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(time), Qt::LocalTime);
        dateLabel->setText(QLocale().toString(when, QStringLiteral("dd MMM yyyy (dddd)")));
    } else {
        dateLabel->setText(idleRangeText());
    }
}

void Overview::on_RangeUpdate(double minx, double maxx)
{
    Q_UNUSED(maxx)
    dateLabel->setText(minx > 1.0 ? graphView->dateRangeText() : idleRangeText());
}

QString Overview::idleRangeText() const
{
    // The empty text only under a view with nothing to draw; charts not yet drawn still show
    // their range.
    return graphView->visibleGraphs() > 0 ? graphView->dateRangeText() : graphView->emptyText();
}

void Overview::makeLayoutManager()
{
    if (!layoutManager)
        layoutManager = new SaveGraphLayoutSettings(QStringLiteral("overview"), this);
}

void Overview::on_layout_clicked()
{
    makeLayoutManager();
    layoutManager->triggerLayout(graphView);
}

void Overview::on_graphHelp_clicked()
{
    makeLayoutManager();
    layoutManager->triggerHelp();
}
