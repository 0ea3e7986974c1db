#include <QtTest>

#include "graphs/gSessionTimesChart.h"
#include "graphs/gToolTip.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/schema/schema.h"
#include "DormLib/model/session.h"

#include "support/testMain.h"

#include "queuedTexts.h"
#include "summaryChartFixture.h"

#include <memory>

namespace {

const QDate kMar1(2024, 3, 1);
constexpr qint64 kHour = 3600000;

QString shortDate(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

struct Bar {
    float start;
    float length;
    QColor color;
    QString name;
};

QList<Bar> barsOf(const QList<SummaryChartSlice> &slices)
{
    QList<Bar> bars;
    for (const SummaryChartSlice &slice : slices)
        bars.append({slice.value, slice.height, slice.color, slice.name});
    return bars;
}

} // namespace

class tst_summaryChartSessionTimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionsBecomeBarsFromTheSplit();
    void maskSlicesBecomeBars();
    void oximetryDayColour();
    void legend_data();
    void legend();
    void legendWithoutBars();
    void rangesWithoutColumns_data();
    void rangesWithoutColumns();
    void hoveredBarShowsItsText();
    void cloneKeepsSplitTime();

private:
    gSessionTimesChart *paintedChart(const QDate &first, const QDate &last);

    std::unique_ptr<SummaryChartFixture> m_f;
};

void tst_summaryChartSessionTimes::initTestCase()
{
    SummaryChartFixture::setUpProcess();
}

void tst_summaryChartSessionTimes::init()
{
    m_f = std::make_unique<SummaryChartFixture>();
    m_f->set(QStringLiteral("DaySplitTime"), QTime(12, 0));
}

void tst_summaryChartSessionTimes::cleanup()
{
    m_f.reset();
}

gSessionTimesChart *tst_summaryChartSessionTimes::paintedChart(const QDate &first, const QDate &last)
{
    auto *chart = m_f->own(new gSessionTimesChart);
    chart->SetDay(nullptr);
    m_f->show(first, last);
    m_f->paintChart(*chart, 500);
    return chart;
}

void tst_summaryChartSessionTimes::sessionsBecomeBarsFromTheSplit()
{
    m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    m_f->add(kMar1, m_f->fixture->cpap, 11, 11.5); // before the split
    Session *disabled = m_f->add(kMar1, m_f->fixture->cpap, 13, 14);
    disabled->setEnabled(false);
    m_f->add(kMar1, m_f->fixture->oximeter, 22, 30);
    gSessionTimesChart *chart = paintedChart(kMar1, kMar1);

    QCOMPARE(chart->splitTime(), QTime(12, 0));
    const QList<Bar> bars = barsOf(chart->cache().value(0));
    QCOMPARE(bars.size(), 2);
    QCOMPARE(bars.at(0).start, 10.0F);
    QCOMPARE(bars.at(0).length, 8.0F);
    QCOMPARE(bars.at(0).color, QColor(128, 255, 196)); // the day holds oximetry
    QCOMPARE(bars.at(0).name, shortDate(kMar1) + QStringLiteral("\nLength: 08:00:00\nStart: 22:00:00"));
    QCOMPARE(bars.at(1).start, -1.0F);
    QCOMPARE(bars.at(1).length, 0.5F);
    // The y range starts at the floor of the earliest start.
    QCOMPARE(chart->MinY(), -1.0F);
    QCOMPARE(chart->MaxY(), 18.0F);
}

void tst_summaryChartSessionTimes::maskSlicesBecomeBars()
{
    Session *s = m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    const qint64 t = SummaryChartFixture::at(kMar1, 22);
    s->slices() = {SessionSlice(t, t + 3 * kHour), SessionSlice(t + 3 * kHour, t + 7 * kHour / 2, 0),
                   SessionSlice(t + 7 * kHour / 2, t + 8 * kHour)};
    gSessionTimesChart *chart = paintedChart(kMar1, kMar1);

    const QList<Bar> bars = barsOf(chart->cache().value(0));
    QCOMPARE(bars.size(), 3);
    QCOMPARE(bars.at(1).start, 13.0F);
    QCOMPARE(bars.at(1).length, 0.5F);
    QCOMPARE(bars.at(1).color, QColor(Qt::black));
    QCOMPARE(bars.at(1).name, shortDate(kMar1) + QStringLiteral("\nLength: 00:30:00\nStart: 01:00:00\nMask Off"));
    QCOMPARE(bars.at(2).color, QColor(64, 128, 255));
    QCOMPARE(bars.at(2).name, shortDate(kMar1) + QStringLiteral("\nLength: 04:30:00\nStart: 01:30:00\nMask On"));
    QVERIFY(queuedTexts(m_f->queued).value(0).startsWith(QStringLiteral("Sessions: 3.00 / 3.00 / 3.00 ")));
}

void tst_summaryChartSessionTimes::oximetryDayColour()
{
    m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    m_f->add(kMar1.addDays(1), m_f->fixture->cpap, 22, 30);
    m_f->add(kMar1.addDays(1), m_f->fixture->oximeter, 22, 30);
    gSessionTimesChart *chart = paintedChart(kMar1, kMar1.addDays(1));
    QCOMPARE(chart->cache().value(0).at(0).color, QColor(64, 128, 255));
    QCOMPARE(chart->cache().value(1).at(0).color, QColor(128, 255, 196));
}

