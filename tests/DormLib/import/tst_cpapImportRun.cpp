#include "DormLib/database/databaseManager.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/profileImportContext.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

const QString kLoaderName = QStringLiteral("ListLoader");

MachineInfo deviceInfo(const QString &loader, const QString &serial)
{
    return MachineInfo(MT_CPAP, 0, loader, QStringLiteral("Brand"), QStringLiteral("Model"), QString(), serial,
                       QString());
}

// Reads no files: Open hands the listed sessions of the device with that serial to the context.
class ListLoader : public MachineLoader
{
public:
    ListLoader() : MachineLoader(MT_CPAP) {}

    bool Detect(const QString &) override { return true; }
    MachineInfo PeekInfo(const QString &) override { return deviceInfo(kLoaderName, serial); }
    const QString &loaderName() const override { return kLoaderName; }
    int Open(const QString &path) override
    {
        m_context->CreateMachineFromInfo(PeekInfo(path));
        int added = 0;
        for (qint64 start : std::as_const(starts)) {
            Session *s = m_context->NewSession(SessionID(start / kSecond));
            s->s_first = start;
            s->s_last = start + 60 * kMinute;
            addSteadyWaveform(*s, ch::Pressure, start, 60, 100, float(kMinute));
            if (m_context->AddSession(s))
                ++added;
        }
        return forcedResult ? *forcedResult : added;
    }

    QString serial = QStringLiteral("S1");
    QList<qint64> starts{T0, T0 + 24 * kHour};
    std::optional<int> forcedResult;
};

} // namespace

class TestCpapImportRun : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;
    ListLoader m_loader;

    Profile *profile() const { return m_stored->profile(); }
    TestDatabase &db() const { return m_stored->db(); }
    int rows(const char *table) const { return recordedrows::rowCount(db(), QLatin1String(table)); }
    QString stampOf(const Machine *machine) const
    {
        return db().scalar(QStringLiteral("SELECT last_imported FROM machines WHERE id = ?"), {machine->m_databaseId})
            .toString();
    }
    Machine *storedMachine(const QString &loader, const QString &serial)
    {
        ProfileImportContext context(profile());
        return context.CreateMachineFromInfo(deviceInfo(loader, serial));
    }
    CpapImportRun::Outcome importRun()
    {
        CpapImportRun run(profile(), &m_loader, QStringLiteral("/card"));
        if (run.begin()) {
            run.open();
            run.finish();
        }
        return run.outcome();
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        profile()->setDatabaseId(m_stored->profileRow());
        m_loader.forcedResult.reset();
    }
    void cleanup()
    {
        if (DatabaseManager::instance().isInTransaction())
            DatabaseManager::instance().rollback();
        m_stored.reset();
    }

    // A kept run stamps every stored machine of its loader with one time, not only the card's,
    // and leaves other loaders' machines alone.
    void stampsEveryMachineOfTheLoader()
    {
        Machine *card = storedMachine(kLoaderName, QStringLiteral("S1"));
        Machine *sibling = storedMachine(kLoaderName, QStringLiteral("S2"));
        Machine *other = storedMachine(QStringLiteral("Other"), QStringLiteral("S1"));
        QVERIFY(card && sibling && other);

        const CpapImportRun::Outcome outcome = importRun();
        QCOMPARE(outcome.result, 2);
        QCOMPARE(outcome.failure, CpapImportRun::Failure::None);
        QVERIFY(!DatabaseManager::instance().isInTransaction());
        QCOMPARE(rows("sessions"), 2);
        QVERIFY(!stampOf(card).isEmpty());
        QCOMPARE(stampOf(sibling), stampOf(card));
        QCOMPARE(sibling->m_info.lastimported.toString(Qt::ISODate), stampOf(card));
        QCOMPARE(card->m_info.lastimported, sibling->m_info.lastimported);
        QCOMPARE(stampOf(other), QString());
        QVERIFY(!other->m_info.lastimported.isValid());
    }

    // A kept run's pages go from the log into the database file before the run returns, off the
    // window's thread: left in the log, the next commit of anything would move them, holding the
    // window as long.
    void keptRunIsMovedIntoTheFile()
    {
        const QString file = DatabaseManager::instance().databasePath();
        const qint64 before = QFileInfo(file).size();
        m_loader.starts = {T0, T0 + 24 * kHour, T0 + 48 * kHour, T0 + 72 * kHour};
        QCOMPARE(importRun().result, 4);
        m_loader.starts = {T0, T0 + 24 * kHour};
        QVERIFY2(QFileInfo(file).size() > before, qPrintable(QString::number(before)));
    }

    void joinsTheCallersTransaction_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("result");
        QTest::addColumn<CpapImportRun::Failure>("failure");
        QTest::newRow("kept") << "kept" << 2 << CpapImportRun::Failure::None;
        QTest::newRow("loader failed") << "loader failed" << -1 << CpapImportRun::Failure::None;
        QTest::newRow("store failed") << "store failed" << -1 << CpapImportRun::Failure::NotStored;
    }
    // The caller's open transaction (a purge before a rebuild) ends with the run: its work is
    // committed with a kept run and goes with a failed one, and a failed run leaves no session or
    // row id in memory.
    void joinsTheCallersTransaction()
    {
        QFETCH(QString, ending);
        QFETCH(int, result);
        QFETCH(CpapImportRun::Failure, failure);
        if (ending == QLatin1String("store failed"))
            QVERIFY(db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions BEGIN "
                                             "SELECT RAISE(ABORT, 'refused'); END")));
        if (ending == QLatin1String("loader failed"))
            m_loader.forcedResult = -1;
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        QVERIFY(storedMachine(QStringLiteral("Other"), QStringLiteral("caller")));

        const CpapImportRun::Outcome outcome = importRun();
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.failure, failure);
        QCOMPARE(outcome.error.isEmpty(), failure == CpapImportRun::Failure::None);
        QVERIFY(!manager.isInTransaction());
        const bool kept = result > 0;
        QCOMPARE(rows("machines"), kept ? 2 : 0);
        QCOMPARE(rows("sessions"), kept ? 2 : 0);
        // A failed run takes the device it made back out of the profile too.
        Machine *machine = profile()->lookupMachine(QStringLiteral("S1"), kLoaderName);
        QCOMPARE(machine != nullptr, kept);
        if (machine) {
            QCOMPARE(machine->sessionList().size(), 2);
            QVERIFY(machine->m_databaseId > 0);
        }
    }
};

QUILM_TEST_GUILESS_MAIN(TestCpapImportRun)
#include "tst_cpapImportRun.moc"
