#include "statisticsFixture.h"

#include "support/testMain.h"

#include "pages/statistics.h"

#include "DormLib/profiles/applicationSettings.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

const QDate kDay1(2024, 3, 1);

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One period as "first..last days hours ahi" for comparing whole maps.
QStringList periods(const Statistics &statistics)
{
    QStringList out;
    for (const RXChangeRecord &r : statistics.rxChanges) {
        out << QStringLiteral("%1..%2 %3d %4h ahi%5 rdi%6")
                   .arg(r.first.toString(Qt::ISODate), r.last.toString(Qt::ISODate))
                   .arg(r.days)
                   .arg(r.hours, 0, 'f', 2)
                   .arg(r.ahiEvents)
                   .arg(r.rdiEvents);
    }
    return out;
}

QStringList updatedPeriods()
{
    Statistics statistics;
    statistics.updateRXChanges();
    return periods(statistics);
}

} // namespace

class tst_statisticsCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void emptyProfileWritesAnEmptyCache();
    void unchangedSettingsMakeOnePeriod();
    void settingsChangeStartsAPeriod();
    void laterImportSplitsAPeriod();
    void changedDaysAreCountedAgain();
    void similarMachinesShareAPeriod_data();
    void similarMachinesShareAPeriod();
    void foreignFileIsReplaced_data();
    void foreignFileIsReplaced();
    void periodsWithoutHoursRankFirst();
    void periodIndexEqualsTheTable_data();
    void periodIndexEqualsTheTable();
};

void tst_statisticsCache::initTestCase()
{
    StoredProfile::prepareProcess();
}

void tst_statisticsCache::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_statisticsCache::emptyProfileWritesAnEmptyCache()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addOximetry(kDay1, 5.0);
    QVERIFY(Statistics::rxChangesPath().startsWith(fixture.stored->filing().home()));
    QVERIFY(Statistics::rxChangesPath().endsWith(QStringLiteral("/RXChanges.cache")));

    Statistics statistics;
    statistics.updateRXChanges();
    QVERIFY(statistics.rxChanges.isEmpty());
    // Magic, format version 2, no records.
    QCOMPARE(fileBytes(Statistics::rxChangesPath()).toHex(), QByteArray("ab1632c7030000000000"));
}

void tst_statisticsCache::unchangedSettingsMakeOnePeriod()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    // Ten nights with one gap: the gap neither splits the period nor counts as a day.
    for (int k = 0; k < 11; ++k) {
        if (k != 4)
            fixture.addNight(kDay1.addDays(k), 8.0, 2, 1, 5.0, nullptr, {ch::RERA});
    }
    const QStringList expected{"2024-03-01..2024-03-11 10d 50.00h ahi30 rdi40"};
    QCOMPARE(updatedPeriods(), expected);

    const QByteArray bytes = fileBytes(Statistics::rxChangesPath());
    QByteArray head = QByteArray::fromHex("ab1632c7030001000000");
    head += QByteArray(8, '\0');
    qToLittleEndian<qint64>(kDay1.toJulianDay(), head.data() + 10);
    QCOMPARE(bytes.left(18).toHex(), head.toHex());

    // A second pass counts nothing again and writes the same file.
    QCOMPARE(updatedPeriods(), expected);
    QCOMPARE(fileBytes(Statistics::rxChangesPath()), bytes);
}

void tst_statisticsCache::settingsChangeStartsAPeriod()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    for (int k = 1; k <= 5; ++k)
        fixture.addNight(kDay1.addDays(k - 1), k <= 3 ? 8.0 : 10.0, 3 * k, 6);
    // A longer oximetry recording on a period's first night adds no CPAP hours.
    fixture.addOximetry(kDay1, 8.0, 21);
    fixture.addOximetry(kDay1.addDays(3), 8.0, 21);

    Statistics statistics;
    statistics.updateRXChanges();
    QCOMPARE(periods(statistics), QStringList({"2024-03-01..2024-03-03 3d 18.00h ahi36 rdi36",
                                               "2024-03-04..2024-03-05 2d 12.00h ahi39 rdi39"}));
    const RXChangeRecord &first = statistics.rxChanges.first();
    QCOMPARE(first.machine, fixture.cpap);
    QCOMPARE(first.pressure, fixture.day(kDay1)->getPressureSettings());
    QCOMPARE(first.eventCounts.value(ch::Obstructive), 18.0);
    QCOMPARE(first.eventCounts.value(ch::Hypopnea), 18.0);
    QCOMPARE(statistics.rxChanges.last().pressure, fixture.day(kDay1.addDays(3))->getPressureSettings());
    QVERIFY(first.pressure != statistics.rxChanges.last().pressure);
}

