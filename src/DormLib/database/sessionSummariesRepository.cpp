#include "DormLib/database/sessionSummariesRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace {

const char *const kClass = "SessionSummariesRepository";

// The figure columns in statement order: ahi, the shared optional ones, hours_used, mask_on_hours.
const QStringList &figureColumns()
{
    static const QStringList names = QStringList{QStringLiteral("ahi")} + summaryfigures::optionalColumnNames()
        + QStringList{QStringLiteral("hours_used"), QStringLiteral("mask_on_hours")};
    return names;
}

QVariantList figures(const SessionSummaryRecord &record)
{
    QVariantList values{record.ahi};
    summaryfigures::appendOptionalValues(record, values);
    values << record.hours_used << record.mask_on_hours;
    return values;
}

// Channel id lists of the event channels, decimal (0x1001 clear airway, 0x1002 obstructive,
// 0x1003 hypopnea, 0x1004 unclassified apnea, 0x1006 RERA, 0x1010 all apneas, 0x1011 obstructive
// hypopnea, 0x1012 central hypopnea).
const char *const kAhiChannels = "4097, 4098, 4099, 4100, 4112, 4113, 4114";
const char *const kRdiChannels = "4097, 4098, 4099, 4100, 4102, 4112, 4113, 4114";
const char *const kObstructiveChannels = "4098, 4099, 4100, 4112, 4113";
const char *const kCentralChannels = "4097, 4114";
const char *const kHypopneaKindChannels = "4113, 4114";
const char *const kRERAChannel = "4102";

// True when the row's session belongs to a machine that reports at least one of the channels.
QString reportedTest(const char *channels)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM sessions s JOIN machine_reported mr ON mr.machine_id = s.machine_id "
                          "WHERE s.id = session_summaries.session_id AND mr.channel_id IN (%1))")
        .arg(QLatin1String(channels));
}

// The session's events per hour summed over the channels; 0 when it has none of them.
QString rateSum(const char *channels)
{
    return QStringLiteral("COALESCE((SELECT SUM(sc.cph) FROM session_channels sc WHERE "
                          "sc.session_id = session_summaries.session_id AND sc.channel_id IN (%1)), 0)")
        .arg(QLatin1String(channels));
}

QStringList rebuildStatements(qint64 machineId)
{
    const QString machineFilter =
        machineId > 0 ? QStringLiteral(" AND s.machine_id = %1").arg(machineId) : QString();
    const QString scope = QStringLiteral("(SELECT s.id FROM sessions s WHERE 1=1%1)").arg(machineFilter);

    QStringList statements;
    statements << QStringLiteral("DROP TABLE IF EXISTS temp.machine_reported")
               << QStringLiteral("CREATE TEMP TABLE machine_reported AS SELECT DISTINCT s.machine_id, sc.channel_id "
                                 "FROM session_channels sc JOIN sessions s ON s.id = sc.session_id WHERE sc.count > 0")
                      + machineFilter
               << QStringLiteral("CREATE INDEX temp.idx_machine_reported ON machine_reported(machine_id, channel_id)");

    // A count is the session's count when its machine reports the channel, else NULL.
    static const QPair<const char *, const char *> counts[] = {
        {"clear_airway_count", "4097"},
        {"obstructive_count", "4098"},
        {"hypopnea_count", "4099"},
        {"unclassified_count", "4100"},
        {"rera_count", "4102"},
        {"all_apnea_count", "4112"},
        {"obstructive_hypopnea_count", "4113"},
        {"central_hypopnea_count", "4114"},
    };
    for (const auto &count : counts) {
        statements << QStringLiteral("UPDATE session_summaries SET %1 = CASE WHEN %2 THEN COALESCE((SELECT sc.count "
                                     "FROM session_channels sc   WHERE sc.session_id = session_summaries.session_id "
                                     "AND sc.channel_id = %3), 0) ELSE NULL END WHERE session_id IN %4")
                          .arg(QLatin1String(count.first), reportedTest(count.second), QLatin1String(count.second),
                               scope);
    }

    statements << QStringLiteral("UPDATE session_summaries SET ahi = %1, rdi = CASE WHEN %2 THEN %3 ELSE NULL END, "
                                 "oahi = CASE WHEN %4 THEN %5 ELSE NULL END, cahi = CASE WHEN %4 THEN %6 ELSE NULL END "
                                 "WHERE session_id IN %7")
                      .arg(rateSum(kAhiChannels), reportedTest(kRERAChannel), rateSum(kRdiChannels),
                           reportedTest(kHypopneaKindChannels), rateSum(kObstructiveChannels),
                           rateSum(kCentralChannels), scope);

    // Values of a channel the session has no row for were never measured.
    static const QPair<const char *, const char *> cleared[] = {
        {"pressure_avg = NULL, pressure_min = NULL, pressure_max = NULL, pressure_95th = NULL", "4364"}, // 0x110C
        {"leak_total_avg = NULL, leak_total_95th = NULL, leak_total_max = NULL", "4375"},               // 0x1117
        {"spo2_avg = NULL, spo2_min = NULL", "6145"},                                                    // 0x1801
        {"pulse_avg = NULL", "6144"},                                                                    // 0x1800
    };
    for (const auto &clear : cleared) {
        statements << QStringLiteral("UPDATE session_summaries SET %1 WHERE NOT EXISTS (SELECT 1 FROM session_channels "
                                     "sc   WHERE sc.session_id = session_summaries.session_id AND sc.channel_id = %2) "
                                     "AND session_id IN %3")
                          .arg(QLatin1String(clear.first), QLatin1String(clear.second), scope);
    }

    // A 95th percentile of exactly 0 next to a real average was never computed.
    statements << QStringLiteral("UPDATE session_summaries SET pressure_95th = NULL WHERE pressure_95th = 0 "
                                 "AND pressure_avg IS NOT NULL AND session_id IN %1")
                      .arg(scope)
               << QStringLiteral("DROP TABLE IF EXISTS temp.machine_reported");
    return statements;
}

