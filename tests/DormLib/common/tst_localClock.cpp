#include <QtTest>

#include "DormLib/common/localClock.h"
#include "support/testMain.h"

#include <QTimeZone>

class TestLocalClock : public QObject
{
    Q_OBJECT

private slots:
    // Plain winter and summer times, and the minutes around both changes of a northern and a
    // southern zone: a skipped local time reads with the offset before the jump, a repeated one
    // as its first occurrence.
    void readsWithTheOffsetAtThatTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("utc");
        const QByteArray berlin("Europe/Berlin");
        const QDate spring(2025, 3, 30);
        const QDate autumn(2025, 10, 26);
        QTest::newRow("Berlin winter") << berlin << QDate(2025, 1, 15) << QTime(22, 0) << "2025-01-15T21:00:00Z";
        QTest::newRow("Berlin summer") << berlin << QDate(2025, 6, 20) << QTime(2, 48) << "2025-06-20T00:48:00Z";
        QTest::newRow("Berlin before the skipped hour") << berlin << spring << QTime(1, 59) << "2025-03-30T00:59:00Z";
        QTest::newRow("Berlin skipped 02:00") << berlin << spring << QTime(2, 0) << "2025-03-30T01:00:00Z";
        QTest::newRow("Berlin skipped 02:30") << berlin << spring << QTime(2, 30) << "2025-03-30T01:30:00Z";
        QTest::newRow("Berlin skipped 02:59") << berlin << spring << QTime(2, 59) << "2025-03-30T01:59:00Z";
        QTest::newRow("Berlin after the skipped hour") << berlin << spring << QTime(3, 0) << "2025-03-30T01:00:00Z";
        QTest::newRow("Berlin a minute later") << berlin << spring << QTime(3, 1) << "2025-03-30T01:01:00Z";
        QTest::newRow("Berlin before the repeated hour") << berlin << autumn << QTime(1, 59) << "2025-10-25T23:59:00Z";
        QTest::newRow("Berlin repeated 02:00") << berlin << autumn << QTime(2, 0) << "2025-10-26T00:00:00Z";
        QTest::newRow("Berlin repeated 02:30") << berlin << autumn << QTime(2, 30) << "2025-10-26T00:30:00Z";
        QTest::newRow("Berlin repeated 02:59") << berlin << autumn << QTime(2, 59) << "2025-10-26T00:59:00Z";
        QTest::newRow("Berlin after the repeated hour") << berlin << autumn << QTime(3, 0) << "2025-10-26T02:00:00Z";
        QTest::newRow("Berlin noon after it") << berlin << autumn << QTime(12, 0) << "2025-10-26T11:00:00Z";

        // Summer time from the first Sunday of October to the first Sunday of April.
        const QByteArray sydney("Australia/Sydney");
        const QDate ends(2025, 4, 6);
        const QDate begins(2025, 10, 5);
        QTest::newRow("Sydney summer") << sydney << QDate(2025, 1, 15) << QTime(22, 0) << "2025-01-15T11:00:00Z";
        QTest::newRow("Sydney winter") << sydney << QDate(2025, 7, 15) << QTime(22, 0) << "2025-07-15T12:00:00Z";
        QTest::newRow("Sydney before the repeated hour") << sydney << ends << QTime(1, 59) << "2025-04-05T14:59:00Z";
        QTest::newRow("Sydney repeated 02:00") << sydney << ends << QTime(2, 0) << "2025-04-05T15:00:00Z";
        QTest::newRow("Sydney repeated 02:59") << sydney << ends << QTime(2, 59) << "2025-04-05T15:59:00Z";
        QTest::newRow("Sydney after the repeated hour") << sydney << ends << QTime(3, 0) << "2025-04-05T17:00:00Z";
        QTest::newRow("Sydney before the skipped hour") << sydney << begins << QTime(1, 59) << "2025-10-04T15:59:00Z";
        QTest::newRow("Sydney skipped 02:00") << sydney << begins << QTime(2, 0) << "2025-10-04T16:00:00Z";
        QTest::newRow("Sydney skipped 02:59") << sydney << begins << QTime(2, 59) << "2025-10-04T16:59:00Z";
        QTest::newRow("Sydney after the skipped hour") << sydney << begins << QTime(3, 0) << "2025-10-04T16:00:00Z";
        QTest::newRow("Sydney a minute later") << sydney << begins << QTime(3, 1) << "2025-10-04T16:01:00Z";

        QTest::newRow("fixed offset") << QByteArray("UTC+01:00") << QDate(2025, 6, 20) << QTime(2, 48)
                                      << "2025-06-20T01:48:00Z";
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 3, 30) << QTime(2, 30) << "2025-03-30T02:30:00Z";
    }
    void readsWithTheOffsetAtThatTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, utc);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const qint64 ms = localClockMs(date, time, tz);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate), utc);
        const QDateTime local = localClockDateTime(date, time, tz);
        QCOMPARE(local.toMSecsSinceEpoch(), ms);
        QCOMPARE(local.timeZone(), tz);
    }

    // Every minute of both change nights. Shown again in the zone, a wall-clock time is itself but
    // in the skipped hour, which shows an hour on; minute after minute reads a minute later, but
    // once: back to the skipped hour's start after it, or past the repeated hour's second run.
    void minutesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<qint64>("step");
        const qint64 back = -59 * 60000;
        const qint64 past = 61 * 60000;
        QTest::newRow("Berlin spring") << QByteArray("Europe/Berlin") << QDate(2025, 3, 30) << 60 << back;
        QTest::newRow("Berlin autumn") << QByteArray("Europe/Berlin") << QDate(2025, 10, 26) << 0 << past;
        QTest::newRow("Sydney autumn") << QByteArray("Australia/Sydney") << QDate(2025, 4, 6) << 0 << past;
        QTest::newRow("Sydney spring") << QByteArray("Australia/Sydney") << QDate(2025, 10, 5) << 60 << back;
    }
    void minutesRoundTrip()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(int, skipped);
        QFETCH(qint64, step);
        const QTimeZone tz(zone);
        qint64 previous = 0;
        int shownLater = 0;
        QList<qint64> steps;
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const QTime time = QTime(0, 0).addSecs(minute * 60);
            const qint64 ms = localClockMs(date, time, tz);
            const QDateTime shown = QDateTime::fromMSecsSinceEpoch(ms, tz);
            QCOMPARE(shown.date(), date);
            if (shown.time() != time) {
                QCOMPARE(shown.time(), time.addSecs(3600));
                ++shownLater;
            }
            if (minute > 0 && ms - previous != 60000)
                steps.append(ms - previous);
            previous = ms;
        }
        QCOMPARE(shownLater, skipped);
        QCOMPARE(steps, QList<qint64>{step});
    }

    void invalidFields()
    {
        const QTimeZone berlin("Europe/Berlin");
        QCOMPARE(localClockMs(QDate(2025, 2, 30), QTime(1, 0), berlin), qint64(-1));
        QCOMPARE(localClockMs(QDate(2025, 2, 1), QTime(), berlin), qint64(-1));
        QVERIFY(!localClockDateTime(QDate(), QTime(1, 0), berlin).isValid());
    }
};

QUILM_TEST_GUILESS_MAIN(TestLocalClock)
#include "tst_localClock.moc"
