#include "support/resmed/recordings.h"

#include "DormLib/common/localClock.h"
#include "DormLib/import/edfInfo.h"

namespace resmedcard {

QString stamp(const Recording &r)
{
    return r.date.toString(QStringLiteral("yyyyMMdd_")) + r.time.toString(QStringLiteral("HHmmss"));
}

bool writeRecordings(const QString &root, const QList<Recording> &recordings, const QList<Event> &events)
{
    Card card;
    for (const Recording &r : recordings) {
        Night &night = card.addNight(localClockDateTime(r.date, r.time, EDFInfo::timeZone), r.minutes);
        night.datalog = r.datalog;
        night.events = events;
    }
    return write(root, card);
}

} // namespace resmedcard