void tst_statisticsCache::laterImportSplitsAPeriod()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    for (int k : {0, 1, 3, 4})
        fixture.addNight(kDay1.addDays(k), 8.0, k + 1, 2);
    QCOMPARE(updatedPeriods(), QStringList({"2024-03-01..2024-03-05 4d 24.00h ahi20 rdi20"}));

    // The missing night arrives later with other settings: before, the night, after.
    fixture.addNight(kDay1.addDays(2), 10.0, 7, 0);
    QCOMPARE(updatedPeriods(), QStringList({"2024-03-01..2024-03-02 2d 12.00h ahi7 rdi7",
                                            "2024-03-03..2024-03-03 1d 6.00h ahi7 rdi7",
                                            "2024-03-04..2024-03-05 2d 12.00h ahi13 rdi13"}));
    Statistics statistics;
    statistics.updateRXChanges();
    const RXChangeRecord &after = statistics.rxChanges.last();
    QCOMPARE(after.eventCounts.value(ch::Obstructive), 9.0);
    QCOMPARE(after.machine, fixture.cpap);
    QCOMPARE(after.dates.keys(), QList<QDate>({kDay1.addDays(3), kDay1.addDays(4)}));
}

void tst_statisticsCache::changedDaysAreCountedAgain()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    for (int k = 0; k < 3; ++k)
        fixture.addNight(kDay1.addDays(k), 8.0, 3, 3);
    Session *extra = fixture.addDisabled(kDay1.addDays(1), 30);
    QCOMPARE(updatedPeriods(), QStringList({"2024-03-01..2024-03-03 3d 18.00h ahi18 rdi18"}));

    // Switching a session on adds its half hour to the period.
    extra->setEnabled(true);
    fixture.day(kDay1.addDays(1))->invalidate();
    QCOMPARE(updatedPeriods(), QStringList({"2024-03-01..2024-03-03 3d 18.50h ahi18 rdi18"}));

    // Switching the last night off takes it out.
    Day *last = fixture.day(kDay1.addDays(2));
    last->sessions().first()->setEnabled(false);
    last->invalidate();
    QCOMPARE(updatedPeriods(), QStringList({"2024-03-01..2024-03-02 2d 12.50h ahi12 rdi12"}));

    // A later import into a counted night is counted too.
    fixture.addNight(kDay1.addDays(1), 8.0, 4, 0, 1.0, nullptr, {}, 18);
    const QStringList now = updatedPeriods();
    QCOMPARE(now.size(), 1);
    QVERIFY2(now.first().contains(QStringLiteral(" ahi16 ")), qPrintable(now.first()));
}

void tst_statisticsCache::similarMachinesShareAPeriod_data()
{
    QTest::addColumn<bool>("combine");
    QTest::addColumn<int>("count");

    QTest::newRow("combined") << true << 1;
    QTest::newRow("apart") << false << 3;
}

void tst_statisticsCache::similarMachinesShareAPeriod()
{
    QFETCH(bool, combine);
    QFETCH(int, count);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    Machine *twin = fixture.addCpap(QStringLiteral("SN-2"), QStringLiteral("AirTest 10"));
    fixture.addNight(kDay1, 8.0, 1, 1);
    fixture.addNight(kDay1.addDays(1), 8.0, 1, 1, 6.0, twin);
    fixture.addNight(kDay1.addDays(2), 8.0, 1, 1);
    appSettings->setCombineSimilarMachines(combine);
    const QStringList result = updatedPeriods();
    appSettings->setCombineSimilarMachines(false);
    QCOMPARE(result.size(), count);
}

