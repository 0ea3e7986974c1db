// Deletes a profile with a machine and many sessions, each with rows in every session-data table,
// and reports the time and the peak resident memory of the deletion, for both ways of deleting.
// Usage: bench_profileDelete [sessions, default 20000] [remove|progress|both, default both]

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

using processmemory::resetPeak;
using processmemory::statusKiB;

namespace {

// Per session: settings, channels with their value histograms, events, slices, event lists.
const int kSettings = 5;
const int kChannels = 4;
const int kValuesPerChannel = 20;
const int kEvents = 10;
const int kSlices = 2;
const int kEventLists = 4;
const int kBlobBytes = 1024;
const int kRowsPerSession =
    1 + kSettings + kChannels * (1 + kValuesPerChannel) + kEvents + 1 + kSlices + kEventLists * 2;

class Inserter
{
public:
    Inserter(const QSqlDatabase &db, const QString &sql)
        : m_query(db)
    {
        m_ok = m_query.prepare(sql);
    }
    bool run(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values.at(i));
        m_ok = m_ok && m_query.exec();
        if (!m_ok)
            fprintf(stderr, "insert failed: %s\n", qPrintable(m_query.lastError().text()));
        return m_ok;
    }
    qint64 lastId() const { return m_query.lastInsertId().toLongLong(); }

private:
    QSqlQuery m_query;
    bool m_ok;
};

// The recorded data of one machine, written in one transaction with prepared statements.
bool fillSessions(qint64 profile, qint64 machine, int sessions)
{
    DatabaseManager &manager = DatabaseManager::instance();
    const QSqlDatabase db = manager.database();
    if (!manager.transaction())
        return false;
    bool ok = true;
    {
        Inserter session(db, "INSERT INTO sessions (session_id, machine_id, start_time, end_time, duration) VALUES (?, ?, ?, ?, ?)");
        Inserter setting(db, "INSERT INTO session_settings (session_id, profile_id, channel_id, value) VALUES (?, ?, ?, ?)");
        Inserter channel(db, "INSERT INTO session_channels (session_id, profile_id, channel_id, count, avg) VALUES (?, ?, ?, ?, ?)");
        Inserter value(db, "INSERT INTO session_channel_values (session_channel_id, value, count, time_ms) VALUES (?, ?, ?, ?)");
        Inserter event(db, "INSERT INTO respiratory_events (session_id, profile_id, channel_id, event_type, start_time, end_time, duration) "
                           "VALUES (?, ?, 4098, 1, ?, ?, 10)");
        Inserter summary(db, "INSERT INTO session_summaries (session_id, profile_id, ahi, hours_used) VALUES (?, ?, 3.5, 0.5)");
        Inserter slice(db, "INSERT INTO session_slices (session_id, start_time, end_time, status) VALUES (?, ?, ?, 2)");
        Inserter list(db, "INSERT INTO event_lists (session_id, profile_id, channel_id, eventlist_index, event_type, first_time, "
                          "last_time, count, data_size) VALUES (?, ?, ?, 0, 0, ?, ?, ?, ?)");
        Inserter data(db, "INSERT INTO event_data (eventlist_id, data_blob, checksum) VALUES (?, ?, 0)");

        QByteArray blob(kBlobBytes, Qt::Uninitialized);
        quint32 x = 12345;
        for (int s = 0; s < sessions && ok; ++s) {
            const qint64 start = 1600000000000LL + qint64(s) * 28800000LL;
            const qint64 end = start + 1800000LL;
            ok = session.run({s + 1, machine, start, end, end - start});
            const qint64 sessionRow = session.lastId();
            for (int i = 0; i < kSettings && ok; ++i)
                ok = setting.run({sessionRow, profile, 0x1200 + i, i});
            for (int c = 0; c < kChannels && ok; ++c) {
                ok = channel.run({sessionRow, profile, 0x1100 + c, kValuesPerChannel, 10.0});
                const qint64 channelRow = channel.lastId();
                for (int v = 0; v < kValuesPerChannel && ok; ++v)
                    ok = value.run({channelRow, v * 5, v + 1, (v + 1) * 1000});
            }
            for (int e = 0; e < kEvents && ok; ++e)
                ok = event.run({sessionRow, profile, start + e * 60000, start + e * 60000 + 10000});
            ok = ok && summary.run({sessionRow, profile});
            for (int i = 0; i < kSlices && ok; ++i)
                ok = slice.run({sessionRow, start + i * 900000, start + (i + 1) * 900000});
            for (int l = 0; l < kEventLists && ok; ++l) {
                ok = list.run({sessionRow, profile, 0x1100 + l, start, end, kBlobBytes / 2, kBlobBytes});
                for (char &c : blob) {
                    x = x * 1103515245u + 12345u;
                    c = char(x >> 24);
                }
                ok = ok && data.run({list.lastId(), blob});
            }
        }
    }
    if (!ok) {
        manager.rollback();
        return false;
    }
    return manager.commit();
}

