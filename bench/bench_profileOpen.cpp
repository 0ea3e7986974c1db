// Opening a profile: stores three years of nightly sessions of one machine, drops a tenth of the
// daily summary rows, then times Profile::LoadMachineData on a fresh profile object (machine row,
// sessions, days, channel states, summaries reconciled, one-time repairs) and reports the peak
// resident memory of the opening.
// Usage: bench_profileOpen [nights, default 1096]

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "processMemory.h"
#include "quietLog.h"
#include "benchDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr qint64 kFirstStart = 1600000000000LL;
constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kDay = 24 * kHour;
constexpr MachineID kMachineId = 0x00be7c40;
const QString kUser = QStringLiteral("bench");

Machine *addMachine(Profile &profile)
{
    profile.session->setDaySplitTime(QTime(12, 0));
    return profile.CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("PRS1"), QStringLiteral("Philips"),
                                             QStringLiteral("DreamStation"), QString(), QStringLiteral("B1000"),
                                             QString()),
                                 kMachineId);
}

// Night n: three event channels, a pressure list, two settings, two slices.
Session *makeNight(Machine *machine, int n)
{
    const qint64 start = kFirstStart + n * kDay;
    auto *s = new Session(machine, SessionID(start / 1000));
    s->set_first(start);
    s->set_last(start + 7 * kHour);
    for (ChannelID code : {ch::Obstructive, ch::Hypopnea, ch::ClearAirway}) {
        EventList *list = s->AddEventList(code, EventListType::Event);
        for (int e = 0; e < 2 + (n + int(code)) % 5; ++e)
            list->AddEvent(start + (e + 1) * 40 * 60000LL, qint16(10 + e));
    }
    EventList *pressure = s->AddEventList(ch::Pressure, EventListType::Event, 0.1F);
    for (int e = 0; e < 42; ++e)
        pressure->AddEvent(start + e * 10 * 60000LL, qint16(60 + (e * 7 + n) % 60));
    s->settings()[ch::PAPMode] = 1 + n % 3;
    s->settings()[ch::PressureMin] = 5.0 + n % 4;
    s->slices() = {SessionSlice(start, start + 3 * kHour), SessionSlice(start + 3 * kHour + 600000, start + 7 * kHour)};
    s->setChanged(true);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? QByteArray(argv[1]).toInt() : 1096;

    QTemporaryDir dir;
    DatabaseManager &manager = DatabaseManager::instance();
    const qint64 profileId = benchdb::openWithProfile(dir, kUser);
    if (profileId < 0)
        return 1;
    // As at start-up: the channels take their option texts from the display strings.
    initializeStrings();
    schema::init();
    ApplicationSettings settings(nullptr);
    settings.setEnableMultithreading(true);
    appSettings = &settings;

    {
        Profile profile(kUser);
        p_profile = &profile;
        profile.setDatabaseId(profileId);
        Machine *cpap = addMachine(profile);
        for (int n = 0; n < nights; ++n) {
            Session *s = makeNight(cpap, n);
            if (!cpap->AddSession(s))
                delete s;
        }
        if (!manager.transaction() || !cpap->Save() || !manager.commit() || !profile.calculateDailySummaries()) {
            fprintf(stderr, "storing the sessions failed\n");
            return 1;
        }
    }
    // Every tenth day loses its summary row, so the opening has gaps to reconcile.
    QSqlQuery drop(manager.database());
    if (!drop.exec(QStringLiteral("DELETE FROM daily_summaries WHERE id % 10 = 0"))) {
        fprintf(stderr, "cannot drop summary rows\n");
        return 1;
    }
    const int dropped = drop.numRowsAffected();

    bool ok = false;
    {
        Profile profile(kUser);
        p_profile = &profile;
        Machine *cpap = addMachine(profile);
        processmemory::resetPeak();
        const qint64 before = processmemory::statusKiB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        profile.LoadMachineData(nullptr);
        const qint64 ms = timer.elapsed();
        const qint64 peak = processmemory::statusKiB("VmHWM");
        QSqlQuery count(manager.database());
        count.exec(QStringLiteral("SELECT COUNT(*) FROM daily_summaries"));
        const int summaries = count.next() ? count.value(0).toInt() : -1;
        out << "Profile::LoadMachineData: " << cpap->sessionList().size() << " sessions, " << profile.dayMap().size()
            << " days, " << dropped << " missing summary rows reconciled (" << summaries << " rows now) in " << ms
            << " ms; resident " << before / 1024 << " MiB before, peak " << peak / 1024 << " MiB during the opening\n";
        ok = cpap->sessionList().size() == nights && profile.dayMap().size() == nights && summaries == nights;
        p_profile = nullptr;
    }
    appSettings = nullptr;
    manager.close();
    if (!ok) {
        fprintf(stderr, "the profile did not open completely\n");
        return 1;
    }
    return 0;
}
