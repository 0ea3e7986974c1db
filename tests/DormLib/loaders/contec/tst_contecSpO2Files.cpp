#include "DormLib/loaders/contec/cms50Loader.h"
#include "DormLib/loaders/contec/cms50f37Loader.h"

#include "support/contec/contecFiles.h"
#include "support/messageLog.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace contecfiles;

namespace {

QString stamp(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("invalid");
}

QString today(const char *time)
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time);
}

QString samplesText(const QList<OxiSample> &samples)
{
    QStringList parts;
    for (const OxiSample &s : samples)
        parts << QStringLiteral("%1/%2").arg(s.pulse).arg(s.spo2);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Both Contec loaders read the PC software's files with one reader; they differ only where the
// date is missing from an SpO2-type file.
class TestContecSpO2Files : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir->filePath(name);
        return testfiles::writeFile(path, data) ? path : QString();
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void readsFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("cms50Start");
        QTest::addColumn<QString>("f37Start");
        QTest::addColumn<bool>("guessed");
        QTest::addColumn<QString>("samples");

        const QList<SpO2Pair> three{{97, 60}, {96, 61}, {95, 180}};
        QTest::newRow("spo2") << "night.spo2" << spo2File(SpO2Header(), three) << "2024-03-05 22:30:00"
                              << "2024-03-05 22:30:00" << false << "60/97 61/96 180/95";
        SpO2Header noDate;
        noDate.year = noDate.month = noDate.day = 0;
        QTest::newRow("spo2 without date") << "night.SpO2" << spo2File(noDate, three) << today("22:30:00")
                                           << today("00:00:00") << true << "60/97 61/96 180/95";
        SpO2Header wide;
        wide.sampleSize = 4;
        const QByteArray wideFile = spo2File(wide, QList<SpO2Pair>(100, SpO2Pair{93, 55}));
        QTest::newRow("four-byte samples")
            << "wide.spo2" << wideFile << "2024-03-05 22:30:00"
            << "2024-03-05 22:30:00" << false << QStringList(100, QStringLiteral("55/93")).join(QLatin1Char(' '));
        QTest::newRow("spo2 no reading") << "gap.spo2" << spo2File(SpO2Header(), {{97, 60}, {0x7F, 0xFF}})
                                         << "2024-03-05 22:30:00"
                                         << "2024-03-05 22:30:00" << false << "60/97 0/0";
        QTest::newRow("spo2 empty sample area") << "empty.spo2" << spo2File(SpO2Header(), {}) << "2024-03-05 22:30:00"
                                                << "2024-03-05 22:30:00" << false << "0/0";
        SpO2Header countTwo;
        countTwo.count = 2;
        // Cut short inside its second sample: the whole sample before it is read.
        QTest::newRow("spo2 odd byte at the end")
            << "odd.spo2" << spo2File(countTwo, {{97, 60}}) + char(98) << "2024-03-05 22:30:00"
            << "2024-03-05 22:30:00" << false << "60/97";
        SpO2Header badDate;
        badDate.month = 13;
        QTest::newRow("spo2 impossible date") << "bad.spo2" << spo2File(badDate, three) << today("00:00:00")
                                              << today("00:00:00") << true << "60/97 61/96 180/95";

        QTest::newRow("spor") << "night.SPOR" << oldSpoFile("03/15/21 23:05:10", three) << "2021-03-15 23:05:10"
                              << "2021-03-15 23:05:10" << false << "60/97 61/96 180/95";
        QTest::newRow("spo year 99") << "night.spo" << oldSpoFile("12/31/99 08:00:00", {{90, 70}})
                                     << "2099-12-31 08:00:00"
                                     << "2099-12-31 08:00:00" << false << "70/90";
        QTest::newRow("spo no reading") << "gap.spo" << oldSpoFile("03/15/21 23:05:10", {{0xFF, 0x7F}})
                                        << "2021-03-15 23:05:10"
                                        << "2021-03-15 23:05:10" << false << "0/0";
        QTest::newRow("spo without date") << "nodate.spo" << oldSpoFile(QString(), three) << today("00:00:00")
                                          << today("00:00:00") << true << "60/97 61/96 180/95";
        QTest::newRow("spo date not a date") << "garbled.spo" << oldSpoFile("13/45/21 99:00:00", three)
                                             << today("00:00:00") << today("00:00:00") << true << "60/97 61/96 180/95";
    }

    // Start, samples and whether the start was made up, for both loaders.
    void readsFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, cms50Start);
        QFETCH(QString, f37Start);
        QFETCH(bool, guessed);
        QFETCH(QString, samples);
        const QString path = write(name, data);

        CMS50Loader cms50;
        CMS50F37Loader f37;
        const QList<std::pair<SerialOximeter *, QString>> loaders{{&cms50, cms50Start}, {&f37, f37Start}};
        for (const auto &[loader, start] : loaders) {
            QCOMPARE(loader->Open(path), 1);
            QCOMPARE(loader->sessionRecords.size(), 1);
            QCOMPARE(stamp(loader->startTime), start);
            QCOMPARE(loader->sessionRecords.firstKey(), loader->startTime);
            QCOMPARE(loader->oxirec, loader->sessionRecords.first());
            QCOMPARE(samplesText(*loader->oxirec), samples);
            QCOMPARE(loader->hasDeviceStartTime(), !guessed);
            QVERIFY(!loader->hasPerfusion);
        }
    }

    // The file's start is the device's clock, placed in the run's zone by the night it belongs
    // to: after a change of offset at the offset of the noon before.
    void startsFollowTheDeviceClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("start"); // UTC
        QTest::addColumn<QString>("part");  // what the recording is noted by, in any zone

        const auto spo2 = [](int year, int month, int day, int hour, int minute) {
            return spo2File(SpO2Header{year, month, day, hour, minute, 0}, {{97, 60}});
        };
        QTest::newRow("Berlin on an hour, after")
            << QByteArray("Europe/Berlin") << "on.spo2" << spo2(2025, 3, 30, 3, 30) << "2025-03-30T02:30:00Z"
            << "on.spo2@20250330_033000";
        QTest::newRow("Berlin back an hour, before")
            << QByteArray("Europe/Berlin") << "before.spo2" << spo2(2025, 10, 26, 2, 30) << "2025-10-26T00:30:00Z"
            << "before.spo2@20251026_023000";
        QTest::newRow("Berlin back an hour, after")
            << QByteArray("Europe/Berlin") << "after.spo2" << spo2(2025, 10, 26, 3, 30) << "2025-10-26T01:30:00Z"
            << "after.spo2@20251026_033000";
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << "kolkata.spo2" << spo2(2025, 3, 30, 3, 30)
                                 << "2025-03-29T22:00:00Z" << "kolkata.spo2@20250330_033000";
        QTest::newRow("Lord Howe on half an hour, after")
            << QByteArray("Australia/Lord_Howe") << "after.spor" << oldSpoFile("10/05/25 03:00:00", {{97, 60}})
            << "2025-10-04T16:30:00Z" << "after.spor@20251005_030000";
    }
    void startsFollowTheDeviceClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, start);
        QFETCH(QString, part);
        TestZone in(zone);
        const QString path = write(name, data);
        CMS50Loader cms50;
        CMS50F37Loader f37;
        for (SerialOximeter *loader : QList<SerialOximeter *>{&cms50, &f37}) {
            QCOMPARE(loader->Open(path), 1);
            QCOMPARE(loader->startTime.toUTC().toString(Qt::ISODate), start);
            QCOMPARE(loader->sessionParts.size(), 1);
            QCOMPARE(loader->sessionParts.value(loader->startTime).fileName, part);
            QCOMPARE(loader->sessionParts.value(loader->startTime).size, qint64(data.size()));
        }
    }

    // Two files of the night the clocks go on: the first runs past the change, four hours on the
    // device's clock; the second, begun ten minutes after it ended and read with it beside it,
    // starts after it.
    void nightOfTwoFilesDoesNotOverlap()
    {
        TestZone in("Europe/Berlin");
        const SpO2Header evening{2025, 3, 29, 23, 0, 0};
        const SpO2Header morning{2025, 3, 30, 3, 10, 0};
        CMS50F37Loader loader;
        QCOMPARE(loader.Open(write("evening.spo2", spo2File(evening, QList<SpO2Pair>(4 * 3600)))), 1);
        const QDateTime firstEnd = loader.startTime.addSecs(loader.oxirec->size());
        QCOMPARE(firstEnd.toUTC().toString(Qt::ISODate), QStringLiteral("2025-03-30T02:00:00Z"));
        QCOMPARE(loader.Open(write("morning.spo2", spo2File(morning, {{97, 60}}))), 1);
        QCOMPARE(loader.startTime, firstEnd.addSecs(600));
    }

    // Files refused: by extension, missing, or with a header that points past the data; a second
    // file replaces what the first gave.
    void refusedFiles()
    {
        CMS50Loader cms50;
        CMS50F37Loader f37;
        MessageLog log;
        const QString good = write("good.spo2", spo2File(SpO2Header(), {{97, 60}}));
        const QString badHeader = write("beyond.spo2", spo2File(SpO2Header(), {}).left(100));
        const QString badOld = write("short.spo", QByteArray("\x02\x00", 2));
        for (SerialOximeter *loader : QList<SerialOximeter *>{&cms50, &f37}) {
            QCOMPARE(loader->Open(good), 1);
            QCOMPARE(loader->Open(write("night.spo3", oldSpoFile("03/15/21 23:05:10", {{1, 2}}))), 0);
            QVERIFY(loader->sessionRecords.isEmpty());
            QCOMPARE(loader->Open(m_dir->filePath("missing.spo")), 0);
            QCOMPARE(loader->Open(badHeader), 0);
            QCOMPARE(loader->Open(badOld), 0);
            QVERIFY(loader->sessionRecords.isEmpty());
            QCOMPARE(loader->Open("nothing"), 0);
        }
        QVERIFY(log.contains(QtWarningMsg, "Can't find the oximeter file: " + m_dir->filePath("missing.spo")));
        QVERIFY(
            log.contains(QtWarningMsg, "cms50f37 - Can't find the oximeter file: " + m_dir->filePath("missing.spo")));
        QVERIFY(log.contains(QtWarningMsg, "readContecSpO2File: header of " + badHeader + " lies beyond its end"));
        QVERIFY(
            log.contains(QtWarningMsg, "readContecSpO2File: first sample of " + badOld + " lies outside the header"));
    }

    // A marker other than 1 is only told.
    void oddMarkerStillRead()
    {
        SpO2Header odd;
        odd.marker = 2;
        const QString path = write("odd.spo2", spo2File(odd, {{97, 60}, {98, 61}}));
        CMS50Loader loader;
        MessageLog log;
        QCOMPARE(loader.Open(path), 1);
        QCOMPARE(loader.oxirec->size(), 2);
        QVERIFY(log.contains(QtWarningMsg, "oximeter file " + path + " might be odd format"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestContecSpO2Files)
#include "tst_contecSpO2Files.moc"