// The rows matching condition (with one placeholder bound to key), in the order it gives.
QList<SessionSummaryRecord> findRows(const char *operation, const QString &condition, qint64 key)
{
    QList<SessionSummaryRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, operation,
                       QStringLiteral("SELECT id, session_id, %1, created_at, updated_at FROM session_summaries WHERE ").arg(figureColumns().join(QStringLiteral(", ")))
                           + condition,
                       {key}))
        return records;
    while (query.next()) {
        SessionSummaryRecord record;
        record.id = query.value(QStringLiteral("id")).toLongLong();
        record.session_id = query.value(QStringLiteral("session_id")).toLongLong();
        record.ahi = query.value(QStringLiteral("ahi")).toDouble();
        summaryfigures::readOptionalValues(query, record);
        record.hours_used = query.value(QStringLiteral("hours_used")).toDouble();
        record.mask_on_hours = query.value(QStringLiteral("mask_on_hours")).toDouble();
        record.created_at = storedTimestamp(query.value(QStringLiteral("created_at")));
        record.updated_at = storedTimestamp(query.value(QStringLiteral("updated_at")));
        records.append(record);
    }
    return records;
}

} // namespace

bool SessionSummariesRepository::rebuildFromChannels(const QSqlDatabase &db, qint64 machineId)
{
    QSqlQuery query(db);
    const QStringList statements = rebuildStatements(machineId);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            qCritical() << "SessionSummariesRepository::rebuildFromChannels failed:" << query.lastError().text()
                        << "in" << statement.left(80);
            DatabaseManager::instance().checkQueryError(QStringLiteral("SessionSummariesRepository::rebuildFromChannels"),
                                                        query);
            return false;
        }
    }
    return true;
}

qint64 SessionSummariesRepository::create(const SessionSummaryRecord &record)
{
    const QString sql = QStringLiteral("INSERT INTO session_summaries (session_id, profile_id, %1) VALUES (?, ?%2)")
                            .arg(figureColumns().join(QStringLiteral(", ")),
                                 QStringLiteral(", ?").repeated(int(figureColumns().size())));
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "create", sql,
                       QVariantList{record.session_id, record.profile_id} + figures(record)))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool SessionSummariesRepository::update(const SessionSummaryRecord &record)
{
    return execStatement(kClass, "update",
                         QStringLiteral("UPDATE session_summaries SET %1 = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?")
                             .arg(figureColumns().join(QStringLiteral(" = ?, "))),
                         figures(record) << record.id);
}

SessionSummaryRecord SessionSummariesRepository::findBySession(qint64 sessionId)
{
    return findRows("findBySession", QStringLiteral("session_id = ?"), sessionId).value(0);
}

QList<SessionSummaryRecord> SessionSummariesRepository::findByMachine(qint64 machineId)
{
    return findRows("findByMachine",
                    QStringLiteral("session_id IN (SELECT id FROM sessions WHERE machine_id = ?) ORDER BY session_id"),
                    machineId);
}

bool SessionSummariesRepository::remove(qint64 id)
{
    return execStatement(kClass, "remove", QStringLiteral("DELETE FROM session_summaries WHERE id = ?"), {id});
}

bool SessionSummariesRepository::removeBySession(qint64 sessionId)
{
    return execStatement(kClass, "removeBySession",
                         QStringLiteral("DELETE FROM session_summaries WHERE session_id = ?"), {sessionId});
}

bool SessionSummariesRepository::exists(qint64 sessionId)
{
    return countRows(kClass, "exists", QStringLiteral("SELECT COUNT(*) FROM session_summaries WHERE session_id = ?"),
                     {sessionId})
        > 0;
}

bool SessionSummariesRepository::createOrUpdate(const SessionSummaryRecord &record)
{
    if (record.session_id == 0) {
        qWarning() << "SessionSummariesRepository::createOrUpdate() - Invalid sessionId (0)";
        return false;
    }
    const SessionSummaryRecord stored = findBySession(record.session_id);
    if (stored.id <= 0)
        return create(record) > 0;
    // Rewritten in place: the row keeps its id and its first profile_id.
    SessionSummaryRecord rewritten = record;
    rewritten.id = stored.id;
    return update(rewritten);
}
