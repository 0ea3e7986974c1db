#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gOverviewGraph.h"
#include "graphs/gToolTip.h"
#include "graphs/gXAxisDay.h"
#include "graphs/gXGrid.h"
#include "graphs/gYAxisWeight.h"
#include "graphs/graphGlobals.h"
#include "graphs/graphHooks.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "layerFixture.h"
#include "queuedTexts.h"
#include "viewFixture.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr qint64 kDay = 86400000;
const float kNone = std::numeric_limits<float>::quiet_NaN();

QDate march(int day)
{
    return QDate(2024, 3, day);
}

qint64 midnight(const QDate &date)
{
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

// A session of m on date from hour start for hours, filed in the profile's day of that date.
Session *file(DayFixture &f, Machine *m, const QDate &date, double start, double hours)
{
    const qint64 first = midnight(date) + qint64(start * 3600000.0);
    Session *s = f.make(m, first, first + qint64(hours * 3600000.0));
    f.profile->addDay(date)->addSession(s);
    return s;
}

// A journal entry of one hour on the evening of date.
Session *journal(DayFixture &f, const QDate &date, const QList<QPair<ChannelID, QVariant>> &settings,
                 double hours = 1)
{
    Session *s = file(f, f.journal, date, 20, hours);
    for (const auto &[code, value] : settings)
        s->s_settings[code] = value;
    return s;
}

// A layer as the overview page makes one for a journal graph: one slice, machine type journal.
gOverviewGraph *journalLayer(ChannelID code, QColor colour = Qt::blue)
{
    auto *layer = new gOverviewGraph(schema::channel[code].label(), 1);
    layer->setMachineType(MT_JOURNAL);
    layer->addSlice(code, colour, SummaryType::SettingAvg, 0);
    return layer;
}

// Whether a pixel within one step of p has the colour.
bool inkNear(const QImage &image, const QPoint &p, const QColor &colour)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(p + QPoint(dx, dy)) == colour)
                return true;
    return false;
}

QString shortDate(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace

class tst_overviewGraph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void journalCaches();
    void bounds_data();
    void bounds();
    void valueByType_data();
    void valueByType();
    void fixedPressureDays_data();
    void fixedPressureDays();
    void strokes_data();
    void strokes();
    void hoveredDayInLineChart();
    void legend_data();
    void legend();
    void noSlicesDrawsFrameOnly();
    void lineCursor();
    void hoverAndShiftClickThroughView();
    void releaseWithoutShiftClearsHover();
    void cloneIsIndependent();

private:
    // The layer added to the fixture's graph, its caches built, the graph showing days from
    // March first onwards.
    gOverviewGraph *prepare(gOverviewGraph *layer, int first, int days = 10);
    QImage paint(gOverviewGraph &layer, const QString &picture = QString(), int width = 300);

    std::unique_ptr<LayerFixture> m_f;
};

void tst_overviewGraph::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    initializeStrings();
    initGraphGlobals();
}

void tst_overviewGraph::init()
{
    m_f = std::make_unique<LayerFixture>(QStringLiteral("Weight"), 140);
}

void tst_overviewGraph::cleanup()
{
    graphHooks() = GraphHooks();
    m_f.reset();
}

gOverviewGraph *tst_overviewGraph::prepare(gOverviewGraph *layer, int first, int days)
{
    m_f->graph->AddLayer(layer);
    layer->SetDay(nullptr);
    m_f->graph->SetXBounds(midnight(march(first)), midnight(march(first)) + days * kDay);
    return layer;
}

// The plot is 300 (or width) x 100 at (10, 20): over ten days each column is 30 pixels wide.
QImage tst_overviewGraph::paint(gOverviewGraph &layer, const QString &picture, int width)
{
    const QImage image = m_f->paint(layer, QRect(10, 20, width, 100), QSize(width + 20, 140));
    if (!picture.isEmpty())
        image.save(testfiles::picturePath(picture + QStringLiteral(".png")));
    return image;
}

