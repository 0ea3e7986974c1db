#include <QtTest>

#include "DormLib/database/machineRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

using namespace recordedrows;

namespace {

MachineRecord machine(qint64 profileId, qint64 machineId, const QString &brand, const QString &model,
                      const QString &serial, const QString &loader = QStringLiteral("ResLoader"))
{
    MachineRecord record;
    record.profile_id = profileId;
    record.machine_id = machineId;
    record.loader_name = loader;
    record.machine_type = 1;
    record.brand = brand;
    record.model = model;
    record.series = QStringLiteral("S10");
    record.serial_number = serial;
    record.model_number = QStringLiteral("37028");
    record.last_imported = QStringLiteral("2024-03-01T07:15:00");
    record.purge_date = QStringLiteral("not a date");
    record.data_version = 12;
    record.properties = QStringLiteral("{\"capabilities\":5}");
    return record;
}

QStringList describe(const QList<MachineRecord> &records)
{
    QStringList list;
    for (const MachineRecord &r : records)
        list << QStringLiteral("%1:%2 %3").arg(r.profile_id).arg(r.brand, r.model);
    return list;
}

int sessionDataRows(const TestDatabase &db)
{
    int rows = 0;
    for (const QString &table : sessionTables())
        rows += rowCount(db, table);
    return rows;
}

} // namespace

class TestMachineRepository : public QObject
{
    Q_OBJECT

private slots:
    void createAndFindGiveBackEveryField()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        MachineRepository repo;
        const MachineRecord written = machine(profile, 0xFFFFFFFFLL, "ResMed", "AirSense 10", "23161234567");