void tst_summaryChartSessionTimes::legend_data()
{
    QTest::addColumn<int>("middle");
    QTest::addColumn<QString>("text");
    // One 8-hour session on the first night, sessions of 3 and 4 hours on the second.
    QTest::newRow("average") << 2
                             << "Sessions: 1.00 / 1.50 / 2.00 Length: 03:00:00 / 05:00:00 / 08:00:00 "
                                "Longest: 04:00:00 / 06:00:00 / 08:00:00";
    QTest::newRow("weighted by length") << 1
                                        << "Sessions: 1.00 / 1.50 / 2.00 Length: 03:00:00 / 05:56:00 / 08:00:00 "
                                           "Longest: 04:00:00 / 06:40:00 / 08:00:00";
    QTest::newRow("median") << 0
                            << "Sessions: 1.00 / 1.50 / 2.00 Length: 03:00:00 / 04:00:00 / 08:00:00 "
                               "Longest: 04:00:00 / 06:00:00 / 08:00:00";
}

void tst_summaryChartSessionTimes::legend()
{
    QFETCH(int, middle);
    QFETCH(QString, text);
    m_f->set(QStringLiteral("PrefCalcMiddle"), middle);
    m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    m_f->add(kMar1.addDays(1), m_f->fixture->cpap, 21, 24);
    m_f->add(kMar1.addDays(1), m_f->fixture->cpap, 25, 29);
    m_f->view->setLastMousePos(QPoint(260, 100));
    auto *chart = m_f->own(new gSessionTimesChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(1));
    SummaryChartFixture::keep(m_f->paintChart(*chart, 600), QStringLiteral("summarySessionTimes"));
    QCOMPARE(queuedTexts(m_f->queued), QStringList{text});
}

void tst_summaryChartSessionTimes::legendWithoutBars()
{
    // A CPAP night, then a day with only oximetry: its column has an entry without bars.
    m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    m_f->add(kMar1.addDays(1), m_f->fixture->oximeter, 22, 30);
    m_f->add(kMar1.addDays(2), m_f->fixture->cpap, 22, 30);
    paintedChart(kMar1.addDays(1), kMar1.addDays(1));
    QCOMPARE(queuedTexts(m_f->queued),
             QStringList{QStringLiteral("Sessions: 0.00 / 0.00 / 0.00 Length: 00:00:00 / 00:00:00 / 00:00:00 "
                                        "Longest: 00:00:00 / 00:00:00 / 00:00:00")});
}

void tst_summaryChartSessionTimes::rangesWithoutColumns_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Nights on the 1st and the 4th of March; offsets from the 1st.
    QTest::newRow("days without a Day") << 1 << 2;
    QTest::newRow("starting the day after the last") << 4 << 7;
    QTest::newRow("wholly after the last") << 10 << 12;
}

void tst_summaryChartSessionTimes::rangesWithoutColumns()
{
    QFETCH(int, from);
    QFETCH(int, to);
    m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    m_f->add(kMar1.addDays(3), m_f->fixture->cpap, 22, 30);
    auto *chart = m_f->own(new gSessionTimesChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1.addDays(from), kMar1.addDays(to));
    const QImage image = m_f->paintChart(*chart);
    for (int x = 12; x < 308; x += 2)
        QCOMPARE(image.pixelColor(x, 80), QColor(Qt::white));
    QVERIFY(queuedTexts(m_f->queued).isEmpty());
}

void tst_summaryChartSessionTimes::hoveredBarShowsItsText()
{
    m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    m_f->add(kMar1.addDays(1), m_f->fixture->cpap, 23, 31);
    // Two 150-pixel columns over y 10..18 h: the second night's bar spans y 30..130.
    const QPoint mouse(10 + 150 + 40, 90);
    m_f->view->setLastMousePos(mouse);
    auto *chart = m_f->own(new gSessionTimesChart);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(1));
    const QImage image = m_f->paintChart(*chart);
    QCOMPARE(m_f->view->toolTip()->text(),
             shortDate(kMar1.addDays(1)) + QStringLiteral("\nLength: 08:00:00\nStart: 23:00:00"));
    QCOMPARE(m_f->view->toolTip()->anchor(), mouse + QPoint(20, 0));
    const QColor hovered = image.pixelColor(mouse + QPoint(2, 0));
    QVERIFY2(hovered.red() > 200 && hovered.green() > 150 && hovered.blue() < 100, qPrintable(hovered.name()));
}

void tst_summaryChartSessionTimes::cloneKeepsSplitTime()
{
    m_f->set(QStringLiteral("DaySplitTime"), QTime(15, 0));
    m_f->add(kMar1, m_f->fixture->cpap, 22, 30);
    auto *chart = m_f->own(new gSessionTimesChart);
    chart->SetDay(nullptr);
    auto *clone = dynamic_cast<gSessionTimesChart *>(m_f->own(chart->Clone()));
    QVERIFY(clone);
    QCOMPARE(clone->splitTime(), QTime(15, 0));
    QCOMPARE(clone->calcItems().size(), 3);
    m_f->show(kMar1, kMar1);
    m_f->paintChart(*clone);
    QCOMPARE(clone->cache().value(0).at(0).value, 7.0F);
}

QUILM_TEST_MAIN(tst_summaryChartSessionTimes)
#include "tst_summaryChartSessionTimes.moc"