void tst_overviewGraph::journalCaches()
{
    DayFixture &f = *m_f->fixture;
    journal(f, march(2), {{ch::Weight, 80.0}, {ch::BMI, 24.5}});
    journal(f, march(3), {{ch::Weight, 81.0}});
    // A disabled entry, a day of therapy alone and an entry without these values give no point.
    journal(f, march(4), {{ch::Weight, 90.0}})->setEnabled(false);
    file(f, f.cpap, march(5), 1, 6);
    journal(f, march(6), {{ch::FeelingMeter, 7.0}});

    gOverviewGraph layer(QStringLiteral("Weight"), 1);
    QCOMPARE(layer.machineType(), MT_CPAP);
    QCOMPARE(layer.hoverDay(), -1);
    QVERIFY(layer.isEmpty());
    layer.setMachineType(MT_JOURNAL);
    layer.addSlice(ch::Weight, Qt::black, SummaryType::SettingAvg, 0);
    layer.addSlice(ch::BMI, Qt::black, SummaryType::SettingAvg, 0);
    layer.addSlice(ch::Height, Qt::black, SummaryType::SettingAvg, 0);
    layer.SetDay(f.day);

    QCOMPARE(layer.layerType(), KindOverviewBars);
    QVERIFY(!layer.isEmpty());
    QCOMPARE(layer.goodCodes(), (QList<bool>{true, true, false}));
    const int d2 = gOverviewGraph::dayNumber(march(2));
    const int d3 = gOverviewGraph::dayNumber(march(3));
    QCOMPARE(d2, 19784);
    QCOMPARE(layer.values().keys().size(), 2);
    QCOMPARE(layer.values().value(d2), (gOverviewGraph::DayValues{{0, 104.5F}, {1, 80.0F}, {2, 24.5F}}));
    QCOMPARE(layer.values().value(d3), (gOverviewGraph::DayValues{{0, 81.0F}, {1, 81.0F}}));
    QCOMPARE(layer.hours().value(d2), 1.0F);
    QCOMPARE(layer.days().value(d3), f.profile->dayMap().value(march(3)));
    QCOMPARE(layer.days().size(), 2);
    // The Layer getters answer the stored bounds: no day is kept.
    QCOMPARE(layer.day(), nullptr);
    QCOMPARE(layer.MinY(), 24.5F);
    QCOMPARE(layer.MaxY(), 81.0F);
    QCOMPARE(layer.physMinY(), 24.5F);
    QCOMPARE(layer.physMaxY(), 81.0F);

    // The caches follow the profile on the next SetDay only.
    journal(f, march(7), {{ch::Weight, 70.0}});
    QCOMPARE(layer.values().size(), 2);
    layer.SetDay(nullptr);
    QCOMPARE(layer.values().size(), 3);
    QCOMPARE(layer.MinY(), 24.5F);
    QCOMPARE(layer.MaxY(), 81.0F);
}

void tst_overviewGraph::bounds_data()
{
    QTest::addColumn<bool>("slice");
    QTest::addColumn<QVariant>("weight"); // of the journal entry of March 3; none when invalid
    QTest::addColumn<bool>("empty");
    QTest::addColumn<float>("minY");
    QTest::addColumn<float>("maxY");

    QTest::newRow("one journal day") << true << QVariant(82.5) << false << 82.5F << 82.5F;
    QTest::newRow("no journal value") << true << QVariant() << true << 1000000000.0F << -1000000000.0F;
    QTest::newRow("no slices") << false << QVariant(82.5) << true << 1000000000.0F << -1000000000.0F;
}

void tst_overviewGraph::bounds()
{
    QFETCH(bool, slice);
    QFETCH(QVariant, weight);
    QFETCH(bool, empty);
    QFETCH(float, minY);
    QFETCH(float, maxY);
    DayFixture &f = *m_f->fixture;
    // The history runs from a therapy day on March 1 to an oximetry day on March 8.
    file(f, f.cpap, march(1), 1, 6);
    journal(f, march(3), weight.isValid() ? QList<QPair<ChannelID, QVariant>>{{ch::Weight, weight}}
                                          : QList<QPair<ChannelID, QVariant>>{{ch::BookmarkNotes, QStringLiteral("-")}});
    file(f, f.oximeter, march(8), 1, 6);

    std::unique_ptr<gOverviewGraph> layer(slice ? journalLayer(ch::Weight) : new gOverviewGraph(QString(), 1));
    layer->setMachineType(MT_JOURNAL);
    layer->SetDay(nullptr);
    QCOMPARE(layer->isEmpty(), empty);
    QCOMPARE(layer->values().isEmpty(), empty);
    QCOMPARE(layer->MinX(), midnight(march(1)));
    QCOMPARE(layer->MaxX(), midnight(march(8)) + 23 * 3600000 + 59 * 60000);
    QCOMPARE(layer->MinY(), minY);
    QCOMPARE(layer->MaxY(), maxY);
    QCOMPARE(layer->physMinY(), minY);
    QCOMPARE(layer->physMaxY(), maxY);
}

