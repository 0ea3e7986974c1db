#include <QtTest>

#include "DormLib/common/localClock.h"
#include "support/testMain.h"

#include <QTimeZone>

#include <limits>

class TestLocalClock : public QObject
{
    Q_OBJECT

private slots:
    // Plain winter and summer times, and the minutes around both changes of a northern and a
    // southern zone: a device time lies as far after the noon that began its night as the
    // device's clock says, that noon at the offset the zone has at it.
    void readsOnTheNightsOffset_data()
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
        QTest::newRow("Berlin spring 01:59") << berlin << spring << QTime(1, 59) << "2025-03-30T00:59:00Z";
        QTest::newRow("Berlin spring 02:00") << berlin << spring << QTime(2, 0) << "2025-03-30T01:00:00Z";
        QTest::newRow("Berlin spring 02:30") << berlin << spring << QTime(2, 30) << "2025-03-30T01:30:00Z";
        QTest::newRow("Berlin spring 03:00") << berlin << spring << QTime(3, 0) << "2025-03-30T02:00:00Z";
        QTest::newRow("Berlin spring 03:30") << berlin << spring << QTime(3, 30) << "2025-03-30T02:30:00Z";
        QTest::newRow("Berlin spring 11:59") << berlin << spring << QTime(11, 59) << "2025-03-30T10:59:00Z";
        QTest::newRow("Berlin spring noon") << berlin << spring << QTime(12, 0) << "2025-03-30T10:00:00Z";
        QTest::newRow("Berlin autumn 01:59") << berlin << autumn << QTime(1, 59) << "2025-10-25T23:59:00Z";
        QTest::newRow("Berlin autumn 02:30") << berlin << autumn << QTime(2, 30) << "2025-10-26T00:30:00Z";
        QTest::newRow("Berlin autumn 03:00") << berlin << autumn << QTime(3, 0) << "2025-10-26T01:00:00Z";
        QTest::newRow("Berlin autumn 03:30") << berlin << autumn << QTime(3, 30) << "2025-10-26T01:30:00Z";
        QTest::newRow("Berlin autumn noon") << berlin << autumn << QTime(12, 0) << "2025-10-26T11:00:00Z";

        // Summer time from the first Sunday of October to the first Sunday of April.
        const QByteArray sydney("Australia/Sydney");
        const QDate ends(2025, 4, 6);
        const QDate begins(2025, 10, 5);
        QTest::newRow("Sydney summer") << sydney << QDate(2025, 1, 15) << QTime(22, 0) << "2025-01-15T11:00:00Z";
        QTest::newRow("Sydney winter") << sydney << QDate(2025, 7, 15) << QTime(22, 0) << "2025-07-15T12:00:00Z";
        QTest::newRow("Sydney autumn 02:59") << sydney << ends << QTime(2, 59) << "2025-04-05T15:59:00Z";
        QTest::newRow("Sydney autumn 03:00") << sydney << ends << QTime(3, 0) << "2025-04-05T16:00:00Z";
        QTest::newRow("Sydney spring 01:59") << sydney << begins << QTime(1, 59) << "2025-10-04T15:59:00Z";
        QTest::newRow("Sydney spring 03:00") << sydney << begins << QTime(3, 0) << "2025-10-04T17:00:00Z";
        QTest::newRow("Lord Howe spring 03:00") << QByteArray("Australia/Lord_Howe") << begins << QTime(3, 0)
                                                << "2025-10-04T16:30:00Z";
        QTest::newRow("Chatham spring 04:00") << QByteArray("Pacific/Chatham") << QDate(2024, 9, 29) << QTime(4, 0)
                                              << "2024-09-28T15:15:00Z";
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << QDate(2025, 3, 30) << QTime(3, 30)
                                 << "2025-03-29T22:00:00Z";