int runOnce(QTextStream &out, const QString &mode, int sessions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quilm.db"));
    DatabaseManager &manager = DatabaseManager::instance();
    if (!dir.isValid() || !manager.initialize(path)) {
        out << "could not create the database in " << dir.path() << Qt::endl;
        return 1;
    }

    ProfileRecord profile;
    profile.username = QStringLiteral("Bench");
    profile.data_folder = QStringLiteral("%PROFDIR%/Bench");
    MachineRecord machine;
    machine.machine_id = 1;
    machine.loader_name = QStringLiteral("BenchLoader");
    machine.machine_type = 1;
    machine.brand = QStringLiteral("Bench");
    machine.serial_number = QStringLiteral("B-1");

    QElapsedTimer timer;
    timer.start();
    const qint64 profileId = ProfileRepository().create(profile);
    machine.profile_id = profileId;
    const qint64 machineId = profileId > 0 ? MachineRepository().create(machine) : -1;
    if (machineId <= 0 || !fillSessions(profileId, machineId, sessions)) {
        out << "could not fill the database" << Qt::endl;
        manager.close();
        return 1;
    }
    manager.checkpointWAL();
    const double fillSeconds = timer.nsecsElapsed() / 1e9;
    const qint64 fileBytes = QFile(path).size();

    const bool peakReset = resetPeak();
    const qint64 rssBefore = statusKiB("VmRSS");
    timer.restart();
    int reports = 0;
    const bool deleted = mode == QLatin1String("remove")
        ? ProfileRepository().remove(profileId)
        : ProfileRepository().removeWithProgress(profileId, [&reports](int, const QString &) { ++reports; });
    const double deleteSeconds = timer.nsecsElapsed() / 1e9;
    const qint64 peak = statusKiB("VmHWM");

    QSqlQuery left(manager.database());
    const bool empty = left.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM sessions) + (SELECT COUNT(*) FROM "
                                                "session_channel_values) + (SELECT COUNT(*) FROM event_data)"))
        && left.next() && left.value(0).toLongLong() == 0;
    left.finish();
    manager.close();

    out << mode << ": " << sessions << " sessions, " << qint64(sessions) * kRowsPerSession << " rows, "
        << QString::number(fileBytes / double(1 << 20), 'f', 1) << " MiB file, filled in "
        << QString::number(fillSeconds, 'f', 2) << " s" << Qt::endl;
    out << "  deleted in " << QString::number(deleteSeconds, 'f', 2) << " s"
        << (mode == QLatin1String("remove") ? QString() : QStringLiteral(" (%1 progress reports)").arg(reports))
        << "; resident memory before " << rssBefore / 1024 << " MiB, peak while deleting " << peak / 1024 << " MiB"
        << (peakReset ? "" : " (peak not reset: includes the fill)") << Qt::endl;
    out << "  " << (deleted && empty ? "all rows gone" : "FAILED") << Qt::endl;
    return deleted && empty ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int sessions = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("both");
    if (sessions <= 0 || !(mode == "remove" || mode == "progress" || mode == "both")) {
        out << "usage: bench_profileDelete [sessions] [remove|progress|both]" << Qt::endl;
        return 2;
    }
    int failures = 0;
    for (const QString &m : {QStringLiteral("progress"), QStringLiteral("remove")}) {
        if (mode == m || mode == QLatin1String("both"))
            failures += runOnce(out, m, sessions);
    }
    return failures == 0 ? 0 : 1;
}