void tst_overviewGraph::valueByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("parameter");
    QTest::addColumn<int>("channel");
    QTest::addColumn<float>("value"); // NaN: no point; -1: the day's percentile at the parameter
    QTest::addColumn<QString>("legend");
    QTest::addColumn<QString>("tip");

    // Two CPAP sessions of 1 and 3 hours; leak summaries and a ramp-time setting of 10 and 20.
    const int leak = int(ch::Leak);
    const int ramp = int(ch::RampTime);
    QTest::newRow("count") << 0 << 0.0F << leak << 16.0F << "" << "";
    QTest::newRow("sum") << 1 << 0.0F << leak << 100.0F << "" << "";
    QTest::newRow("average") << 2 << 0.0F << leak << 6.25F << "Avg" << txtAvg;
    QTest::newRow("weighted average") << 3 << 0.0F << leak << 7.0F << "Avg" << txtWAvg;
    QTest::newRow("median") << 4 << 0.5F << leak << -1.0F << txtMed << txtMed;
    QTest::newRow("99th percentile") << 4 << 0.99F << leak << -1.0F << txtMax << txtMax;
    QTest::newRow("95th percentile") << 4 << 0.95F << leak << -1.0F << "95%" << "95%";
    // The days answer no summary of this kind, so only a setting would give it a point.
    QTest::newRow("90th percentile") << 5 << 0.9F << leak << kNone << "90%" << "90%";
    QTest::newRow("minimum") << 6 << 0.0F << leak << 2.0F << txtMin << txtMin;
    QTest::newRow("maximum") << 7 << 0.0F << leak << 30.0F << txtMax << txtMax;
    QTest::newRow("middle has no data") << 8 << 0.0F << leak << kNone << "" << "";
    QTest::newRow("per hour") << 9 << 0.0F << leak << 4.0F << "" << "";
    QTest::newRow("time percent") << 10 << 0.0F << leak << float(100.0 / 4 * (100.0 / 3600)) << "%" << "%";
    QTest::newRow("hours") << 13 << 0.0F << leak << 4.0F << txtUnitHours << txtUnitHours;
    QTest::newRow("sessions, the journal's included") << 14 << 0.0F << leak << 3.0F << txtSessions << txtSessions;
    QTest::newRow("setting minimum") << 15 << 0.0F << ramp << 10.0F << txtMin << txtMin;
    QTest::newRow("setting average") << 16 << 0.0F << ramp << 15.0F << "" << "";
    QTest::newRow("setting maximum") << 17 << 0.0F << ramp << 20.0F << txtMax << txtMax;
    QTest::newRow("setting weighted average") << 18 << 0.0F << ramp << 17.5F << "" << "";
    QTest::newRow("setting sum") << 19 << 0.0F << ramp << 30.0F << "" << "";
    QTest::newRow("no setting") << 16 << 0.0F << int(ch::PressureMin) << kNone << "" << "";
    QTest::newRow("unknown kind") << 20 << 0.0F << ramp << 0.0F << "" << "";
    // The weight is a journal value: the therapy sessions hold no extreme of it.
    QTest::newRow("setting extreme of journal value") << 15 << 0.0F << int(ch::Weight) << kNone << txtMin << txtMin;
}

void tst_overviewGraph::valueByType()
{
    QFETCH(int, type);
    QFETCH(float, parameter);
    QFETCH(int, channel);
    QFETCH(float, value);
    QFETCH(QString, legend);
    QFETCH(QString, tip);
    DayFixture &f = *m_f->fixture;
    Session *a = file(f, f.cpap, march(4), 0, 1);
    Session *b = file(f, f.cpap, march(4), 2, 3);
    journal(f, march(4), {{ch::Weight, 80.0}});
    a->setCount(ch::Leak, 6);
    b->setCount(ch::Leak, 10);
    a->s_sum[ch::Leak] = 40;
    b->s_sum[ch::Leak] = 60;
    a->s_avg[ch::Leak] = 1;
    a->s_cph[ch::Leak] = 1;
    a->s_sph[ch::Leak] = 1;
    a->s_wavg[ch::Leak] = 4;
    b->s_wavg[ch::Leak] = 8;
    a->s_min[ch::Leak] = 2;
    b->s_min[ch::Leak] = 3;
    a->s_max[ch::Leak] = 30;
    b->s_max[ch::Leak] = 12;
    for (qint16 raw = 1; raw <= 10; ++raw)
        b->s_valueSummary[ch::Leak][raw] = 1;
    b->s_gain[ch::Leak] = 1;
    a->s_settings[ch::RampTime] = 10;
    b->s_settings[ch::RampTime] = 20;

    const auto kind = SummaryType(type);
    QCOMPARE(gOverviewGraph::typeLabel(kind, parameter, true), legend);
    QCOMPARE(gOverviewGraph::typeLabel(kind, parameter, false), tip);

    gOverviewGraph layer(QString(), 1);
    layer.addSlice(ChannelID(channel), Qt::black, kind, parameter);
    layer.SetDay(nullptr);
    Day *day = f.profile->dayMap().value(march(4));
    if (value == -1.0F)
        value = day->percentile(ChannelID(channel), parameter);
    const gOverviewGraph::DayValues values = layer.values().value(gOverviewGraph::dayNumber(march(4)));
    if (std::isnan(value)) {
        QVERIFY(values.isEmpty());
        QVERIFY(layer.isEmpty());
        return;
    }
    QCOMPARE(values.value(1), value);
    QCOMPARE(values.value(0), value);
    QCOMPARE(layer.hours().value(gOverviewGraph::dayNumber(march(4))), 4.0F);
}

