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
#include "support/testFiles.h"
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

// A breath-like flow at 25 Hz over the whole session, a breath every 4 s.
void addFlow(Session *s, float offset)
{
    constexpr float rate = 40;
    const int n = int((s->last() - s->first()) / qint64(rate));
    QVector<qint16> samples(n);
    for (int i = 0; i < n; ++i)
        samples[i] = qint16(std::lround(300.0 * std::sin(2.0 * M_PI * i * rate / 4000.0)));
    EventList *list = addWaveform(*s, ch::FlowRate, s->first(), samples, rate);
    list->setOffset(offset);
    list->setMin(-300 + offset);
    list->setMax(300 + offset);
    announceChannel(*s, ch::FlowRate);
}

// Two therapy sessions, 01:00–02:00 and 02:30–03:30, with obstructive apneas at 01:10, 01:20,
// 01:40, 01:50, 02:40 and 03:00.
struct Night {
    explicit Night(float offset = 0)
    {
        first = f.addHours(f.cpap, 1, 2);
        second = f.addHours(f.cpap, 2.5, 3.5);
        for (Session *s : {first, second})
            addFlow(s, offset);
        addEvents(*first, ch::Obstructive, {{clock(1 + 10 / 60.0), 10}, {clock(1 + 20 / 60.0), 10},
                                            {clock(1 + 40 / 60.0), 10}, {clock(1 + 50 / 60.0), 10}});
        addEvents(*second, ch::Obstructive, {{clock(2 + 40 / 60.0), 10}, {clock(3), 10}});
        announceChannel(*first, ch::Obstructive);
        announceChannel(*second, ch::Obstructive);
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

constexpr int kLeft = 10;
constexpr int kTop = 10;
constexpr int kWidth = 600;
constexpr int kHeight = 200;

// A leak chart on a graph of its own, painted straight into an image without antialiasing.
struct LeakChart {
    explicit LeakChart(Day *day, bool square = false)
    {
        graph = new gGraph(QStringLiteral("Leak"), &view, QStringLiteral("Leak"), QStringLiteral("L/min"), 200);
        chart = new gLineChart(ch::Leak, square);
        chart->setDotEnabled(ch::Leak, UpperThresholdLine, false);
        graph->AddLayer(chart);
        chart->SetDay(day);
        appSettings->setUseAntiAliasing(false);
        appSettings->setLineCursorMode(false);
    }
    QImage paint(double from, double to)
    {
        graph->SetXBounds(clock(from), clock(to));
        QImage image(kLeft + kWidth + 10, kTop + kHeight + 10, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        chart->paint(painter, *graph, QRegion(kLeft, kTop, kWidth, kHeight));
        return image;
    }
    // The column of a time (hours) in an image painted for from..to.
    static int column(double hours, double from, double to)
    {
        return int((clock(hours) - clock(from)) * double(kWidth) / double(clock(to) - clock(from))) + kLeft + 1;
    }
    // Rows of the leak colour in a column.
    static QList<int> curveRows(const QImage &image, int x)
    {
        const QColor colour = schema::channel[ch::Leak].defaultColor();
        QList<int> rows;
        for (int y = kTop + 1; y < kTop + kHeight; ++y)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                rows.append(y);
        return rows;
    }

    gGraphView view;
    gGraph *graph = nullptr;
    gLineChart *chart = nullptr;
};

} // namespace

class tst_lineChartPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nightCurveFollowsSessions_data();
    void nightCurveFollowsSessions();
    void flowCaption_data();
    void flowCaption();
    void squareSteps_data();
    void squareSteps();
    void disabledSessionsAndClockOffset();
    void nothingPlottedShowsNotice();
    void reversedLists();
    void emptyRangeDrawsNothing();
    void reducedCurveKeepsItsColour_data();
    void reducedCurveKeepsItsColour();
    void linesAtTheRangesEndsAreDrawn_data();
    void linesAtTheRangesEndsAreDrawn();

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

void tst_lineChartPlot::nightCurveFollowsSessions_data()
{
    QTest::addColumn<float>("offset");
    QTest::newRow("centred") << 0.0F;
    QTest::newRow("offset") << 120.0F;
}

void tst_lineChartPlot::nightCurveFollowsSessions()
{
    QFETCH(float, offset);
    Night night(offset);
    FlowView reduced(night.f.day);
    const QImage image = reduced.view.renderPixmap().toImage();
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("lineChartNight%1.png").arg(offset))));
    const QRect plot = reduced.chart->rect();
    QVERIFY(plot.width() > 100);

    FlowView full(night.f.day, true);
    const QImage fullImage = full.view.renderPixmap().toImage();
    QVERIFY(fullImage.save(testfiles::picturePath(QStringLiteral("lineChartNightFull%1.png").arg(offset))));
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
            // Both drawings reach the same heights; the reduction reads every few samples only, so
            // a peak may fall a little short (a lost offset would move it by tens of pixels).
            QVERIFY2(std::abs(columns[i].first - fullColumns[i].first) <= 3, qPrintable(where));
            QVERIFY2(std::abs(columns[i].second - fullColumns[i].second) <= 3, qPrintable(where));
        }
        if (inGap) {
            QVERIFY2(columns[i].first < 0, qPrintable(where));
            QVERIFY2(fullColumns[i].first < 0, qPrintable(where));
        }
    }
    QVERIFY(inside > plot.width() / 2);
    // The plotted range: every sample of the full drawing, every few of the reduced one.
    QCOMPARE(full.chart->actualMinY(), -300 + offset);
    QCOMPARE(full.chart->actualMaxY(), 300 + offset);
    QVERIFY(reduced.chart->actualMinY() <= -295 + offset && reduced.chart->actualMaxY() >= 295 + offset);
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

