#include "pages/daily.h"

#include "pages/comboCheckDelegate.h"
#include "pages/dailyLayout.h"
#include "pages/dailySearchTab.h"
#include "pages/myTextBrowser.h"
#include "pages/narrowBarButtons.h"
#include "pages/saveGraphLayoutSettings.h"
#include "pages/sessionBar.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/fonts.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "graphs/gFlagsGroup.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLabelArea.h"
#include "graphs/gLineChart.h"
#include "graphs/gSegmentChart.h"
#include "graphs/gSessionBarLayer.h"
#include "graphs/gShadowArea.h"
#include "graphs/gSleepStageChart.h"
#include "graphs/gXAxis.h"
#include "graphs/gXAxisPressure.h"
#include "graphs/gXGrid.h"
#include "graphs/gYAxis.h"
#include "graphs/minutesAtPressure.h"
#include "graphs/myLabel.h"
#include "graphs/myScrollBar.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QLocale>
#include <QSet>
#include <QTextCharFormat>
#include <QTimer>

#include <algorithm>

namespace {

// A channel of the graph set: its code names the graph. Loader channels are found by code, as
// their loaders may register them under ids of their own; id is the one to use otherwise.
struct GraphChannel
{
    const char *code;
    ChannelID id;
};

// The CPAP channels that get a graph, in graph order.
const GraphChannel kCpapGraphChannels[] = {
    {"FlowRate", 0x1100},
    {"Pressure", 0x110C},
    {"Leak", 0x1108},
    {"FLG", 0x1113},
    {"Snore", 0x1104},
    {"TidalVolume", 0x1103},
    {"MaskPressure", 0x1101},
    {"RespRate", 0x1106},
    {"MinuteVent", 0x1105},
    {"PTB", 0x1107},
    {"PRS1PeakFlow", 0x115A},
    {"RespEvent", 0x1112},
    {"Ti", 0x110B},
    {"Te", 0x110A},
    {"IE", 0x1109},
    {"SleepStage", 0x2000},
    {"Inclination", 0x2991},
    {"Orientation", 0x2990},
    {"Motion", 0x2992},
    {"TestChan1", 0x111E},
    {"Prisma_ObstructLevel", 0xE440},
    {"Prisma_rRMV", 0xE442},
    {"Prisma_rMVFluctuation", 0xE441},
    {"Prisma_PressureMeasured", 0xE443},
    {"Prisma_FlowFull", 0xE444},
    {"WM_rRMV", 0xD140},
    {"PressureWave", 0x1210},
    {"FlowAbnormality", 0x1211},
    {"IERatio", 0x1212},
    {"RMVENT_AlvMinVent", 0xE218},
    {"RMVENT_SpontCyc", 0xE219},
    {"RMVENT_SpontTrig", 0xE21A},
    {"SteadyBreathing", 0x1201},
};

const GraphChannel kOximetryGraphChannels[] = {
    {"Pulse", 0x1800},
    {"SPO2", 0x1801},
    {"Perf. Index", 0x1805},
    {"Plethy", 0x1802},
    {"AWRespRate", 0x2100},
    {"AWHRV", 0x2101},
};

// Whether a chart draws square waves: by the SquareWavePlots setting, always, or never.
enum class Square { Setting, Always, Off };

// A graph whose only chart plots its own channel, with the session strip under it where asked.
struct ChannelChart
{
    const char *code;
    Square square;
    bool sessionBar;
};

const ChannelChart kChannelCharts[] = {
    {"Snore", Square::Always, false},
    {"FlowAbnormality", Square::Setting, false},
    {"PressureWave", Square::Setting, false},
    {"IERatio", Square::Setting, false},
    {"PTB", Square::Setting, false},
    {"PRS1PeakFlow", Square::Setting, false},
    {"Prisma_ObstructLevel", Square::Setting, false},
    {"Prisma_PressureMeasured", Square::Setting, false},
    {"Prisma_rRMV", Square::Setting, false},
    {"Prisma_rMVFluctuation", Square::Setting, false},
    {"Prisma_FlowFull", Square::Setting, false},
    {"WM_rRMV", Square::Setting, false},
    {"TestChan1", Square::Setting, false},
    {"MaskPressure", Square::Off, false},
    {"RespRate", Square::Setting, false},
    {"Inclination", Square::Off, false},
    {"Orientation", Square::Off, false},
    {"Motion", Square::Off, true},
    {"TidalVolume", Square::Setting, false},
    {"FLG", Square::Always, false},
    {"IE", Square::Off, false},
    {"Te", Square::Off, false},
    {"Ti", Square::Off, false},
    {"RMVENT_AlvMinVent", Square::Setting, false},
    {"RMVENT_SpontCyc", Square::Setting, false},
    {"RMVENT_SpontTrig", Square::Setting, false},
    {"Pulse", Square::Setting, true},
    {"SPO2", Square::Always, true},
    {"Perf. Index", Square::Off, false},
    {"Plethy", Square::Off, false},
    {"AWRespRate", Square::Setting, false},
    {"AWHRV", Square::Setting, false},
};

const QString kSleepFlagsName = QStringLiteral("SF");
const QString kAhiName = QStringLiteral("AHI");
const QString kEventBreakdownName = QStringLiteral("EventBreakdown");
const QString kTimeAtPressureName = QStringLiteral("TimeAtPressure");
const QString kLayoutName = QStringLiteral("Daily");
const QString kLogoImage = QStringLiteral(":/icons/logo-md.png");
const QString kSadFaceImage = QStringLiteral(":/icons/sadface.png");
const QString kDocumentHead = QStringLiteral(
    "<html><head><style>body { line-height: 0.95; }</style></head><body leftmargin=0 rightmargin=0 topmargin=0 "
    "marginwidth=0 marginheight=0>");

// Set while a reload runs; a nested one is only logged.
bool s_reloading = false;

ChannelID graphChannelId(const GraphChannel &entry)
{
    const QString code = QString::fromLatin1(entry.code);
    return schema::channel.contains(code) ? schema::channel[code].id() : entry.id;
}

QString shortDate(QDate date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

// Calls f with the code and id of each channel that gets a graph, in graph order.
template <typename F>
void forEachGraphChannel(F f)
{
    for (const GraphChannel &entry : kCpapGraphChannels)
        f(QString::fromLatin1(entry.code), graphChannelId(entry));
    for (const GraphChannel &entry : kOximetryGraphChannels)
        f(QString::fromLatin1(entry.code), graphChannelId(entry));
}

// The channels the profile's machines record.
QSet<ChannelID> recordedChannels()
{
    QList<ChannelID> recorded;
    for (Machine *machine : p_profile->GetMachines(MT_UNKNOWN))
        machine->availableChannels(recorded, 0);
    return QSet<ChannelID>(recorded.cbegin(), recorded.cend());
}

void applyLeakRedline()
{
    const CPAPSettings *cpap = p_profile ? p_profile->cpap : nullptr;
    const float redline = cpap && cpap->showLeakRedline() ? cpap->leakRedline() : 0.0F;
    schema::channel[ch::Leak].setUpperThreshold(redline);
}

} // namespace

QString channelGraphUnits(ChannelID id)
{
    const schema::Channel &channel = schema::channel[id];
    return channel.fullname() + QLatin1Char('\n') + channel.description() + QStringLiteral("\n(")
           + channel.units() + QLatin1Char(')');
}

Daily::Daily(QWidget *parent, gGraphView *shared)
    : QWidget(parent),
      hideAllEventsText(tr("Hide All Events")),
      showAllEventsText(tr("Show All Events")),
      hideAllGraphsText(tr("Hide All Graphs")),
      showAllGraphsText(tr("Show All Graphs")),
      ui(new Ui::Daily)
{
    sectionOpen.set();
    qDebug() << "Daily::Daily(): Creating new Daily object";

    ui->setupUi(this);
    new NarrowBarButtons(ui->frame, {ui->graphHelp, ui->layout});
    ui->JournalNotesBold->setShortcut(QKeySequence::Bold);
    ui->JournalNotesItalic->setShortcut(QKeySequence::Italic);
    ui->JournalNotesUnderline->setShortcut(QKeySequence::Underline);

    lastLoadedDay = nullptr;
    leakChart = nullptr;
    setSidebarVisible(true);

    graphLayout = new QHBoxLayout();
    graphLayout->setSpacing(0);
    graphLayout->setContentsMargins(0, 0, 0, 0);

    dateDisplay = new MyLabel(this);
    dateDisplay->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont font = dateDisplay->font();
    font.setPointSizeF(float(font.pointSizeF()) * 1.3F);
    dateDisplay->setFont(font);
    QPalette palette = dateDisplay->palette();
    palette.setBrush(QPalette::Base, QBrush(Qt::blue, Qt::SolidPattern));
    dateDisplay->setPalette(palette);
    ui->sessionBarLayout->addWidget(dateDisplay, 1);

    ui->calNavWidget->setMinimumHeight(ui->calNavWidget->height());
    ui->calNavWidget->setMaximumHeight(ui->calNavWidget->height());

    auto *details = new QWidget(ui->tabWidget);
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    webView = new MyTextBrowser(details);
    webView->setOpenLinks(false);
    detailsLayout->insertWidget(0, webView, 1);
    addSessionBar(detailsLayout);
    ui->tabWidget->insertTab(0, details, QIcon(), tr("Details"));

    ui->graphFrame->setLayout(graphLayout);
    ui->graphMainArea->setAutoFillBackground(false);

    GraphView = new gGraphView(ui->graphFrame, shared, nullptr);
    GraphView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    GraphView->setEmptyImage(kLogoImage);

    snapGV = new gGraphView(GraphView, nullptr, nullptr);
    snapGV->setMinimumSize(172, 172);
    snapGV->setShowSeparators(false);
    snapGV->hide();

    scrollbar = new MyScrollBar(ui->graphFrame);
    scrollbar->setOrientation(Qt::Vertical);
    scrollbar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    scrollbar->setMaximumWidth(20);
    ui->bookmarkTable->setColumnCount(2);
    ui->bookmarkTable->setColumnWidth(0, 70);
    GraphView->setScrollBar(scrollbar);
    graphLayout->addWidget(GraphView, 1);
    graphLayout->addWidget(scrollbar, 0);

    const int defaultHeight = appSettings ? appSettings->graphHeight() : 180;
    sleepFlagsGraph = new gGraph(kSleepFlagsName, GraphView, txtEventFlags, txtEventFlags, defaultHeight);
    graphlist[kSleepFlagsName] = sleepFlagsGraph;
    sleepFlagsGraph->setPinned(true);

    // Without a profile, or one without its settings, the page keeps only what it has so far;
    // every member the destructor touches is set by now.
    if (!p_profile) {
        qDebug() << "In daily, p_profile is NULL";
        return;
    }
    addChannelGraphs(defaultHeight);
    if (!p_profile->general) {
        qDebug() << "In daily, p_profile->general is NULL";
        return;
    }
    addLayers();

    QTextCharFormat weekend;
    weekend.setForeground(QBrush(Qt::black, Qt::SolidPattern));
    ui->calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    ui->calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    ui->calendar->setFirstDayOfWeek(firstDayOfWeekFromLocale());
    ui->tabWidget->setCurrentWidget(details);

    connect(webView, &QTextBrowser::anchorClicked, this, &Daily::Link_clicked);

    // Shown on the display as well; the slot would also rescale a view that has no day yet.
    const int windowSize = int(p_profile->general->eventWindowSize());
    {
        const QSignalBlocker blocker(ui->evViewSlider);
        ui->evViewSlider->setValue(windowSize);
    }
    ui->evViewLCD->display(windowSize);

    icon_on = new QIcon(QStringLiteral(":/icons/session-on.png"));
    icon_off = new QIcon(QStringLiteral(":/icons/session-off.png"));
    icon_up_down = new QIcon(QStringLiteral(":/icons/up-down.png"));
    icon_warning = new QIcon(QStringLiteral(":/icons/warning.png"));
    addComboDelegates();

    ui->splitter->hide();

    GraphView->setEmptyImage(kLogoImage);
    GraphView->setEmptyText(txtNoDataAvailable);
    previous_date = QDate();

    const bool calendarVisible = appSettings && appSettings->calendarVisible();
    ui->calButton->setChecked(calendarVisible);
    ui->calendarFrame->setVisible(calendarVisible);
    if (appSettings)
        appSettings->setCalendarVisible(calendarVisible);
    ui->calButton->setArrowType(Qt::ArrowType(2 - int(calendarVisible)));

    GraphView->resetLayout();
    GraphView->saveDefaultGraphOrder();
    GraphView->LoadSettings(kLayoutName, QString());

    connect(GraphView, &gGraphView::updateCurrentTime, this, &Daily::on_LineCursorUpdate);
    connect(GraphView, &gGraphView::updateRange, this, &Daily::on_RangeUpdate);
    connect(GraphView, &gGraphView::GraphsChanged, this, &Daily::updateGraphCombo);

    ui->JournalNotes->installEventFilter(this);
    addSearchTab();
    initSectionFlags(false);
    setup_ZombieUIWidgets(0, p_profile->appearance && p_profile->appearance->zombieMode(), true);
}

void Daily::addChannelGraphs(int defaultHeight)
{
    // No machine at all gives every graph.
    const QSet<ChannelID> available = recordedChannels();
    forEachGraphChannel([&](const QString &code, ChannelID id) {
        if (!available.isEmpty() && !available.contains(id))
            return;
        if (graphlist.contains(code))
            qDebug() << "Ignoring duplicate graph code" << id << code;
        else
            graphlist[code] = new gGraph(code, GraphView, schema::channel[id].label(), channelGraphUnits(id),
                                         defaultHeight);
    });
}

void Daily::addNewChannelGraphs()
{
    // A page made without the profile's settings has no layers to give a graph.
    if (!p_profile || !p_profile->general)
        return;
    const QSet<ChannelID> available = recordedChannels();
    QList<QPair<QString, ChannelID>> channels;
    forEachGraphChannel([&channels](const QString &code, ChannelID id) { channels.append({code, id}); });

    const int defaultHeight = appSettings ? appSettings->graphHeight() : 180;
    // From the last channel back, so that each new graph goes before the graph that follows it
    // when the page is made with it.
    gGraph *following = graphlist.value(kAhiName, nullptr);
    bool added = false;
    for (auto it = channels.crbegin(); it != channels.crend(); ++it) {
        const auto &[code, id] = *it;
        if (gGraph *existing = graphlist.value(code, nullptr)) {
            following = existing;
            continue;
        }
        if (!available.contains(id))
            continue;
        auto *graph = new gGraph(code, GraphView, schema::channel[id].label(), channelGraphUnits(id), defaultHeight);
        graphlist[code] = graph;
        addChannelLayers(graph);
        GraphView->moveGraphBefore(graph, following);
        following = graph;
        added = true;
    }
    if (added)
        GraphView->updateScale();
}

void Daily::addLayers()
{
    const int defaultHeight = appSettings ? appSettings->graphHeight() : 180;
    const bool square = appSettings && appSettings->squareWavePlots();
    const bool rdi = p_profile->general->calculateRDI();
    const ChannelID ahiChannel = rdi ? ch::RDI : ch::AHI;

    // The channel graphs made so far: the page's own graphs join the list below.
    const QList<gGraph *> channelGraphs = graphlist.values();

    gGraph *ahi = new gGraph(kAhiName, GraphView, rdi ? txtRDI : txtAHI, channelGraphUnits(ahiChannel), defaultHeight);
    graphlist[kAhiName] = ahi;
    gGraph *eventBreakdown =
        new gGraph(kEventBreakdownName, snapGV, tr("Breakdown"), tr("events"), 172);
    graphlist[kEventBreakdownName] = eventBreakdown;
    eventBreakdown->setMargins(0, 0, 0, 0);

    flagsGroup = new gFlagsGroup();
    sleepFlagsGraph->AddLayer(flagsGroup, PlaceCentre);
    sleepFlagsGraph->setZoomLocked(true);
    sleepFlagsGraph->AddLayer(new gShadowArea(QColor(40, 40, 40, 40), Qt::blue), PlaceCentre);
    sleepFlagsGraph->AddLayer(new gLabelArea(flagsGroup), PlaceLeft, 60);
    sleepFlagsGraph->AddLayer(new gXAxis(Qt::black, false), PlaceBottom, 0, 30);

    for (gGraph *graph : channelGraphs) {
        if (graph != sleepFlagsGraph)
            addChannelLayers(graph);
    }

    gGraph *timeAtPressure = new gGraph(kTimeAtPressureName, GraphView, tr("Time at Pressure"),
                                        tr("Time at Pressure"), defaultHeight);
    graphlist[kTimeAtPressureName] = timeAtPressure;
    addPendingLayers(eventBreakdown, timeAtPressure);
    timeAtPressure->AddLayer(new gXAxisPressure(Qt::black), PlaceBottom, 30, 0);
    timeAtPressure->setBlockSelect(true);

    ahi->AddLayer(new gXGrid(Qt::black), PlaceCentre);
    ahi->AddLayer(new gLineChart(ahiChannel, square, false), PlaceCentre);
    ahi->AddLayer(new gYAxis(Qt::black), PlaceLeft, 60);
    ahi->AddLayer(new gXAxis(Qt::black, true), PlaceBottom, 0, 30);

    applyLeakRedline();
}

void Daily::addChannelLayers(gGraph *graph)
{
    const QString &code = graph->name();
    const bool square = appSettings && appSettings->squareWavePlots();
    const auto is = [&code](ChannelID id) { return code == schema::channel[id].code(); };
    const auto lineChart = [graph](ChannelID id, bool squared) {
        auto *chart = new gLineChart(id, squared, false);
        graph->AddLayer(chart, PlaceCentre);
        return chart;
    };
    // The sleep stages draw their own axes and no grid.
    const bool ownAxes = is(ch::SleepStage);
    if (!ownAxes)
        graph->AddLayer(new gXGrid(Qt::black), PlaceCentre);

    if (is(ch::FlowRate)) {
        lineChart(ch::FlowRate, false)->setMinimumHeight(80);
    } else if (is(ch::Pressure)) {
        gLineChart *pressure = lineChart(ch::Pressure, square);
        for (ChannelID plot : {ch::EPAP, ch::IPAPLo, ch::IPAP, ch::IPAPHi, ch::EEPAP})
            pressure->addPlot(plot, square);
        for (ChannelID plot : {ch::PressureSet, ch::EPAPSet, ch::IPAPSet})
            pressure->addPlot(plot, false);
    } else if (is(ch::Leak)) {
        leakChart = lineChart(ch::Leak, square);
        leakChart->addPlot(ch::LeakTotal, square);
        leakChart->addPlot(ch::MaxLeak, square);
    } else if (is(ch::SteadyBreathing)) {
        if (p_profile->cpap && p_profile->cpap->steadyBreathing() == 2)
            lineChart(ch::SteadyBreathing, false);
    } else if (is(ch::MinuteVent)) {
        lineChart(ch::MinuteVent, square)->addPlot(ch::TgMV, square);
    } else if (ownAxes) {
        auto *chart = new gSleepStageChart(ch::SleepStage);
        graph->AddLayer(chart, PlaceCentre);
        graph->AddLayer(new gLabelArea(chart), PlaceLeft, 60);
        graph->AddLayer(new gXAxis(Qt::black, true), PlaceBottom, 0, 30);
    } else if (schema::channel.contains(code)) {
        // One chart of its own channel, found by code as loader channels may carry ids of their loaders.
        for (const ChannelChart &entry : kChannelCharts) {
            if (code != QLatin1String(entry.code))
                continue;
            const bool squared = entry.square == Square::Always || (entry.square == Square::Setting && square);
            lineChart(schema::channel[code].id(), squared);
            if (entry.sessionBar)
                graph->AddLayer(new gSessionBarLayer(), PlaceCentre);
            break;
        }
    }

    if (is(ch::PTB) || is(ch::SPO2))
        graph->setForceMaxY(100);
    if (!ownAxes) {
        graph->AddLayer(new gYAxis(Qt::black), PlaceLeft, 60);
        graph->AddLayer(new gXAxis(Qt::black, true), PlaceBottom, 0, 30);
    }
}

void Daily::addPendingLayers(gGraph *eventBreakdown, gGraph *timeAtPressure)
{
    struct Slice
    {
        ChannelID code;
        QString label;
        QColor colour;
    };
    QList<Slice> slices = {
        {ch::Hypopnea, txtFlagH, QColor(64, 64, 255)},
        {ch::ObstructiveHypopnea, txtFlagOH, QColor(48, 144, 208)},
        {ch::CentralHypopnea, txtFlagCH, QColor(208, 96, 208)},
        {ch::Apnea, txtFlagUA, QColor(32, 128, 32)},
        {ch::Obstructive, txtFlagOA, QColor(64, 175, 191)},
        {ch::ClearAirway, txtFlagCA, QColor(178, 84, 205)},
        {ch::AllApnea, txtFlagA, QColor(64, 175, 191)},
        {ch::RERA, txtFlagRE, QColor(255, 255, 128)},
        {ch::NRI, txtFlagNR, QColor(0, 128, 64)},
        {ch::FlowLimit, txtFlagFL, QColor(64, 64, 64)},
        {ch::SensAwake, txtFlagSA, QColor(64, 192, 64)},
    };
    if (appSettings && appSettings->userEventPieChart()) {
        slices.append({ch::UserFlag1, tr("UF1"), QColor(224, 224, 224)});
        slices.append({ch::UserFlag2, tr("UF2"), QColor(192, 192, 224)});
    }
    auto *pie = new gSegmentChart(SegmentChartStyle::Pie, Qt::white, Qt::black);
    for (const Slice &slice : slices)
        pie->addSlice(slice.code, slice.colour, slice.label);
    eventBreakdown->AddLayer(pie, PlaceCentre);
    eventBreakdown->setMargins(0, 0, 0, 0);

    auto *minutes = new MinutesAtPressure();
    timeAtPressure->AddLayer(minutes, PlaceCentre);
    timeAtPressure->AddLayer(new gLabelArea(minutes), PlaceLeft, 60, 0);
}

void Daily::addSessionBar(QVBoxLayout *details)
{
    sessionbar = new SessionBar(details->parentWidget());
    sessionbar->setMinimumHeight(25);
    sessionbar->setMouseTracking(true);
    connect(sessionbar, &SessionBar::sessionClicked, this, &Daily::doToggleSession);
    details->insertWidget(1, sessionbar, 0);
}

void Daily::fillSessionBar(Day *day)
{
    if (!sessionbar)
        return;
    sessionbar->clear();
    if (!day)
        return;
    // The colour follows the session's place among all of the day's sessions.
    const QList<Session *> &sessions = day->sessions();
    for (int i = 0; i < sessions.size(); ++i) {
        if (sessions.at(i)->type() == MT_CPAP)
            sessionbar->add(sessions.at(i), i % 2 == 0 ? QColor("gold") : QColor("skyblue"));
    }
}

void Daily::addComboDelegates()
{
    ui->graphCombo->view()->setItemDelegate(new ComboCheckDelegate(this));
    ui->eventsCombo->view()->setItemDelegate(new ComboCheckDelegate(this));
}

void Daily::addSearchTab()
{
    searchTab = new DailySearchTab(this, ui->searchTab, ui->tabWidget);
}

void Daily::releasePendingWidgets()
{
    if (sessionbar)
        disconnect(sessionbar, &SessionBar::sessionClicked, this, &Daily::doToggleSession);
    delete searchTab;
    searchTab = nullptr;
}

Daily::~Daily()
{
    disconnect(GraphView, &gGraphView::updateCurrentTime, this, &Daily::on_LineCursorUpdate);
    disconnect(GraphView, &gGraphView::updateRange, this, &Daily::on_RangeUpdate);
    disconnect(GraphView, &gGraphView::GraphsChanged, this, &Daily::updateGraphCombo);
    disconnect(webView, &QTextBrowser::anchorClicked, this, &Daily::Link_clicked);
    releasePendingWidgets();
    ui->JournalNotes->removeEventFilter(this);

    if (previous_date.isValid())
        Unload(previous_date);
    // Without a profile the layout would land in a file of the working folder.
    if (p_profile)
        GraphView->SaveSettings(kLayoutName, QString());

    delete ui;
    delete icon_on;
    delete icon_off;
    delete icon_up_down;
    delete icon_warning;
    delete graphLayoutManager;
}

void Daily::initSectionFlags(bool keep)
{
    if (!keep) {
        const int bits = appSettings ? appSettings->leftSideBarEnable() : 0xff;
        for (int n = 0; n < int(sectionOpen.size()); ++n)
            sectionOpen[size_t(n)] = (bits >> n) & 1;
    }
    lastSectionOpen = true;
}

void Daily::set_ZombieUI(int value, bool setup)
{
    const bool zombieMode = p_profile && p_profile->appearance && p_profile->appearance->zombieMode();
    setup_ZombieUIWidgets(value, zombieMode, setup);
}

gGraph *Daily::eventBreakdownGraph() const
{
    return graphlist.value(kEventBreakdownName, nullptr);
}

void Daily::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    RedrawGraphs();
}