void tst_overviewGraph::fixedPressureDays_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("parameter");
    QTest::addColumn<bool>("variableDay"); // the profile also has an APAP day
    QTest::addColumn<bool>("data");        // the fixed day holds pressure summaries
    QTest::addColumn<float>("value");      // on the fixed day; NaN: no point

    // The fixed day's pressure setting is 10; its recorded average 9.5, maximum 12.
    QTest::newRow("average without data") << 2 << 0.0F << true << false << 10.0F;
    QTest::newRow("weighted average with data") << 3 << 0.0F << true << true << 10.0F;
    QTest::newRow("median") << 4 << 0.5F << true << true << 10.0F;
    QTest::newRow("95th percentile") << 4 << 0.95F << true << true << kNone;
    QTest::newRow("maximum") << 7 << 0.0F << true << true << kNone;
    // The pressure setting alone counts as data: the day's average of no summaries is 0.
    QTest::newRow("fixed only, average without data") << 2 << 0.0F << false << false << 0.0F;
    QTest::newRow("fixed only, average with data") << 2 << 0.0F << false << true << 9.5F;
    QTest::newRow("fixed only, maximum") << 7 << 0.0F << false << true << 12.0F;
}

void tst_overviewGraph::fixedPressureDays()
{
    QFETCH(int, type);
    QFETCH(float, parameter);
    QFETCH(bool, variableDay);
    QFETCH(bool, data);
    QFETCH(float, value);
    DayFixture &f = *m_f->fixture;
    if (variableDay) {
        Session *apap = file(f, f.cpap, march(2), 0, 6);
        apap->s_settings[ch::PAPMode] = 2;
        apap->setCount(ch::Pressure, 4);
        apap->s_sum[ch::Pressure] = 44;
        apap->s_avg[ch::Pressure] = 11;
    }
    Session *fixed = file(f, f.cpap, march(3), 0, 6);
    fixed->s_settings[ch::PAPMode] = 1;
    fixed->s_settings[ch::Pressure] = 10;
    if (data) {
        fixed->setCount(ch::Pressure, 2);
        fixed->s_sum[ch::Pressure] = 19;
        fixed->s_avg[ch::Pressure] = 9.5F;
        fixed->s_wavg[ch::Pressure] = 9.5F;
        fixed->s_max[ch::Pressure] = 12;
        fixed->s_valueSummary[ch::Pressure][9] = 1;
        fixed->s_valueSummary[ch::Pressure][10] = 1;
        fixed->s_gain[ch::Pressure] = 1;
    }

    gOverviewGraph layer(QString(), 1);
    layer.addSlice(ch::Pressure, Qt::black, SummaryType(type), parameter);
    layer.SetDay(nullptr);
    const gOverviewGraph::DayValues values = layer.values().value(gOverviewGraph::dayNumber(march(3)));
    if (std::isnan(value))
        QVERIFY(values.isEmpty());
    else
        QCOMPARE(values.value(1), value);
    // The variable day keeps its own figure.
    if (variableDay && SummaryType(type) == SummaryType::Average)
        QCOMPARE(layer.values().value(gOverviewGraph::dayNumber(march(2))).value(1), 11.0F);
}

