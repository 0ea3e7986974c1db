#include "DormLib/database/databaseManager.h"
#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/sessionData.h"
#include "support/statementTrace.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr MachineID kMachineNumber = 0x00c0ffee;
constexpr int kNights = 4;
constexpr qint64 kDay = 24 * kHour;

// The second night's session id, refused by a trigger in the failure cases.
const SessionID kSecondNight = SessionID((T0 + kDay) / 1000);

int rows(const TestDatabase &db, const char *table)
{
    return recordedrows::rowCount(db, QLatin1String(table));
}

template <typename T>
QList<T> sorted(QList<T> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestMachinePersistence : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FilingProfile> m_filing;
    std::unique_ptr<ApplicationSettings> m_appSettings;

    Profile *profile() const { return m_filing->profile.get(); }

    // The profile's pressure device, always the same number, loader and serial.
    static CPAP *addCpap(Profile *owner)
    {
        auto *machine = new CPAP(owner, kMachineNumber);
        machine->m_info.loadername = QStringLiteral("PRS1");
        machine->m_info.serial = QStringLiteral("P1234");
        machine->m_info.brand = QStringLiteral("Philips");
        owner->AddMachine(machine);
        return machine;
    }

    // Night n of seven hours: events, a pressure list, a mode setting and three slices, each a
    // little different per night so that rows handed to the wrong session show. Filed and changed.
    static Session *addNight(Machine *machine, int n)
    {
        const qint64 start = T0 + n * kDay;
        Session *s = FilingProfile::session(machine, start, 7 * 60);
        QList<TimedValue> obstructive;
        for (int i = 0; i <= n; ++i)
            obstructive.append({start + (i + 1) * kHour, qint16(10 + i)});
        addEvents(*s, ch::Obstructive, obstructive);
        addEvents(*s, ch::Hypopnea, {{start + 30 * kMinute, 12}, {start + 5 * kHour, qint16(20 + n)}});
        QList<TimedValue> pressure;
        for (int i = 0; i < 40; ++i)
            pressure.append({start + i * 10 * kMinute, qint16(80 + (i * (n + 3)) % 41)});
        addEvents(*s, ch::Pressure, pressure, 0.1F);
        s->settings()[ch::PAPMode] = 1 + n % 3;
        s->slices() = {SessionSlice(start, start + 3 * kHour),
                       SessionSlice(start + 3 * kHour, start + 3 * kHour + (10 + n) * kMinute, 1),
                       SessionSlice(start + 3 * kHour + (10 + n) * kMinute, s->realLast())};
        s->setChanged(true);
        if (!machine->AddSession(s)) {
            delete s;
            return nullptr;
        }
        return s;
    }

    // A summary-only night: counts and rates as a summary-only device reports them, no lists.
    static Session *addSummaryNight(Machine *machine, int n)
    {
        Session *s = FilingProfile::session(machine, T0 + n * kDay, 5 * 60);
        s->setSummaryOnly(true);
        s->setCount(ch::Obstructive, 6);
        s->setCount(ch::Hypopnea, 3);
        s->setChanged(true);
        if (!machine->AddSession(s)) {
            delete s;
            return nullptr;
        }
        return s;
    }

    QList<Session *> addNights(Machine *machine)
    {
        QList<Session *> nights;
        for (int n = 0; n < kNights; ++n)
            nights.append(addNight(machine, n));
        nights.append(addSummaryNight(machine, kNights));
        return nights;
    }

    static void setMultithreading(bool on) { appSettings->setEnableMultithreading(on); }

    // Every stored figure of a reloaded session against the session that was saved.
    static void compareWithSaved(Session *saved, Session *loaded)
    {
        QCOMPARE(loaded->realFirst(), saved->realFirst());
        QCOMPARE(loaded->realLast(), saved->realLast());
        QCOMPARE(loaded->enabled(true), saved->enabled(true));
        QCOMPARE(loaded->summaryOnly(), saved->summaryOnly());
        QCOMPARE(loaded->slices(), saved->slices());
        QCOMPARE(sorted(loaded->settings().keys()), sorted(saved->settings().keys()));
        for (auto it = saved->settings().cbegin(); it != saved->settings().cend(); ++it)
            QCOMPARE(loaded->settings().value(it.key()).toDouble(), it.value().toDouble());
        QCOMPARE(sorted(loaded->channelList()), sorted(saved->channelList()));
        for (ChannelID code : saved->channelList()) {
            QCOMPARE(loaded->s_count.value(code), saved->count(code));
            QCOMPARE(loaded->s_sum.value(code), saved->sum(code));
            QCOMPARE(loaded->s_avg.value(code), saved->avg(code));
            QCOMPARE(loaded->s_wavg.value(code), saved->wavg(code));
            QCOMPARE(loaded->s_min.value(code), saved->Min(code));
            QCOMPARE(loaded->s_max.value(code), saved->Max(code));
            QCOMPARE(loaded->s_cph.value(code), saved->cph(code));
            QCOMPARE(loaded->s_sph.value(code), saved->sph(code));
            QCOMPARE(loaded->s_firstTime.value(code), saved->s_firstTime.value(code));
            QCOMPARE(loaded->s_lastTime.value(code), saved->s_lastTime.value(code));
            QCOMPARE(loaded->s_valueSummary.value(code), saved->s_valueSummary.value(code));
            QCOMPARE(loaded->s_timeSummary.value(code), saved->s_timeSummary.value(code));
        }
    }

    // A session loaded in bulk against the same session loaded on its own.
    static void compareWithSingleLoad(Session *bulk)
    {
        Session single(bulk->machine(), bulk->session());
        QVERIFY(single.LoadFromDatabase());
        QCOMPARE(bulk->databaseId(), single.databaseId());
        QCOMPARE(bulk->realFirst(), single.realFirst());
        QCOMPARE(bulk->realLast(), single.realLast());
        QCOMPARE(bulk->s_settings, single.s_settings);
        QCOMPARE(sorted(bulk->s_availableChannels), sorted(single.s_availableChannels));
        QCOMPARE(bulk->s_count, single.s_count);
        QCOMPARE(bulk->s_sum, single.s_sum);
        QCOMPARE(bulk->s_wavg, single.s_wavg);
        QCOMPARE(bulk->s_cph, single.s_cph);
        QCOMPARE(bulk->s_valueSummary, single.s_valueSummary);
        QCOMPARE(bulk->s_timeSummary, single.s_timeSummary);
        QCOMPARE(bulk->s_slices, single.s_slices);
    }

private slots:
    void initTestCase()
    {
        schema::init();
        m_appSettings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_appSettings.get();
    }

    void cleanupTestCase() { appSettings = nullptr; }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_filing = std::make_unique<FilingProfile>();
        setMultithreading(false);
    }

    void cleanup()
    {
        m_filing.reset();
        m_db.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("multithreading");
        QTest::newRow("tasks on the pool") << true;
        QTest::newRow("tasks in turn") << false;
    }

    // Sessions saved inside the caller's transaction come back, into a fresh profile, with every
    // stored figure; the bulk load reads the same as loading each session on its own.
    void roundTrip()
    {
        QFETCH(bool, multithreading);
        setMultithreading(multithreading);
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("tester")) > 0);
        CPAP *cpap = addCpap(profile());
        const QList<Session *> nights = addNights(cpap);
        QVERIFY(!nights.contains(nullptr));
        nights.at(1)->setEnabled(false);

        LogCapture log;
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        StatementTrace saving;
        QVERIFY(saving.active());
        QVERIFY(cpap->Save());
        QVERIFY(saving.count() > 0);
        QCOMPARE(saving.offThreadCount(), qint64(0));
        QVERIFY2(manager.isInTransaction(), "Save must leave the caller's transaction open");
        QVERIFY(manager.commit());
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Machine::queTask() Using multithreading")),
                 multithreading ? kNights + 1 : 0);
        QCOMPARE(rows(*m_db, "sessions"), kNights + 1);
        for (Session *s : nights) {
            QVERIFY(!s->IsChanged());
            QVERIFY(s->databaseId() > 0);
        }
        QVERIFY2(nights.at(0)->eventlist().isEmpty(), "event lists are freed once stored");

        Profile reopened(QStringLiteral("tester"));
        CPAP *fresh = addCpap(&reopened);
        QVERIFY(fresh->SaveToDatabase());
        QCOMPARE(fresh->m_databaseId, cpap->m_databaseId);
        const QString legacy = fresh->getDataPath() + QStringLiteral("Sessions.info");
        QVERIFY(testfiles::writeFile(legacy, QByteArray("old")));
        StatementTrace loading;
        QVERIFY(fresh->Load(nullptr));
        // One statement per table (three for the histograms), whatever the number of sessions.
        QCOMPARE(loading.count(), qint64(8));
        QVERIFY(!QFile::exists(legacy));
        QCOMPARE(fresh->sessionList().size(), kNights + 1);
        QCOMPARE(reopened.dayMap().size(), profile()->dayMap().size());

        for (Session *saved : nights) {
            Session *loaded = fresh->SessionExists(saved->session());
            QVERIFY(loaded);
            QVERIFY(!loaded->IsChanged());
            if (!saved->summaryOnly())
                compareWithSaved(saved, loaded);
            compareWithSingleLoad(loaded);
        }
        // Summary-only sessions count from their rates over the hours used.
        Session *summary = fresh->SessionExists(nights.last()->session());
        QCOMPARE(summary->s_count.value(ch::Obstructive), 6.0F);
        QCOMPARE(summary->s_count.value(ch::Hypopnea), 3.0F);
    }

    void changedLoadedSession_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("openedFirst");
        QTest::newRow("stored lists readable") << false << false;
        QTest::newRow("one stored list damaged") << true << false;
        // Shown before the change: the lists that could be read are in memory, the damaged one not.
        QTest::newRow("one stored list damaged, opened first") << true << true;
    }

    // A loaded session changed later has its lists only in the database. Saving it again reads
    // them on the connection's thread, never from the pool; when one cannot be read, the stored
    // lists are left exactly as they are rather than replaced by what could be read.
    void changedLoadedSession()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, openedFirst);
        setMultithreading(true);
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("tester")) > 0);
        CPAP *cpap = addCpap(profile());
        const SessionID id = addNight(cpap, 2)->session();
        QVERIFY(cpap->Save());
        const int lists = rows(*m_db, "event_lists");
        QVERIFY(lists >= 3);
        // The pressure list's samples no longer match their checksum.
        const QString pressureRow =
            QStringLiteral(" WHERE eventlist_id = (SELECT id FROM event_lists WHERE channel_id = %1)").arg(ch::Pressure);
        const QString readChecksum = QStringLiteral("SELECT checksum FROM event_data") + pressureRow;
        const qint64 damagedChecksum = m_db->scalar(readChecksum).toLongLong() ^ 1;
        if (damaged)
            QVERIFY(m_db->exec(QStringLiteral("UPDATE event_data SET checksum = ?") + pressureRow, {damagedChecksum}));

        Profile reopened(QStringLiteral("tester"));
        CPAP *fresh = addCpap(&reopened);
        QVERIFY(fresh->SaveToDatabase());
        QVERIFY(fresh->Load(nullptr));
        Session *loaded = fresh->SessionExists(id);
        QVERIFY(loaded && loaded->eventlist().isEmpty() && !loaded->eventsLoaded());
        if (openedFirst) {
            QVERIFY(!loaded->OpenEvents(false));
            QVERIFY(!loaded->eventlist().isEmpty());
        }
        loaded->s_changed = true;
        StatementTrace saving;
        QVERIFY(fresh->Save());
        QCOMPARE(saving.offThreadCount(), qint64(0));
        QVERIFY(!loaded->IsChanged());
        QCOMPARE(rows(*m_db, "event_lists"), lists);
        if (damaged) {
            QCOMPARE(m_db->scalar(readChecksum).toLongLong(), damagedChecksum);
            return;
        }
        Session check(fresh, id);
        QVERIFY(check.LoadFromDatabase());
        QVERIFY(check.LoadEventsFromDatabase());
        QCOMPARE(check.eventlist().value(ch::Pressure).value(0)->count(), quint32(40));
        QCOMPARE(check.eventlist().value(ch::Obstructive).value(0)->count(), quint32(3));
    }

    // A caller that rolls back undoes everything Save wrote inside its transaction.
    void callerRollbackUndoesSave()
    {
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("tester")) > 0);
        CPAP *cpap = addCpap(profile());
        addNights(cpap);
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        QVERIFY(cpap->Save());
        QCOMPARE(rows(*m_db, "sessions"), kNights + 1);
        QVERIFY(manager.rollback());
        QCOMPARE(rows(*m_db, "sessions"), 0);
    }

    void failedStore_data()
    {
        QTest::addColumn<QStringList>("breakSql");
        QTest::addColumn<bool>("callerTransaction");
        QTest::addColumn<QString>("repairSql");
        QTest::addColumn<bool>("beginRefused");

        const QString refuse = QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions WHEN NEW.session_id = %1 "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(kSecondNight);
        QTest::newRow("second session refused")
            << QStringList{refuse} << false << QStringLiteral("DROP TRIGGER refuse") << false;
        QTest::newRow("second session refused, caller's transaction")
            << QStringList{refuse} << true << QStringLiteral("DROP TRIGGER refuse") << false;
        QTest::newRow("slices table dropped") << QStringList{QStringLiteral("DROP TABLE session_slices")} << false
                                              << QString() << false;
        // A deferred foreign key that no row satisfies makes COMMIT itself fail.
        QTest::newRow("commit fails")
            << QStringList{QStringLiteral("CREATE TABLE commit_trap (ref INTEGER REFERENCES sessions(id) "
                                          "DEFERRABLE INITIALLY DEFERRED)"),
                           QStringLiteral("CREATE TRIGGER trap AFTER INSERT ON sessions BEGIN "
                                          "INSERT INTO commit_trap VALUES (-1); END")}
            << false << QStringLiteral("DROP TRIGGER trap") << false;
        QTest::newRow("profile not in the database") << QStringList() << false << QString() << false;
        // Every statement but BEGIN would run: storing without the transaction could keep part of
        // the sessions.
        QTest::newRow("transaction cannot begin") << QStringList() << false << QString() << true;
    }

    // A store that fails reports it, keeps nothing of the batch, and leaves every session as it
    // was (changed, no row id, events in memory) so that a later Save stores them all.
    void failedStore()
    {
        QFETCH(QStringList, breakSql);
        QFETCH(bool, callerTransaction);
        QFETCH(QString, repairSql);
        QFETCH(bool, beginRefused);
        const bool profileStored = QTest::currentDataTag() != QLatin1String("profile not in the database");
        if (profileStored)
            QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("tester")) > 0);
        CPAP *cpap = addCpap(profile());
        const QList<Session *> nights = addNights(cpap);
        if (profileStored)
            QVERIFY(cpap->SaveToDatabase());
        for (const QString &sql : breakSql)
            QVERIFY(m_db->exec(sql));
        if (beginRefused)
            QVERIFY(repositoryfailure::refuseTransactions(true));

        DatabaseManager &manager = DatabaseManager::instance();
        if (callerTransaction)
            QVERIFY(manager.transaction());
        {
            LogCapture log;
            QVERIFY(!cpap->Save());
            if (beginRefused)
                QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Machine::Save(): Failed to begin transaction for "
                                                                "batch session save - nothing stored")),
                         1);
        }
        if (callerTransaction) {
            QVERIFY2(manager.isInTransaction(), "the caller's transaction is the caller's to end");
            QVERIFY(manager.rollback());
        }
        QVERIFY(!manager.isInTransaction());
        QCOMPARE(rows(*m_db, "sessions"), 0);
        for (Session *s : nights) {
            QVERIFY(s->IsChanged());
            QCOMPARE(s->databaseId(), qint64(0));
            QCOMPARE(s->eventlist().isEmpty(), s->summaryOnly());
        }

        if (beginRefused)
            QVERIFY(repositoryfailure::refuseTransactions(false));
        else if (repairSql.isEmpty())
            return;
        else
            QVERIFY(m_db->exec(repairSql));
        QVERIFY(cpap->Save());
        QCOMPARE(rows(*m_db, "sessions"), kNights + 1);
        QCOMPARE(rows(*m_db, "session_slices"), 3 * kNights);
    }

    // A profile name that cannot be a folder name stops Save before any folder or row is made.
    void unusableDataPathRefusesSave()
    {
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("../escape")) > 0);
        profile()->user->setUserName(QStringLiteral("../escape"));
        CPAP *cpap = addCpap(profile());
        addNight(cpap, 0);
        QVERIFY(!cpap->Save());
        QVERIFY(!QFileInfo::exists(m_filing->home() + QStringLiteral("/escape")));
        QCOMPARE(rows(*m_db, "machines"), 0);
        QCOMPARE(rows(*m_db, "sessions"), 0);
    }

    void machineRow_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("stored");
        QTest::newRow("CPAP with serial") << int(MT_CPAP) << "P1234" << "" << true;
        QTest::newRow("CPAP with model only") << int(MT_CPAP) << "" << "DreamStation" << true;
        QTest::newRow("CPAP with neither") << int(MT_CPAP) << "" << "" << false;
        QTest::newRow("unknown kind with neither") << int(MT_UNKNOWN) << "" << "" << false;
        QTest::newRow("oximeter with loader only") << int(MT_OXIMETER) << "" << "" << true;
        QTest::newRow("journal with loader only") << int(MT_JOURNAL) << "" << "" << true;
    }

    void machineRow()
    {
        QFETCH(int, type);
        QFETCH(QString, serial);
        QFETCH(QString, model);
        QFETCH(bool, stored);
        const qint64 profileRow = recordedrows::addProfile(*m_db, QStringLiteral("tester"));
        auto *machine = new Machine(profile(), kMachineNumber);
        profile()->AddMachine(machine);
        machine->m_info = MachineInfo(MachineType(type), 7, QStringLiteral("Loader"), QStringLiteral("Brand"), model,
                                      QString(), serial, QString());
        QCOMPARE(machine->SaveToDatabase(), stored);
        QCOMPARE(rows(*m_db, "machines"), stored ? 1 : 0);
        if (!stored)
            return;
        QCOMPARE(profile()->databaseId(), profileRow);
        const MachineRecord row = MachineRepository().findById(machine->m_databaseId);
        QCOMPARE(row.profile_id, profileRow);
        QCOMPARE(row.machine_id, qint64(kMachineNumber));
        QCOMPARE(row.machine_type, type);
        QCOMPARE(row.serial_number, serial);
        QCOMPARE(row.properties, QStringLiteral("{\"capabilities\":7}"));
    }

    // A device whose serial changed is still the machine of its number and loader: the row is
    // reused and takes the new serial.
    void machineRowFoundByNumber()
    {
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("tester")) > 0);
        CPAP *first = addCpap(profile());
        QVERIFY(first->SaveToDatabase());
        Profile reopened(QStringLiteral("tester"));
        CPAP *again = addCpap(&reopened);
        again->m_info.serial = QStringLiteral("P9999");
        QVERIFY(again->SaveToDatabase());
        QCOMPARE(again->m_databaseId, first->m_databaseId);
        QCOMPARE(rows(*m_db, "machines"), 1);
        QCOMPARE(MachineRepository().findById(again->m_databaseId).serial_number, QStringLiteral("P9999"));
    }

    void clockCorrectionsFromRows_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("before every correction") << QDate(2024, 1, 9) << qint64(0);
        QTest::newRow("open-ended offset begins") << QDate(2024, 1, 10) << qint64(3600000);
        QTest::newRow("drift stored as a rate of 1.0, plus the offset") << QDate(2024, 2, 15) << qint64(3600000 - 500);
        QTest::newRow("last day of the drift") << QDate(2024, 2, 29) << qint64(3600000 - 500);
        QTest::newRow("after the drift") << QDate(2024, 3, 1) << qint64(3600000);
        QTest::newRow("undone row ignored") << QDate(2025, 6, 1) << qint64(3600000);
    }

    // Active correction rows become the machine's spans, in date order; undone rows do not count.
    void clockCorrectionsFromRows()
    {
        QFETCH(QDate, date);
        QFETCH(qint64, offset);
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("tester")) > 0);
        CPAP *cpap = addCpap(profile());
        QVERIFY(cpap->SaveToDatabase());
        DeviceTimeCorrectionRepository repository;
        DeviceTimeCorrection drift;
        drift.machine_id = cpap->m_databaseId;
        drift.date_from = QStringLiteral("2024-02-01");
        drift.date_to = QStringLiteral("2024-02-29");
        drift.type = QStringLiteral("drift");
        drift.c0_ms = 500;
        drift.c1 = 1.0;
        QVERIFY(repository.create(drift) > 0);
        DeviceTimeCorrection shift;
        shift.machine_id = cpap->m_databaseId;
        shift.date_from = QStringLiteral("2024-01-10");
        shift.type = QStringLiteral("offset");
        shift.offset_ms = 3600000;
        QVERIFY(repository.create(shift) > 0);
        DeviceTimeCorrection withdrawn = shift;
        withdrawn.date_from = QStringLiteral("2025-01-01");
        withdrawn.offset_ms = 77;
        const qint64 withdrawnId = repository.create(withdrawn);
        QVERIFY(withdrawnId > 0);
        QVERIFY(repository.markUndone(withdrawnId));

        cpap->loadClockCorrections();
        QCOMPARE(cpap->m_clockCorrections.size(), 2);
        const TimeCorrectionSpan &first = cpap->m_clockCorrections.at(0);
        QCOMPARE(first.dateFrom, QDate(2024, 1, 10));
        QVERIFY(first.dateTo.isNull());
        QCOMPARE(first.offsetMs, qint64(3600000));
        const TimeCorrectionSpan &second = cpap->m_clockCorrections.at(1);
        QCOMPARE(second.type, QStringLiteral("drift"));
        QCOMPARE(second.dateTo, QDate(2024, 2, 29));
        QCOMPARE(second.c1, 0.0);
        QCOMPARE(second.c0Ms, qint64(500));
        QCOMPARE(cpap->clockOffset(date), offset);
    }
};

QUILM_TEST_GUILESS_MAIN(TestMachinePersistence)
#include "tst_machinePersistence.moc"