void tst_lineChartPlot::squareSteps_data()
{
    QTest::addColumn<bool>("square");
    QTest::newRow("steps") << true;
    QTest::newRow("slopes") << false;
}

void tst_lineChartPlot::squareSteps()
{
    QFETCH(bool, square);

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addEvents(*s, ch::Leak, {{clock(1), 10}, {clock(1.5), 50}, {clock(1.75), 50}});
    announceChannel(*s, ch::Leak);
    LeakChart leak(f.day, square);
    const QImage image = leak.paint(1, 2);

    const QList<int> early = LeakChart::curveRows(image, LeakChart::column(1.1, 1, 2));
    const QList<int> middle = LeakChart::curveRows(image, LeakChart::column(1.3, 1, 2));
    // A line a pixel wide covers one row, or two where it falls between rows.
    QVERIFY(!early.isEmpty() && early.size() <= 2);
    QVERIFY(!middle.isEmpty() && middle.size() <= 2);
    // A step holds the first value until the second arrives; a slope climbs towards it.
    QCOMPARE(middle == early, square);
    QCOMPARE(leak.chart->actualMinY(), 10.0F);
    QCOMPARE(leak.chart->actualMaxY(), 50.0F);
}

void tst_lineChartPlot::disabledSessionsAndClockOffset()
{
    DayFixture f;
    Session *on = f.addHours(f.cpap, 1, 1.5);
    addEvents(*on, ch::Leak, {{clock(1), 20}, {clock(1.25), 30}, {clock(1.5), 20}});
    announceChannel(*on, ch::Leak);
    Session *off = f.addHours(f.cpap, 2, 2.5);
    addEvents(*off, ch::Leak, {{clock(2), 20}, {clock(2.25), 30}, {clock(2.5), 20}});
    announceChannel(*off, ch::Leak);
    LeakChart leak(f.day);
    off->setEnabled(false);

    QImage image = leak.paint(1, 3);
    QVERIFY(!LeakChart::curveRows(image, LeakChart::column(1.25, 1, 3)).isEmpty());
    QVERIFY(LeakChart::curveRows(image, LeakChart::column(2.25, 1, 3)).isEmpty());

    // The device's clock ran half an hour slow: its data is drawn half an hour later.
    DayFixture::correctClock(f.cpap, 30 * kMinute);
    image = leak.paint(1, 3);
    image.save(testfiles::picturePath(QStringLiteral("lineChartClock.png")));
    QVERIFY(LeakChart::curveRows(image, LeakChart::column(1.25, 1, 3)).isEmpty());
    QVERIFY(!LeakChart::curveRows(image, LeakChart::column(1.75, 1, 3)).isEmpty());
    QVERIFY(LeakChart::curveRows(image, LeakChart::column(2.75, 1, 3)).isEmpty());
}