void tst_overviewGraph::strokes_data()
{
    QTest::addColumn<bool>("lineChart");
    QTest::addColumn<int>("first");            // the first day shown, in March
    QTest::addColumn<QList<QPointF>>("weights"); // (day of March, kg)
    QTest::addColumn<QList<QPoint>>("ink");
    QTest::addColumn<QList<QPoint>>("clear");

    // Weights 80 to 81 scale to 80..85 over 98 pixels: 80 lies on y 119 (bar tops) or 118 (line),
    // 81 on 99 or 98. Day d from March 1 fills the column from x 10 + 30 (d - 1).
    const QList<QPointF> rising{{2, 80}, {3, 81}, {4, 81}};
    QTest::newRow("bar tops, 80 81 81") << false << 1 << rising
                                        << QList<QPoint>{{55, 119}, {70, 110}, {85, 99}, {115, 99}}
                                        << QList<QPoint>{{100, 110}, {55, 99}, {85, 119}, {25, 119}, {145, 99}};
    QTest::newRow("line chart, 80 81 81") << true << 1 << rising
                                          << QList<QPoint>{{55, 118}, {70, 108}, {85, 98}, {100, 98}, {115, 98}}
                                          << QList<QPoint>{{40, 118}, {130, 98}, {85, 118}};
    const QList<QPointF> alternate{{2, 80}, {4, 81}, {6, 80}};
    QTest::newRow("bar tops, every second day") << false << 1 << alternate
                                                << QList<QPoint>{{55, 119}, {115, 99}, {175, 119}}
                                                << QList<QPoint>{{100, 110}, {160, 110}, {85, 110}, {85, 119}};
    QTest::newRow("line chart, every second day") << true << 1 << alternate
                                                  << QList<QPoint>{{55, 118}, {115, 98}, {175, 118}}
                                                  << QList<QPoint>{{59, 118}, {85, 108}, {111, 98}, {145, 108}};
    // From March 3 on, the first column starts at the frame.
    QTest::newRow("bar tops, joins the day before") << false << 3 << QList<QPointF>{{2, 80}, {3, 81}}
                                                    << QList<QPoint>{{10, 110}, {25, 99}} << QList<QPoint>{};
    QTest::newRow("bar tops, no value the day before") << false << 3 << QList<QPointF>{{1, 80}, {3, 81}}
                                                       << QList<QPoint>{{25, 99}} << QList<QPoint>{{10, 110}};
    QTest::newRow("line chart, joins the day before") << true << 3 << QList<QPointF>{{2, 80}, {3, 81}}
                                                      << QList<QPoint>{{15, 105}, {25, 98}} << QList<QPoint>{};
    QTest::newRow("line chart, no value the day before") << true << 3 << QList<QPointF>{{1, 80}, {3, 81}}
                                                         << QList<QPoint>{{25, 98}} << QList<QPoint>{{15, 105}};
}

void tst_overviewGraph::strokes()
{
    QFETCH(bool, lineChart);
    QFETCH(int, first);
    QFETCH(QList<QPointF>, weights);
    QFETCH(QList<QPoint>, ink);
    QFETCH(QList<QPoint>, clear);
    for (const QPointF &w : weights)
        journal(*m_f->fixture, march(int(w.x())), {{ch::Weight, w.y()}});
    appSettings->setOverviewLinechartMode(lineChart ? 1 : 0);
    gOverviewGraph *layer = prepare(journalLayer(ch::Weight), first);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "_");
    const QImage image = paint(*layer, QStringLiteral("overview_") + name);
    for (const QPoint &p : ink)
        QVERIFY2(inkNear(image, p, Qt::blue), qPrintable(QStringLiteral("no stroke at %1,%2").arg(p.x()).arg(p.y())));
    for (const QPoint &p : clear)
        QVERIFY2(!inkNear(image, p, Qt::blue), qPrintable(QStringLiteral("stroke at %1,%2").arg(p.x()).arg(p.y())));
    // Nothing reaches outside the plot; above it only the legend's colour box is drawn (to y 18).
    for (int x = 0; x < 320; ++x) {
        QVERIFY(image.pixelColor(x, 19) != QColor(Qt::blue));
        QVERIFY(image.pixelColor(x, 121) != QColor(Qt::blue));
    }
    QCOMPARE(queuedTexts(m_f->queued).last(), QStringLiteral("Days: %1").arg(first == 1 ? 3 : weights.size() - 1));
}

