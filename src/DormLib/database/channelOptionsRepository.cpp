#include "DormLib/database/channelOptionsRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "ChannelOptionsRepository";

const QString kSelect = QStringLiteral("SELECT * FROM channel_options");

// Logs "ChannelOptionsRepository::<method> failed:" with the driver's reason and hands the
// query to checkQueryError.
void reportFailure(const char *method, const QSqlQuery &query)
{
    reportOwnStatementFailure(kClass, method, query);
}

// Prepares sql, binds values by position and runs it. There is no open test: a closed
// connection fails here like any other statement.
bool run(QSqlQuery &query, const char *method, const QString &sql, const QVariantList &values)
{
    return runOwnStatement(query, kClass, method, sql, values);
}

QVariant channelValue(ChannelID channelId)
{
    return QVariant::fromValue<quint32>(channelId);
}

} // namespace

ChannelOptionsRepository::ChannelOptionsRepository()
    : m_db(DatabaseManager::instance().database())
{
}

qint64 ChannelOptionsRepository::create(const ChannelOptionRecord &record)
{
    QSqlQuery query(m_db);
    if (!run(query, "create",
             QStringLiteral("INSERT INTO channel_options (channel_id, option_key, option_value) VALUES (?, ?, ?)"),
             {channelValue(record.channel_id), record.option_key, record.option_value}))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool ChannelOptionsRepository::update(const ChannelOptionRecord &record)
{
    QSqlQuery query(m_db);
    return run(query, "update",
               QStringLiteral("UPDATE channel_options SET channel_id = ?, option_key = ?, option_value = ? WHERE id = ?"),
               {channelValue(record.channel_id), record.option_key, record.option_value, record.id})
        && query.numRowsAffected() > 0;
}

bool ChannelOptionsRepository::remove(qint64 id)
{
    QSqlQuery query(m_db);
    return run(query, "remove", QStringLiteral("DELETE FROM channel_options WHERE id = ?"), {id})
        && query.numRowsAffected() > 0;
}

ChannelOptionRecord ChannelOptionsRepository::findById(qint64 id)
{
    QSqlQuery query(m_db);
    if (!run(query, "findById", kSelect + QStringLiteral(" WHERE id = ?"), {id}) || !query.next())
        return ChannelOptionRecord();
    return recordFromQuery(query);
}

QList<ChannelOptionRecord> ChannelOptionsRepository::findByChannel(ChannelID channelId)
{
    QList<ChannelOptionRecord> records;
    QSqlQuery query(m_db);
    if (!run(query, "findByChannel", kSelect + QStringLiteral(" WHERE channel_id = ? ORDER BY option_key"),
             {channelValue(channelId)}))
        return records;
    while (query.next())
        records << recordFromQuery(query);
    return records;
}

ChannelOptionRecord ChannelOptionsRepository::findByChannelAndKey(ChannelID channelId, int optionKey)
{
    QSqlQuery query(m_db);
    if (!run(query, "findByChannelAndKey", kSelect + QStringLiteral(" WHERE channel_id = ? AND option_key = ?"),
             {channelValue(channelId), optionKey})
        || !query.next())
        return ChannelOptionRecord();
    return recordFromQuery(query);
}

QHash<int, QString> ChannelOptionsRepository::getOptionsMap(ChannelID channelId)
{
    QHash<int, QString> options;
    const QList<ChannelOptionRecord> records = findByChannel(channelId);
    for (const ChannelOptionRecord &record : records)
        options.insert(record.option_key, record.option_value);
    return options;
}

bool ChannelOptionsRepository::saveBatch(ChannelID channelId, const QHash<int, QString> &options)
{
    if (options.isEmpty())
        return true;

    const bool joined = DatabaseManager::instance().isInTransaction();
    if (!joined && !m_db.transaction()) {
        qWarning() << "ChannelOptionsRepository::saveBatch failed to start transaction:" << m_db.lastError().text();
        return false;
    }

    // The rows have no dependants, so replacing a key's row outright loses nothing.
    QSqlQuery query(m_db);
    bool ok = query.prepare(QStringLiteral("INSERT OR REPLACE INTO channel_options (channel_id, option_key, "
                                           "option_value) VALUES (?, ?, ?)"));
    for (auto it = options.cbegin(); ok && it != options.cend(); ++it) {
        query.bindValue(0, channelValue(channelId));
        query.bindValue(1, it.key());
        query.bindValue(2, it.value());
        ok = query.exec();
    }
    if (!ok)
        reportFailure("saveBatch", query);

    if (joined) {
        // The owner of the transaction decides what becomes of the rows written so far.
        if (!ok)
            qWarning() << "ChannelOptionsRepository::saveBatch failed inside the open transaction";
        return ok;
    }
    if (!ok) {
        m_db.rollback();
        qWarning() << "ChannelOptionsRepository::saveBatch failed, rolled back transaction";
        return false;
    }
    if (!m_db.commit()) {
        qWarning() << "ChannelOptionsRepository::saveBatch failed to commit transaction:" << m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}

bool ChannelOptionsRepository::deleteByChannel(ChannelID channelId)
{
    QSqlQuery query(m_db);
    return run(query, "deleteByChannel", QStringLiteral("DELETE FROM channel_options WHERE channel_id = ?"),
               {channelValue(channelId)});
}

bool ChannelOptionsRepository::hasOptions(ChannelID channelId)
{
    QSqlQuery query(m_db);
    return run(query, "hasOptions", QStringLiteral("SELECT COUNT(*) FROM channel_options WHERE channel_id = ?"),
               {channelValue(channelId)})
        && query.next() && query.value(0).toInt() > 0;
}

ChannelOptionRecord ChannelOptionsRepository::recordFromQuery(const QSqlQuery &query)
{
    ChannelOptionRecord record;
    record.id = query.value(QStringLiteral("id")).toLongLong();
    record.channel_id = query.value(QStringLiteral("channel_id")).toUInt();
    record.option_key = query.value(QStringLiteral("option_key")).toInt();
    record.option_value = query.value(QStringLiteral("option_value")).toString();
    return record;
}
