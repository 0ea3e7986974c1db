#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"
#include "graphs/gLineOverlayBar.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QPainter>

#include <climits>
#include <memory>

namespace {

qint64 minute(double m)
{
    return DayFixture::at(1) + qint64(m * 60000.0);
}

// Timed values of a channel, one a minute from 01:00, made known to the session's machine.
void addValues(Session *s, ChannelID code, const QList<qint16> &values, double fromMinute = 0)
{
    QList<TimedValue> events;
    for (int i = 0; i < values.size(); ++i)
        events.append({minute(fromMinute + i), values[i]});
    addEvents(*s, code, events);
    announceChannel(*s, code);
}

QString lineName(const DottedLine &line)
{
    static const char *kinds[] = {"Zero", "Min", "Mid", "Pct", "Max", "Upper", "Lower"};
    return schema::channel[line.code()].code() + QLatin1Char(':') + QLatin1String(kinds[line.type()]);
}

QString lineNames(const QList<DottedLine> &lines)
{
    QStringList names;
    for (const DottedLine &line : lines)
        names.append(lineName(line));
    return names.join(QLatin1Char(','));
}

// A chart that shows the x bounds SetDay stored.
class OpenChart : public gLineChart
{
public:
    using gLineChart::gLineChart;
    QList<qint64> storedBounds() const { return {storedMinX(), storedMaxX()}; }
};

QString label(ChannelID code)
{
    return schema::channel[code].label();
}

} // namespace

class tst_lineChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructorDefaults_data();
    void constructorDefaults();
    void boundsFromEnabledSessions();
    void nullDayKeepsOverlays();
    void papModeSwitchesPressuresOn_data();
    void papModeSwitchesPressuresOn();
    void maskPressureHiReplacesForGood();
    void flagOverlays_data();
    void flagOverlays();
    void emptinessAndYBounds();
    void dottedLinesPerChannel_data();
    void dottedLinesPerChannel();
    void dottedLineValues();
    void switchesSurviveDays();
    void cursorReadout_data();
    void cursorReadout();
    void paintsCursorLinesAndLegends();
    void readoutKeepsClearOfLegends_data();
    void readoutKeepsClearOfLegends();
    void cloneCopiesSwitchesNotOverlays();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_lineChart::initTestCase()
{
    initializeStrings();
    initGraphGlobals();
}

void tst_lineChart::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_lineChart::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_lineChart::constructorDefaults_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("leakLine");
    QTest::newRow("leak starts with its redline") << "Leak" << true;
    QTest::newRow("flow rate starts with nothing") << "FlowRate" << false;
    QTest::newRow("pressure starts with nothing") << "Pressure" << false;
}

void tst_lineChart::constructorDefaults()
{
    QFETCH(QString, channel);
    QFETCH(bool, leakLine);
    DayFixture f;
    const ChannelID code = schema::channel[channel].id();

    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 100);
    auto *chart = new gLineChart(code, true);
    graph->AddLayer(chart);
    QCOMPARE(graph->getLineChart(), chart);
    QCOMPARE(chart->layerType(), KindLineChart);
    QCOMPARE(chart->codes(), QList<ChannelID>{code});
    QCOMPARE(chart->squareFlags(), QList<bool>{true});
    QVERIFY(chart->plotEnabled(code));
    int on = 0;
    for (const auto &kinds : chart->dotSwitches())
        on += int(std::count(kinds.cbegin(), kinds.cend(), true));
    QCOMPARE(on, leakLine ? 1 : 0);
    QCOMPARE(chart->dotEnabled(ch::Leak, UpperThresholdLine), leakLine);
    QVERIFY(chart->isEmpty());
}

