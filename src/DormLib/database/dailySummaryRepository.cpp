#include "DormLib/database/dailySummaryRepository.h"

#include "DormLib/database/databaseManager.h"

#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

const char *const kClass = "DailySummaryRepository";

const QString kSelect = QStringLiteral("SELECT * FROM daily_summaries");

template<typename T>
struct OptionalColumn
{
    const char *name;
    std::optional<T> DailySummaryRecord::*field;
};

// The nullable columns, each group in table order: indices, event counts, channel aggregates.
const OptionalColumn<double> kIndexColumns[] = {
    {"rdi", &DailySummaryRecord::rdi},
    {"oahi", &DailySummaryRecord::oahi},
    {"cahi", &DailySummaryRecord::cahi},
};
const OptionalColumn<int> kCountColumns[] = {
    {"obstructive_count", &DailySummaryRecord::obstructive_count},
    {"unclassified_count", &DailySummaryRecord::unclassified_count},
    {"hypopnea_count", &DailySummaryRecord::hypopnea_count},
    {"rera_count", &DailySummaryRecord::rera_count},
    {"clear_airway_count", &DailySummaryRecord::clear_airway_count},
    {"obstructive_hypopnea_count", &DailySummaryRecord::obstructive_hypopnea_count},
    {"central_hypopnea_count", &DailySummaryRecord::central_hypopnea_count},
    {"all_apnea_count", &DailySummaryRecord::all_apnea_count},
};
const OptionalColumn<double> kAggregateColumns[] = {
    {"pressure_avg", &DailySummaryRecord::pressure_avg},
    {"pressure_min", &DailySummaryRecord::pressure_min},
    {"pressure_max", &DailySummaryRecord::pressure_max},
    {"pressure_95th", &DailySummaryRecord::pressure_95th},
    {"leak_total_avg", &DailySummaryRecord::leak_total_avg},
    {"leak_total_95th", &DailySummaryRecord::leak_total_95th},
    {"leak_total_max", &DailySummaryRecord::leak_total_max},
    {"leak_unintentional_avg", &DailySummaryRecord::leak_unintentional_avg},
    {"spo2_avg", &DailySummaryRecord::spo2_avg},
    {"spo2_min", &DailySummaryRecord::spo2_min},
    {"pulse_avg", &DailySummaryRecord::pulse_avg},
    {"pulse_min", &DailySummaryRecord::pulse_min},
    {"pulse_max", &DailySummaryRecord::pulse_max},
};

// Column names and bound values of one group, appended in order. No value binds a typed NULL,
// so that a column with a default of 0 still records "not reported".
template<typename T, size_t N>
void appendColumns(const OptionalColumn<T> (&columns)[N], const DailySummaryRecord &record, QStringList &names,
                   QVariantList &values)
{
    for (const OptionalColumn<T> &column : columns) {
        names << QLatin1String(column.name);
        const std::optional<T> &value = record.*column.field;
        values << (value ? QVariant::fromValue<T>(*value) : QVariant(QMetaType::fromType<T>()));
    }
}

template<typename T, size_t N>
void readColumns(const OptionalColumn<T> (&columns)[N], const QSqlQuery &query, DailySummaryRecord &record)
{
    for (const OptionalColumn<T> &column : columns) {
        const QVariant value = query.value(QLatin1String(column.name));
        if (value.isNull())
            record.*column.field = std::nullopt;
        else
            record.*column.field = value.value<T>();
    }
}

QVariant dateValue(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// Prepares sql, binds values by position and runs it. There is no open test: a closed
// connection fails here like any other statement, logged as "DailySummaryRepository::<method>
// failed:" with the driver's reason and handed to checkQueryError.
bool run(QSqlQuery &query, const char *method, const QString &sql, const QVariantList &values)
{
    query.setForwardOnly(true);
    const bool prepared = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (prepared && query.exec())
        return true;
    const QByteArray context = QByteArray(kClass) + "::" + method;
    qWarning() << (context + " failed:").constData() << query.lastError().text();
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), query);
    return false;
}

QList<DailySummaryRecord> findAll(QSqlQuery &query, const char *method, const QString &sql,
                                  const QVariantList &values, DailySummaryRecord (*read)(const QSqlQuery &))
{
    QList<DailySummaryRecord> records;
    if (!run(query, method, sql, values))
        return records;
    while (query.next())
        records << read(query);
    return records;
}

} // namespace

DailySummaryRepository::DailySummaryRepository()
    : m_db(DatabaseManager::instance().database())
{
}

