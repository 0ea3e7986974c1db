// Opening a profile's data: stores many sessions of one machine (a few channels with histograms,
// settings and slices each) through Machine::Save, then times Machine::LoadSessionsFromDatabase
// into a fresh profile and counts the SQL statements it runs. For comparison it also loads the
// same sessions one by one with Session::LoadFromDatabase.
// Usage: bench_profileLoad [sessions, default 1000]

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "../tests/support/statementTrace.h"
#include "quietLog.h"
#include "benchDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

constexpr qint64 kFirstStart = 1600000000000LL;
constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kDay = 24 * kHour;
const QString kUser = QStringLiteral("bench");

CPAP *addMachine(Profile &profile)
{
    auto *cpap = new CPAP(&profile, 0x00be7c40);
    cpap->m_info.loadername = QStringLiteral("PRS1");
    cpap->m_info.serial = QStringLiteral("B1000");
    cpap->m_info.brand = QStringLiteral("Philips");
    profile.AddMachine(cpap);
    return cpap;
}

// Night n: three event channels, a pressure and a leak list, four settings, three slices.
Session *makeNight(Machine *machine, int n)
{
    const qint64 start = kFirstStart + n * kDay;
    auto *s = new Session(machine, SessionID(start / 1000));
    s->set_first(start);
    s->set_last(start + 7 * kHour);
    for (ChannelID code : {ch::Obstructive, ch::Hypopnea, ch::ClearAirway}) {
        EventList *list = s->AddEventList(code, EventListType::Event);
        for (int e = 0; e < 3 + (n + int(code)) % 5; ++e)
            list->AddEvent(start + (e + 1) * 40 * 60000LL, qint16(10 + e));
    }
    for (ChannelID code : {ch::Pressure, ch::LeakTotal}) {
        EventList *list = s->AddEventList(code, EventListType::Event, 0.1F);
        for (int e = 0; e < 42; ++e)
            list->AddEvent(start + e * 10 * 60000LL, qint16(60 + (e * 7 + n) % 60));
    }
    s->settings()[ch::PAPMode] = 1 + n % 3;
    s->settings()[ch::PressureMin] = 5.0 + n % 4;
    s->settings()[ch::PressureMax] = 15.0;
    s->settings()[ch::RampTime] = 20;
    s->slices() = {SessionSlice(start, start + 3 * kHour), SessionSlice(start + 3 * kHour, start + 3 * kHour + 600000, 1),
                   SessionSlice(start + 3 * kHour + 600000, start + 7 * kHour)};
    s->setChanged(true);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int sessions = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    QTemporaryDir dir;
    DatabaseManager &manager = DatabaseManager::instance();
    if (benchdb::openWithProfile(dir, kUser) < 0)
        return 1;
    // As at start-up: the channels take their option texts from the display strings.
    initializeStrings();
    schema::init();
    ApplicationSettings settings(nullptr);
    settings.setEnableMultithreading(true);
    appSettings = &settings;

    {
        Profile profile(kUser);
        profile.session->setDaySplitTime(QTime(12, 0));
        CPAP *cpap = addMachine(profile);
        for (int n = 0; n < sessions; ++n) {
            Session *s = makeNight(cpap, n);
            if (!cpap->AddSession(s))
                delete s;
        }
        StatementTrace trace;
        QElapsedTimer timer;
        timer.start();
        if (!manager.transaction() || !cpap->Save() || !manager.commit()) {
            fprintf(stderr, "storing the sessions failed\n");
            return 1;
        }
        out << "Machine::Save: " << sessions << " sessions in " << timer.elapsed() << " ms, " << trace.count()
            << " SQL statements, " << trace.offThreadCount() << " of them off the connection's thread\n";
    }

    StatementTrace counter; // made here, on the connection's thread
    if (!counter.active())
        out << "(statement counting unavailable)\n";
    // Loads through load into a fresh profile whose machine has found its row; prints the result.
    const auto timeLoad = [&](const char *what, const std::function<int(CPAP *)> &load) {
        Profile profile(kUser);
        CPAP *cpap = addMachine(profile);
        if (!cpap->SaveToDatabase())
            return false;
        counter.reset();
        QElapsedTimer timer;
        timer.start();
        const int loaded = load(cpap);
        const qint64 ms = timer.elapsed();
        out << what << ": " << loaded << " sessions in " << ms << " ms, " << counter.count() << " SQL statements\n";
        return loaded == sessions;
    };
    const bool bulk = timeLoad("Machine::LoadSessionsFromDatabase", [](CPAP *cpap) {
        cpap->LoadSessionsFromDatabase(nullptr);
        return int(cpap->sessionList().size());
    });
    const bool single = timeLoad("one Session::LoadFromDatabase per session (for comparison)", [](CPAP *cpap) {
        int loaded = 0;
        for (const SessionRecord &record : SessionRepository().findByMachine(cpap->m_databaseId)) {
            Session s(cpap, SessionID(record.session_id));
            loaded += s.LoadFromDatabase() ? 1 : 0;
        }
        return loaded;
    });
    appSettings = nullptr;
    manager.close();
    if (!bulk || !single) {
        fprintf(stderr, "not every session was loaded\n");
        return 1;
    }
    return 0;
}
