// Repaints of the daily graphs: one 8-hour flow graph at 25 Hz (720,000 samples, a line chart) in
// a 1200x180 view, and a full daily stack of 20 graphs (line charts of several channels and the
// event flags graph). Prints the median of several repaints and its target; exits 1 when a median
// is over its target.
// Usage: bench_graphs [runs, default 15] [folder: saves the last picture of each as a PNG there]

#include "graphs/gFlagsGroup.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLabelArea.h"
#include "graphs/gLineChart.h"
#include "graphs/gXAxis.h"
#include "graphs/gYAxis.h"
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
#include "support/sessionData.h"

#include "quietLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr double kStartHour = 0;
constexpr double kHours = 8;

void announce(Session *s, ChannelID code)
{
    s->setEventsLoaded(true);
    if (!s->s_availableChannels.contains(code))
        s->s_availableChannels.append(code);
    s->machine()->registerSessionChannels(s);
}

// A breath every 4 s with a slow drift, sampled every rateMs over the session.
void addWave(Session *s, ChannelID code, float rateMs, double amplitude, double base)
{
    const int n = int(double(s->last() - s->first()) / rateMs);
    QVector<qint16> samples(n);
    for (int i = 0; i < n; ++i) {
        const double t = i * rateMs / 1000.0;
        samples[i] = qint16(std::lround(base + amplitude * std::sin(2.0 * M_PI * t / 4.0) +
                                        0.2 * amplitude * std::sin(2.0 * M_PI * t / 900.0)));
    }
    addWaveform(*s, code, s->first(), samples, rateMs);
    announce(s, code);
}

// Values every 2 s in steps of 0.02, as a device's pressure and leak channels come: a slow swing
// with some jitter, so that few neighbouring values share a pixel row.
void addSteps(Session *s, ChannelID code, double base, double swing)
{
    constexpr float gain = 0.02F;
    QList<TimedValue> values;
    quint32 seed = 12345;
    for (qint64 t = s->first(); t < s->last(); t += 2000) {
        seed = seed * 1103515245U + 12345U;
        const double jitter = (double((seed >> 16) & 0xFF) / 255.0 - 0.5) * 0.1 * swing;
        const double v = base + swing * std::sin(double(t - s->first()) / 600000.0) + jitter;
        values.append({t, qint16(std::lround(v / gain))});
    }
    addEvents(*s, code, values, gain);
    announce(s, code);
}

// A flag of code every spacing minutes.
void addFlags(Session *s, ChannelID code, int spacing, int offset)
{
    QList<TimedValue> events;
    for (qint64 t = s->first() + offset * 60000; t < s->last(); t += spacing * 60000)
        events.append({t, 12});
    addEvents(*s, code, events);
    announce(s, code);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString g_pictureFolder;

// Median of runs repaints in ms.
double timeRepaints(gGraphView &view, int runs, const QString &picture)
{
    view.renderPixmap(); // the first paint fills caches a user's first look fills too
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QPixmap pixmap = view.renderPixmap();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (pixmap.isNull())
            std::fprintf(stderr, "empty picture\n");
        if (i == runs - 1 && !g_pictureFolder.isEmpty())
            pixmap.save(g_pictureFolder + QLatin1Char('/') + picture);
    }
    return median(times);
}

bool report(const char *what, double ms, double target)
{
    const bool ok = ms <= target;
    std::printf("%-44s median %8.2f ms   target < %5.0f ms   %s\n", what, ms, target, ok ? "ok" : "OVER");
    return ok;
}

gGraph *lineGraph(gGraphView &view, const QString &name, const QList<ChannelID> &codes, bool square)
{
    auto *graph = new gGraph(name, &view, name, QString(), 180);
    auto *chart = new gLineChart(codes.first(), square);
    for (int i = 1; i < codes.size(); ++i)
        chart->addPlot(codes[i], square);
    graph->AddLayer(chart);
    graph->AddLayer(new gYAxis(Qt::black), PlaceLeft, 60);
    graph->AddLayer(new gXAxis(Qt::black), PlaceBottom, 0, 30);
    return graph;
}