        MessageLog log;
        const qint64 id = repo.create(written);
        QVERIFY(id > 0);
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({QStringLiteral("MachineRepository::create(): Created machine \"ResMed\" \"AirSense 10\" "
                                             "serial \"23161234567\" with id %1").arg(id)}));

        const MachineRecord read = repo.findById(id);
        QCOMPARE(read.id, id);
        QCOMPARE(read.profile_id, profile);
        QCOMPARE(read.machine_id, 0xFFFFFFFFLL);
        QCOMPARE(read.loader_name, written.loader_name);
        QCOMPARE(read.machine_type, 1);
        QCOMPARE(read.brand, written.brand);
        QCOMPARE(read.model, written.model);
        QCOMPARE(read.series, written.series);
        QCOMPARE(read.serial_number, written.serial_number);
        QCOMPARE(read.model_number, written.model_number);
        QCOMPARE(read.last_imported, written.last_imported);
        QCOMPARE(read.purge_date, QStringLiteral("not a date"));
        QCOMPARE(read.data_version, 12);
        QCOMPARE(read.properties, written.properties);
        QVERIFY(QDateTime::fromString(read.created_at, "yyyy-MM-dd HH:mm:ss").isValid());

        QCOMPARE(repo.findByProfileAndMachineId(profile, 0xFFFFFFFFLL).id, id);
        QCOMPARE(repo.findByProfileAndMachineId(profile + 1, 0xFFFFFFFFLL).id, qint64(0));
        QVERIFY(repo.exists(profile, 0xFFFFFFFFLL));
        QVERIFY(!repo.exists(profile, 7));

        log.clear();
        const MachineRecord none = repo.findById(id + 1);
        QCOMPARE(none.id, qint64(0));
        QVERIFY(none.brand.isEmpty() && none.created_at.isEmpty());
        QVERIFY(log.messages(QtDebugMsg).isEmpty() && log.messages(QtWarningMsg).isEmpty());
    }

    void secondRowForTheSameMachineIsRefused()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        MachineRepository repo;
        const qint64 id = repo.create(machine(profile, 1, "ResMed", "AirSense 10", "A1"));
        MessageLog log;
        QCOMPARE(repo.create(machine(profile, 1, "Philips", "DreamStation", "B2")), qint64(-1));
        QVERIFY(log.contains(QtWarningMsg, "MachineRepository::create() failed:"));
        QVERIFY(log.contains(QtWarningMsg, "UNIQUE"));
        QCOMPARE(repo.count(0), 1);
        QCOMPARE(repo.findById(id).brand, QStringLiteral("ResMed"));
    }

    void lookupsAndOrder()
    {
        TwoProfileDatabase db;
        QVERIFY(db.open());
        const qint64 jo = db.jo();
        const qint64 sam = db.sam();
        MachineRepository repo;
        QVERIFY(repo.create(machine(sam, 1, "ResMed", "AirSense 11", "S1")) > 0);
        QVERIFY(repo.create(machine(jo, 2, "ResMed", "AirSense 10", "S1")) > 0);
        QVERIFY(repo.create(machine(jo, 3, "Contec", "CMS50", "OX", "ContecLoader")) > 0);
        QVERIFY(repo.create(machine(jo, 4, "ResMed", "AirCurve 10", "S2")) > 0);

        QCOMPARE(describe(repo.findByProfile(jo)),
                 QStringList({QString("%1:Contec CMS50").arg(jo), QString("%1:ResMed AirCurve 10").arg(jo),
                              QString("%1:ResMed AirSense 10").arg(jo)}));
        QVERIFY(repo.findByProfile(sam + 10).isEmpty());

        MessageLog log;
        QCOMPARE(describe(repo.findAll()),
                 QStringList({QString("%1:Contec CMS50").arg(jo), QString("%1:ResMed AirCurve 10").arg(jo),
                              QString("%1:ResMed AirSense 10").arg(jo), QString("%1:ResMed AirSense 11").arg(sam)}));
        QCOMPARE(log.messages(QtDebugMsg), QStringList({"MachineRepository::findAll(): Found 4 machines total"}));

        const MachineRecord either = repo.findBySerialAndLoader("S1", "ResLoader");
        QVERIFY(either.profile_id == jo || either.profile_id == sam);
        QCOMPARE(repo.findBySerialLoaderAndProfile("S1", "ResLoader", sam).model, QStringLiteral("AirSense 11"));
        QCOMPARE(repo.findBySerialLoaderAndProfile("S1", "ResLoader", jo).model, QStringLiteral("AirSense 10"));
        QCOMPARE(repo.findBySerialLoaderAndProfile("S1", "OtherLoader", jo).id, qint64(0));
        QCOMPARE(repo.findBySerialAndLoader("s1", "ResLoader").id, qint64(0));

        QCOMPARE(repo.count(0), 4);
        QCOMPARE(repo.count(jo), 3);
        QCOMPARE(repo.count(sam + 10), 0);
    }

    // Rewriting a machine's identity keeps its row and so everything recorded for it.
    void updateRewritesInPlace()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        MachineRepository repo;
        const qint64 id = repo.create(machine(profile, 1, "ResMed", "AirSense 10", "A1"));
        QVERIFY(addSession(db, id, profile, 1) > 0);
        QVERIFY(addSession(db, id, profile, 2) > 0);
        const int sessionRows = sessionDataRows(db);
        QVERIFY(sessionRows > 0);
        QVERIFY(db.exec("INSERT INTO device_time_corrections (machine_id, date_from, type, offset_ms) VALUES (?, '2024-01-01', 'offset', 1000)",
                        {id}));

        MachineRecord changed = machine(profile + 5, 99, "Res Med", "AirSense 10 AutoSet", "A1-NEW", "NewLoader");
        changed.id = id;
        changed.machine_type = 2;
        changed.data_version = 13;
        changed.properties = QStringLiteral("{\"capabilities\":0}");
        MessageLog log;
        QVERIFY(repo.update(changed));
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({QStringLiteral("MachineRepository::update(): Updated database for machine id %1").arg(id)}));

        const MachineRecord read = repo.findById(id);
        QCOMPARE(read.brand, QStringLiteral("Res Med"));
        QCOMPARE(read.model, QStringLiteral("AirSense 10 AutoSet"));
        QCOMPARE(read.serial_number, QStringLiteral("A1-NEW"));
        QCOMPARE(read.loader_name, QStringLiteral("NewLoader"));
        QCOMPARE(read.machine_type, 2);
        QCOMPARE(read.data_version, 13);
        // Written once, by create.
        QCOMPARE(read.profile_id, profile);
        QCOMPARE(read.machine_id, qint64(1));
        QCOMPARE(read.properties, QStringLiteral("{\"capabilities\":5}"));

        QCOMPARE(sessionDataRows(db), sessionRows);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM sessions WHERE machine_id = ?", {id}).toInt(), 2);
        QCOMPARE(rowCount(db, "device_time_corrections"), 1);
    }

    void updateAndRemoveRefusals_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<QString>("warning");
        QTest::newRow("update id 0") << true << true << "MachineRepository::update() - invalid id (0)";
        QTest::newRow("update no row") << true << false << "MachineRepository::update() - no machine found with id";
        QTest::newRow("remove id 0") << false << true << "MachineRepository::remove() - invalid id (0)";
        QTest::newRow("remove no row") << false << false << "MachineRepository::remove() - no machine found with id";
    }
    void updateAndRemoveRefusals()
    {
        QFETCH(bool, update);
        QFETCH(bool, zero);
        QFETCH(QString, warning);

        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        MachineRepository repo;
        MachineRecord record = machine(profile, 1, "ResMed", "AirSense 10", "A1");
        const qint64 id = repo.create(record);
        record.id = zero ? 0 : id + 10;
        record.brand = QStringLiteral("Changed");

        MessageLog log;
        QVERIFY(!(update ? repo.update(record) : repo.remove(record.id)));
        QCOMPARE(log.messages(QtWarningMsg).size(), 1);
        QVERIFY2(log.messages(QtWarningMsg).first().startsWith(warning), qPrintable(log.messages(QtWarningMsg).first()));
        QCOMPARE(repo.findById(id).brand, QStringLiteral("ResMed"));
    }

    void removeTakesTheMachinesRecordedDataWithIt()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        MachineRepository repo;
        const qint64 gone = repo.create(machine(profile, 1, "ResMed", "AirSense 10", "A1"));
        const qint64 kept = repo.create(machine(profile, 2, "ResMed", "AirSense 11", "A2"));
        QVERIFY(addSession(db, gone, profile, 1) > 0);
        QVERIFY(addSession(db, kept, profile, 1) > 0);
        QVERIFY(db.exec("INSERT INTO device_time_corrections (machine_id, date_from, type, offset_ms) VALUES (?, '2024-01-01', 'offset', 1000)",
                        {gone}));

        MessageLog log;
        QVERIFY(repo.remove(gone));
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({QStringLiteral("MachineRepository::remove(): Removed machine id %1").arg(gone)}));
        // One session's rows are left in every session table: the kept machine's.
        for (const QString &table : sessionTables())
            QCOMPARE(rowCount(db, table), table == QLatin1String("session_channel_values") ? 2 : 1);
        QCOMPARE(db.scalar("SELECT machine_id FROM sessions").toLongLong(), kept);
        QCOMPARE(rowCount(db, "device_time_corrections"), 0);
        QCOMPARE(repo.count(profile), 1);

        QVERIFY(!repo.remove(gone));
        QVERIFY(log.contains(QtWarningMsg, "MachineRepository::remove() - no machine found with id"));
    }

    // With the manager closed every statement fails: logged with the operation's text, and
    // the neutral value comes back.
    void closedDatabase()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        MachineRepository repo;
        MachineRecord record = machine(profile, 1, "ResMed", "AirSense 10", "A1");
        record.id = repo.create(record);
        db.close();

        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QCOMPARE(repo.findById(record.id).id, qint64(0));
        QCOMPARE(repo.findByProfileAndMachineId(profile, 1).id, qint64(0));
        QCOMPARE(repo.findBySerialAndLoader("A1", "ResLoader").id, qint64(0));
        QCOMPARE(repo.findBySerialLoaderAndProfile("A1", "ResLoader", profile).id, qint64(0));
        QVERIFY(repo.findByProfile(profile).isEmpty());
        QVERIFY(repo.findAll().isEmpty());
        QVERIFY(!repo.update(record));
        QVERIFY(!repo.remove(record.id));
        QVERIFY(!repo.exists(profile, 1));
        QCOMPARE(repo.count(0), 0);
        QCOMPARE(repo.count(profile), 0);

        QStringList prefixes;
        for (const QString &line : log.messages(QtWarningMsg)) {
            if (line.startsWith("MachineRepository"))
                prefixes << line.section(':', 0, 2);
        }
        QCOMPARE(prefixes,
                 QStringList({"MachineRepository::create() failed", "MachineRepository::findById() failed",
                              "MachineRepository::findByProfileAndMachineId() failed",
                              "MachineRepository::findBySerialAndLoader() failed",
                              "MachineRepository::findBySerialLoaderAndProfile() failed",
                              "MachineRepository::findByProfile() failed", "MachineRepository::findAll() failed",
                              "MachineRepository::update() failed", "MachineRepository::remove() failed",
                              "MachineRepository::exists() failed", "MachineRepository::count() failed",
                              "MachineRepository::count() failed"}));
        QVERIFY(log.messages(QtDebugMsg).isEmpty());
        QVERIFY(db.errors().isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestMachineRepository)
#include "tst_machineRepository.moc"