void tst_lineChart::boundsFromEnabledSessions()
{
    DayFixture f;
    Session *a = f.addHours(f.cpap, 1, 2);
    addValues(a, ch::Pressure, {6, 8, 10}, 0);
    Session *b = f.addHours(f.cpap, 2, 3);
    addValues(b, ch::Pressure, {12, 5, 7}, 70);
    Session *off = f.addHours(f.cpap, 0, 4);
    addValues(off, ch::Pressure, {1, 30}, -50);
    off->setEnabled(false);

    OpenChart chart(ch::Pressure);
    chart.SetDay(f.day);
    QCOMPARE(chart.storedBounds(), (QList<qint64>{minute(0), minute(72)}));
    QCOMPARE(chart.Layer::MinY(), 5.0F);
    QCOMPARE(chart.Layer::MaxY(), 12.0F);
    QCOMPARE(chart.physMinY(), std::min(a->physMin(ch::Pressure), b->physMin(ch::Pressure)));
    QCOMPARE(chart.physMaxY(), b->physMax(ch::Pressure));
    QVERIFY(chart.physMaxY() >= 12.0F);
    // The x range the graph asks for is the whole day's.
    QCOMPARE(chart.MinX(), f.day->first());
    QVERIFY(!chart.isEmpty());
}

void tst_lineChart::nullDayKeepsOverlays()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::FlowRate, {1, -1});
    addValues(s, ch::Obstructive, {10});

    OpenChart chart(ch::FlowRate);
    chart.SetDay(f.day);
    QCOMPARE(chart.flagOverlays().size(), 1);
    const int lines = int(chart.dotLines().size());
    chart.SetDay(nullptr);
    QCOMPARE(chart.flagOverlays().size(), 1);
    QCOMPARE(int(chart.dotLines().size()), lines);
    QCOMPARE(chart.storedBounds(), (QList<qint64>{0, 0}));
    QCOMPARE(chart.Layer::MaxY(), 0.0F);
    QVERIFY(chart.isEmpty());
}

void tst_lineChart::papModeSwitchesPressuresOn_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("on");
    QTest::newRow("APAP") << 2 << true << false;
    QTest::newRow("fixed bi-level") << 3 << true << true;
    QTest::newRow("servo") << 7 << true << true;
    QTest::newRow("bi-level in a disabled session") << 3 << false << false;
}

void tst_lineChart::papModeSwitchesPressuresOn()
{
    QFETCH(int, mode);
    QFETCH(bool, enabled);
    QFETCH(bool, on);
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    s->settings()[ch::PAPMode] = mode;
    s->setEnabled(enabled);

    gLineChart chart(ch::Pressure);
    chart.addPlot(ch::EPAP, false);
    chart.addPlot(ch::IPAP, false);
    for (ChannelID c : {ch::Pressure, ch::EPAP, ch::IPAP})
        chart.setPlotEnabled(c, false);
    chart.SetDay(f.day);
    for (ChannelID c : {ch::Pressure, ch::EPAP, ch::IPAP})
        QCOMPARE(chart.plotEnabled(c), on);
}

void tst_lineChart::maskPressureHiReplacesForGood()
{
    DayFixture f;
    Session *plain = f.addHours(f.cpap, 1, 2);
    addValues(plain, ch::MaskPressure, {4, 6});
    Session *hi = f.addHours(f.cpap, 2, 3);
    addValues(hi, ch::MaskPressureHi, {5, 9}, 65);

    schema::channel[ch::MaskPressureHi].setEnabled(false);
    gLineChart chart(ch::MaskPressure);
    chart.SetDay(f.day);
    schema::channel[ch::MaskPressureHi].setEnabled(true);
    QCOMPARE(chart.codes(), QList<ChannelID>{ch::MaskPressureHi});
    QVERIFY(!chart.plotEnabled(ch::MaskPressureHi));
    // The plain session came first and had no high channel yet: both widen the bounds.
    QCOMPARE(chart.Layer::MinY(), 4.0F);
    QCOMPARE(chart.Layer::MaxY(), 9.0F);
    QCOMPARE(lineNames(chart.dotLines()), QStringLiteral("MaskPressureHi:Max,MaskPressureHi:Min"));

    // A later day without the high channel still plots the high one.
    DayFixture other;
    addValues(other.addHours(other.cpap, 1, 2), ch::MaskPressure, {4, 6});
    chart.SetDay(other.day);
    QCOMPARE(chart.codes(), QList<ChannelID>{ch::MaskPressureHi});
    QVERIFY(chart.isEmpty());
}

