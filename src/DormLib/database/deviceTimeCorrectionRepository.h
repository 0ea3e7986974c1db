#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QSqlQuery;

// One row of device_time_corrections: a clock correction of a machine over a range of days.
// Dates are ISO texts "yyyy-MM-dd"; a null date_to means no last day.
struct DeviceTimeCorrection
{
    qint64 id = 0;
    qint64 machine_id = 0; // row id in machines
    QString date_from;
    QString date_to;
    QString type; // "offset", "timezone", "travel", "dst", "reset" or "drift"
    qint64 offset_ms = 0; // every type but "drift"
    qint64 c0_ms = 0; // "drift": constant term
    double c1 = 0; // "drift": slope
    QString reason;
    QString applied_at; // set by the database (UTC text)
    QString undone_at; // null while the row is active
};

// The way into device_time_corrections. Rows are never deleted: a replaced or withdrawn
// correction is marked undone, so the table keeps the history. Holds nothing; make one on the
// stack per use, on the connection's thread.
class DeviceTimeCorrectionRepository
{
public:
    DeviceTimeCorrectionRepository();
    ~DeviceTimeCorrectionRepository();

    // Writes everything but id, applied_at and undone_at; an empty date_to or reason is stored as
    // NULL. New row id, or -1 (also for a type the table does not know).
    qint64 create(const DeviceTimeCorrection &correction);
    // Active rows, by date_from, then id.
    QList<DeviceTimeCorrection> findActive(qint64 machineId);
    // Active single-day "offset" rows, by date_from.
    QList<DeviceTimeCorrection> findManualOffsetRows(qint64 machineId);

    // Withdraws the active rows of the machine with exactly these days (an empty dateTo: the
    // open-ended ones) and this type, then adds a row with the offset unless it is 0. Both steps
    // or neither: a failed insert leaves the old correction active. New row id, 0 when only
    // withdrawn, -1 on failure.
    qint64 upsertTyped(qint64 machineId, const QString &dateFrom, const QString &dateTo, const QString &type,
                       qint64 offsetMs);
    qint64 upsertTypedForDay(qint64 machineId, const QString &day, const QString &type, qint64 offsetMs);
    qint64 upsertManualOffset(qint64 machineId, const QString &day, qint64 offsetMs);

    // An empty dateTo makes the row open-ended. True when the statement ran.
    bool updateDateTo(qint64 id, const QString &dateTo);
    bool markUndone(qint64 id);

private:
    static DeviceTimeCorrection correctionFromQuery(const QSqlQuery &query);
    static QList<DeviceTimeCorrection> findList(const char *operation, const QString &sql, qint64 machineId);
};
