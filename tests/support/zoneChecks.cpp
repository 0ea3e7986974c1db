#include "support/zoneChecks.h"

#include "DormLib/import/machineLoader.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/testZone.h"

#include <QTimeZone>

#include <optional>

namespace zonechecks {

QList<QByteArray> changeNightZones()
{
    return {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/New_York"};
}

qint64 startIn(const QDateTime &deviceClock, const QByteArray &zone)
{
    const QTimeZone tz(zone);
    const QDate night = deviceClock.time() < QTime(12, 0) ? deviceClock.date().addDays(-1) : deviceClock.date();
    return deviceClock.toMSecsSinceEpoch() - tz.offsetFromUtc(QDateTime(night, QTime(12, 0), tz)) * 1000LL;
}

QString misplaced(const QStringList &sessions, const QList<Expected> &expected)
{
    QStringList wrong;
    qint64 previousEnd = 0;
    for (const Expected &e : expected) {
        const QStringList row = storedfigures::rowsOf(sessions, e.id).value(0).split(QLatin1Char('|'));
        if (row.size() < 3) {
            wrong << QStringLiteral("no session %1").arg(e.id);
            continue;
        }
        const qint64 start = row.at(1).toLongLong();
        const qint64 end = row.at(2).toLongLong();
        if (start != e.start || end - start != e.length)
            wrong << QStringLiteral("session %1 lies at %2 for %3 ms, not at %4 for %5 ms")
                         .arg(e.id)
                         .arg(start)
                         .arg(end - start)
                         .arg(e.start)
                         .arg(e.length);
        if (start < previousEnd)
            wrong << QStringLiteral("session %1 begins before the one before ends").arg(e.id);
        previousEnd = end;
    }
    if (sessions.size() != expected.size())
        wrong << QStringLiteral("%1 sessions stored, not %2").arg(sessions.size()).arg(expected.size());
    return wrong.join(QLatin1Char('\n'));
}

LaterCard laterCard(const zoneruns::LoaderMaker &make, const QString &card,
                    const std::function<bool(const QString &)> &write, const QByteArray &storedIn,
                    const QByteArray &runIn)
{
    LaterCard out;
    std::optional<TestZone> zone;
    zone.emplace(storedIn);
    LoaderImportFixture import;
    if (!import.open(make()))
        return out;
    registerLoader(make().release());
    if (import.import(card) <= 0 || !import.reopen())
        return out;
    out.before = storedfigures::figures();
    zone.reset();
    zone.emplace(runIn);
    if (!import.reopen() || !write(card))
        return out;
    out.stored = import.import(card);
    out.after = storedfigures::figures();
    LogCapture log;
    out.storedAgain = import.import(card);
    out.againLog = log.texts(QtDebugMsg);
    out.ran = true;
    return out;
}

} // namespace zonechecks
