#include "support/changeNights.h"

#include "support/storedFigures.h"

#include <QStringList>
#include <QTest>
#include <QTimeZone>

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

} // namespace changenights
