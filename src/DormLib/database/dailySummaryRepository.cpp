#include "DormLib/database/dailySummaryRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QCryptographicHash>
#include <QHash>
#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

const char *const kClass = "DailySummaryRepository";

const QString kSelect = QStringLiteral("SELECT * FROM daily_summaries");

// The optional figures only this table keeps, after the shared ones.
const std::pair<const char *, std::optional<double> DailySummaryRecord::*> kDailyOnlyColumns[] = {
    {"leak_unintentional_avg", &DailySummaryRecord::leak_unintentional_avg},
    {"pulse_min", &DailySummaryRecord::pulse_min},
    {"pulse_max", &DailySummaryRecord::pulse_max},
};

// An index that came out NaN or infinite is left out rather than stored.
std::optional<double> finite(float value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The hours of CPAP use from which a day of the machine's profile counts as compliant.
float complianceThreshold(const Machine *cpap)
{
    const Profile *profile = cpap->m_profile;
    return profile ? profile->cpap->complianceHours() : 4.0F;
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
    return runOwnStatement(query, kClass, method, sql, values);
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
    names << summaryfigures::optionalColumnNames();
    summaryfigures::appendOptionalValues(record, values);
    for (const auto &[name, field] : kDailyOnlyColumns) {
        names << QLatin1String(name);
        values << summaryfigures::boundValue(record.*field);
    }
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

bool DailySummaryRepository::updateCompliance(qint64 profileId, float thresholdHours)
{
    // mask_on_hours holds the day's CPAP hours only, so oximetry alone never counts.
    QSqlQuery query(m_db);
    return run(query, "updateCompliance",
               QStringLiteral("UPDATE daily_summaries SET is_compliant = "
                              "(mask_on_hours > 0 AND mask_on_hours >= ?) WHERE profile_id = ?"),
               {double(thresholdHours), profileId});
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
    summaryfigures::readOptionalValues(query, record);
    for (const auto &[name, field] : kDailyOnlyColumns)
        record.*field = summaryfigures::optionalReal(query, name);
    record.is_compliant = query.value(QStringLiteral("is_compliant")).toBool();
    record.has_oximetry = query.value(QStringLiteral("has_oximetry")).toBool();
    record.calculated_at = query.value(QStringLiteral("calculated_at")).toString();
    record.sessions_hash = query.value(QStringLiteral("sessions_hash")).toString();
    return record;
}

DailySummaryRecord DailySummaryRepository::calculateFromDay(Day *day)
{
    DailySummaryRecord r;
    if (!day)
        return r;
    day->openSummary();

    const QList<Session *> &sessions = day->sessions();
    r.session_count = int(sessions.size());
    r.enabled_session_count =
        int(std::count_if(sessions.cbegin(), sessions.cend(), [](const Session *s) { return s && s->enabled(); }));

    const float cpapHours = day->hours(MT_CPAP);
    r.total_hours = cpapHours;
    r.mask_on_hours = cpapHours;
    if (cpapHours <= 0 && day->machine(MT_OXIMETER))
        r.total_hours = day->hours(MT_OXIMETER);

    Machine *cpap = day->machine(MT_CPAP);
    if (cpap) {
        const bool recordsRera = cpap->hasChannel(ch::RERA);
        const bool recordsHypopneaKinds = cpap->hasObstructiveOrCentralHypopnea();
        if (r.total_hours > 0) {
            const float ahi = day->ahiIndex();
            if (std::isfinite(ahi))
                r.ahi = ahi;
            if (recordsRera)
                r.rdi = finite(day->rdiIndex());
            if (recordsHypopneaKinds) {
                r.oahi = finite(day->obstructiveIndex());
                r.cahi = finite(day->centralIndex());
            }
        }
        // No value: the machine never reported the channel. 0: it does, but not on this day.
        for (const summaryfigures::CountSource &source : summaryfigures::kCountSources) {
            if (cpap->hasChannel(*source.code))
                r.*source.field = int(std::lround(double(day->count(*source.code))));
        }
    }

    if (day->channelHasData(ch::Pressure)) {
        r.pressure_avg = day->wavg(ch::Pressure);
        r.pressure_min = day->Min(ch::Pressure);
        r.pressure_max = day->Max(ch::Pressure);
        // Stored files and reports read the 90th percentile under this column's name.
        r.pressure_95th = day->p90(ch::Pressure);
    }
    if (day->channelHasData(ch::Leak)) {
        r.leak_total_avg = day->wavg(ch::Leak);
        r.leak_total_95th = day->p90(ch::Leak); // the 90th percentile, as above
        r.leak_total_max = day->Max(ch::Leak);
    }
    if (day->channelHasData(ch::LeakFlag))
        r.leak_unintentional_avg = day->wavg(ch::LeakFlag);
    if (day->channelHasData(ch::SPO2)) {
        r.has_oximetry = true;
        r.spo2_avg = day->wavg(ch::SPO2);
        r.spo2_min = day->Min(ch::SPO2);
    }
    if (day->channelHasData(ch::Pulse)) {
        r.has_oximetry = true;
        r.pulse_avg = day->wavg(ch::Pulse);
        r.pulse_min = day->Min(ch::Pulse);
        r.pulse_max = day->Max(ch::Pulse);
    }

    // Compliance is therapy use against the profile's own threshold: hours of oximetry alone
    // (which total_hours falls back to) never make a day compliant.
    r.is_compliant = cpap && cpapHours > 0 && cpapHours >= complianceThreshold(cpap);

    r.sessions_hash = calculateSessionsHash(day);
    return r;
}

QString DailySummaryRepository::calculateSessionsHash(const Day *day)
{
    // Sorted: a day lists its sessions in the order they were filed, which a load and an import
    // do not share.
    QList<std::array<qint64, 5>> keys;
    for (const Session *s : day->sessions()) {
        if (s)
            keys.append({s->machine() ? s->machine()->m_databaseId : 0, qint64(s->session()),
                         qint64(s->enabled()), s->first(), s->last()});
    }
    std::sort(keys.begin(), keys.end());
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const auto &key : std::as_const(keys)) {
        for (qint64 value : key)
            hash.addData(QByteArray::number(value) + ' ');
        hash.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(hash.result().toHex());
}

DailySummaryRepository::StoreOutcome DailySummaryRepository::storeDay(Day *day, qint64 profileId)
{
    if (!day) {
        qWarning() << "DailySummaryRepository::calculateAndStoreFromDay - Day is null";
        return StoreOutcome::Skipped;
    }
    // A row without its date could never be found or invalidated again.
    if (!day->m_date.isValid()) {
        qWarning() << "DailySummaryRepository::calculateAndStoreFromDay - Day has no valid date";
        return StoreOutcome::Skipped;
    }
    DailySummaryRecord record = calculateFromDay(day);
    record.profile_id = profileId;
    record.date = day->m_date.toString(Qt::ISODate);
    if (record.total_hours <= 0) {
        qDebug().noquote() << "DailySummaryRepository::calculateAndStoreFromDay: Skipping" << record.date
                           << "- no session hours";
        return StoreOutcome::Skipped;
    }
    if (create(record) > 0)
        return StoreOutcome::Stored;
    qWarning().noquote() << "DailySummaryRepository::calculateAndStoreFromDay: Failed to store daily summary for"
                         << record.date;
    return StoreOutcome::Failed;
}

bool DailySummaryRepository::calculateAndStoreFromDay(Day *day, qint64 profileId)
{
    return storeDay(day, profileId) == StoreOutcome::Stored;
}

bool DailySummaryRepository::calculateAndStore(qint64 profileId, const QDate &date)
{
    if (!p_profile) {
        qWarning() << "DailySummaryRepository::calculateAndStore - No active profile";
        return false;
    }
    Day *day = p_profile->GetDay(date, MT_UNKNOWN);
    if (!day) {
        qDebug().noquote() << "DailySummaryRepository::calculateAndStore - No data for date"
                           << date.toString(Qt::TextDate);
        return false;
    }
    return calculateAndStoreFromDay(day, profileId);
}

bool DailySummaryRepository::calculateRange(qint64 profileId, const QDate &start, const QDate &end)
{
    if (!p_profile) {
        qWarning() << "DailySummaryRepository::calculateRange - No active profile";
        return false;
    }
    if (!start.isValid() || !end.isValid()) {
        qWarning() << "DailySummaryRepository::calculateRange - Invalid date range";
        return false;
    }
    const qint64 days = start.daysTo(end) + 1;
    qDebug() << "DailySummaryRepository: Calculating summaries for" << days << "days";
    int stored = 0;
    bool failed = false;
    for (QDate date = start; date <= end; date = date.addDays(1)) {
        Day *day = p_profile->GetDay(date, MT_UNKNOWN);
        if (!day || !day->hasEnabledSessions())
            continue;
        const StoreOutcome outcome = storeDay(day, profileId);
        stored += outcome == StoreOutcome::Stored;
        failed = failed || outcome == StoreOutcome::Failed;
    }
    qDebug() << "DailySummaryRepository: Calculated" << stored << "of" << days << "days";
    // Days without hours are skipped; a day that could not be stored is a failure of the range.
    return stored > 0 && !failed;
}

bool DailySummaryRepository::countsForSummary(const Day *day)
{
    return day
        && (day->hasEnabledSessionsOf(MT_CPAP) || day->hasEnabledSessionsOf(MT_OXIMETER)
            || day->hasEnabledSessionsOf(MT_SLEEPSTAGE) || day->hasEnabledSessionsOf(MT_POSITION));
}

bool DailySummaryRepository::reconcile(qint64 profileId, const QMap<QDate, Day *> &days, const QSet<QDate> &dates,
                                       const QSet<QDate> &leave)
{
    QSqlQuery query(m_db);
    if (!run(query, "reconcile", QStringLiteral("SELECT id, date, sessions_hash FROM daily_summaries WHERE profile_id = ?"),
             {profileId}))
        return false;
    // Date -> row id and digest; what is left at the end has no day that counts.
    QHash<QString, std::pair<qint64, QString>> rows;
    while (query.next()) {
        const QString date = query.value(1).toString();
        if (!leave.contains(QDate::fromString(date, Qt::ISODate)))
            rows.insert(date, {query.value(0).toLongLong(), query.value(2).toString()});
    }
    query.finish();

    bool ok = true;
    int kept = 0;
    int stored = 0;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        Day *day = it.value();
        if (leave.contains(it.key()) || !countsForSummary(day))
            continue;
        const QString date = it.key().toString(Qt::ISODate);
        const auto row = rows.constFind(date);
        if (row != rows.cend() && !dates.contains(it.key()) && row->second == calculateSessionsHash(day)) {
            rows.erase(row);
            ++kept;
            continue;
        }
        // Taking a session out of a day leaves its hours cached.
        day->invalidate();
        switch (storeDay(day, profileId)) {
        case StoreOutcome::Stored:
            rows.remove(date);
            ++stored;
            break;
        case StoreOutcome::Skipped:
            break; // no hours: its old row goes below
        case StoreOutcome::Failed:
            rows.remove(date);
            ok = false;
            break;
        }
    }
    int removed = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QSqlQuery remove(m_db);
        if (!run(remove, "reconcile", QStringLiteral("DELETE FROM daily_summaries WHERE id = ?"), {it->first}))
            ok = false;
        else
            ++removed;
    }
    qDebug().noquote() << QStringLiteral("DailySummaryRepository::reconcile: %1 kept, %2 worked out again, %3 removed")
                              .arg(kept)
                              .arg(stored)
                              .arg(removed);
    return ok;
}