void tst_lineChartPlot::nothingPlottedShowsNotice()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addEvents(*s, ch::Leak, {{clock(1), 10}, {clock(1.5), 40}});
    announceChannel(*s, ch::Leak);
    LeakChart leak(f.day);
    leak.paint(1, 2);
    QCOMPARE(leak.chart->actualMaxY(), 40.0F);
    QVERIFY(!queuedTexts(leak.view).contains(QStringLiteral("Plots Disabled")));

    leak.chart->setPlotEnabled(ch::Leak, false);
    const QImage image = leak.paint(1, 2);
    QVERIFY(LeakChart::curveRows(image, LeakChart::column(1.25, 1, 2)).isEmpty());
    QStringList notices;
    for (const TextQueRect &item : leak.view.textQueueRect())
        notices << item.text;
    QCOMPARE(notices, QStringList{QStringLiteral("Plots Disabled")});
    // The range of the last drawing stays for the y scaling.
    QCOMPARE(leak.chart->actualMinY(), 10.0F);
    QCOMPARE(leak.chart->actualMaxY(), 40.0F);
}

void tst_lineChartPlot::reversedLists()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    EventList *pair = addEvents(*s, ch::Leak, {{clock(1), 10}, {clock(1.5), 40}});
    EventList *triple = addEvents(*s, ch::Leak, {{clock(1), 10}, {clock(1.25), 20}, {clock(1.5), 30}});
    announceChannel(*s, ch::Leak);
    std::reverse(pair->rawTimes().begin(), pair->rawTimes().end());
    std::reverse(pair->rawData().begin(), pair->rawData().end());
    std::reverse(triple->rawTimes().begin(), triple->rawTimes().end());
    LeakChart leak(f.day);

    const QString ignored = QStringLiteral("Reversed order sample fed to gLineChart - ignored.");
    for (int paint = 1; paint <= 2; ++paint) {
        LogCapture log;
        leak.paint(1, 2);
        QCOMPARE(log.count(QtDebugMsg, ignored), 1);
    }
    // The pair is put right in place and drawn; the longer list stays as it was.
    QCOMPARE(pair->time(0), clock(1));
    QCOMPARE(pair->time(1), clock(1.5));
    QCOMPARE(pair->rawData(), (QVector<qint16>{10, 40}));
    QCOMPARE(triple->time(0), clock(1.5));
    QCOMPARE(leak.chart->actualMaxY(), 40.0F);
}

