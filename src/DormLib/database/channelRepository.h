#pragma once

#include "DormLib/schema/channel.h"

#include <QColor>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QSqlQuery;

// One row of channels: a profile's state of one registered channel. Colours are kept as
// "#rrggbb" text; an invalid colour is stored as NULL.
struct ChannelRecord
{
    qint64 id = 0; // 0: no row
    qint64 profile_id = 0;
    ChannelID channel_id = 0;
    QString channel_code;
    int type = 0;
    bool enabled = true;
    QColor default_color;
    QString fullname;
    QString label;
    QString description;
    double lower_threshold = 0;
    QColor lower_threshold_color;
    double upper_threshold = 0;
    QColor upper_threshold_color;
    bool show_in_overview = false;
};

// The way into the channels table. Keeps a copy of the shared connection handle taken when it
// is made: make one on the stack for a piece of work, on the connection's thread.
class ChannelRepository
{
public:
    ChannelRepository();

    // New row id, or -1.
    qint64 create(const ChannelRecord &record);
    // Rewrites the row with the record's id; false when no row changed.
    bool update(const ChannelRecord &record);
    // False when no row was deleted.
    bool remove(qint64 id);
    // A default record (id 0) when there is no such row.
    ChannelRecord findById(qint64 id);
    // The profile's rows by ascending channel id.
    QList<ChannelRecord> findByProfile(qint64 profileId);
    ChannelRecord findByProfileAndChannelId(qint64 profileId, ChannelID channelId);
    // Stores every record under profileId, updating the profile's row of a channel in place and
    // inserting missing ones; rows of other channels stay. All or nothing: joins the transaction
    // DatabaseManager has open (leaving commit or rollback to its owner), else runs in its own.
    bool saveBatch(qint64 profileId, const QList<ChannelRecord> &records);
    // True also when the profile had no rows.
    bool deleteByProfile(qint64 profileId);

private:
    static ChannelRecord recordFromQuery(const QSqlQuery &query);

    QSqlDatabase m_db;
};
