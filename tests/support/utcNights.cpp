#include "support/utcNights.h"

#include "DormLib/common/localClock.h"

#include "support/storedTables.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace utcnights {

namespace {

// The noon that began the night of a device time (ms, its fields as UTC).
QDateTime noonBefore(qint64 deviceMs, const QTimeZone &zone)
{
    const QDateTime device = QDateTime::fromMSecsSinceEpoch(deviceMs, Qt::UTC);
    const QDate night = device.time() < QTime(12, 0) ? device.date().addDays(-1) : device.date();
    return QDateTime(night, QTime(12, 0), zone);
}

} // namespace

QList<Stored> stored()
{
    QList<Stored> sessions;
    qint64 row = -1;
    for (const QString &line : storedtables::rows(QStringLiteral(
             "SELECT s.id, s.start_time, s.end_time, e.channel_id, e.count, e.first_time - s.start_time, "
             "e.last_time - s.start_time FROM sessions s LEFT JOIN event_lists e ON e.session_id = s.id "
             "ORDER BY s.start_time, s.id, e.channel_id, e.eventlist_index"))) {
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 7)
            return {Stored{0, 0, line}};
        if (cells.at(0).toLongLong() != row) {
            row = cells.at(0).toLongLong();
            sessions.append({cells.at(1).toLongLong(), cells.at(2).toLongLong() - cells.at(1).toLongLong(), QString()});
        }
        if (!cells.at(3).isEmpty())
            sessions.last().lists += QStringList(cells.mid(3)).join(QLatin1Char(':')) + QLatin1Char(' ');
    }
    return sessions;
}

QString difference(const QList<Stored> &inZone, const QList<Stored> &inUtc, const QTimeZone &zone)
{
    if (inZone.size() != inUtc.size())
        return QStringLiteral("%1 sessions, the UTC run stored %2").arg(inZone.size()).arg(inUtc.size());
    const auto shown = [&zone](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(Qt::ISODateWithMs);
    };
    // In UTC a session starts at the device's time: the recordings the zone's run knew.
    DeviceClock clock(zone);
    for (const Stored &u : inUtc)
        clock.addRecording(u.start, u.start + u.length);
    QStringList lines;
    for (int i = 0; i < inZone.size(); ++i) {
        const Stored &z = inZone.at(i);
        const Stored &u = inUtc.at(i);
        const QString at = QDateTime::fromMSecsSinceEpoch(u.start, Qt::UTC).toString(Qt::ISODate);
        const qint64 start = clock.ms(u.start);
        if (z.start != start)
            lines << QStringLiteral("%1 starts at %2, not %3").arg(at, shown(z.start), shown(start));
        if (z.length != u.length)
            lines << QStringLiteral("%1 lasts %2 ms, the device counted %3 ms").arg(at).arg(z.length).arg(u.length);
        if (z.lists != u.lists)
            lines << QStringLiteral("%1 holds lists %2, the UTC run's %3").arg(at, z.lists, u.lists);
        if (i + 1 < inZone.size() && z.start + z.length > inZone.at(i + 1).start)
            lines << QStringLiteral("%1 overlaps the session after it").arg(at);
    }
    return lines.join(QLatin1Char('\n'));
}

int acrossChanges(const QList<Stored> &inUtc, const QTimeZone &zone)
{
    const auto offsetAt = [&zone](qint64 ms) {
        return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    };
    int across = 0;
    for (const Stored &u : inUtc) {
        // The session's start and end, placed with the offset of the noon that began its night.
        const qint64 shift = qint64(zone.offsetFromUtc(noonBefore(u.start, zone))) * 1000;
        across += offsetAt(u.start - shift) != offsetAt(u.start + u.length - shift) ? 1 : 0;
    }
    return across;
}

} // namespace utcnights
