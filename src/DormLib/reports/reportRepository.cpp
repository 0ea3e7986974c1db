#include "DormLib/reports/reportRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/reports/legacyReportStatement.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "ReportRepository";
const QString kSelect =
    QStringLiteral("SELECT id, name, description, display_order, is_system, created_at, updated_at FROM reports");

ReportRecord recordFromRow(const QSqlQuery &query)
{
    ReportRecord record;
    record.id = query.value(0).toLongLong();
    record.name = query.value(1).toString();
    record.description = query.value(2).toString();
    record.display_order = query.value(3).toInt();
    record.is_system = query.value(4).toInt() != 0;
    record.created_at = QDateTime::fromString(query.value(5).toString(), Qt::ISODate);
    record.updated_at = QDateTime::fromString(query.value(6).toString(), Qt::ISODate);
    return record;
}

QList<ReportRecord> readRecords(const QString &sql, const QList<QPair<QString, QVariant>> &values,
                                const char *operation, const char *failureText)
{
    QList<ReportRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    if (runLegacyReportStatement(query, sql, values, kClass, operation, failureText)) {
        while (query.next())
            records.append(recordFromRow(query));
    }
    return records;
}

QList<QPair<QString, QVariant>> recordValues(const ReportRecord &report)
{
    return {{QStringLiteral(":name"), report.name},
            {QStringLiteral(":description"), report.description},
            {QStringLiteral(":display_order"), report.display_order},
            {QStringLiteral(":is_system"), report.is_system ? 1 : 0}};
}

} // namespace

qint64 ReportRepository::create(const ReportRecord &report)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query,
                                  QStringLiteral("INSERT INTO reports (name, description, display_order, is_system) "
                                                 "VALUES (:name, :description, :display_order, :is_system)"),
                                  recordValues(report), kClass, "create",
                                  "ReportRepository::create() - Failed to create report:"))
        return 0;
    return query.lastInsertId().toLongLong();
}

bool ReportRepository::update(const ReportRecord &report)
{
    QSqlQuery query(DatabaseManager::instance().database());
    QList<QPair<QString, QVariant>> values{{QStringLiteral(":id"), QVariant(qlonglong(report.id))}};
    values += recordValues(report);
    if (!runLegacyReportStatement(query,
                                  QStringLiteral("UPDATE reports SET name = :name,     description = :description,     "
                                                 "display_order = :display_order,     is_system = :is_system,     "
                                                 "updated_at = CURRENT_TIMESTAMP WHERE id = :id"),
                                  values, kClass, "update", "ReportRepository::update() - Failed to update report:"))
        return false;
    return query.numRowsAffected() > 0;
}

bool ReportRepository::remove(qint64 id)
{
    if (isSystemReport(id)) {
        qWarning() << "ReportRepository::remove() - Cannot delete system report, id:" << id;
        return false;
    }
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query, QStringLiteral("DELETE FROM reports WHERE id = :id"),
                                  {{QStringLiteral(":id"), QVariant(qlonglong(id))}}, kClass, "remove",
                                  "ReportRepository::remove() - Failed to delete report:"))
        return false;
    return query.numRowsAffected() > 0;
}

bool ReportRepository::removeReport(qint64 id)
{
    return remove(id);
}

bool ReportRepository::isSystemReport(qint64 id)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query, QStringLiteral("SELECT is_system FROM reports WHERE id = :id"),
                                  {{QStringLiteral(":id"), QVariant(qlonglong(id))}}, kClass, "isSystemReport",
                                  "ReportRepository::isSystemReport() - Query failed:"))
        return false;
    return query.next() && query.value(0).toInt() != 0;
}

ReportRecord ReportRepository::findById(qint64 id)
{
    return readRecords(kSelect + QStringLiteral(" WHERE id = :id"), {{QStringLiteral(":id"), QVariant(qlonglong(id))}},
                       "findById", "ReportRepository::findById() - Query failed:")
        .value(0);
}

QList<ReportRecord> ReportRepository::findAll()
{
    return readRecords(kSelect, {}, "findAll", "ReportRepository::findAll() - Query failed:");
}

QList<ReportRecord> ReportRepository::findAllOrdered()
{
    return readRecords(kSelect + QStringLiteral(" ORDER BY CASE WHEN display_order = 0 THEN 999999 ELSE display_order "
                                                "END,          name COLLATE NOCASE"),
                       {}, "findAllOrdered", "ReportRepository::findAllOrdered() - Query failed:");
}

bool ReportRepository::exists(const QString &name)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query, QStringLiteral("SELECT COUNT(*) FROM reports WHERE name = :name"),
                                  {{QStringLiteral(":name"), name}}, kClass, "exists",
                                  "ReportRepository::exists() - Query failed:"))
        return false;
    return query.next() && query.value(0).toInt() > 0;
}

ReportRecord ReportRepository::findByName(const QString &name)
{
    return readRecords(kSelect + QStringLiteral(" WHERE name = :name"), {{QStringLiteral(":name"), name}}, "findByName",
                       "ReportRepository::findByName() - Query failed:")
        .value(0);
}
