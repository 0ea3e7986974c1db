#include <QtTest>

#include "DormLib/common/localClock.h"
#include "support/testMain.h"

#include <QTimeZone>

#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// The night a time on a clock belongs to: the one that began at the noon at or before it.
QDate nightOf(const QDateTime &t)
{
    return t.time() < QTime(12, 0) ? t.date().addDays(-1) : t.date();
}

} // namespace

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
        QTest::newRow("Berlin a morning before a nap")
            << berlin << "2025-03-29T23:00 420; 2025-03-30T10:15 60; 2025-03-30T11:20 30; 2025-03-30T12:10 40"
            << "2025-03-29T22:00:00Z; 2025-03-30T08:15:00Z; 2025-03-30T09:20:00Z; 2025-03-30T10:10:00Z";
        QTest::newRow("Berlin a morning before a gap")
            << berlin << "2025-03-29T23:00 420; 2025-03-30T10:15 60; 2025-03-30T11:20 30; 2025-03-30T13:00 40"
            << "2025-03-29T22:00:00Z; 2025-03-30T08:15:00Z; 2025-03-30T09:20:00Z; 2025-03-30T11:00:00Z";
        QTest::newRow("Berlin two nights with no hour's gap")
            << berlin
            << "2025-03-29T22:00 840; 2025-03-30T12:10 700; 2025-03-30T23:55 725; 2025-03-31T12:10 30; "
               "2025-03-31T14:00 30"
            << "2025-03-29T21:00:00Z; 2025-03-30T11:10:00Z; 2025-03-30T22:55:00Z; 2025-03-31T11:10:00Z; "
               "2025-03-31T12:00:00Z";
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
            QCOMPARE(nightOf(shown), nightOf(device));
        }
    }

    // A device in use around the clock across the spring day, in recordings a few minutes apart
    // on its clock: every one stands apart from the others, as long as the device counted, on the
    // zone's day its device time names, and an hour after its device time on the zone's clock from
    // the change on unless a gap lets the night before change to the new offset.
    void aroundTheClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("lateMinutes");
        struct Change
        {
            const char *zone;
            QDate day;
        };
        for (const Change &c : {Change{"Europe/Berlin", QDate(2025, 3, 30)}, Change{"America/New_York", QDate(2025, 3, 9)},
                                Change{"Australia/Sydney", QDate(2025, 10, 5)}}) {
            const QDateTime evening(c.day.addDays(-1), QTime(20, 0), QTimeZone::utc());
            QTest::addRow("%s, 3 h 50 every 4 h", c.zone) << QByteArray(c.zone) << evening
                                                          << QDateTime(c.day.addDays(1), QTime(12, 0), QTimeZone::utc())
                                                          << 230 << 240 << 60;
            QTest::addRow("%s, 55 min every hour from 10:05", c.zone)
                << QByteArray(c.zone) << QDateTime(c.day, QTime(10, 5), QTimeZone::utc())
                << QDateTime(c.day.addDays(1), QTime(13, 5), QTimeZone::utc()) << 55 << 60 << 0;
        }
    }
    void aroundTheClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(int, minutes);
        QFETCH(int, every);
        QFETCH(int, lateMinutes);
        const QTimeZone tz(zone);
        DeviceClock clock(tz);
        QList<qint64> starts;
        for (QDateTime at = first; at <= last; at = at.addSecs(every * 60)) {
            starts.append(at.toMSecsSinceEpoch());
            clock.addRecording(starts.last(), starts.last() + minutes * qint64(60000));
        }
        const qint64 change = tz.nextTransition(first.addDays(-1)).atUtc.toMSecsSinceEpoch();
        qint64 lastEnd = std::numeric_limits<qint64>::min();
        for (const qint64 start : starts) {
            const QDateTime device = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC);
            const qint64 at = clock.ms(start);
            const QDateTime shown = QDateTime::fromMSecsSinceEpoch(at, tz);
            const QString where = device.toString(Qt::ISODate);
            QVERIFY2(at >= lastEnd, qPrintable(where + QStringLiteral(" overlaps the recording before")));
            QCOMPARE(clock.ms(start + minutes * qint64(60000) - 1) + 1 - at, minutes * qint64(60000));
            lastEnd = at + minutes * qint64(60000);
            const int late = at >= change ? lateMinutes : 0;
            QCOMPARE(QDateTime(shown.date(), shown.time(), QTimeZone::utc()), device.addSecs(late * 60));
            QCOMPARE(nightOf(shown), nightOf(device));
            QCOMPARE(clock.deviceMs(at), start);
        }
    }

    // The rule as a property, recordings drawn at random around both changes of zones north and
    // south, by an hour and by half an hour: no two device times of the recordings on one instant,
    // each read back to itself, lengths as the device counted; times before the change, and from
    // the first recording after a gap as long as the change that follows the noon after it, as
    // localClockMs reads them; every recording on the zone's day its device time names but, on
    // the spring day or one the old offset runs on to, one that starts in the device's last hour
    // before noon with no such gap since the zone's new clock began, which may be on the next day.
    void randomRecordings_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day"); // the change's, on the device's clock
        QTest::addColumn<bool>("spring");
        const QList<std::tuple<const char *, QDate, QDate>> zones = {
            {"Europe/Berlin", QDate(2025, 3, 30), QDate(2025, 10, 26)},
            {"America/New_York", QDate(2025, 3, 9), QDate(2025, 11, 2)},
            {"Australia/Sydney", QDate(2025, 10, 5), QDate(2025, 4, 6)},
            {"Australia/Lord_Howe", QDate(2025, 10, 5), QDate(2025, 4, 6)},
            {"Pacific/Chatham", QDate(2024, 9, 29), QDate(2025, 4, 6)},
        };
        for (const auto &[zone, spring, autumn] : zones) {
            QTest::addRow("%s spring", zone) << QByteArray(zone) << spring << true;
            QTest::addRow("%s autumn", zone) << QByteArray(zone) << autumn << false;
        }
    }
    void randomRecordings()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(bool, spring);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        constexpr qint64 minute = 60000;
        constexpr qint64 hour = 60 * minute;
        constexpr qint64 dayMs = 24 * hour;
        const auto deviceNoon = [](qint64 t) { return (t - 12 * hour) - ((t - 12 * hour) % dayMs + dayMs) % dayMs + 12 * hour; };
        // The change on the device's clock, at the offset before it, and how far it moves the clocks.
        const QTimeZone::OffsetData change = tz.nextTransition(QDateTime(day.addDays(-1), QTime(12, 0), tz));
        const qint64 before = tz.offsetFromUtc(change.atUtc.addSecs(-1)) * qint64(1000);
        const qint64 changeAt = change.atUtc.toMSecsSinceEpoch() + before;
        const qint64 step = change.offsetFromUtc * qint64(1000) - before;
        QCOMPARE(deviceNoon(changeAt) + dayMs, deviceClockMs(day, QTime(12, 0)));
        const qint64 changeNoon = deviceClockMs(day, QTime(12, 0));

        for (quint32 seed = 1; seed <= 300; ++seed) {
            QRandomGenerator random(seed);
            // Up to three days of recordings (five, now and then) from up to two days before the
            // change, with breaks of at most 10, 45 or 90 minutes, some cut at the device's noon.
            const qint64 maxBreak = QList<qint64>{10, 45, 90}.at(random.bounded(3)) * minute;
            const qint64 span = (1 + random.bounded((random.bounded(4) ? 72 : 120) * 60)) * minute;
            qint64 at = changeAt - random.bounded(2 * 24 * 60) * minute;
            const qint64 until = at + span;
            QList<QPair<qint64, qint64>> recordings;
            while (at < until) {
                const qint64 length = (random.bounded(2) ? 1 + random.bounded(60) : 1 + random.bounded(8 * 60)) * minute;
                qint64 end = at + length;
                const qint64 noon = deviceNoon(end - 1);
                if (noon > at && random.bounded(2))
                    end = noon;
                recordings.append({at, end});
                at = end + random.bounded(maxBreak + 1) / minute * minute;
            }
            // As a loader that reads recordings only where they matter learns them, in time order.
            DeviceClock learnt(tz);
            for (const auto &r : recordings) {
                if (DeviceClock::nearForwardChange(tz, QDateTime::fromMSecsSinceEpoch(r.first, Qt::UTC).date())
                    || learnt.runsOnTo(r.first))
                    learnt.addRecording(r.first, r.second);
            }
            DeviceClock clock(tz);
            QList<QPair<qint64, qint64>> shuffled = recordings;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            for (const auto &r : shuffled)
                clock.addRecording(r.first, r.second);

            const auto fail = [&](const QString &why) {
                QStringList listed;
                for (const auto &r : recordings)
                    listed << QDateTime::fromMSecsSinceEpoch(r.first, Qt::UTC).toString(QStringLiteral("dd hh:mm"))
                                  + QStringLiteral("+%1").arg((r.second - r.first) / minute);
                return QStringLiteral("seed %1: %2\nrecordings: %3").arg(seed).arg(why, listed.join(QStringLiteral(", ")));
            };
            const auto text = [](qint64 t) { return QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate); };

            // Where the rule is back on the zone's clock: the first recording after a gap of step
            // from the noon after the change.
            qint64 back = std::numeric_limits<qint64>::max();
            qint64 covered = std::numeric_limits<qint64>::min();
            // Whether a recording since the zone's new clock began followed such a gap.
            QList<bool> gapSince;
            bool gap = false;
            for (const auto &r : recordings) {
                const bool afterGap = covered <= r.first - step;
                if (afterGap && r.first >= changeNoon && back == std::numeric_limits<qint64>::max())
                    back = r.first;
                gap = gap || (afterGap && r.first >= changeAt + step);
                gapSince.append(gap);
                covered = std::max(covered, r.second);
            }

            QList<QPair<qint64, int>> points; // device time, recording
            for (int i = 0; i < recordings.size(); ++i) {
                const auto &r = recordings.at(i);
                points.append({r.first, i});
                points.append({r.second - 1, i});
                for (qint64 noon = deviceNoon(r.second - 1); noon > r.first; noon -= dayMs)
                    points.append({noon - 1, i}), points.append({noon, i});
                for (int k = 0; k < 3; ++k)
                    points.append({r.first + qint64(random.bounded(double(r.second - r.first))), i});
            }
            std::sort(points.begin(), points.end());
            qint64 lastMs = std::numeric_limits<qint64>::min();
            for (const auto &[t, i] : points) {
                const qint64 ms = clock.ms(t);
                if (ms <= lastMs)
                    QFAIL(qPrintable(fail(QStringLiteral("%1 reads at or before the device time before it").arg(text(t)))));
                lastMs = ms;
                if (learnt.ms(t) != ms)
                    QFAIL(qPrintable(fail(QStringLiteral("%1 reads at %2 with the recordings a loader learns, not %3")
                                              .arg(text(t), text(learnt.ms(t)), text(ms)))));
                if (clock.deviceMs(ms) != t)
                    QFAIL(qPrintable(fail(QStringLiteral("%1 reads back as %2").arg(text(t), text(clock.deviceMs(ms))))));
                const qint64 plain = localClockMs(t, tz);
                if ((!spring || recordings.at(i).first < changeAt || recordings.at(i).first >= back) && ms != plain)
                    QFAIL(qPrintable(fail(QStringLiteral("%1 reads at %2, not %3").arg(text(t), text(ms), text(plain)))));
            }
            for (int i = 0; i < recordings.size(); ++i) {
                const auto &r = recordings.at(i);
                const qint64 start = clock.ms(r.first);
                const qint64 end = clock.ms(r.second - 1) + 1;
                // Only the zone's clock going back at its noon stretches a recording across it.
                if (spring || deviceNoon(r.second - 1) <= r.first ? end - start != r.second - r.first
                                                                  : end - start < r.second - r.first)
                    QFAIL(qPrintable(fail(QStringLiteral("%1 lasts %2 min").arg(text(r.first)).arg((end - start) / minute))));
                const QDateTime shown = QDateTime::fromMSecsSinceEpoch(start, tz);
                const qint64 shownNoon = deviceNoon(QDateTime(shown.date(), shown.time(), QTimeZone::utc()).toMSecsSinceEpoch());
                const qint64 noon = deviceNoon(r.first);
                const bool mayBeNext = spring && r.first >= changeAt && r.first >= noon + dayMs - step && !gapSince.at(i);
                if (shownNoon != noon && !(mayBeNext && shownNoon == noon + dayMs))
                    QFAIL(qPrintable(fail(QStringLiteral("%1 is shown at %2").arg(text(r.first), shown.toString(Qt::ISODate)))));
            }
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