void tst_overviewGraph::hoveredDayInLineChart()
{
    journal(*m_f->fixture, march(2), {{ch::Weight, 80.0}});
    journal(*m_f->fixture, march(3), {{ch::Weight, 81.0}});
    appSettings->setOverviewLinechartMode(1);
    gOverviewGraph *layer = prepare(journalLayer(ch::Weight, Qt::black), 1);
    paint(*layer);

    // The pointer over March 3's column (x 70 to 99).
    const QPointF at(80, 60);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    layer->setRect(QRect(10, 20, 300, 100));
    QVERIFY(!layer->mouseMoveEvent(&move, m_f->graph));
    QCOMPARE(layer->hoverDay(), gOverviewGraph::dayNumber(march(3)));
    QVERIFY(layer->isSelected());

    const QImage image = paint(*layer, QStringLiteral("overview_lineHover"));
    // A 10-pixel point in the brightened colour at the column centre (85, 98), on a translucent
    // red column from x 80 over 30 pixels.
    QCOMPARE(image.pixelColor(85 + 4, 98 + 4), QColor(128, 128, 128));
    QCOMPARE(image.pixelColor(85 - 5, 98 - 5), QColor(128, 128, 128));
    QVERIFY(image.pixelColor(85 + 6, 98 + 6) != QColor(128, 128, 128));
    const QColor tint = image.pixelColor(100, 40);
    QVERIFY2(tint.red() == 255 && tint.green() < 200 && tint.green() > 150, qPrintable(tint.name()));
    QCOMPARE(image.pixelColor(109, 40), tint);
    QCOMPARE(image.pixelColor(110, 40), QColor(Qt::white));
    QCOMPARE(image.pixelColor(79, 40), QColor(Qt::white));

    layer->deselect();
    QCOMPARE(layer->hoverDay(), -1);
    QVERIFY(!layer->isSelected());

    // Outside the layer's rectangle nothing is hovered.
    layer->mouseMoveEvent(&move, m_f->graph);
    const QPointF outside(5, 60);
    QMouseEvent away(QEvent::MouseMove, outside, outside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(!layer->mouseMoveEvent(&away, m_f->graph));
    QCOMPARE(layer->hoverDay(), -1);
}

void tst_overviewGraph::legend_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("unitSystem");
    QTest::addColumn<QStringList>("texts");

    // Weight 80 kg on both days; BMI 24 for 1 hour and 25 for 3 hours, weighted by the hours.
    QTest::newRow("metric") << "journal" << 1 << QStringList{"Weight : 80.00kg", "BMI : 24.75", "Days: 2"};
    QTest::newRow("imperial") << "journal" << 2 << QStringList{"Weight : 176lb 6oz", "BMI : 24.75", "Days: 2"};
    QTest::newRow("other unit system") << "journal" << 3 << QStringList{"Weight : Bad UnitSystem", "BMI : 24.75", "Days: 2"};
    // CPAP days of 4 and 8 hours: the hours weighted by themselves; the name is the graph's title.
    QTest::newRow("hours") << "hours" << 1 << QStringList{"Hours: 06:40", "Days: 2"};
    QTest::newRow("minimum over the days") << "minimum" << 1 << QStringList{"Leak Rate Min: 2.00", "Days: 2"};
}

void tst_overviewGraph::legend()
{
    QFETCH(QString, kind);
    QFETCH(int, unitSystem);
    QFETCH(QStringList, texts);
    DayFixture &f = *m_f->fixture;
    f.profile->general->setUnitSystem(unitSystem);
    auto *layer = new gOverviewGraph(QString(), 1);
    if (kind == QLatin1String("journal")) {
        journal(f, march(2), {{ch::Weight, 80.0}, {ch::BMI, 24.0}}, 1);
        journal(f, march(3), {{ch::Weight, 80.0}, {ch::BMI, 25.0}}, 3);
        layer->setMachineType(MT_JOURNAL);
        layer->addSlice(ch::Weight, Qt::blue, SummaryType::SettingAvg, 0);
        layer->addSlice(ch::BMI, Qt::red, SummaryType::SettingAvg, 0);
    } else {
        file(f, f.cpap, march(2), 0, 4)->s_min[ch::Leak] = 3;
        file(f, f.cpap, march(3), 0, 8)->s_min[ch::Leak] = 2;
        const bool hours = kind == QLatin1String("hours");
        layer->addSlice(ch::Leak, Qt::blue, hours ? SummaryType::Hours : SummaryType::Minimum, 0);
        if (hours)
            m_f->graph->setTitle(schema::channel[ch::Leak].label());
    }
    // A day outside the shown range takes no part.
    journal(f, march(20), {{ch::Weight, 60.0}, {ch::BMI, 20.0}});
    file(f, f.cpap, march(20), 0, 1)->s_min[ch::Leak] = 1;
    prepare(layer, 1);
    const QImage image = paint(*layer, QStringLiteral("overview_legend_") + kind + QString::number(unitSystem), 600);
    QCOMPARE(queuedTexts(m_f->queued), texts);

    // Right-aligned from x 607, two letter widths between entries, each after its colour box.
    const QFontMetrics metrics(*graphFont);
    const int xw = metrics.boundingRect(QStringLiteral("X")).width();
    int x = 610 - 3;
    for (int i = 0; i + 1 < texts.size(); ++i) {
        x -= metrics.boundingRect(texts.at(i)).width();
        QCOMPARE(int(m_f->queued.at(i).x), x);
        QCOMPARE(int(m_f->queued.at(i).y), 20 - 4);
        QCOMPARE(image.pixelColor(x - xw - 3, 20 - 3), QColor(i == 0 ? Qt::blue : Qt::red));
        x -= 2 * xw;
    }
    QCOMPARE(int(m_f->queued.last().x), 10);
}