void tst_lineChart::flagOverlays_data()
{
    QTest::addColumn<QString>("lead");
    QTest::addColumn<int>("overlayType");
    // "code:switch:type:mode" of each overlay made, in channel order
    QTest::addColumn<QStringList>("overlays");
    QTest::addColumn<QStringList>("switchedOn");

    QTest::newRow("flow rate, bars") << "FlowRate" << 0
                                     << QStringList{"Obstructive:0:0", "LeakSpan:2:0", "SPO2Drop:0:0"}
                                     << QStringList{"ClearAirway", "Obstructive", "LeakSpan"};
    QTest::newRow("flow rate, markers") << "FlowRate" << 1
                                        << QStringList{"Obstructive:0:1", "LeakSpan:2:1", "SPO2Drop:0:1"}
                                        << QStringList{"ClearAirway", "Obstructive", "LeakSpan"};
    QTest::newRow("leak") << "Leak" << 0 << QStringList{"Obstructive:0:1", "LeakSpan:2:1", "SPO2Drop:0:1"}
                          << QStringList{"LeakSpan"};
    QTest::newRow("pressure") << "Pressure" << 0 << QStringList{"Obstructive:0:1", "LeakSpan:2:1", "SPO2Drop:0:1"}
                              << QStringList();
}

void tst_lineChart::flagOverlays()
{
    QFETCH(QString, lead);
    QFETCH(int, overlayType);
    QFETCH(QStringList, overlays);
    QFETCH(QStringList, switchedOn);
    appSettings->setOverlayType(overlayType);

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, schema::channel[lead].id(), {5, 6});
    addValues(s, ch::Obstructive, {10});
    addValues(s, ch::LeakSpan, {30});
    // Known to the machine, but without events in this day: a switch, no overlay.
    s->s_availableChannels.append(ch::ClearAirway);
    f.cpap->registerSessionChannels(s);
    addValues(f.addHours(f.oximeter, 1, 2), ch::SPO2Drop, {3});

    gLineChart chart(schema::channel[lead].id());
    chart.SetDay(f.day);
    QStringList made;
    for (ChannelID fc : f.day->getSortedMachineChannels(schema::FLAG | schema::MINOR_FLAG | schema::SPAN)) {
        const gLineOverlayBar *overlay = chart.flagOverlays().value(fc);
        if (!overlay)
            continue;
        QCOMPARE(overlay->code(), fc);
        QCOMPARE(overlay->label(), label(fc));
        QCOMPARE(overlay->day(), f.day);
        made.append(QStringLiteral("%1:%2:%3")
                        .arg(schema::channel[fc].code())
                        .arg(int(overlay->flagType()))
                        .arg(overlay->displayMode()));
    }
    std::sort(made.begin(), made.end());
    std::sort(overlays.begin(), overlays.end());
    QCOMPARE(made, overlays);

    QStringList on;
    for (auto it = chart.flagSwitches().cbegin(); it != chart.flagSwitches().cend(); ++it)
        if (it.value())
            on.append(schema::channel[it.key()].code());
    std::sort(on.begin(), on.end());
    std::sort(switchedOn.begin(), switchedOn.end());
    QCOMPARE(on, switchedOn);
    QVERIFY(chart.flagSwitches().contains(ch::ClearAirway));

    // The user's choice stays over the next day.
    chart.setFlagsEnabled(ch::Obstructive, false);
    chart.SetDay(f.day);
    QVERIFY(!chart.flagsEnabled(ch::Obstructive));
    QCOMPARE(chart.flagOverlays().size(), 3);
}

