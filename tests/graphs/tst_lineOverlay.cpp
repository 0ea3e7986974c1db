#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineOverlayBar.h"
#include "graphs/gLineOverlaySummary.h"
#include "graphs/gToolTip.h"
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
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// Minutes after 01:00 of the fixture's day.
qint64 minute(double m)
{
    return DayFixture::at(1) + qint64(m * 60000.0);
}

// One CPAP session from 01:00 to 03:00 with obstructive apneas stamped before, inside and after
// the first hour, a disabled session with one more, and two large-leak spans.
struct OverlayDay
{
    OverlayDay()
    {
        session = f.addHours(f.cpap, 1, 3);
        addEvents(*session, ch::Obstructive,
                  {{minute(0) - 1000, 5}, {minute(10), 10}, {minute(20), 0}, {minute(58), 7}, {minute(70), 30}});
        addEvents(*session, ch::LeakSpan, {{minute(20), 900}, {minute(45), 900}});
        addEvents(*session, ch::FlowLimit, {{minute(30), 12}});
        session->setEventsLoaded(true);
        Session *off = f.addHours(f.cpap, 1, 2);
        addEvents(*off, ch::Obstructive, {{minute(15), 9}});
        off->setEventsLoaded(true);
        off->setEnabled(false);
    }

    DayFixture f;
    Session *session = nullptr;
};

constexpr int kWidth = 1000;
constexpr int kHeight = 200;

void paintOverlay(Layer &layer, gGraph &graph)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.paint(painter, graph, QRegion(0, 0, kWidth, kHeight));
}

} // namespace

class tst_lineOverlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countsEventsInRange_data();
    void countsEventsInRange();
    void keepsCountsWhenNotDrawn_data();
    void keepsCountsWhenNotDrawn();
    void labelsBelowOneHour_data();
    void labelsBelowOneHour();
    void hoverTexts_data();
    void hoverTexts();
    void spanWidths();
    void summaryCaptions_data();
    void summaryCaptions();
    void renderedFlowWithFlags();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_lineOverlay::initTestCase()
{
    initializeStrings();
    initGraphGlobals();
}

void tst_lineOverlay::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_lineOverlay::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_lineOverlay::countsEventsInRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("toMinute");
    QTest::addColumn<qint64>("clockOffset");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("sum");

    // The event just before the range and the disabled session's never count.
    QTest::newRow("standard bars, one hour") << int(Flag) << 0 << 60.0 << qint64(0) << 3 << 17.0;
    QTest::newRow("top markers, one hour") << int(Flag) << 1 << 60.0 << qint64(0) << 3 << 17.0;
    QTest::newRow("minor flags, one hour") << int(MinorFlag) << 0 << 60.0 << qint64(0) << 3 << 17.0;
    QTest::newRow("two hours") << int(Flag) << 0 << 120.0 << qint64(0) << 4 << 47.0;
    // Three minutes later on the clock: the 00:59:59 event moves in, the 00:58 one out.
    QTest::newRow("clock offset") << int(Flag) << 0 << 60.0 << qint64(180000) << 3 << 15.0;
    // A span counts while it begins inside the range: the 30 s span ending at 01:10 does not.
    QTest::newRow("spans, one hour") << int(Span) << 0 << 60.0 << qint64(0) << 3 << 17.0;
    QTest::newRow("spans, ending at 01:10:20") << int(Span) << 0 << 70.34 << qint64(0) << 4 << 47.0;
}

void tst_lineOverlay::countsEventsInRange()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(double, toMinute);
    QFETCH(qint64, clockOffset);
    QFETCH(int, count);
    QFETCH(double, sum);

    OverlayDay d;
    if (clockOffset)
        DayFixture::correctClock(d.f.cpap, clockOffset);
    gGraphView view;
    gGraph &graph = *new gGraph(QStringLiteral("Flow"), &view, QStringLiteral("Flow"), QString(), 200);
    graph.SetXBounds(minute(0), minute(toMinute));
    gLineOverlayBar overlay(ch::Obstructive, Qt::blue, QStringLiteral("OA"), OverlayFlagType(type));
    overlay.setDisplayMode(mode);
    overlay.SetDay(d.f.day);

    paintOverlay(overlay, graph);
    QCOMPARE(overlay.count(), count);
    QCOMPARE(overlay.sum(), sum);
    // The colour comes from the channel, not from the constructor.
    QCOMPARE(overlay.color().rgb(), schema::channel[ch::Obstructive].defaultColor().rgb());
    QCOMPARE(overlay.color().alpha(), type == Span ? 128 : 255);
}