void Daily::RedrawGraphs()
{
    applyLeakRedline();
    dateDisplay->setFont(QApplication::font());
    GraphView->redraw();
}

void Daily::ResetGraphLayout()
{
    GraphView->resetLayout();
}

void Daily::setSidebarVisible(bool visible)
{
    const int width = visible && appSettings ? appSettings->dailyPanelWidth() : 0;
    qDebug() << "Daily::setSidebarVisible(): Daily Left Panel Width is" << width;
    ui->splitter_2->setStretchFactor(1, 1);
    ui->splitter_2->setSizes({width, this->width() - width});
    ui->splitter_2->setStretchFactor(1, 1);
}

void Daily::LoadDate(QDate date)
{
    if (!date.isValid()) {
        qDebug() << "Daily::LoadDate(): LoadDate called with invalid date";
        return;
    }
    {
        const QSignalBlocker blocker(ui->calendar);
        if (date.month() != previous_date.month() || date.year() != previous_date.year()) {
            for (int d = 1; d <= date.daysInMonth(); ++d)
                UpdateCalendarDay(QDate(date.year(), date.month(), d));
        }
        ui->calendar->setSelectedDate(date);
    }
    // The caller returns to the event loop before the page changes.
    QTimer::singleShot(0, this, &Daily::on_ReloadDay);
}

