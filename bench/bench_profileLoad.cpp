// Opening a profile's data: stores many sessions of one machine (a few channels with histograms,
// settings and slices each) through Machine::Save, then times Machine::LoadSessionsFromDatabase
// into a fresh profile and counts the SQL statements it runs. For comparison it also loads the
// same sessions one by one with Session::LoadFromDatabase.
// Usage: bench_profileLoad [sessions, default 1000]

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/dataFolder.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QTextStream>

#include <dlfcn.h>

#include <functional>

namespace {

constexpr qint64 kFirstStart = 1600000000000LL;
constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kDay = 24 * kHour;
const QString kUser = QStringLiteral("bench");

// SQLite's connection type and its trace mask for "a statement starts"; the function itself is
// looked up at run time, so the benchmark needs neither SQLite's header nor its link library.
struct sqlite3;
constexpr unsigned kTraceStatement = 0x01;

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

// Counts the statements SQLite starts on the shared connection, through the library Qt's driver
// already loaded (nothing links against SQLite here). Inactive when it cannot be reached.
class StatementCounter
{
public:
    StatementCounter()
    {
        using TraceFunction = int (*)(sqlite3 *, unsigned, int (*)(unsigned, void *, void *, void *), void *);
        void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        m_trace = library ? reinterpret_cast<TraceFunction>(dlsym(library, "sqlite3_trace_v2")) : nullptr;
        const QVariant handle = DatabaseManager::instance().database().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_db = *static_cast<sqlite3 *const *>(handle.constData());
        if (m_trace && m_db)
            m_trace(m_db, kTraceStatement, &StatementCounter::onTrace, this);
    }
    ~StatementCounter()
    {
        if (m_trace && m_db)
            m_trace(m_db, 0, nullptr, nullptr);
    }

    bool active() const { return m_trace && m_db; }
    qint64 count() const { return m_count; }
    void reset() { m_count = 0; }

private:
    static int onTrace(unsigned, void *context, void *, void *sql)
    {
        // Statements run by triggers are reported with a leading comment; they are not the caller's.
        const char *text = static_cast<const char *>(sql);
        if (!text || qstrncmp(text, "--", 2) != 0)
            ++static_cast<StatementCounter *>(context)->m_count;
        return 0;
    }

    int (*m_trace)(sqlite3 *, unsigned, int (*)(unsigned, void *, void *, void *), void *) = nullptr;
    sqlite3 *m_db = nullptr;
    qint64 m_count = 0;
};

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
    qInstallMessageHandler(quietDebug);
    QTextStream out(stdout);
    const int sessions = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    QTemporaryDir dir;
    SetAppData(dir.path(), false);
    DatabaseManager &manager = DatabaseManager::instance();
    if (!dir.isValid() || !manager.initialize(dir.filePath(QStringLiteral("quilm.db")))) {
        fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    ProfileRecord row;
    row.username = kUser;
    row.data_folder = QStringLiteral("%PROFDIR%/") + kUser;
    if (ProfileRepository().create(row) < 0)
        return 1;
    schema::init();
    ApplicationSettings settings(nullptr);
    settings.setEnableMultithreading(true);
    appSettings = &settings;

    qint64 storeMs = 0;
    {
        Profile profile(kUser);
        profile.session->setDaySplitTime(QTime(12, 0));
        CPAP *cpap = addMachine(profile);
        for (int n = 0; n < sessions; ++n) {
            Session *s = makeNight(cpap, n);
            if (!cpap->AddSession(s))
                delete s;
        }
        QElapsedTimer timer;
        timer.start();
        if (!manager.transaction() || !cpap->Save() || !manager.commit()) {
            fprintf(stderr, "storing the sessions failed\n");
            return 1;
        }
        storeMs = timer.elapsed();
    }
    out << "stored " << sessions << " sessions in " << storeMs << " ms\n";

    StatementCounter counter;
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
