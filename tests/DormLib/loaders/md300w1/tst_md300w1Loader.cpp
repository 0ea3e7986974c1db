#include "DormLib/loaders/md300w1/md300w1Loader.h"

#include "support/logCapture.h"
#include "support/md300w1/md300w1Files.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/viatom/viatomFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace md300w1files;

namespace {

const QDateTime kStart(QDate(2024, 3, 5), QTime(22, 15, 30));

// Each collected session as "seconds after kStart:samples".
QStringList sessionShapes(const SerialOximeter &oximeter)
{
    QStringList shapes;
    for (auto it = oximeter.sessionRecords.constBegin(); it != oximeter.sessionRecords.constEnd(); ++it)
        shapes << QStringLiteral("%1:%2").arg(kStart.secsTo(it.key())).arg(it.value()->size());
    return shapes;
}

// Each collected session as "start in UTC:samples".
QStringList sessionsInUtc(const SerialOximeter &oximeter)
{
    QStringList sessions;
    for (auto it = oximeter.sessionRecords.constBegin(); it != oximeter.sessionRecords.constEnd(); ++it)
        sessions << it.key().toUTC().toString(Qt::ISODate) + QLatin1Char(':') + QString::number(it.value()->size());
    return sessions;
}

} // namespace

class TestMD300W1Loader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir->filePath(name);
        return viatomfiles::writeFile(path, data) ? path : QString();
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // How the clock between records splits a file into sessions of one-second samples.
    void sessionsFromRecordTimes_data()
    {
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QStringList>("sessions");
        QTest::addColumn<int>("empty");
        QTest::newRow("a second apart") << QList<int>{0, 1, 2} << QStringList{"0:3"} << 0;
        QTest::newRow("359 s apart") << QList<int>{0, 359} << QStringList{"0:360"} << 358;
        QTest::newRow("360 s apart") << QList<int>{0, 360} << QStringList{"0:1", "360:1"} << 0;
        QTest::newRow("equal and decreasing") << QList<int>{0, 0, -5} << QStringList{"0:3"} << 0;
        QTest::newRow("two nights") << QList<int>{0, 1, 3, 40000, 40001} << QStringList{"0:4", "40000:2"} << 1;
    }

    void sessionsFromRecordTimes()
    {
        QFETCH(QList<int>, offsets);
        QFETCH(QStringList, sessions);
        QFETCH(int, empty);
        QList<DatRecord> records;
        for (int i = 0; i < offsets.size(); ++i)
            records.append(DatRecord{kStart.addSecs(offsets[i]), quint8(90 + i), quint8(60 + i)});
        MD300W1Loader loader;
        QCOMPARE(loader.Open(write("night.dat", datFile(records))), 1);
        QCOMPARE(sessionShapes(loader), sessions);
        QCOMPARE(loader.startTime, loader.sessionRecords.lastKey());
        int blanks = 0;
        for (const QList<OxiSample> *list : std::as_const(loader.sessionRecords))
            for (const OxiSample &s : *list) {
                QCOMPARE(s.perfusion, qint16(0));
                if (s.pulse == 0 && s.spo2 == 0)
                    ++blanks;
            }
        QCOMPARE(blanks, empty);
        const QList<OxiSample> &first = *loader.sessionRecords.first();
        QCOMPARE(first.first().spo2, quint8(90));
        QCOMPARE(first.first().pulse, quint8(60));
        QCOMPARE(loader.sessionRecords.last()->last().pulse, quint8(60 + offsets.size() - 1));
        QVERIFY(!loader.hasPerfusion);
        loader.resetImportData();
        QVERIFY(loader.sessionRecords.isEmpty());
        QVERIFY(!loader.oxirec);
    }

    // The device's clock runs on through a change of offset: the gaps between its records are
    // its own, each session starts where the night's offset places it and lasts as long as the
    // device counted, and the sessions of a night do not overlap.
    void sessionsAcrossAChangeOfOffset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QList<DatRecord>>("records");
        QTest::addColumn<QStringList>("sessions");

        const QDate spring(2025, 3, 30);
        const QDate autumn(2025, 10, 26);
        const QDate lordHowe(2025, 10, 5);
        const QList<DatRecord> threeMinutesAcrossThree = secondsFrom(autumn, QTime(2, 50), 540)
            + secondsFrom(autumn, QTime(3, 2), 480);
        QTest::newRow("Berlin back: 3 minutes apart at 03:00 fill")
            << QByteArray("Europe/Berlin") << threeMinutesAcrossThree << QStringList{"2025-10-26T00:50:00Z:1200"};
        QTest::newRow("Kolkata: the same records")
            << QByteArray("Asia/Kolkata") << threeMinutesAcrossThree << QStringList{"2025-10-25T21:20:00Z:1200"};
        QTest::newRow("Berlin on: 61 minutes apart at 02:00 part")
            << QByteArray("Europe/Berlin")
            << secondsFrom(spring, QTime(1, 55), 300) + secondsFrom(spring, QTime(3, 1), 240)
            << QStringList{"2025-03-30T00:55:00Z:300", "2025-03-30T02:01:00Z:240"};
        QTest::newRow("Berlin on: the second session begins after the first")
            << QByteArray("Europe/Berlin")
            << secondsFrom(spring, QTime(0, 0), 3 * 3600) + secondsFrom(spring, QTime(3, 10), 600)
            << QStringList{"2025-03-29T23:00:00Z:10800", "2025-03-30T02:10:00Z:600"};
        QTest::newRow("Lord Howe on half an hour: after the change at the night's offset")
            << QByteArray("Australia/Lord_Howe")
            << secondsFrom(lordHowe, QTime(1, 50), 600) + secondsFrom(lordHowe, QTime(2, 35), 300)
            << QStringList{"2025-10-04T15:20:00Z:600", "2025-10-04T16:05:00Z:300"};
    }
    void sessionsAcrossAChangeOfOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<DatRecord>, records);
        QFETCH(QStringList, sessions);
        TestZone in(zone);
        MD300W1Loader loader;
        QCOMPARE(loader.Open(write("night.dat", datFile(records))), 1);
        QCOMPARE(sessionsInUtc(loader), sessions);
        QDateTime end;
        for (auto it = loader.sessionRecords.constBegin(); it != loader.sessionRecords.constEnd(); ++it) {
            QVERIFY(!end.isValid() || it.key() >= end);
            end = it.key().addSecs(it.value()->size());
        }
    }

    // Each session's part of the file is its records' bytes, named after the file and its first
    // record's time on the device's clock: the same in any zone, where its start is not.
    void partsReadTheSameInAnyZone()
    {
        const QList<DatRecord> records = secondsFrom(QDate(2025, 1, 14), QTime(22, 0, 20), 30)
            + secondsFrom(QDate(2025, 1, 15), QTime(3, 0, 0), 20, 91, 70);
        const QString path = write("two.dat", datFile(records));
        QList<FileFingerprint> parts[2];
        QList<QDateTime> starts[2];
        int i = 0;
        for (const char *zone : {"Europe/Berlin", "America/New_York"}) {
            TestZone in(zone);
            MD300W1Loader loader;
            QCOMPARE(loader.Open(path), 1);
            QCOMPARE(loader.sessionParts.keys(), loader.sessionRecords.keys());
            parts[i] = loader.sessionParts.values();
            starts[i++] = loader.sessionParts.keys();
        }
        QCOMPARE(parts[0], parts[1]);
        QVERIFY(starts[0] != starts[1]);
        QStringList shapes;
        for (const FileFingerprint &part : parts[0]) {
            QVERIFY(part.isPart());
            shapes << QStringLiteral("%1:%2").arg(part.fileName).arg(part.size);
        }
        QCOMPARE(shapes, QStringList({"two.dat@2025-01-14 22:00:20:330", "two.dat@2025-01-15 03:00:00:220"}));
        QVERIFY(parts[0][0].hash != parts[0][1].hash);
    }

    // The file's length against its count, and the years its byte gives.
    void fileEdges_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QStringList>("starts");

        const QList<DatRecord> two{{kStart, 95, 61}, {kStart.addSecs(1), 96, 62}};
        const QByteArray full = datFile(two);
        QTest::newRow("count 0, 3 bytes") << datFile({}) << 1 << QStringList();
        // Cut short: the whole records it holds are read, with a warning.
        QTest::newRow("a byte short") << full.chopped(1) << 1 << QStringList{"2024-03-05 22:15:30"};
        QTest::newRow("2 bytes") << full.left(2) << 0 << QStringList();
        QTest::newRow("bytes after the records") << full + QByteArray(5, '\x7f') << 1
                                                 << QStringList{"2024-03-05 22:15:30"};
        QTest::newRow("count below the records") << datFile(two, 1) << 1 << QStringList{"2024-03-05 22:15:30"};
        QTest::newRow("year 99") << datFile({{QDateTime(QDate(2099, 1, 2), QTime(3, 4, 5))}}) << 1
                                 << QStringList{"2099-01-02 03:04:05"};
        QByteArray badMonth = full;
        badMonth[3 + 4] = 13;
        QTest::newRow("month 13 skipped") << badMonth << 1 << QStringList{"2024-03-05 22:15:31"};
    }

    void fileEdges()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, opened);
        QFETCH(QStringList, starts);
        MD300W1Loader loader;
        LogCapture log;
        const QString path = write("night.DAT", data);
        QCOMPARE(loader.Open(path), opened);
        QStringList found;
        for (const QDateTime &start : loader.sessionRecords.keys())
            found << start.toString("yyyy-MM-dd HH:mm:ss");
        QCOMPARE(found, starts);
        if (!opened)
            QCOMPARE(log.count(QtWarningMsg,
                               "MD300W1Loader::readDatFile: " + path + " could not be read: it holds no header"),
                     1);
        if (QByteArray(QTest::currentDataTag()) == "a byte short")
            QCOMPARE(log.count(QtWarningMsg,
                               "MD300W1Loader::readDatFile: " + path
                                   + " is cut short: it holds 1 of the 2 records its header gives"),
                     1);
    }

    // The wizard's words, the paths read and refused, and the missing file.
    void openRequests()
    {
        MD300W1Loader loader;
        const QString dat = write("a.dat", datFile({{kStart}}));
        QCOMPARE(loader.Open(dat), 1);
        QCOMPARE(loader.Open("import"), 1);
        QCOMPARE(loader.status(), 1);
        const QDateTime before = QDateTime::currentDateTime();
        QCOMPARE(loader.Open("live"), 1);
        QCOMPARE(loader.status(), 2);
        QVERIFY(loader.startTime >= before.addSecs(-1));
        // Live and import leave what a file gave.
        QCOMPARE(loader.sessionRecords.size(), 1);
        QVERIFY(loader.oxirec == loader.sessionRecords.first());

        QCOMPARE(loader.Open("IMPORT"), 0);
        QCOMPARE(loader.Open(write("a.dat.bak", datFile({{kStart.addDays(1)}}))), 0);
        QCOMPARE(loader.sessionRecords.size(), 1);

        LogCapture log;
        const QString missing = m_dir->filePath("missing.dat");
        QCOMPARE(loader.Open(missing), 0);
        QCOMPARE(log.count(QtDebugMsg, "File does not exist:  " + missing), 1);
        QVERIFY(log.problems().join('\n').contains("Could not find the oximeter file:"));
    }

    // Identity, and no import that stores nothing while saying it did.
    void identityAndFileImport()
    {
        MD300W1Loader loader;
        QCOMPARE(loader.loaderName(), QStringLiteral("MD300W1"));
        QCOMPARE(loader.machineType(), MT_OXIMETER);
        QVERIFY(!loader.Detect(m_dir->path()));
        const MachineInfo info = loader.defaultInfo();
        QCOMPARE(info.brand, QStringLiteral("ChoiceMMed"));
        QCOMPARE(info.model, QStringLiteral("MD300W1 Oximeter"));
        QCOMPARE(info.series, QStringLiteral("MD300"));
        QCOMPARE(info.dataversion, 1);
        QVERIFY(info.serial.isEmpty());
        QCOMPARE(loader.sampleIntervalMs(), 1000);
        QVERIFY(loader.hasDeviceStartTime());
        const QString dat = write("a.dat", datFile({{kStart}}));
        QCOMPARE(loader.OpenFiles({dat}), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestMD300W1Loader)
#include "tst_md300w1Loader.moc"