void Daily::on_calendar_selectionChanged()
{
    QTimer::singleShot(0, this, &Daily::on_ReloadDay);
}

void Daily::on_ReloadDay()
{
    if (s_reloading)
        qDebug() << "Daily::on_ReloadDay(): attempt to renter on_ReloadDay()";
    s_reloading = true;

    QElapsedTimer time;
    time.start();
    setCursor(Qt::WaitCursor);
    if (previous_date.isValid())
        Unload(previous_date);
    const qint64 unloadTime = time.restart();

    Load(ui->calendar->selectedDate());
    const qint64 loadTime = time.restart();

    GraphView->redraw();
    ui->calButton->setText(ui->calendar->selectedDate().toString(QLocale().dateFormat(QLocale::ShortFormat)));
    ui->calendar->setFocus(Qt::ActiveWindowFocusReason);
    ui->weightSpinBox->setDecimals(1);
    setCursor(Qt::ArrowCursor);
    const qint64 otherTime = time.elapsed();

    qDebug() << "Daily::on_ReloadDay(): Page change time (in ms): Unload =" << unloadTime << "Load =" << loadTime
             << "Other =" << otherTime;
    s_reloading = false;
}

void Daily::Load(QDate date)
{
    qDebug() << "Daily::Load(): Called for" << date.toString(Qt::TextDate) << "using"
             << QApplication::font().toString();
    setApplicationFont();
    // The engine's label paints plain text, so the date goes without markup.
    dateDisplay->setText(shortDate(date));
    previous_date = date;

    Day *day = p_profile ? p_profile->GetDay(date, MT_UNKNOWN) : nullptr;
    Machine *cpap = nullptr;
    Machine *oxi = nullptr;
    Machine *pos = nullptr;
    if (day) {
        cpap = day->machine(MT_CPAP);
        oxi = day->machine(MT_OXIMETER);
        pos = day->machine(MT_POSITION);
    } else {
        qWarning().noquote() << "Daily::Load(): Warning: unable to load day" << shortDate(date);
    }

    // Only the shown day keeps its events, unless the user keeps them all.
    if (!(appSettings && appSettings->memoryHog()) && lastLoadedDay && lastLoadedDay != day && p_profile) {
        for (Day *other : p_profile->dayMap()) {
            if (other && other->eventsLoaded() && other->holdCount() == 0)
                other->closeEvents();
        }
    }
    lastLoadedDay = day;

    for (int part = 1; part <= 10; ++part)
        sidePanelHtmlParts[size_t(part)].clear();
    sidePanelHtmlParts[0] = kDocumentHead;

    if (day)
        day->openEvents();
    addNewChannelGraphs();
    // The empty text describes this day alone: what an earlier day left is dropped first.
    GraphView->setEmptyText(txtNoDataAvailable);
    GraphView->setDay(day);
    UpdateEventsTree(ui->treeWidget, day);
    if (m_hooks.generateStatistics)
        m_hooks.generateStatistics();
    snapGV->setDay(day);
    updateGraphCombo();
    updateEventsCombo(day);

    bool compliance = false;
    float cpapHours = 0.0F;
    if (cpap) {
        cpapHours = day->cpapHours();
        if (cpapHours > 0 && GraphView->isEmpty())
            compliance = complianceOnly();
        if (cpapHours > 0) {
            sidePanelHtmlParts[1] = ahiBannerHtml(day, compliance);
            sidePanelHtmlParts[2] = deviceInformationHtml(day);
            lastSectionOpen = true;
            sidePanelHtmlParts[3] = sleepTimesHtml(day);
            QHash<ChannelID, double> eventIndexMap;
            sidePanelHtmlParts[4] = eventIndicesHtml(day, eventIndexMap);
            float total = 0.0F;
            for (ChannelID code : {ch::Obstructive, ch::Hypopnea, ch::AllApnea, ch::ObstructiveHypopnea,
                                   ch::CentralHypopnea, ch::ClearAirway, ch::Apnea, ch::RERA, ch::FlowLimit,
                                   ch::SensAwake})
                total += float(eventIndexMap.value(code, 0.0));
            sidePanelHtmlParts[5] = eventBreakdownHtml(day, total);
            lastSectionOpen = true;
        } else {
            QString html = QStringLiteral("<table cellspacing=0 cellpadding=0 border=0 width='100%'>\n");
            if (compliance) {
                html += QStringLiteral("<tr><td colspan=5 align='center'><b><h2>") + tr("no data :(")
                        + QStringLiteral("</h2></b></td></tr>");
                html += QStringLiteral("<tr><td colspan=5 align='center'><i>")
                        + tr("Sorry, this device only provides compliance data.")
                        + QStringLiteral("</i></td></tr>\n");
                html += QStringLiteral("<tr><td colspan=5 align='center'><i>")
                        + tr("Complain to your Equipment Provider!") + QStringLiteral("</i></td></tr>");
            } else {
                html += QStringLiteral("<tr><td colspan='5'>&nbsp;</td></tr>\n");
                if (!day->sessions().isEmpty()) {
                    html += QStringLiteral("<tr><td colspan=5 align='center'><font size='+3'>")
                            + tr("Sessions all off!") + QStringLiteral("</font></td></tr>");
                    html += QStringLiteral(
                        "<tr><td colspan=5 align='center'><img src='qrc:/icons/logo-md.png'></td></tr>");
                    html += QStringLiteral("<tr bgcolor='#89abcd'><td colspan=5 align='center'><i><font "
                                           "color=white size=+1>")
                            + tr("Sessions exist for this day but are switched off.")
                            + QStringLiteral("</font></i></td></tr>\n");
                    GraphView->setEmptyText(txtSessionsSwitchedOff);
                } else {
                    html += QStringLiteral("<tr><td colspan=5 align='center'><b><h2>") + tr("Impossibly short session")
                            + QStringLiteral("</h2></b></td></tr>");
                    html += QStringLiteral("<tr><td colspan=5 align='center'><i>") + tr("Zero hours??")
                            + QStringLiteral("</i></td></tr>");
                }
            }
            html += QStringLiteral("<tr><td colspan='5'>&nbsp;</td></tr>\n");
            html += QStringLiteral("</table><hr/>\n");
            sidePanelHtmlParts[6] = html;
        }
    } else {
        GraphView->setEmptyImage(kLogoImage);
        sidePanelHtmlParts[3] = sleepTimesHtml(day);
    }

    if (day) {
        sidePanelHtmlParts[8] = oximeterInformationHtml(day);
        sidePanelHtmlParts[9] = deviceSettingsHtml(day);
        sidePanelHtmlParts[10] = sessionInformationHtml(day);
    }

    bool statistics = false;
    bool nothingHere = false;
    if (cpap) {
        if (compliance)
            statistics = pos || oxi;
        else if (pos || oxi || day->hours() > 0)
            statistics = true;
        else
            nothingHere = cpapHours >= 0.0000001F;
    } else if (pos || oxi) {
        sidePanelHtmlParts[1] =
            QStringLiteral("<table cellspacing=0 cellpadding=0 border=0 width='100%'><tr><td colspan=5 "
                           "bgcolor='#89abcd' align=center><p title=''> &nbsp; <b><font size=+0 color=white>")
            + QStringLiteral("%1 %2 </b></td></tr></table>")
                  .arg(QString(), tr("No CPAP data is available for this day"));
        statistics = true;
    } else {
        nothingHere = true;
    }
    if (statistics) {
        sidePanelHtmlParts[7] = statisticsHtml(day);
    } else if (nothingHere) {
        sidePanelHtmlParts[1].clear();
        sidePanelHtmlParts[10].clear();
        sidePanelHtmlParts[7] =
            QStringLiteral("<table cellspacing=0 cellpadding=0 border=0 height=100% width=100%>"
                           "<tr height=25%><td align=center></td></tr>"
                           "<tr><td align=center><font size='+3'>")
            + tr("\"Nothing's here!\"")
            + QStringLiteral("</font></td></tr>"
                             "<tr><td align=center><img src='qrc:/icons/logo-md.png'></td></tr>"
                             "<tr height=5px><td align=center></td></tr>"
                             "<tr bgcolor='#89abcd'><td align=center><i><font size=+1 color=white>")
            + tr("No data is available for this day.")
            + QStringLiteral("</font></i></td></tr>"
                             "<tr height=25%><td align=center></td></tr>"
                             "</table>\n");
    }
    sidePanelHtmlParts[11] = QStringLiteral("</body></html>");

    fillSessionBar(cpap ? day : nullptr);
    webView->setHtml(sidePanelHtml(true));

    ui->JournalNotes->clear();
    ui->bookmarkTable->clearContents();
    ui->bookmarkTable->setRowCount(0);
    userHeight = p_profile && p_profile->user ? p_profile->user->height() : 0.0;
    {
        const QSignalBlocker spinBlocker(ui->ZombieSpinBox);
        const QSignalBlocker sliderBlocker(ui->ZombieSlider);
        ui->ZombieSpinBox->setValue(0);
        ui->ZombieSlider->setValue(0);
    }
    set_WeightUI(0);
    loadJournal(date);

    emit dateLoaded(date);
}

