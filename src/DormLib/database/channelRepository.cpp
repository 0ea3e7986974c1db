#include "DormLib/database/channelRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "ChannelRepository";

const QString kSelect = QStringLiteral("SELECT * FROM channels");

// Prepares sql, binds values by position and runs it. There is no open test: a closed
// connection fails here like any other statement, logged as "ChannelRepository::<method>
// failed:" with the driver's reason and handed to checkQueryError.
bool run(QSqlQuery &query, const char *method, const QString &sql, const QVariantList &values)
{
    return runOwnStatement(query, kClass, method, sql, values);
}

// "#rrggbb" without alpha; NULL for an invalid colour.
QVariant colorValue(const QColor &color)
{
    return color.isValid() ? QVariant(color.name(QColor::HexRgb)) : QVariant(QMetaType::fromType<QString>());
}

// Whatever QColor understands (hex with or without alpha, colour names); anything else is invalid.
QColor colorFromText(const QString &text)
{
    return text.isEmpty() ? QColor() : QColor::fromString(text);
}

// The 14 columns from profile_id to show_in_overview, in table order.
QVariantList columnValues(const ChannelRecord &record)
{
    return {record.profile_id,
            QVariant::fromValue<quint32>(record.channel_id),
            record.channel_code,
            record.type,
            record.enabled,
            colorValue(record.default_color),
            record.fullname,
            record.label,
            record.description,
            record.lower_threshold,
            colorValue(record.lower_threshold_color),
            record.upper_threshold,
            colorValue(record.upper_threshold_color),
            record.show_in_overview};
}

} // namespace

ChannelRepository::ChannelRepository()
    : m_db(DatabaseManager::instance().database())
{
}

qint64 ChannelRepository::create(const ChannelRecord &record)
{
    QSqlQuery query(m_db);
    if (!run(query, "create",
             QStringLiteral("INSERT INTO channels ("
                            " profile_id, channel_id, channel_code, type, enabled,"
                            " default_color, fullname, label, description,"
                            " lower_threshold, lower_threshold_color,"
                            " upper_threshold, upper_threshold_color,"
                            " show_in_overview"
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             columnValues(record)))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool ChannelRepository::update(const ChannelRecord &record)
{
    QSqlQuery query(m_db);
    QVariantList values = columnValues(record);
    values << record.id;
    return run(query, "update",
               QStringLiteral("UPDATE channels SET"
                              " profile_id = ?, channel_id = ?, channel_code = ?, type = ?, enabled = ?,"
                              " default_color = ?, fullname = ?, label = ?, description = ?,"
                              " lower_threshold = ?, lower_threshold_color = ?,"
                              " upper_threshold = ?, upper_threshold_color = ?,"
                              " show_in_overview = ?,"
                              " updated_at = CURRENT_TIMESTAMP"
                              " WHERE id = ?"),
               values)
        && query.numRowsAffected() > 0;
}

bool ChannelRepository::remove(qint64 id)
{
    QSqlQuery query(m_db);
    return run(query, "remove", QStringLiteral("DELETE FROM channels WHERE id = ?"), {id})
        && query.numRowsAffected() > 0;
}

ChannelRecord ChannelRepository::findById(qint64 id)
{
    QSqlQuery query(m_db);
    if (!run(query, "findById", kSelect + QStringLiteral(" WHERE id = ?"), {id}) || !query.next())
        return ChannelRecord();
    return recordFromQuery(query);
}

QList<ChannelRecord> ChannelRepository::findByProfile(qint64 profileId)
{
    QList<ChannelRecord> records;
    QSqlQuery query(m_db);
    if (!run(query, "findByProfile", kSelect + QStringLiteral(" WHERE profile_id = ? ORDER BY channel_id"),
             {profileId}))
        return records;
    while (query.next())
        records << recordFromQuery(query);
    return records;
}

ChannelRecord ChannelRepository::findByProfileAndChannelId(qint64 profileId, ChannelID channelId)
{
    QSqlQuery query(m_db);
    if (!run(query, "findByProfileAndChannelId", kSelect + QStringLiteral(" WHERE profile_id = ? AND channel_id = ?"),
             {profileId, QVariant::fromValue<quint32>(channelId)})
        || !query.next())
        return ChannelRecord();
    return recordFromQuery(query);
}

bool ChannelRepository::saveBatch(qint64 profileId, const QList<ChannelRecord> &records)
{
    const bool joined = DatabaseManager::instance().isInTransaction();
    if (!joined && !m_db.transaction()) {
        qWarning() << "ChannelRepository::saveBatch failed to start transaction:" << m_db.lastError().text();
        return false;
    }

    bool ok = true;
    for (const ChannelRecord &record : records) {
        const ChannelRecord existing = findByProfileAndChannelId(profileId, record.channel_id);
        ChannelRecord row = record;
        row.profile_id = profileId;
        if (existing.id <= 0) {
            ok = create(row) >= 0;
        } else {
            row.id = existing.id;
            ok = update(row);
        }
        if (!ok)
            break;
    }

    if (joined) {
        // The owner of the transaction decides what becomes of the rows written so far.
        if (!ok)
            qWarning() << "ChannelRepository::saveBatch failed inside the open transaction";
        return ok;
    }
    if (!ok) {
        m_db.rollback();
        qWarning() << "ChannelRepository::saveBatch failed, rolled back transaction";
        return false;
    }
    if (!m_db.commit()) {
        qWarning() << "ChannelRepository::saveBatch failed to commit transaction:" << m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}

bool ChannelRepository::deleteByProfile(qint64 profileId)
{
    QSqlQuery query(m_db);
    return run(query, "deleteByProfile", QStringLiteral("DELETE FROM channels WHERE profile_id = ?"), {profileId});
}

ChannelRecord ChannelRepository::recordFromQuery(const QSqlQuery &query)
{
    ChannelRecord record;
    record.id = query.value(QStringLiteral("id")).toLongLong();
    record.profile_id = query.value(QStringLiteral("profile_id")).toLongLong();
    record.channel_id = query.value(QStringLiteral("channel_id")).toUInt();
    record.channel_code = query.value(QStringLiteral("channel_code")).toString();
    record.type = query.value(QStringLiteral("type")).toInt();
    record.enabled = query.value(QStringLiteral("enabled")).toBool();
    record.default_color = colorFromText(query.value(QStringLiteral("default_color")).toString());
    record.fullname = query.value(QStringLiteral("fullname")).toString();
    record.label = query.value(QStringLiteral("label")).toString();
    record.description = query.value(QStringLiteral("description")).toString();
    record.lower_threshold = query.value(QStringLiteral("lower_threshold")).toDouble();
    record.lower_threshold_color = colorFromText(query.value(QStringLiteral("lower_threshold_color")).toString());
    record.upper_threshold = query.value(QStringLiteral("upper_threshold")).toDouble();
    record.upper_threshold_color = colorFromText(query.value(QStringLiteral("upper_threshold_color")).toString());
    record.show_in_overview = query.value(QStringLiteral("show_in_overview")).toBool();
    return record;
}