void tst_lineChart::emptinessAndYBounds()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::Pressure, {4, 11});
    addValues(s, ch::EPAP, {3, 6});

    gLineChart chart(ch::Pressure);
    chart.addPlot(ch::EPAP, false);
    chart.addPlot(ch::IPAP, false);
    QCOMPARE(chart.MinY(), 0.0F);
    chart.SetDay(f.day);
    QCOMPARE(chart.MinY(), 3.0F);
    QCOMPARE(chart.MaxY(), 11.0F);

    chart.setPlotEnabled(ch::Pressure, false);
    QCOMPARE(chart.MinY(), 3.0F);
    QCOMPARE(chart.MaxY(), 6.0F);

    // Nothing plotted: no y range, though the chart is not empty.
    chart.setPlotEnabled(ch::EPAP, false);
    QVERIFY(!chart.isEmpty());
    QCOMPARE(chart.MinY(), 0.0F);
    QCOMPARE(chart.MaxY(), 0.0F);

    s->setEnabled(false);
    QVERIFY(chart.isEmpty());
}

void tst_lineChart::dottedLinesPerChannel_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("lines");
    QTest::newRow("flow rate") << QStringList{"FlowRate"} << "FlowRate:Zero";
    QTest::newRow("leak") << QStringList{"Leak"} << "Leak:Max,Leak:Pct,Leak:Mid,Leak:Min,Leak:Upper";
    QTest::newRow("SpO2") << QStringList{"SPO2"} << "SPO2:Max,SPO2:Pct,SPO2:Mid,SPO2:Min,SPO2:Lower";
    QTest::newRow("pulse") << QStringList{"Pulse"}
                           << "Pulse:Max,Pulse:Pct,Pulse:Mid,Pulse:Min,Pulse:Upper,Pulse:Lower";
    QTest::newRow("mask pressure") << QStringList{"MaskPressure"} << "MaskPressure:Max,MaskPressure:Min";
    QTest::newRow("snore") << QStringList{"Snore"} << "Snore:Max,Snore:Pct,Snore:Mid";
    QTest::newRow("AHI") << QStringList{"AHI"} << "AHI:Max,AHI:Pct,AHI:Mid";
    QTest::newRow("flow rate after pressure") << QStringList{"Pressure", "FlowRate"}
                                              << "Pressure:Max,Pressure:Pct,Pressure:Mid,Pressure:Min";
    QTest::newRow("a channel twice") << QStringList{"EPAP", "EPAP"}
                                     << "EPAP:Max,EPAP:Pct,EPAP:Mid,EPAP:Min,EPAP:Max,EPAP:Pct,EPAP:Mid,EPAP:Min";
}

void tst_lineChart::dottedLinesPerChannel()
{
    QFETCH(QStringList, channels);
    QFETCH(QString, lines);
    DayFixture f;
    f.addHours(f.cpap, 1, 2);

    gLineChart chart(schema::channel[channels.first()].id());
    for (int i = 1; i < channels.size(); ++i)
        chart.addPlot(schema::channel[channels[i]].id(), false);
    chart.SetDay(f.day);
    QCOMPARE(lineNames(chart.dotLines()), lines);
    // Every line has a switch, off unless it is one of the defaults.
    for (const DottedLine &line : chart.dotLines()) {
        const bool byDefault = (line.code() == ch::Leak && line.type() == UpperThresholdLine)
            || (line.code() == ch::FlowRate && line.type() == ZeroLine);
        QCOMPARE(chart.dotSwitches().value(line.code()).value(line.type(), !byDefault), byDefault);
    }
}

