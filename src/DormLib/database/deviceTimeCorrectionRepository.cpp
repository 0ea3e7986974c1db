#include "DormLib/database/deviceTimeCorrectionRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kSelect = QStringLiteral("SELECT id, machine_id, date_from, date_to, type, offset_ms, c0_ms, c1, reason, "
                                       "applied_at, undone_at FROM device_time_corrections");

// Failures here are critical and name the method without parentheses.
void reportFailure(const char *operation, const QSqlQuery &query, const char *what = " failed:")
{
    const QByteArray context = QByteArray("DeviceTimeCorrectionRepository::") + operation;
    qCritical() << (context + what).constData() << query.lastError().text();
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), query);
}

// Runs the prepared statement (unless preparing failed), reporting a failure.
bool execPrepared(const char *operation, QSqlQuery &query, bool prepared, const char *what = " failed:")
{
    if (prepared && query.exec())
        return true;
    reportFailure(operation, query, what);
    return false;
}

// Empty texts are stored as NULL.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QString nullableText(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

DeviceTimeCorrectionRepository::DeviceTimeCorrectionRepository() = default;

DeviceTimeCorrectionRepository::~DeviceTimeCorrectionRepository() = default;

DeviceTimeCorrection DeviceTimeCorrectionRepository::correctionFromQuery(const QSqlQuery &query)
{
    DeviceTimeCorrection row;
    row.id = query.value(QStringLiteral("id")).toLongLong();
    row.machine_id = query.value(QStringLiteral("machine_id")).toLongLong();
    row.date_from = query.value(QStringLiteral("date_from")).toString();
    row.date_to = nullableText(query.value(QStringLiteral("date_to")));
    row.type = query.value(QStringLiteral("type")).toString();
    row.offset_ms = query.value(QStringLiteral("offset_ms")).toLongLong();
    row.c0_ms = query.value(QStringLiteral("c0_ms")).toLongLong();
    row.c1 = query.value(QStringLiteral("c1")).toDouble();
    row.reason = query.value(QStringLiteral("reason")).toString();
    row.applied_at = query.value(QStringLiteral("applied_at")).toString();
    row.undone_at = nullableText(query.value(QStringLiteral("undone_at")));
    return row;
}

QList<DeviceTimeCorrection> DeviceTimeCorrectionRepository::findList(const char *operation, const QString &sql,
                                                                     qint64 machineId)
{
    QList<DeviceTimeCorrection> rows;
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared = query.prepare(sql);
    query.bindValue(QStringLiteral(":machine_id"), machineId);
    if (!execPrepared(operation, query, prepared))
        return rows;
    while (query.next())
        rows.append(correctionFromQuery(query));
    return rows;
}

qint64 DeviceTimeCorrectionRepository::create(const DeviceTimeCorrection &correction)
{
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared = query.prepare(
        QStringLiteral("INSERT INTO device_time_corrections (machine_id, date_from, date_to, type, offset_ms, c0_ms, "
                       "c1, reason) VALUES (:machine_id, :date_from, :date_to, :type, :offset_ms, :c0_ms, :c1, :reason)"));
    query.bindValue(QStringLiteral(":machine_id"), correction.machine_id);
    query.bindValue(QStringLiteral(":date_from"), correction.date_from);
    query.bindValue(QStringLiteral(":date_to"), textOrNull(correction.date_to));
    query.bindValue(QStringLiteral(":type"), correction.type);
    query.bindValue(QStringLiteral(":offset_ms"), correction.offset_ms);
    query.bindValue(QStringLiteral(":c0_ms"), correction.c0_ms);
    query.bindValue(QStringLiteral(":c1"), correction.c1);
    query.bindValue(QStringLiteral(":reason"), textOrNull(correction.reason));
    if (!execPrepared("create", query, prepared))
        return -1;
    return query.lastInsertId().toLongLong();
}

QList<DeviceTimeCorrection> DeviceTimeCorrectionRepository::findActive(qint64 machineId)
{
    return findList("findActive",
                    kSelect + QStringLiteral(" WHERE machine_id = :machine_id AND undone_at IS NULL ORDER BY date_from, id"),
                    machineId);
}

QList<DeviceTimeCorrection> DeviceTimeCorrectionRepository::findManualOffsetRows(qint64 machineId)
{
    return findList("findManualOffsetRows",
                    kSelect
                        + QStringLiteral(" WHERE machine_id = :machine_id AND type = 'offset' AND date_from = date_to "
                                         "AND undone_at IS NULL ORDER BY date_from"),
                    machineId);
}

qint64 DeviceTimeCorrectionRepository::upsertTyped(qint64 machineId, const QString &dateFrom, const QString &dateTo,
                                                   const QString &type, qint64 offsetMs)
{
    qint64 result = -1;
    // Withdrawing and adding in one savepoint: the old correction must not go unless the new one
    // is in place.
    const bool ok = runInSavepoint(
        "device_time_correction_upsert",
        [&]() {
            QSqlQuery withdraw(DatabaseManager::instance().database());
            const QString days = dateTo.isEmpty() ? QStringLiteral("date_to IS NULL")
                                                  : QStringLiteral("date_to = :date_to");
            const bool prepared = withdraw.prepare(
                QStringLiteral("UPDATE device_time_corrections SET undone_at = datetime('now') WHERE machine_id = "
                               ":machine_id AND date_from = :date_from AND %1 AND type = :type AND undone_at IS NULL")
                    .arg(days));
            withdraw.bindValue(QStringLiteral(":machine_id"), machineId);
            withdraw.bindValue(QStringLiteral(":date_from"), dateFrom);
            if (!dateTo.isEmpty())
                withdraw.bindValue(QStringLiteral(":date_to"), dateTo);
            withdraw.bindValue(QStringLiteral(":type"), type);
            if (!execPrepared("upsertTyped", withdraw, prepared, " mark-undone failed:"))
                return false;
            if (offsetMs == 0) {
                result = 0;
                return true;
            }
            DeviceTimeCorrection correction;
            correction.machine_id = machineId;
            correction.date_from = dateFrom;
            correction.date_to = dateTo;
            correction.type = type;
            correction.offset_ms = offsetMs;
            result = create(correction);
            return result > 0;
        },
        [](const QSqlQuery &failed) { reportFailure("upsertTyped", failed); });
    return ok ? result : -1;
}

qint64 DeviceTimeCorrectionRepository::upsertTypedForDay(qint64 machineId, const QString &day, const QString &type,
                                                         qint64 offsetMs)
{
    return upsertTyped(machineId, day, day, type, offsetMs);
}

qint64 DeviceTimeCorrectionRepository::upsertManualOffset(qint64 machineId, const QString &day, qint64 offsetMs)
{
    return upsertTyped(machineId, day, day, QStringLiteral("offset"), offsetMs);
}

bool DeviceTimeCorrectionRepository::updateDateTo(qint64 id, const QString &dateTo)
{
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared =
        query.prepare(QStringLiteral("UPDATE device_time_corrections SET date_to = :date_to WHERE id = :id"));
    query.bindValue(QStringLiteral(":date_to"), textOrNull(dateTo));
    query.bindValue(QStringLiteral(":id"), id);
    return execPrepared("updateDateTo", query, prepared);
}

bool DeviceTimeCorrectionRepository::markUndone(qint64 id)
{
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared =
        query.prepare(QStringLiteral("UPDATE device_time_corrections SET undone_at = datetime('now') WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    return execPrepared("markUndone", query, prepared);
}
