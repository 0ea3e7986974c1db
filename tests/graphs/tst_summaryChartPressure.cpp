#include <QtTest>

#include "graphs/gPressureChart.h"
#include "graphs/gToolTip.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/testMain.h"

#include "queuedTexts.h"
#include "summaryChartFixture.h"

#include <memory>

namespace {

const QDate kMar1(2024, 3, 1);

using Values = QList<QPair<ChannelID, float>>;
// A night's figures: settings, time-weighted averages, a single percentile value, maxima.
struct Night {
    int mode = 0;
    Values settings;
    Values middles;
    Values percentiles;
    Values maxima;
    bool summaryOnly = false;
};

QString label(ChannelID code)
{
    return schema::channel[code].label();
}

// One segment expected: the figure it shows, its top and, for the peak, its own name.
struct Segment {
    ChannelID code;
    SummaryType type;
    float value;
    QString name = QString();
};
using Segments = QList<Segment>;

QString nameOf(const Segment &segment)
{
    if (!segment.name.isEmpty())
        return segment.name;
    switch (segment.type) {
    case SummaryType::Middle: return calcMiddleLabel(segment.code);
    case SummaryType::ChosenPercentile: return calcPercentileLabel(segment.code);
    default: return label(segment.code);
    }
}

constexpr SummaryType kMax = SummaryType::SettingMax;
constexpr SummaryType kMin = SummaryType::SettingMin;
constexpr SummaryType kMid = SummaryType::Middle;
constexpr SummaryType kPct = SummaryType::ChosenPercentile;

} // namespace

Q_DECLARE_METATYPE(Night)

class tst_summaryChartPressure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void segmentsByMode_data();
    void segmentsByMode();
    void peakTakesIPAPFiguresAndColour();
    void legendOverRange();
    void toolTipNamesModeAndSettings();

private:
    Session *night(const QDate &date, const Night &n);

    std::unique_ptr<SummaryChartFixture> m_f;
};

void tst_summaryChartPressure::initTestCase()
{
    SummaryChartFixture::setUpProcess();
}

void tst_summaryChartPressure::init()
{
    m_f = std::make_unique<SummaryChartFixture>();
    m_f->set(QStringLiteral("PrefCalcMiddle"), 1);
}

void tst_summaryChartPressure::cleanup()
{
    m_f.reset();
}

Session *tst_summaryChartPressure::night(const QDate &date, const Night &n)
{
    Session *s = m_f->cpap(date, 6);
    s->settings()[ch::PAPMode] = n.mode;
    for (const auto &v : n.settings)
        s->settings()[v.first] = v.second;
    for (const auto &v : n.middles)
        s->s_wavg[v.first] = v.second;
    for (const auto &v : n.percentiles) {
        s->s_valueSummary[v.first] = {{qint16(v.second * 10), 100}};
        s->s_gain[v.first] = 0.1F;
    }
    for (const auto &v : n.maxima)
        s->s_max[v.first] = v.second;
    s->setSummaryOnly(n.summaryOnly);
    return s;
}

void tst_summaryChartPressure::segmentsByMode_data()
{
    QTest::addColumn<Night>("n");
    QTest::addColumn<Segments>("segments");
    QTest::newRow("CPAP") << Night{1, {{ch::Pressure, 10}}, {}, {}, {}} << Segments{{ch::Pressure, kMax, 10}};
    const Night apap{2, {{ch::PressureMin, 6}, {ch::PressureMax, 15}}, {{ch::Pressure, 13}}, {{ch::Pressure, 12}}, {}};
    // The middle lies above the percentile here: the segments still rise.
    QTest::newRow("APAP, sorted") << apap
                                  << Segments{{ch::PressureMin, kMin, 6}, {ch::Pressure, kPct, 12},
                                              {ch::Pressure, kMid, 13}, {ch::PressureMax, kMax, 15}};
    Night summaryOnly = apap;
    summaryOnly.summaryOnly = true;
    QTest::newRow("APAP, summary only") << summaryOnly
                                        << Segments{{ch::PressureMin, kMin, 6}, {ch::PressureMax, kMax, 15}};
    QTest::newRow("APAP with set pressure")
        << Night{2, {{ch::PressureMin, 6}, {ch::PressureMax, 15}}, {{ch::PressureSet, 9}}, {{ch::PressureSet, 11}}, {}}
        << Segments{{ch::PressureMin, kMin, 6}, {ch::PressureSet, kMid, 9}, {ch::PressureSet, kPct, 11},
                    {ch::PressureMax, kMax, 15}};
    QTest::newRow("APAP without its minimum setting")
        << Night{2, {{ch::PressureMax, 15}}, {}, {}, {}} << Segments{{ch::PressureMax, kMax, 15}};
    // Equal values: the one added last comes first, the other is a segment of height 0.
    QTest::newRow("bilevel, equal pressures") << Night{3, {{ch::EPAP, 10}, {ch::IPAP, 10}}, {}, {}, {}}
                                              << Segments{{ch::IPAP, kMax, 10}, {ch::EPAP, kMax, 10}};
    QTest::newRow("ASV fixed EPAP, peak from the IPAP setting")
        << Night{6, {{ch::EPAP, 5}, {ch::IPAPHi, 20}}, {{ch::IPAP, 9}}, {}, {}}
        << Segments{{ch::EPAP, kMax, 5}, {ch::IPAP, kMid, 9}, {ch::IPAPHi, kMax, 20}};
    QTest::newRow("AVAPS with EPAPHi")
        << Night{8, {{ch::EPAPLo, 4}, {ch::EPAP, 7}, {ch::EPAPHi, 8}}, {}, {}, {{ch::Pressure, 18}}}
        << Segments{{ch::EPAPLo, kMax, 4}, {ch::IPAP, kMax, 18, QStringLiteral("Peak Pressure")}};
    QTest::newRow("mode 9") << Night{9, {{ch::EEPAPLo, 5}}, {{ch::EEPAP, 7}, {ch::IPAP, 12}}, {}, {{ch::IPAP, 16}}}
                            << Segments{{ch::EEPAPLo, kMax, 5}, {ch::EEPAP, kMid, 7}, {ch::IPAP, kMid, 12},
                                        {ch::IPAP, kMax, 16, label(ch::IPAPHi)}};
    QTest::newRow("no mode") << Night{0, {{ch::Pressure, 10}}, {}, {}, {}} << Segments{};
    QTest::newRow("unknown mode") << Night{10, {{ch::Pressure, 10}}, {}, {}, {}} << Segments{};
}