bool Daily::complianceOnly()
{
    for (ChannelID code : std::as_const(ahiChannels)) {
        if (p_profile->channelHasData(code)) {
            GraphView->setEmptyImage(kLogoImage);
            return false;
        }
    }
    GraphView->setEmptyText(txtSettingsAndComplianceOnly);
    GraphView->setEmptyImage(kSadFaceImage);
    return true;
}

void Daily::loadJournal(QDate date)
{
    Day *journalDay = p_profile ? p_profile->GetDay(date, MT_JOURNAL) : nullptr;
    // Only a date that has a journal gets its session here: one made for every date visited would
    // stay in memory empty and make the date count as a journal day. Edits make it when needed.
    Session *session = journalDay ? journalDay->firstSession(MT_JOURNAL) : nullptr;
    if (!session || session->settings().isEmpty())
        return;
    const QHash<ChannelID, QVariant> &settings = session->settings();

    if (settings.contains(ch::Journal))
        ui->JournalNotes->setHtml(settings.value(ch::Journal).toString());
    if (settings.contains(ch::Weight))
        set_WeightUI(settings.value(ch::Weight).toDouble());
    if (settings.contains(ch::FeelingMeter)) {
        const int value = std::clamp(settings.value(ch::FeelingMeter).toInt(), 0, 100);
        const bool zombieMode = p_profile->appearance && p_profile->appearance->zombieMode();
        const QSignalBlocker spinBlocker(ui->ZombieSpinBox);
        const QSignalBlocker sliderBlocker(ui->ZombieSlider);
        ui->ZombieSlider->setValue(value);
        ui->ZombieSpinBox->setValue(zombieMode ? value : value / 10);
    }
    if (settings.contains(ch::BookmarkStart)) {
        const QVariantList starts = settings.value(ch::BookmarkStart).toList();
        const QVariantList ends = settings.value(ch::BookmarkEnd).toList();
        const QStringList notes = settings.value(ch::BookmarkNotes).toStringList();
        if (!starts.isEmpty()) {
            // Bookmarks are stored in device time and shown corrected.
            qint64 offset = 0;
            if (Day *cpapDay = p_profile->GetDay(date, MT_CPAP)) {
                for (Session *s : cpapDay->sessions()) {
                    if (s && s->type() == MT_CPAP) {
                        offset = s->clockOffset();
                        break;
                    }
                }
            }
            set_BookmarksUI(starts, ends, notes, offset);
        }
    }
}