void tst_lineOverlay::keepsCountsWhenNotDrawn_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("channel switched off") << "channel";
    QTest::newRow("layer hidden") << "hidden";
    QTest::newRow("no day") << "day";
    QTest::newRow("empty range") << "range";
}

void tst_lineOverlay::keepsCountsWhenNotDrawn()
{
    QFETCH(QString, what);

    OverlayDay d;
    gGraphView view;
    view.setLastMousePos(QPoint(166, 100));
    gGraph &graph = *new gGraph(QStringLiteral("Flow"), &view, QStringLiteral("Flow"), QString(), 200);
    graph.SetXBounds(minute(0), minute(60));
    gLineOverlayBar overlay(ch::Obstructive, Qt::blue, QStringLiteral("OA"), Flag);
    overlay.setDisplayMode(0);
    overlay.SetDay(d.f.day);
    paintOverlay(overlay, graph);
    QCOMPARE(overlay.count(), 3);
    QVERIFY(overlay.hoverShown());

    schema::Channel &chan = schema::channel[ch::Obstructive];
    if (what == QLatin1String("channel"))
        chan.setEnabled(false);
    else if (what == QLatin1String("hidden"))
        overlay.setVisible(false);
    else if (what == QLatin1String("day"))
        overlay.SetDay(nullptr);
    else
        graph.SetXBounds(minute(60), minute(60));
    paintOverlay(overlay, graph);
    chan.setEnabled(true);

    QCOMPARE(overlay.count(), 3);
    QCOMPARE(overlay.sum(), 17.0);
    QVERIFY(!overlay.hoverShown());
}

void tst_lineOverlay::labelsBelowOneHour_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("labels");
    QTest::newRow("a millisecond under an hour") << 0 << qint64(3599999) << 3;
    QTest::newRow("exactly an hour") << 0 << qint64(3600000) << 0;
    QTest::newRow("top markers have none") << 1 << qint64(1800000) << 0;
}

void tst_lineOverlay::labelsBelowOneHour()
{
    QFETCH(int, mode);
    QFETCH(qint64, span);
    QFETCH(int, labels);

    OverlayDay d;
    gGraphView view;
    gGraph &graph = *new gGraph(QStringLiteral("Flow"), &view, QStringLiteral("Flow"), QString(), 200);
    graph.SetXBounds(minute(0), minute(0) + span);
    gLineOverlayBar overlay(ch::Obstructive, Qt::blue, QStringLiteral("OA"), Flag);
    overlay.setDisplayMode(mode);
    overlay.SetDay(d.f.day);
    paintOverlay(overlay, graph);

    int found = 0;
    for (const TextQue &text : view.textQueue()) {
        QCOMPARE(text.text, QStringLiteral("OA"));
        ++found;
    }
    QCOMPARE(found, labels);
    if (labels > 0) {
        // Centred over the 01:10 flag, which sits at x = 1000 * 600000 / 3599999.
        const int half = QFontMetrics(*graphFont).boundingRect(QStringLiteral("OA")).width() / 2;
        QCOMPARE(int(view.textQueue().first().x), int(600000.0 * kWidth / double(span) - half));
    }
}

void tst_lineOverlay::hoverTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint16>("value");
    QTest::addColumn<bool>("altSelect");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("shown");

    QTest::newRow("bar, value 0: name alone") << int(Flag) << 0 << qint16(0) << false << false << "" << true;
    QTest::newRow("bar, value 12") << int(Flag) << 0 << qint16(12) << false << false << " (12)" << true;
    QTest::newRow("marker, value 0") << int(Flag) << 1 << qint16(0) << false << false << " (0)" << true;
    QTest::newRow("minor flag is a marker") << int(MinorFlag) << 0 << qint16(12) << false << false << " (12)" << true;
    QTest::newRow("alt select") << int(Flag) << 0 << qint16(12) << true << false << "" << false;
    QTest::newRow("blocked by an earlier overlay") << int(Flag) << 1 << qint16(12) << false << true << "" << false;
    QTest::newRow("spans have none") << int(Span) << 0 << qint16(12) << false << false << "" << false;
}

