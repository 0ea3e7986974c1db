#include "support/recordedRows.h"

#include "support/testDatabase.h"

namespace recordedrows {

qint64 addProfile(const TestDatabase &db, const QString &name)
{
    if (!db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES (?, ?)"),
                 {name, QStringLiteral("%PROFDIR%/") + name}))
        return -1;
    return db.scalar(QStringLiteral("SELECT id FROM profiles WHERE username = ?"), {name}).toLongLong();
}

qint64 addMachine(const TestDatabase &db, qint64 profileId, qint64 machineNumber)
{
    if (!db.exec(QStringLiteral("INSERT INTO machines (profile_id, machine_id, loader_name, machine_type, serial_number) "
                                "VALUES (?, ?, 'TestLoader', 1, ?)"),
                 {profileId, machineNumber, QStringLiteral("SN%1").arg(machineNumber)}))
        return -1;
    return db.scalar(QStringLiteral("SELECT id FROM machines WHERE profile_id = ? AND machine_id = ?"),
                     {profileId, machineNumber})
        .toLongLong();
}

qint64 addSession(const TestDatabase &db, qint64 machineRowId, qint64 profileId, qint64 sessionNumber)
{
    const qint64 start = 1700000000000LL + sessionNumber * 3600000LL;
    const qint64 end = start + 1800000LL;
    if (!db.exec(QStringLiteral("INSERT INTO sessions (session_id, machine_id, start_time, end_time, duration) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {sessionNumber, machineRowId, start, end, end - start}))
        return -1;
    const qint64 session = db.scalar(QStringLiteral("SELECT id FROM sessions WHERE machine_id = ? AND session_id = ?"),
                                     {machineRowId, sessionNumber})
                               .toLongLong();
    const bool ok =
        db.exec(QStringLiteral("INSERT INTO session_settings (session_id, profile_id, channel_id, value) VALUES (?, ?, 4608, 2)"),
                {session, profileId})
        && db.exec(QStringLiteral("INSERT INTO session_channels (session_id, profile_id, channel_id, count) VALUES (?, ?, 4364, 2)"),
                   {session, profileId})
        && db.exec(QStringLiteral("INSERT INTO session_channel_values (session_channel_id, value, count) "
                                  "SELECT id, v, 1 FROM session_channels, (SELECT 80 AS v UNION ALL SELECT 100) "
                                  "WHERE session_id = ?"),
                   {session})
        && db.exec(QStringLiteral("INSERT INTO respiratory_events (session_id, profile_id, channel_id, event_type, "
                                  "start_time, end_time, duration) VALUES (?, ?, 4098, 1, ?, ?, 10)"),
                   {session, profileId, start, start + 10000})
        && db.exec(QStringLiteral("INSERT INTO session_summaries (session_id, profile_id, ahi) VALUES (?, ?, 2.0)"),
                   {session, profileId})
        && db.exec(QStringLiteral("INSERT INTO session_slices (session_id, start_time, end_time, status) VALUES (?, ?, ?, 2)"),
                   {session, start, end})
        && db.exec(QStringLiteral("INSERT INTO event_lists (session_id, profile_id, channel_id, event_type, first_time, "
                                  "last_time, count) VALUES (?, ?, 4352, 0, ?, ?, 4)"),
                   {session, profileId, start, end})
        && db.exec(QStringLiteral("INSERT INTO event_data (eventlist_id, data_blob) SELECT id, ? FROM event_lists "
                                  "WHERE session_id = ?"),
                   {QByteArray(8, '\x01'), session});
    return ok ? session : -1;
}

const QStringList &sessionTables()
{
    static const QStringList tables = {
        QStringLiteral("sessions"),           QStringLiteral("session_settings"),
        QStringLiteral("session_channels"),   QStringLiteral("session_channel_values"),
        QStringLiteral("respiratory_events"), QStringLiteral("session_summaries"),
        QStringLiteral("session_slices"),     QStringLiteral("event_lists"),
        QStringLiteral("event_data"),
    };
    return tables;
}

int rowCount(const TestDatabase &db, const QString &table)
{
    const QVariant count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return count.isValid() ? count.toInt() : -1;
}

} // namespace recordedrows
