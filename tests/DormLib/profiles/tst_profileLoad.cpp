#include "DormLib/common/constants.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

constexpr MachineID kCpapId = 0x00c0ffee;
constexpr int kNights = 3;
constexpr qint64 kDay = 24 * kHour;

MachineInfo cpapInfo(qint32 dataVersion = 0)
{
    return MachineInfo(MT_CPAP, 0, QStringLiteral("PRS1"), QStringLiteral("Philips"), QStringLiteral("DreamStation"),
                       QStringLiteral("500X"), QStringLiteral("P1234"), QString(), QDateTime(), dataVersion);
}

class VersionedLoader : public MachineLoader
{
public:
    explicit VersionedLoader(int version) : MachineLoader(MT_CPAP), m_version(version) {}
    const QString &loaderName() const override { return m_name; }
    int loaderVersion() const override { return m_version; }

private:
    QString m_name = QStringLiteral("PRS1");
    int m_version;
};

const QStringList kRepairKeys = {QStringLiteral("RespiratoryEventsRepaired"), QStringLiteral("BmcSessionEndsRepaired"),
                                 QStringLiteral("SpO2BaselineMigrated")};

} // namespace

class TestProfileLoad : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;
    TestDatabase *m_db = nullptr;
    qint64 m_profileRow = 0;

    Profile *profile() const { return m_stored->profile(); }

    int rows(const QString &table) const { return recordedrows::rowCount(*m_db, table); }

    // A fresh profile object for the same user, as the next start of the program makes, with the
    // machine its stored row names; nothing of its data is loaded yet.
    Machine *reopen(qint32 dataVersion = 0)
    {
        FilingProfile &filing = m_stored->filing();
        filing.profile = std::make_unique<Profile>(QStringLiteral("tester"));
        filing.settings().setDaySplitTime(QTime(12, 0));
        filing.settings().setCombineCloserSessions(0);
        filing.settings().setIgnoreShorterSessions(0);
        p_profile = profile();
        return profile()->CreateMachine(cpapInfo(dataVersion), kCpapId);
    }

    // Nights of seven hours with events and slices, stored as an earlier run would have left them,
    // with their daily summary rows.
    void storeNights()
    {
        Machine *cpap = profile()->CreateMachine(cpapInfo(), kCpapId);
        profile()->setDatabaseId(m_profileRow);
        for (int n = 0; n < kNights; ++n) {
            const qint64 start = T0 + n * kDay;
            Session *s = FilingProfile::session(cpap, start, 7 * 60);
            addEvents(*s, ch::Obstructive, {{start + kHour, 10}, {start + 2 * kHour, 12}});
            addEvents(*s, ch::Pressure, {{start, 80}, {start + 3 * kHour, 95}}, 0.1F);
            s->slices() = {SessionSlice(start, s->realLast())};
            s->setChanged(true);
            QVERIFY(cpap->AddSession(s));
        }
        QVERIFY(cpap->Save());
        QVERIFY(profile()->calculateDailySummaries());
        QCOMPARE(rows(QStringLiteral("daily_summaries")), kNights);
    }

    void openAndCheckLoaded()
    {
        profile()->LoadMachineData(nullptr);
        QVERIFY(!profile()->refusedUpgrade());
        const QList<Machine *> cpaps = profile()->GetMachines(MT_CPAP);
        QCOMPARE(cpaps.size(), 1);
        QVERIFY(cpaps.first()->m_databaseId > 0);
        QCOMPARE(cpaps.first()->sessionList().size(), kNights);
        QCOMPARE(profile()->dayMap().size(), kNights);
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        m_db = &m_stored->db();
        m_profileRow = m_stored->profileRow();
    }

    void cleanup() { m_stored.reset(); }

    void opensStoredData_data()
    {
        QTest::addColumn<QString>("change"); // to the rows a run stored
        QTest::addColumn<QString>("logged");
        const QString first = QStringLiteral("(SELECT MIN(date) FROM daily_summaries)");
        QTest::newRow("no summary rows") << QStringLiteral("DELETE FROM daily_summaries")
                                         << QStringLiteral("0 kept, 3 worked out again, 0 removed");
        QTest::newRow("one row missing") << QStringLiteral("DELETE FROM daily_summaries WHERE date = ") + first
                                         << QStringLiteral("2 kept, 1 worked out again, 0 removed");
        QTest::newRow("all rows present") << QString() << QStringLiteral("3 kept, 0 worked out again, 0 removed");
        // An earlier build's digest came from the clock: every row is worked out once.
        QTest::newRow("rows of an earlier build")
            << QStringLiteral("UPDATE daily_summaries SET sessions_hash = lower(hex(randomblob(16)))")
            << QStringLiteral("0 kept, 3 worked out again, 0 removed");
        // Stored while the day held another session (in another zone, or before a purge).
        QTest::newRow("a row of other sessions")
            << QStringLiteral("UPDATE daily_summaries SET session_count = 2, total_hours = 14, sessions_hash = "
                              "'0123456789abcdef0123456789abcdef' WHERE date = ")
                + first
            << QStringLiteral("2 kept, 1 worked out again, 0 removed");
        QTest::newRow("a row of a day without sessions")
            << QStringLiteral("INSERT INTO daily_summaries (profile_id, date, session_count, total_hours) SELECT "
                              "profile_id, '2000-01-01', 1, 7 FROM daily_summaries LIMIT 1")
            << QStringLiteral("3 kept, 0 worked out again, 1 removed");
    }

    // The rows follow the days as the opening groups them, whatever a run stored.
    void opensStoredData()
    {
        QFETCH(QString, change);
        QFETCH(QString, logged);
        storeNights();
        QVERIFY(change.isEmpty() || m_db->exec(change));
        reopen();
        LogCapture log;
        openAndCheckLoaded();
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("DailySummaryRepository::reconcile: ") + logged), 1);
        const QStringList problems =
            log.problems().filter(QRegularExpression(QStringLiteral("^(Profile::|Machine|Session|DailySummary)")));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        QStringList stored;
        for (const DailySummaryRecord &row : DailySummaryRepository().findByProfile(m_profileRow)) {
            stored.prepend(row.date);
            QCOMPARE(row.session_count, 1);
            QVERIFY(qAbs(row.total_hours - 7.0) < 1e-4);
        }
        QStringList days;
        for (const QDate &date : profile()->dayMap().keys())
            days.append(date.toString(Qt::ISODate));
        QCOMPARE(stored, days);
        // The sessions were read back, not merely counted.
        for (Day *day : profile()->dayMap())
            QVERIFY(qAbs(day->hours() - 7.0F) < 1e-4F);
    }

    void failedSummaryStoreIsReported()
    {
        storeNights();
        QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daily_summaries BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(!profile()->calculateDailySummaries());
    }

    void oneTimeRepairs_data()
    {
        QTest::addColumn<bool>("strayOfUnloadedSession");
        QTest::addColumn<bool>("respiratoryRepaired");
        QTest::newRow("duplicate rows of a loaded session") << false << true;
        QTest::newRow("rows of a session not in memory") << true << false;
    }

    // Each repair runs at an opening until it succeeds and then records its key; a recorded key
    // keeps it from running again.
    void oneTimeRepairs()
    {
        QFETCH(bool, strayOfUnloadedSession);
        QFETCH(bool, respiratoryRepaired);
        storeNights();
        const qint64 loaded = m_db->scalar(QStringLiteral("SELECT MIN(id) FROM sessions")).toLongLong();
        const int obstructiveRows = m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM respiratory_events WHERE "
                                                                "session_id = ?"),
                                                 {loaded})
                                        .toInt();
        QCOMPARE(obstructiveRows, 2);
        qint64 stray = loaded;
        if (strayOfUnloadedSession) {
            const qint64 otherMachine = recordedrows::addMachine(*m_db, m_profileRow, 0x77);
            stray = recordedrows::addSession(*m_db, otherMachine, m_profileRow, 4242);
            QVERIFY(stray > 0);
        }
        for (int i = 0; i < 2; ++i) {
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO respiratory_events (session_id, profile_id, channel_id, "
                                              "event_type, start_time, end_time, duration) VALUES (?, ?, ?, 1, ?, ?, 0)"),
                               {stray, m_profileRow, ch::Obstructive, T0 + i, T0 + i}));
        }
        reopen();
        (*profile())[kKeyBaseSpO2Option] = 90;
        {
            LogCapture log;
            openAndCheckLoaded();
            QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Profile::repairRespiratoryEvents() - 1 sessions have "
                                                          "duplicate or stale respiratory_events rows - rebuilding")),
                     1);
        }
        QCOMPARE(profile()->value(kRepairKeys[0]).toBool(), respiratoryRepaired);
        QCOMPARE(profile()->value(kRepairKeys[1]).toBool(), true);
        QCOMPARE(profile()->value(kRepairKeys[2]).toBool(), true);
        QCOMPARE(profile()->oxi->spo2BaselineMethod(), 3);
        QCOMPARE(profile()->oxi->spo2ManualBaseline(), 90);
        if (!strayOfUnloadedSession) {
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM respiratory_events WHERE session_id = ?"),
                                  {loaded})
                         .toInt(),
                     obstructiveRows);
        }

        // The next opening: the keys come back from the saved store.
        QHash<QString, QVariant> saved;
        for (const QString &key : kRepairKeys)
            saved.insert(key, profile()->value(key));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO respiratory_events (session_id, profile_id, channel_id, "
                                          "event_type, start_time, end_time, duration) VALUES (?, ?, ?, 1, 0, 0, 0)"),
                           {loaded, m_profileRow, ch::Obstructive}));
        reopen();
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            (*profile())[it.key()] = it.value();
        LogCapture log;
        openAndCheckLoaded();
        const int reruns = log.count(QtDebugMsg, QStringLiteral("Profile::repairRespiratoryEvents() - %1 sessions have "
                                                                "duplicate or stale respiratory_events rows - rebuilding")
                                                     .arg(strayOfUnloadedSession ? 2 : 1));
        QCOMPARE(reruns, respiratoryRepaired ? 0 : 1);
        QCOMPARE(profile()->value(kRepairKeys[0]).toBool(), respiratoryRepaired);
    }

    // The offset row is stored at once while the cleared setting waits for the next save; an
    // opening after a crash in between must not add a second row.
    void clockDriftMigratesOnce()
    {
        storeNights();
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            profile()->cpap->setClockDrift(-30);
            openAndCheckLoaded();
            QCOMPARE(profile()->cpap->clockDrift(), 0);
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM device_time_corrections")).toInt(), 1);
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT offset_ms FROM device_time_corrections WHERE type = 'offset' "
                                             "AND date_to IS NULL"))
                     .toLongLong(),
                 -30000LL);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT date_from FROM device_time_corrections")).toString(),
                 profile()->dayMap().firstKey().toString(Qt::ISODate));
    }

    // A machine row made by an import carries its loader's version, so the next start has nothing
    // to correct; a version the machine states is kept.
    void newMachineRowVersion_data()
    {
        QTest::addColumn<int>("stated");
        QTest::addColumn<int>("stored");
        QTest::newRow("none stated: the loader's") << 0 << 3;
        QTest::newRow("stated") << 2 << 2;
    }
    void newMachineRowVersion()
    {
        QFETCH(int, stated);
        QFETCH(int, stored);
        registerLoader(new VersionedLoader(3));
        Machine *cpap = profile()->CreateMachine(cpapInfo(stated), kCpapId);
        QVERIFY(cpap->SaveToDatabase());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT data_version FROM machines")).toInt(), stored);
        QCOMPARE(cpap->m_info.dataversion, stored);
    }

    void dataFormatCheck_data()
    {
        QTest::addColumn<int>("dataVersion");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same version as the loader") << 3 << false;
        QTest::newRow("older than the loader") << 2 << true;
    }

    // Without anybody to answer, an upgrade is refused and the opening stops at that machine.
    void dataFormatCheck()
    {
        QFETCH(int, dataVersion);
        QFETCH(bool, refused);
        registerLoader(new VersionedLoader(3));
        storeNights();
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM daily_summaries")));
        Machine *cpap = reopen(dataVersion);
        LogCapture log;
        profile()->LoadMachineData(nullptr);
        QCOMPARE(profile()->refusedUpgrade(), refused);
        QCOMPARE(cpap->sessionList().size(), refused ? 0 : kNights);
        QCOMPARE(rows(QStringLiteral("daily_summaries")), refused ? 0 : kNights);
        const QString critical = QStringLiteral("Profile::DataFormatError: Machine 'Philips DreamStation' (serial "
                                                "P1234) requires a database upgrade (data version 2 < loader version "
                                                "3). Run Quilm interactively to upgrade.");
        QCOMPARE(log.count(QtCriticalMsg, critical), refused ? 1 : 0);
        QCOMPARE(log.texts(QtDebugMsg).contains(QStringLiteral("Profile: Channels loaded from database"))
                     || log.texts(QtDebugMsg).contains(QStringLiteral("Profile: Channels initialized from schema "
                                                                      "registry")),
                 !refused);
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileLoad)
#include "tst_profileLoad.moc"
