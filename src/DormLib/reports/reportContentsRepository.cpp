#include "DormLib/reports/reportContentsRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/reports/legacyReportStatement.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "ReportContentsRepository";
const QString kSelect = QStringLiteral("SELECT id, report_id, variety, description, query, display_order, is_system, "
                                       "created_at, updated_at FROM report_contents");

ReportContentRecord recordFromRow(const QSqlQuery &query)
{
    ReportContentRecord record;
    record.id = query.value(0).toLongLong();
    record.report_id = query.value(1).toLongLong();
    record.variety = query.value(2).toString();
    record.description = query.value(3).toString();
    record.query = query.value(4).toString();
    record.display_order = query.value(5).toInt();
    record.is_system = query.value(6).toInt() != 0;
    record.created_at = QDateTime::fromString(query.value(7).toString(), Qt::ISODate);
    record.updated_at = QDateTime::fromString(query.value(8).toString(), Qt::ISODate);
    return record;
}

QList<ReportContentRecord> readRecords(const QString &sql, const QList<QPair<QString, QVariant>> &values,
                                       const char *operation, const char *failureText)
{
    QList<ReportContentRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    if (runLegacyReportStatement(query, sql, values, kClass, operation, failureText)) {
        while (query.next())
            records.append(recordFromRow(query));
    }
    return records;
}

QList<QPair<QString, QVariant>> recordValues(const ReportContentRecord &content)
{
    return {{QStringLiteral(":report_id"), QVariant(qlonglong(content.report_id))},
            {QStringLiteral(":variety"), content.variety},
            {QStringLiteral(":description"), content.description},
            {QStringLiteral(":query"), content.query},
            {QStringLiteral(":display_order"), content.display_order},
            {QStringLiteral(":is_system"), content.is_system ? 1 : 0}};
}

QPair<QString, QVariant> reportIdValue(qint64 reportId)
{
    return {QStringLiteral(":report_id"), QVariant(qlonglong(reportId))};
}

} // namespace

qint64 ReportContentsRepository::create(const ReportContentRecord &content)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query,
                                  QStringLiteral("INSERT INTO report_contents (report_id, variety, description, query, "
                                                 "display_order, is_system) VALUES (:report_id, :variety, :description, "
                                                 ":query, :display_order, :is_system)"),
                                  recordValues(content), kClass, "create",
                                  "ReportContentsRepository::create() - Failed to create content:"))
        return 0;
    return query.lastInsertId().toLongLong();
}

bool ReportContentsRepository::update(const ReportContentRecord &content)
{
    QSqlQuery query(DatabaseManager::instance().database());
    QList<QPair<QString, QVariant>> values{{QStringLiteral(":id"), QVariant(qlonglong(content.id))}};
    values += recordValues(content);
    if (!runLegacyReportStatement(
            query,
            QStringLiteral("UPDATE report_contents SET report_id = :report_id,     variety = :variety,     description = "
                           ":description,     query = :query,     display_order = :display_order,     is_system = "
                           ":is_system,     updated_at = CURRENT_TIMESTAMP WHERE id = :id"),
            values, kClass, "update", "ReportContentsRepository::update() - Failed to update content:"))
        return false;
    return query.numRowsAffected() > 0;
}

bool ReportContentsRepository::remove(qint64 id)
{
    if (isSystemContent(id)) {
        qWarning() << "ReportContentsRepository::remove() - Cannot delete system content, id:" << id;
        return false;
    }
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query, QStringLiteral("DELETE FROM report_contents WHERE id = :id"),
                                  {{QStringLiteral(":id"), QVariant(qlonglong(id))}}, kClass, "remove",
                                  "ReportContentsRepository::remove() - Failed to delete content:"))
        return false;
    return query.numRowsAffected() > 0;
}

bool ReportContentsRepository::isSystemContent(qint64 id)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query, QStringLiteral("SELECT is_system FROM report_contents WHERE id = :id"),
                                  {{QStringLiteral(":id"), QVariant(qlonglong(id))}}, kClass, "isSystemContent",
                                  "ReportContentsRepository::isSystemContent() - Query failed:"))
        return false;
    return query.next() && query.value(0).toInt() != 0;
}

ReportContentRecord ReportContentsRepository::findById(qint64 id)
{
    return readRecords(kSelect + QStringLiteral(" WHERE id = :id"), {{QStringLiteral(":id"), QVariant(qlonglong(id))}},
                       "findById", "ReportContentsRepository::findById() - Query failed:")
        .value(0);
}

QList<ReportContentRecord> ReportContentsRepository::findByReportId(qint64 reportId)
{
    return readRecords(kSelect + QStringLiteral(" WHERE report_id = :report_id"), {reportIdValue(reportId)},
                       "findByReportId", "ReportContentsRepository::findByReportId() - Query failed:");
}

QList<ReportContentRecord> ReportContentsRepository::findByReportIdOrdered(qint64 reportId)
{
    return readRecords(kSelect
                           + QStringLiteral(" WHERE report_id = :report_id ORDER BY display_order, variety COLLATE NOCASE"),
                       {reportIdValue(reportId)}, "findByReportIdOrdered",
                       "ReportContentsRepository::findByReportIdOrdered() - Query failed:");
}

ReportContentRecord ReportContentsRepository::findByReportIdAndVariety(qint64 reportId, const QString &variety)
{
    return readRecords(kSelect + QStringLiteral(" WHERE report_id = :report_id AND variety = :variety"),
                       {reportIdValue(reportId), {QStringLiteral(":variety"), variety}}, "findByReportIdAndVariety",
                       "ReportContentsRepository::findByReportIdAndVariety() - Query failed:")
        .value(0);
}

bool ReportContentsRepository::exists(qint64 reportId, const QString &variety)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(
            query, QStringLiteral("SELECT COUNT(*) FROM report_contents WHERE report_id = :report_id AND variety = :variety"),
            {reportIdValue(reportId), {QStringLiteral(":variety"), variety}}, kClass, "exists",
            "ReportContentsRepository::exists() - Query failed:"))
        return false;
    return query.next() && query.value(0).toInt() > 0;
}

int ReportContentsRepository::getContentCount(qint64 reportId)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!runLegacyReportStatement(query, QStringLiteral("SELECT COUNT(*) FROM report_contents WHERE report_id = :report_id"),
                                  {reportIdValue(reportId)}, kClass, "getContentCount",
                                  "ReportContentsRepository::getContentCount() - Query failed:"))
        return 0;
    return query.next() ? query.value(0).toInt() : 0;
}
