#pragma once

#include "DormLib/schema/channel.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QSqlQuery;

// One row of channel_options: the display text of one enumerated value of a channel. The rows
// belong to no profile; every profile shares them.
struct ChannelOptionRecord
{
    qint64 id = 0; // 0: no row
    ChannelID channel_id = 0;
    int option_key = 0;
    QString option_value;
};

// The way into the channel_options table. Keeps a copy of the shared connection handle taken
// when it is made: make one on the stack for a piece of work, on the connection's thread.
class ChannelOptionsRepository
{
public:
    ChannelOptionsRepository();

    // New row id, or -1 (also when the channel already has the key).
    qint64 create(const ChannelOptionRecord &record);
    // False when no row changed.
    bool update(const ChannelOptionRecord &record);
    // False when no row was deleted.
    bool remove(qint64 id);
    // A default record (id 0) when there is no such row.
    ChannelOptionRecord findById(qint64 id);
    // The channel's options by ascending key.
    QList<ChannelOptionRecord> findByChannel(ChannelID channelId);
    ChannelOptionRecord findByChannelAndKey(ChannelID channelId, int optionKey);
    // Option key to text; empty when there are none or the find failed.
    QHash<int, QString> getOptionsMap(ChannelID channelId);
    // Writes every entry, replacing the text of keys the channel has; keys not in the map stay.
    // All or nothing: joins the transaction DatabaseManager has open (leaving commit or rollback
    // to its owner), else runs in its own. An empty map writes nothing and succeeds.
    bool saveBatch(ChannelID channelId, const QHash<int, QString> &options);
    // True also when the channel had no rows.
    bool deleteByChannel(ChannelID channelId);
    // False also when the count fails.
    bool hasOptions(ChannelID channelId);

private:
    static ChannelOptionRecord recordFromQuery(const QSqlQuery &query);

    QSqlDatabase m_db;
};