void tst_lineChart::dottedLineValues()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::Leak, {4, 10, 30, 16});
    schema::channel[ch::Leak].setUpperThreshold(24);

    gLineChart chart(ch::Leak);
    chart.addPlot(ch::Snore, false);
    chart.SetDay(f.day);
    QHash<QString, float> values;
    QHash<QString, bool> available;
    for (const DottedLine &line : chart.dotLines()) {
        values.insert(lineName(line), line.value());
        available.insert(lineName(line), line.available());
    }
    QCOMPARE(values.value(QStringLiteral("Leak:Min")), f.day->Min(ch::Leak));
    QCOMPARE(values.value(QStringLiteral("Leak:Min")), 4.0F);
    QCOMPARE(values.value(QStringLiteral("Leak:Upper")), 24.0F);
    QCOMPARE(values.value(QStringLiteral("Leak:Mid")), f.day->calcValue(ch::Leak, schema::CalcMiddle));
    QVERIFY(available.value(QStringLiteral("Leak:Max")));
    QVERIFY(!available.value(QStringLiteral("Snore:Max")));

    // Without a day a line keeps what it had and says so in the log.
    DottedLine line = chart.dotLines().last();
    LogCapture log;
    QCOMPARE(line.calc(nullptr), 0.0F);
    QCOMPARE(line.value(), 24.0F);
    QVERIFY(line.available());
    QVERIFY(log.texts(QtWarningMsg).contains(QStringLiteral("DottedLine::calc called with null day object")));
}

void tst_lineChart::switchesSurviveDays()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::FlowRate, {1, -1});

    gLineChart chart(ch::FlowRate);
    QVERIFY(!chart.dotSwitches().value(ch::FlowRate).value(ZeroLine));
    chart.SetDay(f.day);
    QVERIFY(chart.dotEnabled(ch::FlowRate, ZeroLine));
    chart.setDotEnabled(ch::FlowRate, ZeroLine, false);
    chart.setPlotEnabled(ch::FlowRate, false);
    chart.SetDay(f.day);
    // The zero line comes back; the plot switch stays off.
    QVERIFY(chart.dotEnabled(ch::FlowRate, ZeroLine));
    QVERIFY(!chart.plotEnabled(ch::FlowRate));

    gLineChart pulse(ch::Pulse);
    pulse.setDotEnabled(ch::Pulse, MaximumLine, true);
    pulse.SetDay(f.day);
    QVERIFY(pulse.dotEnabled(ch::Pulse, MaximumLine));
    QVERIFY(!pulse.dotEnabled(ch::Pulse, UpperThresholdLine));
}

void tst_lineChart::cursorReadout_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<double>("atMinute");
    QTest::addColumn<QString>("text");

    const QString ipap = label(ch::IPAP);
    const QString epap = label(ch::EPAP);
    const QString ps = label(ch::PS);
    QTest::newRow("pressure support") << QStringList{"IPAP", "EPAP"} << 1.0
                                      << QStringLiteral(" %1: 14.00 %2: 9.00 %3: 5.00").arg(ipap, epap, ps);
    QTest::newRow("no EPAP channel") << QStringList{"IPAP", "Pulse"} << 1.0
                                     << QStringLiteral(" %1: 14.00 %2: 14.00").arg(ipap, ps);
    QTest::newRow("between samples, interpolated") << QStringList{"EPAP"} << 1.5
                                                   << QStringLiteral(" %1: 9.50").arg(epap);
    QTest::newRow("no session at that time") << QStringList{"IPAP", "EPAP"} << 300.0
                                             << QStringLiteral(" %1: 0.00 %2: 0.00 %3: 0.00").arg(ipap, epap, ps);
}

void tst_lineChart::cursorReadout()
{
    QFETCH(QStringList, channels);
    QFETCH(double, atMinute);
    QFETCH(QString, text);
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::IPAP, {12, 14, 16});
    addValues(s, ch::EPAP, {8, 9, 10});

    gLineChart chart(schema::channel[channels.first()].id());
    for (int i = 1; i < channels.size(); ++i)
        chart.addPlot(schema::channel[channels[i]].id(), false);
    QCOMPARE(chart.cursorText(minute(1)), QString());
    QCOMPARE(chart.cursorTime(), 0);
    chart.SetDay(f.day);
    QCOMPARE(chart.cursorText(minute(atMinute)), text);
    QCOMPARE(chart.lastCursorText(), text);
    QCOMPARE(chart.cursorTime(), minute(atMinute));

    // Without a day the last readout stands.
    chart.SetDay(nullptr);
    QCOMPARE(chart.cursorText(minute(2)), text);
    QCOMPARE(chart.cursorTime(), minute(atMinute));
}

