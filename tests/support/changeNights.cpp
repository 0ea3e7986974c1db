#include "support/changeNights.h"

#include "support/storedFigures.h"

#include <QStringList>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

namespace changenights {

namespace {

QDateTime device(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

qint64 placed(const QDateTime &deviceTime, const QByteArray &zone)
{
    const QTimeZone tz(zone);
    const QDate night = deviceTime.time() < QTime(12, 0) ? deviceTime.date().addDays(-1) : deviceTime.date();
    return deviceTime.toMSecsSinceEpoch() - tz.offsetFromUtc(QDateTime(night, QTime(12, 0), tz)) * qint64(1000);
}

QList<Recording> recordings()
{
    return {
        {device(QDate(2025, 3, 30), QTime(0, 30)), 240}, {device(QDate(2025, 3, 30), QTime(4, 40)), 60},
        {device(QDate(2025, 10, 5), QTime(1, 0)), 150},  {device(QDate(2025, 10, 5), QTime(3, 40)), 60},
        {device(QDate(2025, 10, 26), QTime(1, 0)), 150}, {device(QDate(2025, 10, 26), QTime(3, 40)), 30},
    };
}

void addZoneRows()
{
    QTest::addColumn<QByteArray>("zone");
    for (const char *zone : {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/New_York"})
        QTest::newRow(zone) << QByteArray(zone);
}

QString offDeviceClock(const storedfigures::Figures &stored, const QByteArray &zone)
{
    const QList<Recording> expected = recordings();
    // Id, start, end and whether of the summary alone; in time order.
    const QStringList &rows = stored.sessions;
    if (rows.size() != expected.size())
        return QStringLiteral("%1 sessions stored, not %2").arg(rows.size()).arg(expected.size());
    QStringList off;
    qint64 lastEnd = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 start = rows.at(i).section(QLatin1Char('|'), 1, 1).toLongLong();
        const qint64 end = rows.at(i).section(QLatin1Char('|'), 2, 2).toLongLong();
        const Recording &r = expected.at(i);
        const qint64 at = placed(r.start, zone);
        if (start != at)
            off << QStringLiteral("session %1 starts at %2, not %3")
                       .arg(i)
                       .arg(QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc()).toString(Qt::ISODate),
                            QDateTime::fromMSecsSinceEpoch(at, QTimeZone::utc()).toString(Qt::ISODate));
        if (end - start != r.minutes * qint64(60000))
            off << QStringLiteral("session %1 lasts %2 s, not %3 s")
                       .arg(i)
                       .arg((end - start) / 1000)
                       .arg(r.minutes * 60);
        if (i > 0 && start < lastEnd)
            off << QStringLiteral("sessions %1 and %2 overlap").arg(i - 1).arg(i);
        lastEnd = end;
    }
    return off.join(QLatin1Char('\n'));
}

void addSpringNoonRows()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QList<Recording>>("recordings");
    struct Change
    {
        const char *zone;
        QDate day;
        int step; // minutes the clocks move
    };
    // Lord Howe's half hour on the next year's day, apart from Sydney's.
    const QList<Change> changes = {{"Europe/Berlin", QDate(2025, 3, 30), 60},
                                   {"America/New_York", QDate(2025, 3, 9), 60},
                                   {"Australia/Sydney", QDate(2025, 10, 5), 60},
                                   {"Australia/Lord_Howe", QDate(2026, 10, 4), 30}};
    for (const Change &c : changes) {
        const QDate &d = c.day;
        const QTime before = QTime(12, 0).addSecs(-60 * (c.step - 10));
        const QList<QPair<const char *, QList<Recording>>> cases = {
            {"either side of noon",
             {{device(d, before), c.step - 20}, {device(d, QTime(12, 0).addSecs(600)), c.step - 20}}},
            {"cut at noon", {{device(d, QTime(11, 30)), 30}, {device(d, QTime(12, 0)), 40}, {device(d, QTime(12, 45)), 30}}},
            {"across noon", {{device(d, QTime(11, 30)), 70}, {device(d, QTime(12, 45)), 30}}},
            {"night and a nap", {{device(d.addDays(-1), QTime(23, 0)), 420}, {device(d, QTime(11, 20)), 30}}},
        };
        for (const auto &row : cases)
            QTest::addRow("%s, %s", c.zone, row.first) << QByteArray(c.zone) << row.second;
    }
    const QDate autumn(2025, 10, 26);
    QTest::newRow("Europe/Berlin, autumn") << QByteArray("Europe/Berlin")
                                           << QList<Recording>{{device(autumn, QTime(11, 10)), 40},
                                                               {device(autumn, QTime(12, 10)), 40}};
}

void addAroundTheClockRows(bool everyHour, bool fiveDays)
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QList<Recording>>("recordings");
    const QList<QPair<const char *, QDate>> changes = {
        {"Europe/Berlin", QDate(2025, 3, 30)}, {"America/New_York", QDate(2025, 3, 9)}, {"Australia/Sydney", QDate(2025, 10, 5)}};
    const auto every = [](const QDateTime &first, const QDateTime &last, int minutes, int apart) {
        QList<Recording> recordings;
        for (QDateTime at = first; at <= last; at = at.addSecs(60 * apart))
            recordings.append({at, minutes});
        return recordings;
    };
    for (const auto &[zone, day] : changes) {
        QTest::addRow("%s, 3 h 50 min every 4 h", zone)
            << QByteArray(zone)
            << every(device(day.addDays(-1), QTime(20, 0)), device(day.addDays(1), QTime(12, 0)), 230, 240);
        if (fiveDays && QByteArray(zone) == "Europe/Berlin")
            QTest::addRow("%s, 3 h 50 min every 4 h for five days, then a nap", zone)
                << QByteArray(zone)
                << every(device(day.addDays(-1), QTime(20, 0)), device(day.addDays(5), QTime(4, 0)), 230, 240)
                       + QList<Recording>{{device(day.addDays(5), QTime(11, 10)), 40}};
        if (everyHour)
            QTest::addRow("%s, 55 min every hour", zone)
                << QByteArray(zone) << every(device(day, QTime(10, 5)), device(day.addDays(1), QTime(13, 5)), 55, 60);
    }
}

void addHeldIdRows()
{
    QTest::addColumn<QList<Recording>>("earlier");
    QTest::addColumn<QList<Recording>>("later");
    QTest::addColumn<int>("added");
    const QDate day(2025, 3, 30);
    const Recording at1110{device(day, QTime(11, 10)), 40};
    QTest::newRow("11:10 held, 12:10 added") << QList<Recording>{at1110}
                                             << QList<Recording>{at1110, {device(day, QTime(12, 10)), 40}} << 1;
    // A night across the change with no hour's gap after it, in short recordings (a ring of
    // a small card keeps them all), up to 12:10.
    QList<Recording> night{{device(day, QTime(1, 40)), 30}};
    for (QTime start(2, 50); start <= QTime(11, 10); start = start.addSecs(50 * 60))
        night.append({device(day, start), 10});
    const Recording at1310{device(day, QTime(13, 10)), 30};
    QTest::newRow("another recording under a held id")
        << QList<Recording>{at1310} << night + QList<Recording>{{device(day, QTime(12, 10)), 50}, at1310} << -1;
}

QString offUtcRun(const storedfigures::Figures &inZone, const storedfigures::Figures &inUtc)
{
    const auto spans = [](const QStringList &rows) {
        QList<QPair<qint64, qint64>> result;
        for (const QString &row : rows)
            result.append({row.section(QLatin1Char('|'), 1, 1).toLongLong(), row.section(QLatin1Char('|'), 2, 2).toLongLong()});
        std::sort(result.begin(), result.end());
        return result;
    };
    const QList<QPair<qint64, qint64>> zone = spans(inZone.sessions);
    const QList<QPair<qint64, qint64>> utc = spans(inUtc.sessions);
    if (zone.size() != utc.size())
        return QStringLiteral("%1 sessions stored, the UTC run stored %2").arg(zone.size()).arg(utc.size());
    QStringList off;
    for (int i = 0; i < zone.size(); ++i) {
        if (zone.at(i).second - zone.at(i).first != utc.at(i).second - utc.at(i).first)
            off << QStringLiteral("session %1 lasts %2 s, not %3 s")
                       .arg(i)
                       .arg((zone.at(i).second - zone.at(i).first) / 1000)
                       .arg((utc.at(i).second - utc.at(i).first) / 1000);
        if (i > 0 && zone.at(i).first < zone.at(i - 1).second)
            off << QStringLiteral("sessions %1 and %2 overlap").arg(i - 1).arg(i);
    }
    const QString days = storedfigures::difference(inZone.days, inUtc.days);
    if (!days.isEmpty())
        off << QStringLiteral("days: ") + days;
    return off.join(QLatin1Char('\n'));
}

} // namespace changenights