void Daily::Unload(QDate date)
{
    if (!date.isValid())
        date = previous_date;
    if (!date.isValid()) {
        GraphView->setDay(nullptr);
        return;
    }
    set_JournalNotesHtml(date, ui->JournalNotes->toHtml());

    Day *journalDay = p_profile ? p_profile->GetDay(date, MT_JOURNAL) : nullptr;
    Session *session = nullptr;
    if (journalDay) {
        session = journalDay->firstSession(MT_JOURNAL);
        if (!session)
            session = GetOrCreateJournalSession(date);
    }
    if (session && session->IsChanged()) {
        static const QList<ChannelID> contentKeys = {ch::Journal, ch::Weight, ch::BMI, ch::FeelingMeter};
        const QHash<ChannelID, QVariant> &settings = session->settings();
        const bool hasContent =
            std::any_of(contentKeys.cbegin(), contentKeys.cend(),
                        [&settings](ChannelID code) { return settings.contains(code); })
            || !settings.value(ch::BookmarkStart).toList().isEmpty();
        if (hasContent) {
            session->settings()[ch::LastUpdated] = QDateTime::currentDateTime();
            if (!session->StoreToDatabase())
                qWarning() << "Daily::Unload(): could not store the journal of" << date;
            session->setChanged(false);
            session->setEventsLoaded(false);
        } else {
            deleteJournalSession(session, date);
        }
    }
    UpdateCalendarDay(date);
}

