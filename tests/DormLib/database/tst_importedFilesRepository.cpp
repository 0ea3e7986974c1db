// The rows of imported_files of both kinds of loader: nights by date, and units by name with
// their parts and read-through files.

#include <QtTest>

#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/import/importedFiles.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"

using namespace recordedrows;

namespace {

qint64 addMachine(qint64 profile, const QString &serial)
{
    MachineRecord record;
    record.profile_id = profile;
    record.machine_id = 7;
    record.loader_name = QStringLiteral("Viatom");
    record.machine_type = 2;
    record.serial_number = serial;
    return MachineRepository().create(record);
}

} // namespace

class TestImportedFilesRepository : public QObject
{
    Q_OBJECT

private slots:
    // A machine's nights (dates) and units (other names) live side by side: the nights' reader
    // sees only the nights, and each kind is replaced without touching the other.
    void nightsAndUnitsKeepTheirMeaning()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 machine = addMachine(addProfile(db, "Jo"), QStringLiteral("A"));
        ImportedFilesRepository repo;
        const FileFingerprint edf{QStringLiteral("20250301_223000_BRP.edf"), 1000, 1741000000000, "0a0b0c0d"};
        QVERIFY(repo.replaceNights(machine, {{QDate(2025, 3, 1), {edf}}}));
        const FileFingerprint part = ImportedFiles::ofPart(QStringLiteral("zeodata.csv"), "a row");
        const FileFingerprint whole{QStringLiteral("zeodata.csv"), 4000, 1741000000001, "01020304"};
        QVERIFY(repo.replaceSources(machine, {{QStringLiteral("1330646400"), {part}}, {QString(), {whole}}}));

        const QMap<QDate, QList<FileFingerprint>> nights = repo.findByMachine(machine);
        QCOMPARE(nights.keys(), QList<QDate>{QDate(2025, 3, 1)});
        QCOMPARE(nights.value(QDate(2025, 3, 1)), QList<FileFingerprint>{edf});

        const QMap<QString, QList<FileFingerprint>> units = repo.findSources(machine);
        QCOMPARE(units.keys(), (QStringList{"", "1330646400", "2025-03-01"}));
        QCOMPARE(units.value(QStringLiteral("1330646400")), QList<FileFingerprint>{part});
        QVERIFY(units.value(QStringLiteral("1330646400")).first().isPart());
        QCOMPARE(units.value(QString()), QList<FileFingerprint>{whole});

        // A unit dropped goes alone.
        QVERIFY(repo.replaceSources(machine, {}, {QStringLiteral("1330646400")}));
        QCOMPARE(repo.findSources(machine).keys(), (QStringList{"", "2025-03-01"}));
    }

    // What a run read takes effect for the lookups at once and in the database with store: a
    // part is found by its bytes, a unit of a file by the file's name, a file read through by
    // its size and time; a unit that is gone takes its parts with it.
    void sourcesOfARun()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 machine = addMachine(addProfile(db, "Jo"), QStringLiteral("A"));
        const QString file = db.dir() + QStringLiteral("/export.csv");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write("header\nrow one\nrow two\n") > 0);
        out.close();
        const QFileInfo info(file);

        ImportedSources sources;
        sources.load(machine);
        const FileFingerprint one = ImportedFiles::ofPart(info.fileName(), "row one");
        const FileFingerprint two = ImportedFiles::ofPart(info.fileName(), "row two");
        sources.setSources(QStringLiteral("1"), {one});
        sources.setSources(QStringLiteral("2"), {two});
        sources.noteReadThrough(ImportedFiles::of(info));
        QCOMPARE(sources.unitOfPart(two), QStringLiteral("2"));
        QVERIFY(sources.store(machine));

        ImportedSources again;
        again.load(machine);
        QCOMPARE(again.unitOfPart(one), QStringLiteral("1"));
        QCOMPARE(again.unitOfPart(ImportedFiles::ofPart(info.fileName(), "row 2")), QString());
        const auto all = [](const QString &) { return true; };
        QVERIFY(again.unchangedSinceReadThrough(info, all));
        // A unit read from the file that is no longer held makes the file worth reading.
        QVERIFY(!again.unchangedSinceReadThrough(info, [](const QString &unit) { return unit != "2"; }));
        QCOMPARE(again.unitsOfFile(info.fileName()).size(), 2);

        again.drop(QStringLiteral("2"));
        QCOMPARE(again.unitOfPart(two), QString());
        QVERIFY(again.store(machine));
        ImportedSources third;
        third.load(machine);
        QCOMPARE(third.unitsOfFile(info.fileName()), QStringList{"1"});

        // The file grown: no longer as it was read.
        QVERIFY(out.open(QIODevice::Append) && out.write("row three\n") > 0);
        out.close();
        QVERIFY(!third.unchangedSinceReadThrough(QFileInfo(file), all));

        // A file that cannot be read has no hash: it is left out, and the run's other sources are stored.
        const QString unreadable = db.dir() + QStringLiteral("/folder.csv");
        QVERIFY(QDir().mkpath(unreadable));
        const FileFingerprint none = ImportedFiles::of(QFileInfo(unreadable));
        QVERIFY(none.hash.isNull());
        third.setSources(QStringLiteral("3"), {one, none});
        third.noteReadThrough(none);
        QVERIFY(third.store(machine));
        ImportedSources fourth;
        fourth.load(machine);
        QCOMPARE(fourth.unitOfPart(one), QStringLiteral("3"));
        QVERIFY(!fourth.fileOf(QStringLiteral("3"), QStringLiteral("folder.csv")));
        QVERIFY(!fourth.unchangedSinceReadThrough(QFileInfo(unreadable), all));
    }

    // Records gathered field by field give the same part for the same values only.
    void partRecordsOfValues()
    {
        PartRecords a;
        a << qint32(3) << QStringLiteral("x") << 2.5;
        PartRecords b;
        b << qint32(3) << QStringLiteral("x") << 2.5;
        PartRecords c;
        c << qint32(3) << QStringLiteral("y") << 2.5;
        QCOMPARE(a.part("f"), b.part("f"));
        QVERIFY(a.part("f").hash != c.part("f").hash);
        QVERIFY(a.part("f").isPart());
    }

    // A device's wall-clock time is noted with the bytes earlier versions noted for the local
    // date-time they read it into, in whatever zone they ran: what they noted names the same
    // records. So is a time of the hour the clocks go back over.
    void wallClockAsEarlierVersionsNotedIt_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("device");
        for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
            QTest::addRow("%s, a night", zone)
                << QByteArray(zone) << QDateTime(QDate(2025, 1, 10), QTime(22, 5), Qt::UTC);
            QTest::addRow("%s, 02:30 on 26 October", zone)
                << QByteArray(zone) << QDateTime(QDate(2025, 10, 26), QTime(2, 30, 15, 250), Qt::UTC);
        }
        QTest::newRow("no time") << QByteArray("Europe/Berlin") << QDateTime();
    }
    void wallClockAsEarlierVersionsNotedIt()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, device);
        TestZone in(zone);
        PartRecords noted;
        noted.wallClock(device) << qint32(7);
        PartRecords earlier;
        earlier << (device.isValid() ? QDateTime(device.date(), device.time()) : QDateTime()) << qint32(7);
        QCOMPARE(noted.part("f"), earlier.part("f"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestImportedFilesRepository)
#include "tst_importedFilesRepository.moc"