void tst_summaryChartPressure::segmentsByMode()
{
    QFETCH(Night, n);
    QFETCH(Segments, segments);
    night(kMar1, n);
    auto *chart = m_f->own(new gPressureChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->paintChart(*chart);

    QVERIFY(chart->cache().contains(0));
    const QList<SummaryChartSlice> slices = chart->cache().value(0);
    QCOMPARE(slices.size(), segments.size());
    float below = 0;
    for (int i = 0; i < slices.size(); ++i) {
        const SummaryChartSlice &slice = slices.at(i);
        const Segment &expected = segments.at(i);
        QCOMPARE(slice.name, nameOf(expected));
        QCOMPARE(slice.value, expected.value);
        QCOMPARE(slice.height, slice.value - below);
        QCOMPARE(slice.calc, chart->calcItem(expected.code, expected.type));
        if (expected.name.isEmpty())
            QCOMPARE(slice.color, slice.calc->color);
        below = slice.value;
    }
    // The y range keeps a unit of room above the tallest bar.
    if (!segments.isEmpty())
        QCOMPARE(chart->MaxY(), std::ceil(segments.last().value) + 1);
}

void tst_summaryChartPressure::peakTakesIPAPFiguresAndColour()
{
    night(kMar1, Night{4, {{ch::EPAPLo, 5}}, {{ch::EPAP, 7}, {ch::IPAP, 11}}, {}, {{ch::Pressure, 17}}});
    auto *chart = m_f->own(new gPressureChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    SummaryChartFixture::keep(m_f->paintChart(*chart), QStringLiteral("summaryPressure"));

    const SummaryChartSlice peak = chart->cache().value(0).last();
    QCOMPARE(peak.name, label(ch::IPAPHi));
    QCOMPARE(peak.value, 17.0F);
    QCOMPARE(peak.calc, chart->calcItem(ch::IPAP, SummaryType::SettingMax));
    QCOMPARE(peak.color, chart->calcItem(ch::IPAPHi, SummaryType::SettingMax)->color);
    QCOMPARE(chart->calcItem(ch::IPAP, SummaryType::ChosenPercentile)->color,
             brightenColor(schema::channel[ch::IPAP].defaultColor(), 1.33F));
    QCOMPARE(queuedTexts(m_f->queued),
             QStringList{QStringLiteral("%1 17.0/17.0/17.0 %2 5.0/5.0/5.0").arg(txtIPAP, txtMinEPAP)});
}

void tst_summaryChartPressure::legendOverRange()
{
    night(kMar1, Night{2, {{ch::PressureMin, 6}, {ch::PressureMax, 15}}, {{ch::Pressure, 9}}, {{ch::Pressure, 12}}, {}});
    night(kMar1.addDays(1),
          Night{2, {{ch::PressureMin, 8}, {ch::PressureMax, 16}}, {{ch::Pressure, 11}}, {{ch::Pressure, 13}}, {}});
    night(kMar1.addDays(2), Night{1, {{ch::Pressure, 10}}, {}, {}, {}});
    night(kMar1.addDays(3), Night{0, {}, {}, {}, {}});
    auto *chart = m_f->own(new gPressureChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(3));
    m_f->paintChart(*chart);
    // Nights of equal length: the weighted middle is the plain one.
    QCOMPARE(queuedTexts(m_f->queued), QStringList{QStringLiteral("CPAP 10.0/10.0/10.0 APAP 6.0/10.0/12.5/16.0")});
    QVERIFY(!chart->isEmpty());
}

void tst_summaryChartPressure::toolTipNamesModeAndSettings()
{
    night(kMar1, Night{1, {{ch::Pressure, 10}}, {}, {}, {}});
    auto *chart = m_f->own(new gPressureChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->paintChart(*chart);
    Day *day = chart->dayList().at(0);
    const QString tip = chart->tooltipData(day, 0);
    QCOMPARE(tip.section(QLatin1Char('\n'), 0, 0), schema::channel[ch::PAPMode].option(1));
    QCOMPARE(tip.section(QLatin1Char('\n'), 1, 1), day->getPressureSettings());
    QCOMPARE(tip.section(QLatin1Char('\n'), 2), QStringLiteral("%1: 10.00").arg(label(ch::Pressure)));
}

QUILM_TEST_MAIN(tst_summaryChartPressure)
#include "tst_summaryChartPressure.moc"