void tst_lineChartPlot::emptyRangeDrawsNothing()
{
    Night night;
    FlowView flow(night.f.day);
    flow.graph->SetMinX(clock(1.5));
    flow.graph->SetMaxX(clock(1.5));
    QImage image(800, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    flow.chart->paint(painter, *flow.graph, QRegion(40, 20, 700, 160));
    painter.end();
    QVERIFY(queuedTexts(flow.view).isEmpty());
    QCOMPARE(image.pixelColor(400, 100), QColor(Qt::white));
}

void tst_lineChartPlot::reducedCurveKeepsItsColour_data()
{
    QTest::addColumn<bool>("antialiasing");
    QTest::addColumn<bool>("disableAccel");
    QTest::newRow("reduced, antialiased") << true << false;
    QTest::newRow("reduced, plain") << false << false;
    QTest::newRow("every sample, antialiased") << true << true;
}

void tst_lineChartPlot::reducedCurveKeepsItsColour()
{
    QFETCH(bool, antialiasing);
    QFETCH(bool, disableAccel);
    m_settings->setUseAntiAliasing(antialiasing);
    Night night;
    FlowView flow(night.f.day, disableAccel);
    const QImage image = flow.view.renderPixmap().toImage();
    QVERIFY(image.save(
        testfiles::picturePath(QStringLiteral("lineChartColour-%1-%2.png").arg(antialiasing).arg(disableAccel))));

    // In every column of the first session the curve has a pixel of its own colour, not a blend
    // with the white background.
    const QColor colour = schema::channel[ch::FlowRate].defaultColor();
    const QRect plot = flow.chart->rect();
    const double xmult = plot.width() / double(clock(3.5) - clock(1));
    const int from = plot.left() + 1 + int((clock(1.05) - clock(1)) * xmult);
    const int to = plot.left() + 1 + int((clock(1.95) - clock(1)) * xmult);
    int faded = 0;
    for (int x = from; x <= to; ++x) {
        int best = 1000;
        for (int y = plot.top() + 2; y < plot.bottom() - 2; ++y) {
            const QColor c = image.pixelColor(x, y);
            best = std::min(best, std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                      std::abs(c.blue() - colour.blue()));
        }
        faded += best > 40 ? 1 : 0;
    }
    QVERIFY2(faded <= (to - from) / 20, qPrintable(QStringLiteral("%1 of %2 columns faded").arg(faded).arg(to - from)));
}

void tst_lineChartPlot::linesAtTheRangesEndsAreDrawn_data()
{
    QTest::addColumn<bool>("antialiasing");
    QTest::newRow("antialiased") << true;
    QTest::newRow("plain") << false;
}

// A pressure graph whose EPAP holds the graph's lowest value (6.0) for its first half hour and
// whose pressure reaches the highest (12.0): both lines show, inside the frame.
void tst_lineChartPlot::linesAtTheRangesEndsAreDrawn()
{
    QFETCH(bool, antialiasing);
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addEvents(*s, ch::Pressure, {{clock(1), 80}, {clock(1.5), 100}, {clock(1.75), 120}, {clock(2), 120}}, 0.1F);
    addEvents(*s, ch::EPAP, {{clock(1), 60}, {clock(1.5), 70}, {clock(1.75), 80}, {clock(2), 80}}, 0.1F);
    announceChannel(*s, ch::Pressure);
    announceChannel(*s, ch::EPAP);

    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("Pressure"), &view, QStringLiteral("Pressure"), QStringLiteral("cmH2O"), 200);
    auto *chart = new gLineChart(ch::Pressure, true);
    chart->addPlot(ch::EPAP, true);
    graph->AddLayer(chart);
    chart->SetDay(f.day);
    appSettings->setUseAntiAliasing(antialiasing);
    appSettings->setLineCursorMode(false);
    graph->SetXBounds(clock(1), clock(2));
    float miny = chart->physMinY();
    float maxy = chart->physMaxY();
    graph->roundY(miny, maxy);
    QCOMPARE(miny, 6.0F);
    QCOMPARE(maxy, 12.0F);

    QImage image(kLeft + kWidth + 10, kTop + kHeight + 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart->paint(painter, *graph, QRegion(kLeft, kTop, kWidth, kHeight));
    painter.end();
    image.save(
        testfiles::picturePath(QStringLiteral("lineOnItsMinimum-%1.png").arg(antialiasing ? "antialiased" : "plain")));

    // The rows of a column where a colour (the red or the green of the two lines) stands out.
    const auto rows = [&image](int x, bool green) {
        QList<int> found;
        for (int y = kTop; y <= kTop + kHeight; ++y) {
            const QColor c = image.pixelColor(x, y);
            const int own = green ? c.green() : c.red();
            const int other = green ? std::max(c.red(), c.blue()) : std::max(c.green(), c.blue());
            if (own - other > 40)
                found << y;
        }
        return found;
    };
    // EPAP at 6.0 in the first quarter of the plot, pressure at 12.0 in the last: both inside the
    // frame's rows, near the bottom and the top.
    const QList<int> low = rows(LeakChart::column(1.2, 1, 2), true);
    const QList<int> high = rows(LeakChart::column(1.9, 1, 2), false);
    QVERIFY2(!low.isEmpty(), "EPAP on the minimum");
    QVERIFY2(!high.isEmpty(), "pressure on the maximum");
    QVERIFY(low.first() > kTop + kHeight - 6 && low.last() < kTop + kHeight - 1);
    QVERIFY(high.first() > kTop && high.last() < kTop + 6);
}

QUILM_TEST_MAIN(tst_lineChartPlot)
#include "tst_lineChartPlot.moc"
