#include "support/resmed/recordings.h"

#include "DormLib/import/edfInfo.h"

#include <QTimeZone>

namespace resmedcard {

QString stamp(const Recording &r)
{
    return r.date.toString(QStringLiteral("yyyyMMdd_")) + r.time.toString(QStringLiteral("HHmmss"));
}

QString shownStamp(const Recording &r, const QTimeZone &zone)
{
    const QDate night = r.time < QTime(12, 0) ? r.date.addDays(-1) : r.date;
    const qint64 offset = zone.offsetFromUtc(QDateTime(night, QTime(12, 0), zone));
    return QDateTime(r.date, r.time, QTimeZone::utc())
        .addSecs(-offset)
        .toTimeZone(zone)
        .toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

bool writeRecordings(const QString &root, const QList<Recording> &recordings, const QList<Event> &events,
                     bool oximeter)
{
    // The device's clock has no zone: its files are written as a run in UTC reads them, whatever
    // zone the test runs in.
    const QTimeZone zone = EDFInfo::timeZone;
    EDFInfo::timeZone = QTimeZone::utc();
    Card card;
    for (const Recording &r : recordings) {
        Night &night = card.addNight(QDateTime(r.date, r.time, QTimeZone::utc()), r.minutes);
        night.datalog = r.datalog;
        night.events = events;
        night.oximeter = oximeter;
    }
    const bool written = write(root, card);
    EDFInfo::timeZone = zone;
    return written;
}

} // namespace resmedcard