void tst_statisticsCache::foreignFileIsReplaced_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("wrong magic") << QByteArray("not a cache file at all");
    QTest::newRow("old version") << QByteArray::fromHex("ab1632c70000010000000000");
    // Version 1 kept whole counts only.
    QTest::newRow("whole counts") << QByteArray::fromHex("ab1632c7010001000000");
    // Version 2 counted every channel over every day, summaries that do not report it as 0.
    QTest::newRow("counts without their hours") << QByteArray::fromHex("ab1632c7020001000000");
    QTest::newRow("cut short") << QByteArray::fromHex("ab1632c7030005000000");
}

void tst_statisticsCache::foreignFileIsReplaced()
{
    QFETCH(QByteArray, content);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(kDay1, 8.0, 1, 1);
    {
        QFile file(Statistics::rxChangesPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QCOMPARE(updatedPeriods(), QStringList({"2024-03-01..2024-03-01 1d 6.00h ahi2 rdi2"}));
    QVERIFY(fileBytes(Statistics::rxChangesPath()).startsWith(QByteArray::fromHex("ab1632c7030001000000")));
}

void tst_statisticsCache::periodsWithoutHoursRankFirst()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    RXChangeRecord none;
    none.ahiEvents = 5;
    RXChangeRecord some;
    some.ahiEvents = 5;
    some.hours = 10;
    QCOMPARE(rxChangeRate(none), 0.0);
    QCOMPARE(rxChangeRate(some), 0.5);
    QVERIFY(rxChangeAhiLess(&none, &some));
    QVERIFY(!rxChangeAhiLess(&some, &none));
    QVERIFY(!rxChangeAhiLess(&none, &none));
}

void tst_statisticsCache::periodIndexEqualsTheTable_data()
{
    // Nights of one setting: whole event counts (detailed) or an index (summary-only, index
    // given with a negative sign to tell the two apart), six hours each.
    QTest::addColumn<QList<double>>("nights");
    QTest::addColumn<double>("expected");

    QTest::newRow("summary-only") << QList<double>{-1.4} << 1.4;
    QTest::newRow("summary-only days") << QList<double>{-55.1, -60.3, -48.75, -59.65} << 55.95;
    QTest::newRow("mixed") << QList<double>{-0.7, 3, -2.15, 0} << 0.8375;
}

void tst_statisticsCache::periodIndexEqualsTheTable()
{
    QFETCH(QList<double>, nights);
    QFETCH(double, expected);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    for (int k = 0; k < nights.size(); ++k) {
        const double n = nights.at(k);
        if (n < 0)
            fixture.addSummaryNight(kDay1.addDays(k), 8.0, float(-n * 0.5), float(-n * 0.5));
        else
            fixture.addNight(kDay1.addDays(k), 8.0, int(n), 0);
    }
    Statistics statistics;
    statistics.updateRXChanges();
    QCOMPARE(statistics.rxChanges.size(), 1);
    const RXChangeRecord &period = statistics.rxChanges.first();
    QCOMPARE(period.days, int(nights.size()));
    const double table = double(rangeAhi(period.first, period.last));
    QVERIFY2(std::abs(table - expected) < 0.01, qPrintable(QString::number(table)));
    QVERIFY2(std::abs(rxChangeRate(period) - table) < 0.01,
             qPrintable(QStringLiteral("%1 against %2").arg(rxChangeRate(period)).arg(table)));

    // The cache read back gives the same.
    Statistics reread;
    reread.loadRXChanges();
    QCOMPARE(reread.rxChanges.size(), 1);
    QVERIFY(std::abs(rxChangeRate(reread.rxChanges.first()) - table) < 0.01);
}

QUILM_TEST_GUILESS_MAIN(tst_statisticsCache)
#include "tst_statisticsCache.moc"
