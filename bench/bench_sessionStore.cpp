// Stores the event lists of many 8-hour sessions (two 25 Hz waveforms, ten 0.5 Hz signals and a
// few hundred timed events each) in one transaction, then loads them all back; prints sessions per
// second, MB per second of sample data and the peak resident memory of each phase.
// Usage: bench_sessionStore [sessions, default 100] [compress|plain, default both]
//                           [here|pool, default here: where the images are built and compressed]

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/eventDataRepository.h"
#include "DormLib/database/eventListRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/schema/eventList.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <utility>
#include <vector>

using processmemory::resetPeak;
using processmemory::statusKiB;

namespace {

constexpr qint64 kSessionMs = 8LL * 3600 * 1000;
constexpr qint64 kFirstStart = 1700000000000LL;
constexpr int kFastSignals = 2;     // 25 Hz
constexpr int kSlowSignals = 10;    // 0.5 Hz
constexpr int kEventChannels = 5;
constexpr int kEventsPerChannel = 60;
constexpr float kFastRate = 40.0F;   // ms
constexpr float kSlowRate = 2000.0F; // ms

using ChannelList = std::pair<quint32, EventList>;

class Noise
{
public:
    explicit Noise(quint32 seed) : m_state(seed) {}
    int next(int spread) // -spread .. spread
    {
        m_state = m_state * 1103515245U + 12345U;
        return int((m_state >> 8) % quint32(2 * spread + 1)) - spread;
    }

private:
    quint32 m_state;
};

EventList waveformList(const QVector<qint16> &samples, float rate, qint64 start)
{
    EventList list(EventListType::Waveform, 0.02F, 0.0F, 0.0F, 0.0F, rate);
    list.AddWaveform(start, samples.constData(), int(samples.size()), qint64(samples.size() * double(rate)));
    return list;
}

// One session's lists, with signals shaped roughly like recorded ones: breathing with noise at
// 25 Hz, slowly wandering values at 0.5 Hz, events of 10 to 40 s at irregular times.
std::vector<ChannelList> makeSession(int number, qint64 start)
{
    std::vector<ChannelList> lists;
    Noise noise(quint32(number) * 7919U + 1U);
    const int fast = int(kSessionMs / qint64(kFastRate));
    for (int s = 0; s < kFastSignals; ++s) {
        QVector<qint16> samples(fast);
        const double period = 90.0 + 15.0 * s; // samples per breath
        for (int i = 0; i < fast; ++i)
            samples[i] = qint16(std::lround((400.0 - 300.0 * s) * std::sin(2.0 * M_PI * i / period)) + noise.next(12));
        lists.emplace_back(0x1100 + quint32(s), waveformList(samples, kFastRate, start));
    }
    const int slow = int(kSessionMs / qint64(kSlowRate));
    for (int s = 0; s < kSlowSignals; ++s) {
        QVector<qint16> samples(slow);
        int value = 500 + 50 * s;
        for (int i = 0; i < slow; ++i) {
            value = qBound(0, value + noise.next(3), 2000);
            samples[i] = qint16(value);
        }
        lists.emplace_back(0x1110 + quint32(s), waveformList(samples, kSlowRate, start));
    }
    for (int c = 0; c < kEventChannels; ++c) {
        EventList list(EventListType::Event);
        qint64 time = start;
        for (int e = 0; e < kEventsPerChannel; ++e) {
            time += 60000 + 1000LL * (noise.next(200) + 200);
            list.AddEvent(time, qint16(25 + noise.next(15)));
        }
        lists.emplace_back(0x1001 + quint32(c), std::move(list));
    }
    return lists;
}

// Bytes of the arrays a list actually holds.
qint64 loadedBytes(const EventList &list)
{
    return qint64(list.rawData().size()) * 2 + qint64(list.rawData2().size()) * 2 + qint64(list.rawTimes().size()) * 4;
}

struct Phase
{
    double seconds = 0;
    qint64 bytes = 0;
    qint64 peakKiB = 0;
    bool peakReset = false;
};

void print(QTextStream &out, const char *what, int sessions, const Phase &phase)
{
    out << "  " << what << ": " << sessions << " sessions in " << QString::number(phase.seconds, 'f', 2) << " s, "
        << QString::number(sessions / phase.seconds, 'f', 1) << " sessions/s, "
        << QString::number(phase.bytes / 1e6 / phase.seconds, 'f', 1) << " MB/s of "
        << QString::number(phase.bytes / 1e6, 'f', 1) << " MB sample data; peak resident "
        << phase.peakKiB / 1024 << " MiB" << (phase.peakReset ? "" : " (peak not reset)") << Qt::endl;
}

// Stores every session; the time counts the work of storing (building, compressing, SQL), not
// the making of the signals.
bool storeSessions(int sessions, qint64 profile, qint64 machine, bool compress, bool onPool,
                   QList<qint64> &sessionRows, Phase &phase)
{
    DatabaseManager &manager = DatabaseManager::instance();
    phase.peakReset = resetPeak();
    QElapsedTimer timer;
    if (!manager.transaction())
        return false;
    bool ok = true;
    for (int n = 0; n < sessions && ok; ++n) {
        const qint64 start = kFirstStart + qint64(n) * 24 * 3600 * 1000;
        const std::vector<ChannelList> lists = makeSession(n, start);
        timer.start();
        SessionRecord session;
        session.session_id = n + 1;
        session.machine_id = machine;
        session.start_time = start;
        session.end_time = start + kSessionMs;
        session.duration = kSessionMs;
        const qint64 sessionRow = SessionRepository().create(session);
        ok = sessionRow > 0;
        sessionRows << sessionRow;

        std::vector<PreparedEventData> prepared;
        if (onPool) {
            prepared = QtConcurrent::blockingMapped<std::vector<PreparedEventData>>(
                lists, [compress](const ChannelList &list) {
                    return EventDataRepository::prepareEventListData(list.second, compress);
                });
        }
        EventListRepository headers;
        EventDataRepository samples;
        QHash<quint32, int> index;
        for (size_t i = 0; i < lists.size() && ok; ++i) {
            const auto &[channel, list] = lists[i];
            const EventListRecord record =
                EventListRepository::recordForList(list, sessionRow, profile, channel, index[channel]++);
            const qint64 id = headers.create(record);
            ok = id > 0
                && samples.storePreparedEventData(
                    id, onPool ? prepared[i] : EventDataRepository::prepareEventListData(list, compress));
            phase.bytes += record.data_size;
        }
        phase.seconds += timer.nsecsElapsed() / 1e9;
    }
    timer.start();
    ok = ok ? manager.commit() : (manager.rollback(), false);
    phase.seconds += timer.nsecsElapsed() / 1e9;
    phase.peakKiB = statusKiB("VmHWM");
    return ok;
}

bool loadSessions(const QList<qint64> &sessionRows, Phase &phase)
{
    phase.peakReset = resetPeak();
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (qint64 sessionRow : sessionRows) {
        // A session's lists live while it is worked on, then go.
        std::vector<EventList> lists;
        EventDataRepository samples;
        for (const EventListRecord &record : EventListRepository().findBySession(sessionRow)) {
            lists.push_back(EventListRepository::restoreList(record));
            EventList &list = lists.back();
            ok = samples.loadEventListData(record.id, &list) && ok;
            phase.bytes += loadedBytes(list);
        }
        ok = ok && lists.size() == size_t(kFastSignals + kSlowSignals + kEventChannels);
    }
    phase.seconds = timer.nsecsElapsed() / 1e9;
    phase.peakKiB = statusKiB("VmHWM");
    return ok;
}

int runOnce(QTextStream &out, int sessions, bool compress, bool onPool)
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
    const qint64 profileId = ProfileRepository().create(profile);
    MachineRecord machine;
    machine.profile_id = profileId;
    machine.machine_id = 1;
    machine.loader_name = QStringLiteral("BenchLoader");
    machine.machine_type = 1;
    machine.serial_number = QStringLiteral("B-1");
    const qint64 machineId = profileId > 0 ? MachineRepository().create(machine) : -1;