qint64 DailySummaryRepository::create(const DailySummaryRecord &record)
{
    QStringList names = {QStringLiteral("profile_id"),  QStringLiteral("date"),
                         QStringLiteral("session_count"), QStringLiteral("enabled_session_count"),
                         QStringLiteral("total_hours"), QStringLiteral("mask_on_hours"),
                         QStringLiteral("ahi")};
    QVariantList values = {record.profile_id,  record.date,          record.session_count, record.enabled_session_count,
                           record.total_hours, record.mask_on_hours, record.ahi};
    appendColumns(kIndexColumns, record, names, values);
    appendColumns(kCountColumns, record, names, values);
    appendColumns(kAggregateColumns, record, names, values);
    names << QStringLiteral("is_compliant") << QStringLiteral("has_oximetry") << QStringLiteral("sessions_hash");
    values << record.is_compliant << record.has_oximetry << record.sessions_hash;

    // A day's row has no dependants, so replacing it outright against UNIQUE(profile_id, date)
    // loses nothing and leaves exactly one row for the day.
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO daily_summaries (%1) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")),
                                 QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    QSqlQuery query(m_db);
    if (!run(query, "create", sql, values))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool DailySummaryRepository::update(const DailySummaryRecord &record)
{
    return create(record) > 0;
}

bool DailySummaryRepository::remove(qint64 id)
{
    QSqlQuery query(m_db);
    return run(query, "remove", QStringLiteral("DELETE FROM daily_summaries WHERE id = ?"), {id})
        && query.numRowsAffected() > 0;
}

DailySummaryRecord DailySummaryRepository::findById(qint64 id)
{
    QSqlQuery query(m_db);
    if (!run(query, "findById", kSelect + QStringLiteral(" WHERE id = ?"), {id}) || !query.next())
        return DailySummaryRecord();
    return recordFromQuery(query);
}

DailySummaryRecord DailySummaryRepository::findByProfileAndDate(qint64 profileId, const QDate &date)
{
    QSqlQuery query(m_db);
    if (!run(query, "findByProfileAndDate", kSelect + QStringLiteral(" WHERE profile_id = ? AND date = ?"),
             {profileId, dateValue(date)})
        || !query.next())
        return DailySummaryRecord();
    return recordFromQuery(query);
}

QList<DailySummaryRecord> DailySummaryRepository::findByProfile(qint64 profileId)
{
    QSqlQuery query(m_db);
    return findAll(query, "findByProfile", kSelect + QStringLiteral(" WHERE profile_id = ? ORDER BY date DESC"),
                   {profileId}, &DailySummaryRepository::recordFromQuery);
}

QList<DailySummaryRecord> DailySummaryRepository::findRange(qint64 profileId, const QDate &start, const QDate &end)
{
    QSqlQuery query(m_db);
    return findAll(query, "findRange",
                   kSelect + QStringLiteral(" WHERE profile_id = ? AND date BETWEEN ? AND ? ORDER BY date"),
                   {profileId, dateValue(start), dateValue(end)}, &DailySummaryRepository::recordFromQuery);
}

bool DailySummaryRepository::invalidateDate(qint64 profileId, const QDate &date)
{
    QSqlQuery query(m_db);
    return run(query, "invalidateDate", QStringLiteral("DELETE FROM daily_summaries WHERE profile_id = ? AND date = ?"),
               {profileId, dateValue(date)});
}

bool DailySummaryRepository::invalidateRange(qint64 profileId, const QDate &start, const QDate &end)
{
    QSqlQuery query(m_db);
    return run(query, "invalidateRange",
               QStringLiteral("DELETE FROM daily_summaries WHERE profile_id = ? AND date BETWEEN ? AND ?"),
               {profileId, dateValue(start), dateValue(end)});
}

bool DailySummaryRepository::exists(qint64 profileId, const QDate &date)
{
    QSqlQuery query(m_db);
    return run(query, "exists", QStringLiteral("SELECT COUNT(*) FROM daily_summaries WHERE profile_id = ? AND date = ?"),
               {profileId, dateValue(date)})
        && query.next() && query.value(0).toInt() > 0;
}

int DailySummaryRepository::countDays(qint64 profileId, const QDate &start, const QDate &end)
{
    QSqlQuery query(m_db);
    if (!run(query, "countDays",
             QStringLiteral("SELECT COUNT(*) FROM daily_summaries WHERE profile_id = ? AND date BETWEEN ? AND ?"),
             {profileId, dateValue(start), dateValue(end)})
        || !query.next())
        return 0;
    return query.value(0).toInt();
}

DailySummaryRecord DailySummaryRepository::recordFromQuery(const QSqlQuery &query)
{
    DailySummaryRecord record;
    record.id = query.value(QStringLiteral("id")).toLongLong();
    record.profile_id = query.value(QStringLiteral("profile_id")).toLongLong();
    record.date = query.value(QStringLiteral("date")).toString();
    record.session_count = query.value(QStringLiteral("session_count")).toInt();
    record.enabled_session_count = query.value(QStringLiteral("enabled_session_count")).toInt();
    record.total_hours = query.value(QStringLiteral("total_hours")).toDouble();
    record.mask_on_hours = query.value(QStringLiteral("mask_on_hours")).toDouble();
    record.ahi = query.value(QStringLiteral("ahi")).toDouble();
    readColumns(kIndexColumns, query, record);
    readColumns(kCountColumns, query, record);
    readColumns(kAggregateColumns, query, record);
    record.is_compliant = query.value(QStringLiteral("is_compliant")).toBool();
    record.has_oximetry = query.value(QStringLiteral("has_oximetry")).toBool();
    record.calculated_at = query.value(QStringLiteral("calculated_at")).toString();
    record.sessions_hash = query.value(QStringLiteral("sessions_hash")).toString();
    return record;
}