void tst_lineChart::paintsCursorLinesAndLegends()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::Leak, {0, 10, 30, 16, 60});
    schema::channel[ch::Leak].setUpperThreshold(24);

    gGraphView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(600, 220);
    auto *graph = new gGraph(QStringLiteral("Leak"), &view, QStringLiteral("Leak"), QStringLiteral("L/min"), 200);
    auto *chart = new gLineChart(ch::Leak);
    chart->addPlot(ch::Snore, false);
    chart->setDotEnabled(ch::Snore, MaximumLine, true);
    graph->AddLayer(chart);
    view.show();
    view.resetLayout();
    view.setDay(f.day);
    view.SetXBounds(minute(0), minute(60), 0, false);
    appSettings->setLineCursorMode(true);
    view.setCurrentTime(double(minute(2)));

    const QImage image = view.renderPixmap().toImage();
    image.save(testfiles::picturePath(QStringLiteral("lineChart.png")));

    // The redline is drawn and has a legend; the snore line has no data and neither.
    QStringList visible;
    for (const DottedLine &line : chart->dotLines())
        if (line.visible())
            visible.append(lineName(line));
    QCOMPARE(visible, QStringList{QStringLiteral("Leak:Upper")});

    // The readout waits in the text queue above the plot; the cursor is a green column.
    QCOMPARE(chart->lastCursorText(), QStringLiteral(" %1: 30.00").arg(label(ch::Leak)));
    QCOMPARE(chart->cursorTime(), minute(2));
    const QRect plot = graph->rect();
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            // Green, however antialiasing blends it into the white.
            const QColor c = image.pixelColor(x, y);
            green += c.green() - c.red() > 60 && c.green() - c.blue() > 60;
        }
    QVERIFY2(green > plot.height() / 2, qPrintable(QString::number(green)));

    // Switching the leak plot off hides its lines.
    chart->setPlotEnabled(ch::Leak, false);
    view.renderPixmap();
    for (const DottedLine &line : chart->dotLines())
        QVERIFY(!line.visible());
}

void tst_lineChart::readoutKeepsClearOfLegends_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("entries"); // of the readout shown
    QTest::newRow("wide") << 1000 << 2;
    QTest::newRow("Daily page at 1280x800") << 560 << 1;
    QTest::newRow("narrow") << 360 << 0;
}

