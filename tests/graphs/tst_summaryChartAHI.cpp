#include <QtTest>

#include "graphs/gAHIChart.h"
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

QString label(ChannelID code)
{
    return schema::channel[code].label();
}

} // namespace

class tst_summaryChartAHI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void segmentsAreEventsPerHour();
    void rangeText_data();
    void rangeText();
    void rdiAddsReraOnTop();
    void nightsWithoutCPAPHoursShowNothing();

private:
    // A CPAP night of hours on the date with the channels' event counts.
    void night(const QDate &date, double hours, const QList<QPair<ChannelID, float>> &counts);

    std::unique_ptr<SummaryChartFixture> m_f;
};

void tst_summaryChartAHI::initTestCase()
{
    SummaryChartFixture::setUpProcess();
}

void tst_summaryChartAHI::init()
{
    m_f = std::make_unique<SummaryChartFixture>();
}

void tst_summaryChartAHI::cleanup()
{
    m_f.reset();
}

void tst_summaryChartAHI::night(const QDate &date, double hours, const QList<QPair<ChannelID, float>> &counts)
{
    Session *s = m_f->cpap(date, hours);
    for (const auto &count : counts)
        s->s_count[count.first] = count.second;
}

void tst_summaryChartAHI::segmentsAreEventsPerHour()
{
    night(kMar1, 6, {{ch::Obstructive, 12}, {ch::Hypopnea, 6}});
    auto *chart = m_f->own(new gAHIChart);
    QCOMPARE(chart->calcItems().size(), ahiChannels.size());
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->view->setLastMousePos(QPoint(150, 120));
    SummaryChartFixture::keep(m_f->paintChart(*chart), QStringLiteral("summaryAHI"));

    const QList<SummaryChartSlice> slices = chart->cache().value(0);
    QCOMPARE(slices.size(), 2);
    QCOMPARE(slices.at(0).name, label(ch::Obstructive));
    QCOMPARE(slices.at(0).value, 12.0F);
    QCOMPARE(slices.at(0).height, 2.0F);
    QCOMPARE(slices.at(1).height, 1.0F);
    QCOMPARE(slices.at(1).color, schema::channel[ch::Hypopnea].defaultColor());
    QCOMPARE(m_f->view->toolTip()->text(),
             QLocale::system().toString(kMar1, QLocale::ShortFormat)
                 + QStringLiteral(" \nAHI: 3.00\n%1: 1.00\n%2: 2.00").arg(label(ch::Hypopnea), label(ch::Obstructive)));
}

void tst_summaryChartAHI::rangeText_data()
{
    QTest::addColumn<int>("middle");
    QTest::addColumn<QString>("text");
    // 2 h with 10 obstructive events (5/h), 8 h with 8 (1/h).
    QTest::newRow("weighted by hours") << 1 << "AHI 1.00 / 1.80 / 5.00, %1 1.00 / 1.80 / 5.00";
    QTest::newRow("average of the nights") << 2 << "AHI 1.00 / 3.00 / 5.00, %1 1.00 / 3.00 / 5.00";
    QTest::newRow("median") << 0 << "AHI 1.00 / 3.00 / 5.00, %1 1.00 / 3.00 / 5.00";
}

void tst_summaryChartAHI::rangeText()
{
    QFETCH(int, middle);
    QFETCH(QString, text);
    m_f->set(QStringLiteral("PrefCalcMiddle"), middle);
    night(kMar1, 2, {{ch::Obstructive, 10}});
    night(kMar1.addDays(1), 8, {{ch::Obstructive, 8}});
    auto *chart = m_f->own(new gAHIChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(1));
    m_f->paintChart(*chart);
    QCOMPARE(queuedTexts(m_f->queued), QStringList{text.arg(label(ch::Obstructive))});
}

void tst_summaryChartAHI::rdiAddsReraOnTop()
{
    m_f->set(QStringLiteral("CalculateRDI"), true);
    night(kMar1, 4, {{ch::Obstructive, 4}, {ch::RERA, 8}});
    auto *chart = m_f->own(new gAHIChart);
    QCOMPARE(chart->calcItems().last().code, ch::RERA);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->paintChart(*chart);

    const QList<SummaryChartSlice> slices = chart->cache().value(0);
    QCOMPARE(slices.size(), 2);
    QCOMPARE(slices.last().name, label(ch::RERA));
    QCOMPARE(chart->tooltipData(chart->dayList().at(0), 0),
             QStringLiteral("\nRDI: 3.00\n%1: 2.00\n%2: 1.00").arg(label(ch::RERA), label(ch::Obstructive)));
    QVERIFY(queuedTexts(m_f->queued).value(0).startsWith(QStringLiteral("RDI 3.00 / 3.00 / 3.00, ")));
}

void tst_summaryChartAHI::nightsWithoutCPAPHoursShowNothing()
{
    night(kMar1, 6, {{ch::Obstructive, 12}});
    night(kMar1.addDays(3), 6, {{ch::Obstructive, 12}});
    m_f->add(kMar1.addDays(1), m_f->fixture->oximeter, 1, 7);
    m_f->add(kMar1.addDays(2), m_f->fixture->oximeter, 1, 7);
    auto *chart = m_f->own(new gAHIChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1.addDays(1), kMar1.addDays(2));
    m_f->paintChart(*chart);

    // Days with a Day but no CPAP hours get an empty entry: data for the empty state, no bar, no text.
    QCOMPARE(chart->cache().keys().size(), 2);
    QVERIFY(chart->cache().value(1).isEmpty());
    QVERIFY(chart->cache().value(2).isEmpty());
    QVERIFY(!chart->isEmpty());
    QVERIFY(queuedTexts(m_f->queued).isEmpty());
    QCOMPARE(chart->tooltipData(chart->dayList().at(1), 1), QString());
}

QUILM_TEST_MAIN(tst_summaryChartAHI)
#include "tst_summaryChartAHI.moc"
