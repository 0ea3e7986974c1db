#include "DormLib/model/clockCorrections.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/testMain.h"

#include <QtConcurrent>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QList<TimeCorrectionSpan>)

namespace {

constexpr qint64 kHourMs = 3600 * 1000;

TimeCorrectionSpan offsetSpan(const QDate &from, const QDate &to, qint64 offsetMs)
{
    TimeCorrectionSpan span;
    span.dateFrom = from;
    span.dateTo = to;
    span.type = QStringLiteral("offset");
    span.offsetMs = offsetMs;
    return span;
}

TimeCorrectionSpan driftSpan(const QDate &from, const QDate &to, qint64 c0Ms, double c1)
{
    TimeCorrectionSpan span;
    span.dateFrom = from;
    span.dateTo = to;
    span.type = QStringLiteral("drift");
    span.c0Ms = c0Ms;
    span.c1 = c1;
    return span;
}

} // namespace

class TestClockCorrections : public QObject
{
    Q_OBJECT

private slots:
    void offsetForDate_data()
    {
        QTest::addColumn<QList<TimeCorrectionSpan>>("spans");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("expected");
        const QDate jan10(2024, 1, 10);
        const QList<TimeCorrectionSpan> openHour{offsetSpan(jan10, QDate(), 3600000)};
        QTest::newRow("no corrections") << QList<TimeCorrectionSpan>() << jan10 << qint64(0);
        QTest::newRow("open-ended, first day") << openHour << jan10 << qint64(3600000);
        QTest::newRow("open-ended, years later") << openHour << QDate(2031, 5, 5) << qint64(3600000);
        QTest::newRow("open-ended, day before") << openHour << jan10.addDays(-1) << qint64(0);
        const QList<TimeCorrectionSpan> march{offsetSpan(QDate(2024, 3, 1), QDate(2024, 3, 31), -5000)};
        QTest::newRow("last day included") << march << QDate(2024, 3, 31) << qint64(-5000);
        QTest::newRow("day after the end") << march << QDate(2024, 4, 1) << qint64(0);
        QTest::newRow("no start covers the past")
            << QList<TimeCorrectionSpan>{offsetSpan(QDate(), QDate(2024, 3, 31), 700)} << QDate(1999, 1, 1) << qint64(700);
        QTest::newRow("overlapping offsets add up")
            << QList<TimeCorrectionSpan>{offsetSpan(jan10, QDate(), 1000), offsetSpan(QDate(2024, 1, 1), jan10, 250)}
            << jan10 << qint64(1250);
        QTest::newRow("constant drift") << QList<TimeCorrectionSpan>{driftSpan(jan10, QDate(), 500, 0.0)} << jan10
                                        << qint64(-500);
        // Noon UTC of 2024-01-10 is 1704888000000 ms; 0.00005 of it is 85244400 ms.
        QTest::newRow("drifting clock") << QList<TimeCorrectionSpan>{driftSpan(jan10, QDate(), 100, 0.00005)} << jan10
                                        << qint64(-85244500);
        QTest::newRow("slow clock") << QList<TimeCorrectionSpan>{driftSpan(jan10, QDate(), 0, -0.00003)} << jan10
                                    << qint64(51146640);
        QTest::newRow("drift and offset")
            << QList<TimeCorrectionSpan>{driftSpan(jan10, QDate(), 500, 0.0), offsetSpan(jan10, QDate(), 2000)} << jan10
            << qint64(1500);
        QTest::newRow("type is case-sensitive")
            << QList<TimeCorrectionSpan>{[] {
                   TimeCorrectionSpan span = driftSpan(QDate(2024, 1, 10), QDate(), 500, 0.0);
                   span.type = QStringLiteral("Drift");
                   span.offsetMs = 42;
                   return span;
               }()}
            << jan10 << qint64(42);
    }
    void offsetForDate()
    {
        QFETCH(QList<TimeCorrectionSpan>, spans);
        QFETCH(QDate, date);
        QFETCH(qint64, expected);
        QCOMPARE(clockCorrectionForDate(spans, date), expected);

        CPAP machine(nullptr, 1);
        machine.setClockCorrections(spans);
        QCOMPARE(machine.clockOffset(date), expected);
        QCOMPARE(machine.clockOffsetForDate(date), expected);
        QCOMPARE(machine.m_offsetCache.value(date, -1), expected);
    }

    void driftCoefficientFromStored_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("rate of exactly one") << 1.0 << 0.0;
        QTest::newRow("fast rate") << 1.00005 << 0.00005;
        QTest::newRow("error part") << 0.00005 << 0.00005;
        QTest::newRow("negative error part") << -0.00003 << -0.00003;
    }
    void driftCoefficientFromStored()
    {
        QFETCH(double, stored);
        QFETCH(double, expected);
        QVERIFY(qAbs(::driftCoefficientFromStored(stored) - expected) < 1e-12);
    }

    // New corrections replace what was cached for a date.
    void setClockCorrectionsEmptiesTheCache()
    {
        const QDate date(2024, 2, 2);
        CPAP machine(nullptr, 1);
        QCOMPARE(machine.clockOffset(date), 0);
        QCOMPARE(machine.m_offsetCache.value(date, -1), 0);
        machine.setClockCorrections({offsetSpan(QDate(2024, 1, 1), QDate(), kHourMs)});
        QVERIFY(machine.m_offsetCache.isEmpty());
        QCOMPARE(machine.clockOffset(date), kHourMs);
        machine.setClockCorrections({});
        QCOMPARE(machine.clockOffset(date), 0);
    }

    // Save tasks ask for offsets from several threads at once.
    void concurrentFirstCalls()
    {
        CPAP machine(nullptr, 1);
        machine.setClockCorrections({driftSpan(QDate(), QDate(), 0, 0.00001)});
        QList<QDate> dates;
        for (int i = 0; i < 4000; ++i)
            dates.append(QDate(2020, 1, 1).addDays(i % 1000));
        const QList<qint64> offsets =
            QtConcurrent::blockingMapped(dates, [&machine](const QDate &date) { return machine.clockOffset(date); });
        for (int i = 0; i < dates.size(); ++i)
            QCOMPARE(offsets[i], clockCorrectionForDate(machine.m_clockCorrections, dates[i]));
        QCOMPARE(machine.m_offsetCache.size(), 1000);
    }

    // Filing and the session's own times use the corrected start.
    void correctedSessionTimes()
    {
        FilingProfile filing;
        auto *machine = filing.addMachine<CPAP>();
        const QDate date(2024, 6, 10);
        machine->setClockCorrections({offsetSpan(date, date, kHourMs)});

        // Raw 11:30 is 12:30 once corrected: after the split time.
        const qint64 raw = QDateTime(date, QTime(11, 30)).toMSecsSinceEpoch();
        Session *s = FilingProfile::session(machine, raw, 60);
        QVERIFY(machine->AddSession(s));
        QCOMPARE(s->date(), date);
        QCOMPARE(s->first(), raw + kHourMs);
        QCOMPARE(s->last(), raw + 2 * kHourMs);
        QCOMPARE(s->s_first, raw);
    }
};

QUILM_TEST_GUILESS_MAIN(TestClockCorrections)
#include "tst_clockCorrections.moc"