void prepare(gGraphView &view, Day *day, int width, int height)
{
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(width, height);
    view.show();
    view.resetLayout();
    view.setDay(day);
    view.SetXBounds(DayFixture::at(kStartHour), DayFixture::at(kStartHour + kHours), 0, false);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    if (argc > 2)
        g_pictureFolder = QString::fromLocal8Bit(argv[2]);

    initializeStrings();
    initGraphGlobals();
    ApplicationSettings settings(nullptr);
    appSettings = &settings;

    DayFixture f;
    Session *s = f.addHours(f.cpap, kStartHour, kStartHour + kHours);
    addWave(s, ch::FlowRate, 40, 300, 0);
    addWave(s, ch::MaskPressure, 40, 20, 100);
    addSteps(s, ch::Pressure, 9, 3);
    addSteps(s, ch::EPAP, 7, 2);
    addSteps(s, ch::IPAP, 12, 3);
    addSteps(s, ch::Leak, 10, 8);
    addSteps(s, ch::LeakTotal, 30, 8);
    addSteps(s, ch::Snore, 1, 1);
    addSteps(s, ch::RespRate, 15, 4);
    addSteps(s, ch::TidalVolume, 450, 80);
    addSteps(s, ch::MinuteVent, 7, 2);
    addSteps(s, ch::FLG, 1, 1);
    addSteps(s, ch::PTB, 30, 10);
    addSteps(s, ch::IE, 2, 1);
    addSteps(s, ch::Ti, 1, 1);
    addSteps(s, ch::Te, 2, 1);
    addFlags(s, ch::Obstructive, 7, 1);
    addFlags(s, ch::Hypopnea, 11, 3);
    addFlags(s, ch::ClearAirway, 23, 5);
    addFlags(s, ch::RERA, 31, 2);
    Session *oxi = f.addHours(f.oximeter, kStartHour, kStartHour + kHours);
    addWave(oxi, ch::Pulse, 1000, 5, 60);
    addWave(oxi, ch::SPO2, 1000, 2, 95);
    f.day->invalidate();

    bool ok = true;
    {
        gGraphView view;
        lineGraph(view, QStringLiteral("FlowRate"), {ch::FlowRate}, false);
        prepare(view, f.day, 1200, 180);
        ok = report("8-hour flow graph, 720,000 samples, 1200x180", timeRepaints(view, runs, QStringLiteral("flow.png")), 25) && ok;
    }
    {
        gGraphView view;
        auto *flags = new gGraph(QStringLiteral("Events"), &view, QStringLiteral("Events"), QString(), 180);
        auto *group = new gFlagsGroup;
        flags->AddLayer(group);
        flags->AddLayer(new gLabelArea(group), PlaceLeft, 60);
        flags->AddLayer(new gXAxis(Qt::black), PlaceBottom, 0, 30);
        const QList<QList<ChannelID>> stack{
            {ch::FlowRate}, {ch::MaskPressure}, {ch::Pressure, ch::EPAP, ch::IPAP}, {ch::Leak}, {ch::LeakTotal},
            {ch::Snore}, {ch::RespRate}, {ch::TidalVolume}, {ch::MinuteVent}, {ch::FLG}, {ch::PTB}, {ch::IE},
            {ch::Ti}, {ch::Te}, {ch::Pulse}, {ch::SPO2}, {ch::EPAP}, {ch::IPAP}, {ch::Pressure}};
        for (const QList<ChannelID> &codes : stack)
            lineGraph(view, schema::channel[codes.first()].code() + QString::number(view.size()), codes, true);
        prepare(view, f.day, 1200, 20 * 184);
        ok = report("daily stack of 20 graphs, 1200 wide", timeRepaints(view, runs, QStringLiteral("stack.png")), 100) && ok;
    }
    appSettings = nullptr;
    return ok ? 0 : 1;
}
