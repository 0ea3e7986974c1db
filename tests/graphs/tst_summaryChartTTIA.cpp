#include <QtTest>

#include "graphs/gTTIAChart.h"
#include "graphs/gToolTip.h"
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

class tst_summaryChartTTIA : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void barIsMinutesInApnea();
    void rangeText_data();
    void rangeText();
    void rangeWithoutDaysShowsNoText();
    void eventsWithoutLengths_data();
    void eventsWithoutLengths();

private:
    // A CPAP night on the date whose obstructive and hypopnea events last the seconds given.
    void night(const QDate &date, double obstructive, double hypopnea);

    std::unique_ptr<SummaryChartFixture> m_f;
};

void tst_summaryChartTTIA::initTestCase()
{
    SummaryChartFixture::setUpProcess();
}

void tst_summaryChartTTIA::init()
{
    m_f = std::make_unique<SummaryChartFixture>();
}

void tst_summaryChartTTIA::cleanup()
{
    m_f.reset();
}

void tst_summaryChartTTIA::night(const QDate &date, double obstructive, double hypopnea)
{
    Session *s = m_f->cpap(date, 6);
    s->s_sum[ch::Obstructive] = obstructive;
    s->s_sum[ch::Hypopnea] = hypopnea;
}

void tst_summaryChartTTIA::barIsMinutesInApnea()
{
    night(kMar1, 100, 50);
    auto *chart = m_f->own(new gTTIAChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->view->setLastMousePos(QPoint(100, 120));
    m_f->paintChart(*chart);

    const QList<SummaryChartSlice> slices = chart->cache().value(0);
    QCOMPARE(slices.size(), 1);
    QCOMPARE(slices.at(0).height, 2.5F);
    QCOMPARE(slices.at(0).name, QStringLiteral("\nTTIA: 00:02:30"));
    QCOMPARE(slices.at(0).color, QColor(255, 147, 150));
    QCOMPARE(m_f->view->toolTip()->text(),
             QLocale::system().toString(kMar1, QLocale::ShortFormat) + QStringLiteral(" \nTTIA: 00:02:30"));
}

void tst_summaryChartTTIA::rangeText_data()
{
    QTest::addColumn<int>("middle");
    QTest::addColumn<QString>("text");
    // Nights of 1, 2 and 3 minutes, and one without events in between.
    QTest::newRow("median") << 0 << "TTIA: 00:00:00 / 00:01:30 / 00:03:00";
    QTest::newRow("weighted by itself") << 1 << "TTIA: 00:00:00 / 00:02:20 / 00:03:00";
    QTest::newRow("average") << 2 << "TTIA: 00:00:00 / 00:01:30 / 00:03:00";
}

void tst_summaryChartTTIA::rangeText()
{
    QFETCH(int, middle);
    QFETCH(QString, text);
    m_f->set(QStringLiteral("PrefCalcMiddle"), middle);
    night(kMar1, 60, 0);
    night(kMar1.addDays(1), 0, 0);
    night(kMar1.addDays(2), 90, 30);
    night(kMar1.addDays(3), 180, 0);
    auto *chart = m_f->own(new gTTIAChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(3));
    SummaryChartFixture::keep(m_f->paintChart(*chart), QStringLiteral("summaryTTIA"));
    QCOMPARE(queuedTexts(m_f->queued), QStringList{text});
}

void tst_summaryChartTTIA::rangeWithoutDaysShowsNoText()
{
    night(kMar1, 60, 0);
    night(kMar1.addDays(3), 60, 0);
    auto *chart = m_f->own(new gTTIAChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1.addDays(1), kMar1.addDays(2));
    m_f->paintChart(*chart);
    QCOMPARE(chart->totalDays(), 2);
    QCOMPARE(chart->noDataDays(), 2);
    QVERIFY(queuedTexts(m_f->queued).isEmpty());
}

void tst_summaryChartTTIA::eventsWithoutLengths_data()
{
    // Seconds in apnea of three nights; -1 is a night whose five events carry no length, as
    // devices that only flag an event give them, -2 a night known from a summary without events.
    QTest::addColumn<QList<double>>("nights");
    QTest::addColumn<QString>("text");

    QTest::newRow("no night with lengths") << QList<double>{-1, -1, -2} << "TTIA: -";
    QTest::newRow("one night with lengths") << QList<double>{-1, 120, -2} << "TTIA: 00:02:00 / 00:02:00 / 00:02:00";
    QTest::newRow("a night without events") << QList<double>{-1, 0, 120} << "TTIA: 00:00:00 / 00:01:00 / 00:02:00";
}

void tst_summaryChartTTIA::eventsWithoutLengths()
{
    QFETCH(QList<double>, nights);
    QFETCH(QString, text);
    for (int i = 0; i < nights.size(); ++i) {
        const double seconds = std::max(0.0, nights.at(i));
        night(kMar1.addDays(i), seconds, 0);
        Session *s = m_f->profile()->dayMap().value(kMar1.addDays(i))->sessions().first();
        if (nights.at(i) == -1)
            s->s_count[ch::Obstructive] = 5;
        s->setSummaryOnly(nights.at(i) == -2);
    }
    auto *chart = m_f->own(new gTTIAChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(2));
    m_f->paintChart(*chart);
    QCOMPARE(queuedTexts(m_f->queued), QStringList{text});
    QCOMPARE(chart->cache().value(0).value(0).name, QStringLiteral("\nTTIA: -"));
}

QUILM_TEST_MAIN(tst_summaryChartTTIA)
#include "tst_summaryChartTTIA.moc"
