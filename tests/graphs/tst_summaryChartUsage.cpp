#include <QtTest>

#include "graphs/gToolTip.h"
#include "graphs/gUsageChart.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/schema/schema.h"

#include "support/testMain.h"

#include "queuedTexts.h"
#include "summaryChartFixture.h"

#include <memory>

namespace {

const QDate kMar1(2024, 3, 1);

} // namespace

class tst_summaryChartUsage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void barColourAndLowUsage_data();
    void barColourAndLowUsage();
    void rangeTextCountsCompliance();
    void singleDayShowsNoText();
    void toolTipGivesLength();

private:
    std::unique_ptr<SummaryChartFixture> m_f;
};

void tst_summaryChartUsage::initTestCase()
{
    SummaryChartFixture::setUpProcess();
}

void tst_summaryChartUsage::init()
{
    m_f = std::make_unique<SummaryChartFixture>();
}

void tst_summaryChartUsage::cleanup()
{
    m_f.reset();
}

void tst_summaryChartUsage::barColourAndLowUsage_data()
{
    QTest::addColumn<double>("hours");
    QTest::addColumn<bool>("oximetry");
    QTest::addColumn<bool>("summaryOnly");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("lowUsage");
    // Compliance at 4 hours; hours 0 is a day with oximetry and no CPAP session.
    QTest::newRow("just below compliance") << 3.9 << false << false << QColor(255, 64, 64) << 1;
    QTest::newRow("exactly compliant") << 4.0 << false << false << QColor(64, 128, 255) << 0;
    QTest::newRow("with oximetry") << 6.0 << true << false << QColor(128, 255, 196) << 0;
    QTest::newRow("summary only") << 6.0 << false << true << QColor(128, 128, 128) << 0;
    QTest::newRow("low usage wins over oximetry") << 2.0 << true << true << QColor(255, 64, 64) << 1;
    QTest::newRow("no CPAP session") << 0.0 << true << false << QColor(255, 64, 64) << 1;
}

void tst_summaryChartUsage::barColourAndLowUsage()
{
    QFETCH(double, hours);
    QFETCH(bool, oximetry);
    QFETCH(bool, summaryOnly);
    QFETCH(QColor, colour);
    QFETCH(int, lowUsage);
    // The CPAP range runs from the night before to the night after the day tested.
    m_f->cpap(kMar1, 6);
    m_f->cpap(kMar1.addDays(2), 6);
    const QDate day = kMar1.addDays(1);
    if (hours > 0)
        m_f->cpap(day, hours)->setSummaryOnly(summaryOnly);
    if (oximetry)
        m_f->add(day, m_f->fixture->oximeter, 0, 5);
    auto *chart = m_f->own(new gUsageChart);
    chart->SetDay(nullptr);
    m_f->show(day, day);
    m_f->paintChart(*chart);

    const QList<SummaryChartSlice> slices = chart->cache().value(1);
    QCOMPARE(slices.size(), 1);
    QCOMPARE(slices.at(0).color, colour);
    QCOMPARE(slices.at(0).height, float(hours));
    QCOMPARE(chart->lowUsageDays(), lowUsage);
}

void tst_summaryChartUsage::rangeTextCountsCompliance()
{
    // Ten days: the 4th without any Day, two nights below 4 hours.
    const QList<double> hours{7, 3, 7, 0, 7, 3.5, 7, 8, 7, 7};
    for (int i = 0; i < hours.size(); ++i) {
        if (hours.at(i) > 0)
            m_f->cpap(kMar1.addDays(i), hours.at(i));
    }
    auto *chart = m_f->own(new gUsageChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(9));
    SummaryChartFixture::keep(m_f->paintChart(*chart, 520), QStringLiteral("summaryUsage"));
    QCOMPARE(queuedTexts(m_f->queued),
             QStringList{QStringLiteral("2 low usage, 1 no usage, out of 10 days (70.0% compliant.) "
                                        "Length: 03:00:00 / 07:00:00 / 08:00:00")});

    m_f->set(QStringLiteral("PrefCalcMiddle"), 1);
    m_f->paintChart(*chart);
    // (7 x 6 + 8 + 3 + 3.5) / 9 nights = 6 h 16 min 40 s.
    QVERIFY(queuedTexts(m_f->queued).value(0).endsWith(QStringLiteral("03:00:00 / 06:16:40 / 08:00:00")));
}

void tst_summaryChartUsage::singleDayShowsNoText()
{
    m_f->cpap(kMar1, 6);
    m_f->cpap(kMar1.addDays(1), 6);
    auto *chart = m_f->own(new gUsageChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->paintChart(*chart);
    QCOMPARE(chart->totalDays(), 1);
    QVERIFY(queuedTexts(m_f->queued).isEmpty());
}

void tst_summaryChartUsage::toolTipGivesLength()
{
    m_f->cpap(kMar1, 7.5);
    auto *chart = m_f->own(new gUsageChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->view->setLastMousePos(QPoint(100, 100));
    m_f->paintChart(*chart);
    QCOMPARE(m_f->view->toolTip()->text(),
             QLocale::system().toString(kMar1, QLocale::ShortFormat) + QStringLiteral(" \nLength: 07:30:00"));
}

QUILM_TEST_MAIN(tst_summaryChartUsage)
#include "tst_summaryChartUsage.moc"