void tst_lineOverlay::hoverTexts()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(qint16, value);
    QFETCH(bool, altSelect);
    QFETCH(bool, blocked);
    QFETCH(QString, suffix);
    QFETCH(bool, shown);

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 3);
    addEvents(*s, ch::Obstructive, {{minute(30), value}});
    s->setEventsLoaded(true);

    gGraphView view;
    // The flag at 01:30 is drawn at x = 500; its hover box runs from there to 503.
    view.setLastMousePos(QPoint(501, 100));
    view.setAltSelect(altSelect);
    gGraph &graph = *new gGraph(QStringLiteral("Flow"), &view, QStringLiteral("Flow"), QString(), 200);
    graph.SetXBounds(minute(0), minute(60));
    gLineOverlayBar overlay(ch::Obstructive, Qt::blue, QStringLiteral("OA"), OverlayFlagType(type));
    overlay.setDisplayMode(mode);
    overlay.setBlockHover(blocked);
    overlay.SetDay(f.day);
    paintOverlay(overlay, graph);

    QCOMPARE(overlay.hoverShown(), shown);
    QCOMPARE(view.toolTip()->visible(), shown);
    if (shown) {
        QCOMPARE(view.toolTip()->text(), schema::channel[ch::Obstructive].fullname() + suffix);
        QCOMPARE(view.toolTip()->anchor(), QPoint(490, 27));
        QCOMPARE(view.toolTip()->placement(), 2);
    }
}

void tst_lineOverlay::spanWidths()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 0, 3);
    // A 3 s span ending at 01:30 (under a pixel) and a 20 min one ending at 01:10 that began at 00:50.
    addEvents(*s, ch::LeakSpan, {{minute(10), 1200}, {minute(30), 3}});
    s->setEventsLoaded(true);

    gGraphView view;
    gGraph &graph = *new gGraph(QStringLiteral("Leak"), &view, QStringLiteral("Leak"), QString(), 200);
    graph.SetXBounds(minute(0), minute(60));
    gLineOverlayBar overlay(ch::LeakSpan, Qt::gray, QStringLiteral("LL"), Span);
    overlay.SetDay(f.day);

    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        overlay.paint(painter, graph, QRegion(0, 0, kWidth, kHeight));
    }
    const auto shaded = [&image](int x) { return image.pixelColor(x, 100) != QColor(Qt::white); };
    // The narrow span is 2 pixels wide and ends at its time (x = 500).
    QVERIFY(!shaded(497));
    QVERIFY(shaded(498));
    QVERIFY(shaded(499));
    QVERIFY(!shaded(500));
    // The long one is cut at the left edge and ends at x = 166.
    QVERIFY(shaded(0));
    QVERIFY(shaded(165));
    QVERIFY(!shaded(167));
    QCOMPARE(overlay.count(), 2);
    QCOMPARE(overlay.sum(), 1203.0);
}

void tst_lineOverlay::summaryCaptions_data()
{
    QTest::addColumn<QString>("overlays");
    QTest::addColumn<double>("fromMinute");
    QTest::addColumn<double>("toMinute");
    QTest::addColumn<QString>("caption");

    QTest::newRow("no overlays") << "" << 0.0 << 60.0 << "Events: 0, Duration 01:00:00, AHI: 0.00";
    QTest::newRow("flags over an hour") << "flag" << 0.0 << 60.0 << "Events: 3, Duration 01:00:00, AHI: 3.00";
    // Half an hour before the sessions start: 30 minutes of session time in view.
    QTest::newRow("half an hour of sessions") << "flag" << -30.0 << 60.0 << "Events: 4, Duration 01:00:00, AHI: 4.00";
    QTest::newRow("flags and spans") << "flag,span" << 0.0 << 90.0
                                     << "Events: 6, Duration 01:30:00, AHI: 4.00 (% 34.20 in events)";
    QTest::newRow("no session in view") << "span" << 300.0 << 360.0
                                        << "Events: 0, Duration 00:00:00, AHI: 0.00 (% 0.00 in events)";
}