void Daily::ReloadGraphs()
{
    GraphView->setDay(nullptr);
    ui->splitter->show();

    QDate date;
    if (p_profile)
        date = std::max(p_profile->lastDay(MT_CPAP), p_profile->lastDay(MT_OXIMETER));
    if (!date.isValid())
        date = ui->calendar->selectedDate();

    for (int d = 1; d <= date.daysInMonth(); ++d)
        UpdateCalendarDay(QDate(date.year(), date.month(), d));
    {
        const QSignalBlocker blocker(ui->calendar);
        ui->calendar->setSelectedDate(date);
    }
    Load(date);
    ui->calButton->setText(ui->calendar->selectedDate().toString(QLocale().dateFormat(QLocale::ShortFormat)));
    GraphView->redraw();
}

void Daily::on_calendar_currentPageChanged(int year, int month)
{
    const QDate first(year, month, 1);
    for (int d = 1; d <= first.daysInMonth(); ++d)
        UpdateCalendarDay(QDate(year, month, d));
}

void Daily::UpdateCalendarDays(const QList<QDate> &dates)
{
    for (const QDate &date : dates) {
        if (date.isValid())
            UpdateCalendarDay(date);
    }
}

void Daily::UpdateCalendarDay(QDate date)
{
    QFont font = ui->calendar->font();
    font.setPointSize(10);
    ui->calendar->setFont(font);
    if (!p_profile)
        return;

    Day *cpapDay = p_profile->FindDay(date, MT_CPAP);
    Day *oxiDay = p_profile->FindDay(date, MT_OXIMETER);
    const bool hasOxi = oxiDay
                        || (cpapDay
                            && (cpapDay->channelHasData(ch::SPO2) || cpapDay->channelHasData(ch::Pulse)
                                || cpapDay->channelHasData(ch::Motion)));
    Day *journalDay = p_profile->FindDay(date, MT_JOURNAL);
    Day *stageDay = p_profile->FindDay(date, MT_SLEEPSTAGE);
    Day *positionDay = p_profile->FindDay(date, MT_POSITION);
    bool hasBookmark = false;
    if (journalDay && journalDay->settingExists(ch::BookmarkStart)) {
        const Session *session = journalDay->firstSession(MT_JOURNAL);
        hasBookmark = session && !session->settings().value(ch::BookmarkStart).toList().isEmpty();
    }

    QTextCharFormat format;
    format.setFontWeight(600);
    if (cpapDay && hasOxi) {
        format.setForeground(QBrush(Qt::red));
        format.setFontWeight(900);
    } else if (cpapDay) {
        format.setForeground(QBrush(Qt::blue));
        format.setFontWeight(900);
    } else if (hasOxi) {
        format.setForeground(QBrush(Qt::darkGreen));
        format.setFontWeight(900);
    }
    if (journalDay)
        format.setFontUnderline(true);
    if (hasBookmark)
        format.setFontItalic(true);
    if (stageDay)
        format.setBackground(QBrush(QColor(QStringLiteral("blanchedalmond"))));
    if (positionDay)
        format.setFontOverline(true);
    ui->calendar->setDateTextFormat(date, format);
    ui->calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
}

QString Daily::sidePanelHtml(bool withPie) const
{
    QString html;
    for (size_t part = 0; part < sidePanelHtmlParts.size(); ++part) {
        if (part == 5 && !(withPie && appSettings && appSettings->enablePieChart()))
            continue;
        html += sidePanelHtmlParts[part];
    }
    return html;
}

void Daily::reloadSidebarHtml()
{
    if (webView && !sidePanelHtmlParts[0].isEmpty())
        webView->setHtml(sidePanelHtml(true));
}

void Daily::hideForScreenshot()
{
    setScreenshotPartsVisible(false);
}

void Daily::showAfterScreenshot()
{
    setScreenshotPartsVisible(true);
}

void Daily::setScreenshotPartsVisible(bool visible)
{
    if (!appSettings)
        return;
    if (appSettings->calendarVisible())
        ui->calendarFrame->setVisible(visible);
    if (appSettings->enablePieChart())
        webView->setHtml(sidePanelHtml(visible));
}
