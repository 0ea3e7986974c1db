#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"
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
#include "support/testMain.h"

#include "queuedTexts.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace {

qint64 clock(double hours)
{
    return DayFixture::at(hours);
}

// Makes the session's lists of code visible to the day and the chart.
void announce(Session *s, ChannelID code)
{
    s->setEventsLoaded(true);
    if (!s->s_availableChannels.contains(code))
        s->s_availableChannels.append(code);
    s->machine()->registerSessionChannels(s);
}

// A breath-like flow at 25 Hz over the whole session, a breath every 4 s.
void addFlow(Session *s)
{
    constexpr float rate = 40;
    const int n = int((s->last() - s->first()) / qint64(rate));
    QVector<qint16> samples(n);
    for (int i = 0; i < n; ++i)
        samples[i] = qint16(std::lround(300.0 * std::sin(2.0 * M_PI * i * rate / 4000.0)));
    EventList *list = addWaveform(*s, ch::FlowRate, s->first(), samples, rate);
    list->setMin(-300);
    list->setMax(300);
    announce(s, ch::FlowRate);
}

// Two therapy sessions, 01:00–02:00 and 02:30–03:30, with obstructive apneas at 01:10, 01:20,
// 01:40, 01:50, 02:40 and 03:00.
struct Night {
    Night()
    {
        first = f.addHours(f.cpap, 1, 2);
        second = f.addHours(f.cpap, 2.5, 3.5);
        for (Session *s : {first, second})
            addFlow(s);
        addEvents(*first, ch::Obstructive, {{clock(1 + 10 / 60.0), 10}, {clock(1 + 20 / 60.0), 10},
                                            {clock(1 + 40 / 60.0), 10}, {clock(1 + 50 / 60.0), 10}});
        addEvents(*second, ch::Obstructive, {{clock(2 + 40 / 60.0), 10}, {clock(3), 10}});
        announce(first, ch::Obstructive);
        announce(second, ch::Obstructive);
    }
    DayFixture f;
    Session *first = nullptr;
    Session *second = nullptr;
};

// A view with one flow graph showing the night from 01:00 to 03:30.
struct FlowView {
    explicit FlowView(Day *day, bool disableAccel = false)
    {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(800, 220);
        graph = new gGraph(QStringLiteral("Flow"), &view, QStringLiteral("Flow"), QStringLiteral("L/min"), 200);
        chart = new gLineChart(ch::FlowRate, false, disableAccel);
        graph->AddLayer(chart);
        view.show();
        view.resetLayout();
        view.setDay(day);
        view.SetXBounds(clock(1), clock(3.5), 0, false);
    }
    gGraphView view;
    gGraph *graph = nullptr;
    gLineChart *chart = nullptr;
};

// Per pixel column of the plot: the topmost and bottommost row of the (black, dimmed by the view)
// curve, or (-1, -1). The frame rows, the red zero line and the blue flags are not grey.
QList<QPair<int, int>> curveColumns(const QImage &image, const QRect &plot)
{
    QList<QPair<int, int>> columns;
    for (int x = plot.left(); x < plot.left() + plot.width(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = plot.top() + 2; y < plot.top() + plot.height() - 2; ++y) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            if (high >= 160 || high - low > 20)
                continue;
            if (top < 0)
                top = y;
            bottom = y;
        }
        columns.append({top, bottom});
    }
    return columns;
}

} // namespace

class tst_lineChartPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nightCurveFollowsSessions();
    void flowCaption_data();
    void flowCaption();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_lineChartPlot::initTestCase()
{
    initializeStrings();
    initGraphGlobals();
}

void tst_lineChartPlot::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_lineChartPlot::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_lineChartPlot::nightCurveFollowsSessions()
{
    Night night;
    FlowView reduced(night.f.day);
    const QImage image = reduced.view.renderPixmap().toImage();
    QVERIFY(image.save(QStringLiteral("lineChartNight.png")));
    const QRect plot = reduced.chart->rect();
    QVERIFY(plot.width() > 100);

    FlowView full(night.f.day, true);
    const QImage fullImage = full.view.renderPixmap().toImage();
    QVERIFY(fullImage.save(QStringLiteral("lineChartNightFull.png")));
    QCOMPARE(full.chart->rect(), plot);

    const double minx = double(clock(1));
    const double xmult = plot.width() / double(clock(3.5) - clock(1));
    const QList<QPair<int, int>> columns = curveColumns(image, plot);
    const QList<QPair<int, int>> fullColumns = curveColumns(fullImage, plot);
    int inside = 0;
    for (int i = 1; i < plot.width() - 1; ++i) {
        // Time at the column's left and right edges, with a pixel's slack at each session end.
        const double from = minx + (i - 2) / xmult;
        const double to = minx + (i + 1) / xmult;
        const bool inSession = (from >= clock(1) && to <= clock(2)) || (from >= clock(2.5) && to <= clock(3.5));
        const bool inGap = from > clock(2) && to < clock(2.5);
        const QString where = QStringLiteral("column %1: reduced %2..%3, full %4..%5")
                                  .arg(i)
                                  .arg(columns[i].first)
                                  .arg(columns[i].second)
                                  .arg(fullColumns[i].first)
                                  .arg(fullColumns[i].second);
        if (inSession) {
            ++inside;
            QVERIFY2(columns[i].first >= 0, qPrintable(where));
            QVERIFY2(fullColumns[i].first >= 0, qPrintable(where));
            // Both drawings reach the same heights: a pixel apart at most.
            QVERIFY2(std::abs(columns[i].first - fullColumns[i].first) <= 1, qPrintable(where));
            QVERIFY2(std::abs(columns[i].second - fullColumns[i].second) <= 1, qPrintable(where));
        }
        if (inGap) {
            QVERIFY2(columns[i].first < 0, qPrintable(where));
            QVERIFY2(fullColumns[i].first < 0, qPrintable(where));
        }
    }
    QVERIFY(inside > plot.width() / 2);
    // The plotted range: every sample of the full drawing, every few of the reduced one.
    QCOMPARE(full.chart->actualMinY(), -300.0F);
    QCOMPARE(full.chart->actualMaxY(), 300.0F);
    QVERIFY(reduced.chart->actualMinY() <= -295 && reduced.chart->actualMaxY() >= 295);
}

void tst_lineChartPlot::flowCaption_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("caption");

    QTest::newRow("whole night") << 1.0 << 3.5 << QStringLiteral("Duration 02:00:00 AHI 3.00");
    QTest::newRow("first half hour") << 1.0 << 1.5 << QStringLiteral("Duration 00:30:00 AHI 4.00");
    QTest::newRow("across the gap") << 1.75 << 2.75 << QStringLiteral("Duration 00:30:00 AHI 4.00");
    QTest::newRow("gap only") << 2.1 << 2.4 << QStringLiteral("Duration 00:00:00 AHI 0.00");
}

void tst_lineChartPlot::flowCaption()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, caption);

    Night night;
    FlowView flow(night.f.day);
    appSettings->setLineCursorMode(false);
    flow.view.SetXBounds(clock(from), clock(to), 0, false);
    QImage image(800, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    flow.chart->paint(painter, *flow.graph, QRegion(40, 20, 700, 160));
    QVERIFY2(queuedTexts(flow.view).contains(caption), qPrintable(queuedTexts(flow.view).join(QLatin1Char('|'))));
}

QUILM_TEST_MAIN(tst_lineChartPlot)
#include "tst_lineChartPlot.moc"