void tst_overviewGraph::noSlicesDrawsFrameOnly()
{
    journal(*m_f->fixture, march(2), {{ch::Weight, 80.0}});
    appSettings->setLineCursorMode(false);
    gOverviewGraph *layer = prepare(new gOverviewGraph(QStringLiteral("Weight"), 1), 1);
    QVERIFY(layer->isEmpty());
    QVERIFY(layer->values().isEmpty());
    const QImage image = paint(*layer, QStringLiteral("overview_noSlices"));
    QCOMPARE(queuedTexts(m_f->queued), QStringList{"Days: 0"});
    QCOMPARE(image.pixelColor(10, 70), QColor(Qt::black));
    QCOMPARE(image.pixelColor(310, 70), QColor(Qt::black));
    QCOMPARE(image.pixelColor(150, 20), QColor(Qt::black));
    QCOMPARE(image.pixelColor(150, 120), QColor(Qt::black));
    for (int x = 11; x < 310; ++x)
        for (int y = 21; y < 120; ++y)
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));

    // Every hovered day has no data.
    const QPointF at(50, 60);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    layer->setRect(QRect(10, 20, 300, 100));
    layer->mouseMoveEvent(&move, m_f->graph);
    QCOMPARE(m_f->view->toolTip()->text(), shortDate(march(2)) + QStringLiteral("\r\nNo Data"));

    // Before the graph has a range only the frame is drawn.
    m_f->graph->SetXBounds(0, 0);
    paint(*layer);
    QVERIFY(m_f->queued.isEmpty());
}

void tst_overviewGraph::lineCursor()
{
    journal(*m_f->fixture, march(2), {{ch::Weight, 80.0}});
    gOverviewGraph *layer = prepare(journalLayer(ch::Weight), 1);
    // Two and a half days in: x = 10 + 2.5 * 30.
    m_f->view->setCurrentTime(double(midnight(march(1)) + 5 * kDay / 2));
    const QColor green(0, 255, 0);
    const QImage image = paint(*layer, QStringLiteral("overview_lineCursor"));
    // From 3 pixels above the top margin (14) to the bottom.
    QCOMPARE(image.pixelColor(85, 20 - 14 - 3), green);
    QCOMPARE(image.pixelColor(85, 60), green);
    QCOMPARE(image.pixelColor(85, 119), green);
    QCOMPARE(image.pixelColor(85, 20 - 14 - 4), QColor(Qt::white));
    QCOMPARE(image.pixelColor(84, 60), QColor(Qt::white));

    // Off, or at the range's edge: no line.
    m_f->view->setCurrentTime(double(midnight(march(1))));
    QCOMPARE(paint(*layer).pixelColor(10, 5), QColor(Qt::white));
    appSettings->setLineCursorMode(false);
    m_f->view->setCurrentTime(double(midnight(march(1)) + 5 * kDay / 2));
    QCOMPARE(paint(*layer).pixelColor(85, 60), QColor(Qt::white));
}

void tst_overviewGraph::hoverAndShiftClickThroughView()
{
    DayFixture &f = *m_f->fixture;
    for (int d = 1; d <= 12; ++d) {
        if (d != 5)
            journal(f, march(d), {{ch::Weight, 80.0 + d % 4}, {ch::BMI, 24.5}});
    }
    journal(f, march(6), {{ch::Weight, 83.5}})->setSummaryOnly(true);
    QList<QDate> opened;
    graphHooks().openDailyDate = [&opened](const QDate &date) { opened << date; };

    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("Weight"), &view, txtWeight, QString(), 200);
    auto *layer = journalLayer(ch::Weight, Qt::black);
    layer->addSlice(ch::BMI, Qt::darkGreen, SummaryType::SettingAvg, 0);
    graph->AddLayer(new gXGrid(Qt::black), PlaceCentre);
    graph->AddLayer(layer, PlaceCentre);
    graph->AddLayer(new gYAxisWeight(1), PlaceLeft, 60);
    graph->AddLayer(new gXAxisDay(Qt::black), PlaceBottom, 0, 20);
    view.setDay(nullptr);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(600, 220);
    view.show();
    view.updateScale();
    view.SetXBounds(midnight(march(1)), midnight(march(14)) - 60000, 0, false);
    QVERIFY(view.renderPixmap().save(testfiles::picturePath(QStringLiteral("overview_weightView.png"))));

    // The pointer over March 6's column.
    const QRect plot = layer->rect();
    QVERIFY(plot.width() > 300);
    const QPoint over(plot.left() + int(layer->barWidth() * 5.5F), plot.center().y());
    moveTo(view, over);
    QCOMPARE(layer->hoverDay(), gOverviewGraph::dayNumber(march(6)));
    // Two entries that day: the weights' plain average.
    QCOMPARE(view.toolTip()->text(), shortDate(march(6)) + QStringLiteral("\r\nWeight : 82.75kg\r\nBMI : 24.50")
                                         + QStringLiteral("\r\n(Summary Only)"));
    QCOMPARE(view.toolTip()->anchor(), over + QPoint(20, 0));
    QCOMPARE(view.toolTip()->placement(), 4);
    QVERIFY(view.renderPixmap().save(testfiles::picturePath(QStringLiteral("overview_weightViewHover.png"))));

    const QPoint gap(plot.left() + int(layer->barWidth() * 4.5F), plot.center().y());
    moveTo(view, gap);
    QCOMPARE(view.toolTip()->text(), shortDate(march(5)) + QStringLiteral("\r\nNo Data"));

    // Shift-click opens the hovered day; a press without Shift is not claimed.
    moveTo(view, over);
    QTest::mousePress(&view, Qt::LeftButton, Qt::ShiftModifier, over);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, over);
    QCOMPARE(opened, QList<QDate>{march(6)});
    QMouseEvent press(QEvent::MouseButtonPress, over, over, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!layer->mousePressEvent(&press, graph));

    // Without a hover first, the click position decides the day.
    layer->deselect();
    const QPoint twelfth(plot.left() + int(layer->barWidth() * 11.5F), plot.center().y());
    QMouseEvent release(QEvent::MouseButtonRelease, twelfth, twelfth, Qt::LeftButton, Qt::NoButton,
                        Qt::ShiftModifier);
    QVERIFY(layer->mouseReleaseEvent(&release, graph));
    QCOMPARE(opened, (QList<QDate>{march(6), march(12)}));
}