void tst_lineOverlay::summaryCaptions()
{
    QFETCH(QString, overlays);
    QFETCH(double, fromMinute);
    QFETCH(double, toMinute);
    QFETCH(QString, caption);

    OverlayDay d;
    gGraphView view;
    gGraph &graph = *new gGraph(QStringLiteral("Flow"), &view, QStringLiteral("Flow"), QString(), 200);
    graph.SetXBounds(minute(fromMinute), minute(toMinute));
    gLineOverlayBar flags(ch::Obstructive, Qt::blue, QStringLiteral("OA"), Flag);
    gLineOverlayBar spans(ch::LeakSpan, Qt::gray, QStringLiteral("LL"), Span);
    gLineOverlaySummary summary(QStringLiteral("AHI"), 10, 20);
    summary.SetDay(d.f.day);
    if (overlays.contains(QLatin1String("flag")))
        summary.addOverlay(&flags);
    if (overlays.contains(QLatin1String("span")))
        summary.addOverlay(&spans);
    for (gLineOverlayBar *overlay : summary.overlays()) {
        overlay->SetDay(d.f.day);
        paintOverlay(*overlay, graph);
    }
    paintOverlay(summary, graph);

    QCOMPARE(view.textQueue().size(), 1);
    QCOMPARE(view.textQueue().first().text, caption);
    QCOMPARE(int(view.textQueue().first().x), 10);
    QCOMPARE(int(view.textQueue().first().y), 22);
    QCOMPARE(summary.caption(graph.minX(), graph.maxX()), caption);
}

void tst_lineOverlay::renderedFlowWithFlags()
{
    // A breathing-like flow waveform with flags, markers and a leak span over it.
    class FlowLayer : public Layer
    {
    public:
        FlowLayer()
            : Layer(ch::FlowRate)
        {
        }
        void paint(QPainter &painter, gGraph &graph, const QRegion &region) override
        {
            const QRect r = region.boundingRect();
            const double span = double(graph.maxX() - graph.minX());
            QList<QLineF> lines;
            QPointF last;
            for (Session *s : day()->sessions()) {
                for (const EventList *list : s->eventlist().value(ch::FlowRate)) {
                    for (quint32 i = 0; i < list->count(); ++i) {
                        const QPointF p((list->time(i) - graph.minX()) * r.width() / span + r.left(),
                                        r.center().y() - list->data(i) * r.height() / 140.0);
                        if (i > 0)
                            lines.append(QLineF(last, p));
                        last = p;
                    }
                }
            }
            painter.setPen(Qt::black);
            painter.drawLines(lines);
        }
    };

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    QVector<qint16> samples;
    for (int i = 0; i < 3 * 60 * 5; ++i) // three minutes at 5 Hz, 15 breaths a minute
        samples.append(qint16(std::lround(40 * std::sin(i * 2 * M_PI / 20.0))));
    addWaveform(*s, ch::FlowRate, minute(0), samples, 200.0F);
    addEvents(*s, ch::Obstructive, {{minute(0.75), 15}, {minute(2.6), 12}});
    addEvents(*s, ch::FlowLimit, {{minute(1.1), 0}, {minute(1.25), 0}, {minute(2.2), 0}});
    addEvents(*s, ch::LeakSpan, {{minute(1.9), 20}});
    s->setEventsLoaded(true);

    gGraphView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(800, 260);
    auto *graph = new gGraph(QStringLiteral("FlowRate"), &view, QStringLiteral("Flow Rate"), QStringLiteral("L/min"), 240);
    auto *leak = new gLineOverlayBar(ch::LeakSpan, Qt::gray, QStringLiteral("LL"), Span);
    auto *oa = new gLineOverlayBar(ch::Obstructive, Qt::blue, QStringLiteral("OA"), Flag);
    oa->setDisplayMode(0);
    auto *fl = new gLineOverlayBar(ch::FlowLimit, Qt::black, QStringLiteral("FL"), MinorFlag);
    graph->AddLayer(leak);
    graph->AddLayer(new FlowLayer);
    graph->AddLayer(oa);
    graph->AddLayer(fl);
    view.show();
    view.resetLayout();
    view.setDay(f.day);
    view.SetXBounds(minute(0), minute(3), 0, false);
    const QPixmap pixmap = view.renderPixmap();
    QVERIFY(pixmap.save(testfiles::picturePath(QStringLiteral("lineOverlay.png"))));

    QCOMPARE(oa->count(), 2);
    QCOMPARE(fl->count(), 3);
    QCOMPARE(leak->count(), 1);
    // The obstructive bars are drawn in their channel's colour.
    const QImage image = pixmap.toImage();
    int oaPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Light blue, however antialiasing blends it: far more blue than red.
            const QColor c = image.pixelColor(x, y);
            oaPixels += c.blue() > 200 && c.blue() - c.red() > 60;
        }
    QVERIFY(oaPixels > 100);
}

QUILM_TEST_MAIN(tst_lineOverlay)
#include "tst_lineOverlay.moc"