// The readout above the plot shows as many whole entries as fit left of the legends, never one
// cut or drawn over them.
void tst_lineChart::readoutKeepsClearOfLegends()
{
    QFETCH(int, width);
    QFETCH(int, entries);
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::Leak, {0, 10, 30, 16, 60});
    addValues(s, ch::LeakTotal, {20, 30, 50, 36, 80});
    schema::channel[ch::Leak].setUpperThreshold(24);

    gGraphView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(width, 220);
    auto *graph = new gGraph(QStringLiteral("Leak"), &view, QStringLiteral("Leak"), QStringLiteral("L/min"), 200);
    auto *chart = new gLineChart(ch::Leak);
    chart->addPlot(ch::LeakTotal, false);
    graph->AddLayer(chart);
    view.show();
    view.resetLayout();
    view.setDay(f.day);
    view.SetXBounds(minute(0), minute(60), 0, false);
    view.setCurrentTime(double(minute(2)));
    appSettings->setLineCursorMode(false);
    const QImage legends = view.renderPixmap().toImage();
    appSettings->setLineCursorMode(true);
    const QImage both = view.renderPixmap().toImage();
    both.save(testfiles::picturePath(QStringLiteral("lineChartReadout%1.png").arg(width)));
    QCOMPARE(chart->lastCursorText(), QStringLiteral(" %1: 30.00 %2: 50.00").arg(label(ch::Leak), label(ch::LeakTotal)));

    // Above the plot: the legends' leftmost ink, and where the readout added ink (the cursor's green
    // line aside).
    const QRect box = graph->rect();
    const int ratio = int(both.devicePixelRatio());
    const int fromX = (box.left() + 40) * ratio;
    const int toX = box.right() * ratio;
    // The plot's frame: the first row dark nearly all across.
    int frameTop = box.top() * ratio;
    for (;; ++frameTop) {
        QVERIFY(frameTop < box.bottom() * ratio);
        int dark = 0;
        for (int x = fromX; x < toX; ++x)
            dark += legends.pixelColor(x, frameTop).lightness() < 160;
        if (dark > (toX - fromX) * 8 / 10)
            break;
    }
    int readoutLeft = INT_MAX;
    int readoutRight = -1;
    int legendLeft = INT_MAX;
    for (int y = box.top() * ratio; y < frameTop; ++y) {
        for (int x = fromX; x < toX; ++x) {
            const QColor before = legends.pixelColor(x, y);
            const QColor after = both.pixelColor(x, y);
            if (before.lightness() < 160)
                legendLeft = std::min(legendLeft, x);
            // The cursor's translucent green, over white or over a legend's ink: it keeps the green
            // and takes from red and blue.
            const bool green = (after.green() - after.red() > 60 && after.green() - after.blue() > 60)
                || (after.green() == before.green() && after.red() <= before.red() && after.blue() <= before.blue());
            if (after != before && !green) {
                readoutLeft = std::min(readoutLeft, x);
                readoutRight = std::max(readoutRight, x);
            }
        }
    }
    QVERIFY(legendLeft < INT_MAX);
    QCOMPARE(readoutRight >= 0, entries > 0);
    if (entries > 0)
        QVERIFY2(readoutRight < legendLeft && readoutLeft < legendLeft,
                 qPrintable(QStringLiteral("readout %1-%2, legends from %3").arg(readoutLeft).arg(readoutRight).arg(legendLeft)));
    // How many entries were queued shows in the readout's width: the first alone ends before the
    // second's label would.
    const QFontMetrics metrics(*graphFont);
    const int first = metrics.horizontalAdvance(QStringLiteral(" %1: 30.00").arg(label(ch::Leak))) * ratio;
    if (entries == 1)
        QVERIFY2(readoutRight - readoutLeft <= first, qPrintable(QString::number(readoutRight - readoutLeft)));
    if (entries == 2)
        QVERIFY2(readoutRight - readoutLeft > first, qPrintable(QString::number(readoutRight - readoutLeft)));
}

void tst_lineChart::cloneCopiesSwitchesNotOverlays()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addValues(s, ch::FlowRate, {1, -1});
    addValues(s, ch::Obstructive, {10});

    gLineChart chart(ch::FlowRate, true);
    chart.addPlot(ch::Pressure, true);
    chart.setFlagsEnabled(ch::Hypopnea, true);
    chart.SetDay(f.day);
    chart.cursorText(minute(1));
    std::unique_ptr<Layer> copy(chart.Clone());
    auto *clone = dynamic_cast<gLineChart *>(copy.get());
    QVERIFY(clone);
    QCOMPARE(clone->codes(), chart.codes());
    QCOMPARE(clone->squareFlags(), chart.squareFlags());
    QVERIFY(clone->squarePlot());
    QCOMPARE(clone->plotSwitches(), chart.plotSwitches());
    QCOMPARE(clone->flagSwitches(), chart.flagSwitches());
    QCOMPARE(clone->dotSwitches(), chart.dotSwitches());
    QCOMPARE(lineNames(clone->dotLines()), lineNames(chart.dotLines()));
    QCOMPARE(clone->lastCursorText(), chart.lastCursorText());
    QCOMPARE(clone->day(), f.day);
    QCOMPARE(chart.flagOverlays().size(), 1);
    QVERIFY(clone->flagOverlays().isEmpty());
}

QUILM_TEST_MAIN(tst_lineChart)
#include "tst_lineChart.moc"