    out << (compress ? "compressed" : "plain") << ", images built " << (onPool ? "on the thread pool" : "in the store")
        << ":" << Qt::endl;
    QList<qint64> sessionRows;
    Phase store;
    if (machineId <= 0 || !storeSessions(sessions, profileId, machineId, compress, onPool, sessionRows, store)) {
        out << "  store FAILED" << Qt::endl;
        manager.close();
        return 1;
    }
    print(out, "store", sessions, store);
    manager.checkpointWAL();
    out << "  database file " << QString::number(QFile(path).size() / 1e6, 'f', 1) << " MB" << Qt::endl;

    Phase load;
    const bool loaded = loadSessions(sessionRows, load);
    print(out, "load ", sessions, load);
    manager.close();
    if (!loaded || load.bytes != store.bytes) {
        out << "  load FAILED" << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int sessions = argc > 1 ? QByteArray(argv[1]).toInt() : 100;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray("both");
    const QByteArray where = argc > 3 ? QByteArray(argv[3]) : QByteArray("here");
    if (sessions <= 0 || !(mode == "compress" || mode == "plain" || mode == "both")
        || !(where == "here" || where == "pool")) {
        out << "usage: bench_sessionStore [sessions] [compress|plain|both] [here|pool]" << Qt::endl;
        return 2;
    }
    int failures = 0;
    for (const bool compress : {true, false}) {
        if (mode == "both" || (mode == "compress") == compress)
            failures += runOnce(out, sessions, compress, where == "pool");
    }
    return failures == 0 ? 0 : 1;
}