        QTest::newRow("fixed offset") << QByteArray("UTC+01:00") << QDate(2025, 6, 20) << QTime(2, 48)
                                      << "2025-06-20T01:48:00Z";
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 3, 30) << QTime(2, 30) << "2025-03-30T02:30:00Z";
    }
    void readsOnTheNightsOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, utc);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const qint64 ms = localClockMs(date, time, tz);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate), utc);
        QCOMPARE(localClockMs(deviceClockMs(date, time), tz), ms);
        const QDateTime local = localClockDateTime(date, time, tz);
        QCOMPARE(local.toMSecsSinceEpoch(), ms);
        QCOMPARE(local.timeZone(), tz);
    }

    // Every minute of a change night, noon to noon: each a minute after the one before, as the
    // device counts; shown in the zone, the device's own time until the change, the zone's shift
    // from the device's time after it.
    void changeNightsKeepTheDevicesMinutes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("night");
        QTest::addColumn<QTime>("change");
        QTest::addColumn<int>("shiftMinutes");
        QTest::newRow("Berlin spring") << QByteArray("Europe/Berlin") << QDate(2025, 3, 29) << QTime(2, 0) << 60;
        QTest::newRow("Berlin autumn") << QByteArray("Europe/Berlin") << QDate(2025, 10, 25) << QTime(3, 0) << -60;
        QTest::newRow("New York spring") << QByteArray("America/New_York") << QDate(2025, 3, 8) << QTime(2, 0) << 60;
        QTest::newRow("New York autumn") << QByteArray("America/New_York") << QDate(2025, 11, 1) << QTime(2, 0)
                                         << -60;
        QTest::newRow("Sydney autumn") << QByteArray("Australia/Sydney") << QDate(2025, 4, 5) << QTime(3, 0) << -60;
        QTest::newRow("Sydney spring") << QByteArray("Australia/Sydney") << QDate(2025, 10, 4) << QTime(2, 0) << 60;
        QTest::newRow("Lord Howe autumn") << QByteArray("Australia/Lord_Howe") << QDate(2025, 4, 5) << QTime(2, 0)
                                          << -30;
        QTest::newRow("Lord Howe spring") << QByteArray("Australia/Lord_Howe") << QDate(2025, 10, 4) << QTime(2, 0)
                                          << 30;
        QTest::newRow("Chatham spring") << QByteArray("Pacific/Chatham") << QDate(2024, 9, 28) << QTime(2, 45) << 60;
        QTest::newRow("Chatham autumn") << QByteArray("Pacific/Chatham") << QDate(2025, 4, 5) << QTime(3, 45) << -60;
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << QDate(2025, 3, 29) << QTime(2, 0) << 0;
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 3, 29) << QTime(2, 0) << 0;
    }
    void changeNightsKeepTheDevicesMinutes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, night);
        QFETCH(QTime, change);
        QFETCH(int, shiftMinutes);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const QDateTime noon(night, QTime(12, 0), QTimeZone::utc());
        const QDateTime changeOnDevice(night.addDays(1), change, QTimeZone::utc());
        qint64 previous = 0;
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const QDateTime device = noon.addSecs(minute * 60);
            const qint64 ms = localClockMs(device.date(), device.time(), tz);
            if (minute > 0)
                QCOMPARE(ms - previous, qint64(60000));
            previous = ms;
            const QDateTime shown = QDateTime::fromMSecsSinceEpoch(ms, tz);
            const QDateTime expected = device < changeOnDevice ? device : device.addSecs(shiftMinutes * 60);
            QCOMPARE(QDateTime(shown.date(), shown.time(), QTimeZone::utc()), expected);
        }
        // The next night begins at its own noon's offset.
        const qint64 nextNoon = localClockMs(night.addDays(1), QTime(12, 0), tz);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(nextNoon, tz).time(), QTime(12, 0));
    }

    // The day the clocks go forward, recordings on either side of the device's noon: each starts
    // where the rule puts it, none overlaps another, and each lies on the zone's day its device time
    // names (before the zone's noon when before the device's). The autumn day reads as without them.
    // Recordings are "start minutes", their expected starts in UTC, both ";"-separated.
    void springNoonKeepsRecordingsApart_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("recordings");
        QTest::addColumn<QString>("utc");
        const QByteArray berlin("Europe/Berlin");
        QTest::newRow("Berlin either side of noon") << berlin << "2025-03-30T11:10 40; 2025-03-30T12:10 40"
                                                    << "2025-03-30T09:10:00Z; 2025-03-30T10:10:00Z";
        QTest::newRow("Berlin night and a nap") << berlin << "2025-03-29T23:00 420; 2025-03-30T11:20 30"
                                                << "2025-03-29T22:00:00Z; 2025-03-30T09:20:00Z";
        QTest::newRow("Berlin cut at noon") << berlin
                                            << "2025-03-30T11:30 30; 2025-03-30T12:00 40; 2025-03-30T12:45 30"
                                            << "2025-03-30T09:30:00Z; 2025-03-30T10:00:00Z; 2025-03-30T10:45:00Z";
        QTest::newRow("Berlin a morning after an hour's gap")
            << berlin << "2025-03-29T23:00 240; 2025-03-30T04:30 30; 2025-03-30T10:30 50; 2025-03-30T12:00 40"
            << "2025-03-29T22:00:00Z; 2025-03-30T03:30:00Z; 2025-03-30T09:30:00Z; 2025-03-30T11:00:00Z";
        QTest::newRow("Berlin across noon") << berlin << "2025-03-30T11:30 70; 2025-03-30T12:45 30"
                                            << "2025-03-30T09:30:00Z; 2025-03-30T10:45:00Z";
        QTest::newRow("Berlin no hour's gap before noon")
            << berlin << "2025-03-29T22:00 840; 2025-03-30T12:00 40; 2025-03-30T12:45 30; 2025-03-30T15:00 60"
            << "2025-03-29T21:00:00Z; 2025-03-30T11:00:00Z; 2025-03-30T11:45:00Z; 2025-03-30T13:00:00Z";
        QTest::newRow("Berlin autumn") << berlin << "2025-10-26T11:10 40; 2025-10-26T12:10 40"
                                       << "2025-10-26T09:10:00Z; 2025-10-26T11:10:00Z";
        QTest::newRow("New York") << QByteArray("America/New_York") << "2025-03-09T11:10 40; 2025-03-09T12:10 40"
                                  << "2025-03-09T15:10:00Z; 2025-03-09T16:10:00Z";
        QTest::newRow("Sydney") << QByteArray("Australia/Sydney") << "2025-10-05T11:10 40; 2025-10-05T12:10 40"
                                << "2025-10-05T00:10:00Z; 2025-10-05T01:10:00Z";
        QTest::newRow("Lord Howe") << QByteArray("Australia/Lord_Howe") << "2025-10-05T11:30 20; 2025-10-05T12:00 20"
                                   << "2025-10-05T00:30:00Z; 2025-10-05T01:00:00Z";
        QTest::newRow("UTC") << QByteArray("UTC") << "2025-03-30T11:10 40; 2025-03-30T12:10 40"
                             << "2025-03-30T11:10:00Z; 2025-03-30T12:10:00Z";
    }
    void springNoonKeepsRecordingsApart()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, recordings);
        QFETCH(QString, utc);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        DeviceClock clock(tz);
        QList<QPair<qint64, qint64>> spans;
        for (const QString &r : recordings.split(QLatin1Char(';'))) {
            const QStringList fields = r.trimmed().split(QLatin1Char(' '));
            const QStringList at = fields.at(0).split(QLatin1Char('T'));
            const qint64 start = deviceClockMs(QDate::fromString(at.at(0), Qt::ISODate),
                                               QTime::fromString(at.at(1), QStringLiteral("hh:mm")));
            QVERIFY(start >= 0);
            spans.append({start, start + fields.at(1).toLongLong() * 60000});
            clock.addRecording(spans.last().first, spans.last().second);
        }
        const QStringList expected = utc.split(QStringLiteral("; "));
        QCOMPARE(expected.size(), spans.size());
        qint64 lastEnd = std::numeric_limits<qint64>::min();
        for (int i = 0; i < spans.size(); ++i) {
            const qint64 start = clock.ms(spans.at(i).first);
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString(Qt::ISODate), expected.at(i));
            const qint64 end = clock.ms(spans.at(i).second - 1) + 1;
            QCOMPARE(end - start, spans.at(i).second - spans.at(i).first);
            QVERIFY2(start >= lastEnd, qPrintable(QStringLiteral("recording %1 overlaps the one before").arg(i)));
            lastEnd = end;
            const QDateTime device = QDateTime::fromMSecsSinceEpoch(spans.at(i).first, Qt::UTC);
            const QDateTime shown = QDateTime::fromMSecsSinceEpoch(start, tz);
            const auto night = [](const QDateTime &t) { return t.time() < QTime(12, 0) ? t.date().addDays(-1) : t.date(); };
            QCOMPARE(night(shown), night(device));
        }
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