void tst_overviewGraph::releaseWithoutShiftClearsHover()
{
    journal(*m_f->fixture, march(2), {{ch::Weight, 80.0}});
    gOverviewGraph *layer = prepare(journalLayer(ch::Weight), 1);
    paint(*layer);
    layer->setRect(QRect(10, 20, 300, 100));
    QList<QDate> opened;
    graphHooks().openDailyDate = [&opened](const QDate &date) { opened << date; };

    const QPointF at(50, 60);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    layer->mouseMoveEvent(&move, m_f->graph);
    QCOMPARE(layer->hoverDay(), gOverviewGraph::dayNumber(march(2)));
    QCOMPARE(m_f->view->toolTip()->text(), shortDate(march(2)) + QStringLiteral("\r\nWeight : 80.00kg"));

    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(!layer->mouseReleaseEvent(&release, m_f->graph));
    QCOMPARE(layer->hoverDay(), -1);
    QVERIFY(opened.isEmpty());
    QMouseEvent shiftPress(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QVERIFY(layer->mousePressEvent(&shiftPress, m_f->graph));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QVERIFY(!layer->keyPressEvent(&key, m_f->graph));
}

void tst_overviewGraph::cloneIsIndependent()
{
    DayFixture &f = *m_f->fixture;
    journal(f, march(2), {{ch::Weight, 80.0}});
    gOverviewGraph *layer = prepare(journalLayer(ch::Weight), 1);
    paint(*layer);
    layer->setRect(QRect(10, 20, 300, 100));
    const QPointF at(50, 60);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    layer->mouseMoveEvent(&move, m_f->graph);

    std::unique_ptr<Layer> copy(layer->Clone());
    auto *clone = dynamic_cast<gOverviewGraph *>(copy.get());
    QVERIFY(clone);
    QCOMPARE(clone->label(), layer->label());
    QCOMPARE(clone->kind(), 1);
    QCOMPARE(clone->machineType(), MT_JOURNAL);
    QCOMPARE(clone->codes(), layer->codes());
    QCOMPARE(clone->colors(), layer->colors());
    QCOMPARE(clone->types(), layer->types());
    QCOMPARE(clone->typeValues(), layer->typeValues());
    QCOMPARE(clone->goodCodes(), layer->goodCodes());
    QCOMPARE(clone->values(), layer->values());
    QCOMPARE(clone->hours(), layer->hours());
    QCOMPARE(clone->days(), layer->days());
    QCOMPARE(clone->hoverDay(), layer->hoverDay());
    QCOMPARE(clone->barWidth(), 30.0F);
    QCOMPARE(clone->rangeStart(), midnight(march(1)));
    QCOMPARE(clone->rangeEndPlusDay(), midnight(march(11)) + kDay);
    QCOMPARE(clone->plotWidth(), 300);
    QCOMPARE(clone->isEmpty(), false);
    QCOMPARE(clone->layerType(), KindOverviewBars);
    QCOMPARE(clone->MaxY(), 80.0F);

    // Rebuilding one leaves the other as it was.
    journal(f, march(3), {{ch::Weight, 81.0}});
    layer->SetDay(nullptr);
    QCOMPARE(layer->values().size(), 2);
    QCOMPARE(clone->values().size(), 1);
    clone->deselect();
    QVERIFY(layer->isSelected());
}

QUILM_TEST_MAIN(tst_overviewGraph)
#include "tst_overviewGraph.moc"
