// prisma SMART, SOFT and LINE cards: identity, the session files found, the sessions built from
// them and whole imports.
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/prisma/prismaChannels.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/peakMemory.h"
#include "support/prisma/prismaCard.h"
#include "support/prisma/prismaStored.h"
#include "support/rawZip.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using prismacard::DeviceEvent;
using prismacard::RespEvent;

namespace {

const QString kSerial = QStringLiteral("1A2B");
const QDateTime kStart(QDate(2024, 3, 1), QTime(22, 30), EDFInfo::timeZone);

SessionID idOf(int number)
{
    return SessionID(number);
}

// Bytes deflate can do nothing with.
QByteArray sampleNoise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return bytes;
}

} // namespace

class TestPrismaLoader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<LoaderImportFixture> m_fixture;
    int m_cards = 0;

    LoaderImportFixture &f() { return *m_fixture; }
    QString newCard() { return m_tmp.filePath(QStringLiteral("card%1").arg(++m_cards)); }

    QStringList events(SessionID id, ChannelID channel)
    {
        return prismastored::events(f().machine(kSerial), id, channel);
    }

    int importOne(const QList<DeviceEvent> &settings, const QList<RespEvent> &respEvents = {}, int minutes = 10)
    {
        prismacard::Session s{1, prismacard::eventFile(settings, respEvents),
                              prismacard::nightSignal(kStart, minutes)};
        const QString card = newCard();
        if (!prismacard::writeSmartCard(card, kSerial, {s}))
            return -100;
        return f().import(card);
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        PrismaLoader().registerChannels();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_fixture = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_fixture->open(std::make_unique<PrismaLoader>()));
    }
    void cleanup() { m_fixture.reset(); }

    void identity_data()
    {
        QTest::addColumn<QString>("kind"); // "smart", "line" or "both"
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("expected"); // model|modelnumber|serial|series|properties, empty: none
        QTest::newRow("smart") << "smart"
                               << QByteArray(R"({"devid":"0x92","dev":{"sn":"1A2B","hwversion":"3"}})")
                               << "Prisma Smart|0x92|1A2B|3|cica=mica";
        QTest::newRow("devid as a number") << "smart" << QByteArray(R"({"devid":146,"dev":{"sn":"1A2B"}})")
                                           << "Unknown Model||1A2B||cica=mica";
        QTest::newRow("model numbers match exactly") << "smart" << QByteArray(R"({"devid":"0X92","dev":{"sn":"1"}})")
                                                     << "Unknown Model|0X92|1||cica=mica";
        QTest::newRow("not JSON") << "smart" << QByteArray("{{") << "Unknown Model||||cica=mica";
        QTest::newRow("both files: smart wins")
            << "both" << QByteArray(R"({"devid":"0x91","dev":{"sn":"77"}})") << "Prisma Soft|0x91|77||cica=mica";
        const auto line = [](const char *body) {
            return QByteArray("<?xml version=\"1.0\"?><Device>") + body + "</Device>";
        };
        QTest::newRow("line") << "line"
                              << line(R"(<DeviceType v="22"/><A><DeviceSerialNumber v="X9"/></A>)"
                                      R"(<FWVersion v="1"/><FWRevision v="4"/>)")
                              << "prisma25S|22|X9||cica=mica,firmware=1.4";
        QTest::newRow("line revision alone") << "line"
                                             << line(R"(<DeviceType v="10"/><DeviceSerialNumber v="X9"/>)"
                                                     R"(<FWRevision v="4"/>)")
                                             << "prisma20A|10|X9||cica=mica";
        QTest::newRow("line without type") << "line" << line(R"(<DeviceSerialNumber v="X9"/>)")
                                           << "Unknown Model||X9||cica=mica";
        QTest::newRow("line without serial") << "line" << line(R"(<DeviceType v="22"/><DeviceSerialNumber/>)")
                                             << "";
        QTest::newRow("line, XML broken") << "line" << QByteArray("<Device><DeviceType") << "";
        QTest::newRow("line, entry in capitals") << "capitals" << line(R"(<DeviceSerialNumber v="X9"/>)")
                                                 << "Unknown Model||X9||cica=mica";
    }
    void identity()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, config);
        QFETCH(QString, expected);
        const QString card = newCard();
        if (kind == "smart" || kind == "both")
            QVERIFY(testfiles::writeFile(card + "/config.pscfg", config));
        if (kind == "both")
            QVERIFY(prismacard::writeLineCard(card, "L1", {}));
        if (kind == "line" || kind == "capitals") {
            const QString entry = kind == "line" ? "mnt/flash/conf/device.xml" : "MNT/FLASH/CONF/DEVICE.XML";
            QVERIFY(prismacard::writeZip(card + "/config.pcfg", {{entry, config}}));
        }
        PrismaLoader loader;
        const MachineInfo info = loader.PeekInfo(card);
        QStringList properties;
        for (auto it = info.properties.cbegin(); it != info.properties.cend(); ++it)
            properties << it.key() + "=" + it.value();
        properties.sort();
        const QString got = info.type == MT_UNKNOWN ? QString()
                                                    : QStringList{info.model, info.modelnumber, info.serial,
                                                                  info.series, properties.join(',')}
                                                          .join('|');
        QCOMPARE(got, expected);
        if (!expected.isEmpty()) {
            QCOMPARE(info.loadername, QStringLiteral("Prisma"));
            QCOMPARE(info.brand, QStringLiteral("Löwenstein"));
        }
    }

    void configFolderOneLevelDown()
    {
        const QString upper = newCard();
        QVERIFY(testfiles::writeFile(upper + "/b/config.pscfg", R"({"devid":"0x92","dev":{"sn":"2"}})"));
        QVERIFY(testfiles::writeFile(upper + "/a/readme.txt", "x"));
        PrismaLoader loader;
        QVERIFY(!loader.Detect(upper));
        QCOMPARE(loader.findConfigFolder(upper), QDir(upper).absoluteFilePath("b"));
        QCOMPARE(loader.PeekInfo(upper).serial, QStringLiteral("2"));
    }

    void serialFolderName_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("folder");
        QTest::newRow("hex") << "1A2B" << "0000006699";
        QTest::newRow("blanks and 0x") << "  0x1a2b" << "0000006699";
        QTest::newRow("stops at a non-digit") << "1A2BZ9" << "0000006699";
        QTest::newRow("sign inside the width") << "FFFFFFFF" << "-000000001";
        QTest::newRow("no number") << "Z1" << "";
    }
    void serialFolderName()
    {
        QFETCH(QString, serial);
        QFETCH(QString, folder);
        QCOMPARE(PrismaLoader::serialFolderName(serial), folder);
    }

    void sessionFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QString>("expected"); // "event 12", "signal 3", "" for none
        QTest::newRow("folder event") << "event_12.xml" << false << "event 12";
        QTest::newRow("folder, any case") << "EVENT_012.XML" << false << "event 12";
        QTest::newRow("folder signal") << "Signal_3.wmedf" << false << "signal 3";
        QTest::newRow("folder, no number") << "event_x.xml" << false << "event 0";
        QTest::newRow("folder, other") << "summary.xml" << false << "";
        QTest::newRow("archive event") << "x/event_000123.xml" << true << "event 123";
        QTest::newRow("archive, six characters") << "event_123.xml" << true << "event 0";
        QTest::newRow("archive signal") << "signal_000004.wmedf" << true << "signal 4";
        QTest::newRow("archive, case counts") << "EVENT_000001.XML" << true << "";
    }
    void sessionFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, archive);
        QFETCH(QString, expected);
        int number = -1;
        bool isEvent = false;
        const bool known = archive ? PrismaLoader::archiveEntrySession(name, number, isEvent)
                                   : PrismaLoader::folderFileSession(name, number, isEvent);
        QCOMPARE(known ? QStringLiteral("%1 %2").arg(isEvent ? "event" : "signal").arg(number) : QString(), expected);
    }

    // A SMART card imports end to end, the card is backed up, and importing it again adds nothing.
    void smartCardImport()
    {
        const QString card = newCard();
        QVERIFY(prismacard::writeSmartCard(card, kSerial, prismacard::nights(QDate(2024, 3, 1), 3)));
        QCOMPARE(f().import(card), 3);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 3);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM machines WHERE loader_name = 'Prisma' AND serial_number = '1A2B'"),
                 1);
        QCOMPARE(f().eventCount(2, 0x1101), 3600); // MaskPressure, 1 a second
        QCOMPARE(f().eventCount(2, 0x1100), 18000); // FlowRate, 5 a second
        QCOMPARE(events(2, ch::Obstructive), (QStringList{"601:12/2"}));
        const QString backup = f().machine(kSerial)->getBackupPath() + QDir(card).dirName();
        QVERIFY(QFileInfo::exists(backup + "/config.pscfg"));
        QVERIFY(QFileInfo::exists(backup + "/0000006699/0000/signal_3.wmedf"));

        auto before = f().snapshot();
        QCOMPARE(f().import(card), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
        // Opening the profile again stores its channel states; the import after it adds nothing.
        if (!findLoader(QStringLiteral("Prisma")))
            registerLoader(new PrismaLoader);
        QVERIFY(f().reopen());
        before = f().snapshot();
        QCOMPARE(f().import(card), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
        // The backup is a card of its own and imports nothing new either.
        QCOMPARE(f().import(backup), 0);
    }

    // The backup follows the card: a file that changed replaces its copy once the import is
    // kept, and one that cannot be read leaves its copy as it was.
    void backupFollowsTheCard()
    {
        const QString card = newCard();
        QList<prismacard::Session> sessions = prismacard::nights(QDate(2024, 3, 1), 2, 10);
        QVERIFY(prismacard::writeSmartCard(card, kSerial, sessions));
        QCOMPARE(f().import(card), 2);
        const QString files = card + "/0000006699/0000/";
        const QString backup = f().machine(kSerial)->getBackupPath() + QDir(card).dirName() + "/0000006699/0000/";
        sessions[0].events = prismacard::eventFile({{0, 6, 1}}, {{101, 6000, 120, 2}});
        QVERIFY(testfiles::writeFile(files + "event_1.xml", sessions[0].events));
        QVERIFY(testfiles::writeFile(files + "signal_2.wmedf", QByteArray()));
        QCOMPARE(f().import(card), 1);
        QCOMPARE(f().skippedFiles().size(), 1);
        QCOMPARE(testfiles::readFile(backup + "event_1.xml"), sessions[0].events);
        QCOMPARE(testfiles::readFile(backup + "signal_2.wmedf"), sessions[1].signalData);
    }

    // The device counter reset: the card holds its recording 1 of 14 May, another recording 1 and
    // a new recording 2, each in a folder of its day, the 14 May one stored by an earlier import or
    // not. The stored one, else the first folder's, is kept and recording 2 stored; the other
    // recording 1 is skipped and said by its files on every run, and nothing else changes. A
    // rebuild reads the 14 May recording from the backup again and says the other one as well.
    void counterResetKeepsTheFirst_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("stored before the reset") << true;
        QTest::newRow("never imported before") << false;
    }
    void counterResetKeepsTheFirst()
    {
        QFETCH(bool, storedBefore);
        const QString card = newCard();
        const QString serialFolder = card + QStringLiteral("/0000006699/");
        // Each file changed when the device wrote it, at the end of its night: files of one name and
        // size written within one tick of the clock would pass for each other.
        const auto write = [&](const QString &folder, int number, const QDateTime &start) {
            bool written = true;
            for (const auto &[name, bytes] :
                 {std::pair{QStringLiteral("/signal_%1.wmedf"), prismacard::nightSignal(start, 10)},
                  std::pair{QStringLiteral("/event_%1.xml"), prismacard::eventFile({{0, 6, 1}})}}) {
                const QString path = serialFolder + folder + name.arg(number);
                QFile file(path);
                written = written && testfiles::writeFile(path, bytes) && file.open(QIODevice::ReadWrite)
                    && file.setFileTime(start.addSecs(600), QFileDevice::FileModificationTime);
            }
            return written;
        };
        const QDateTime storedStart(QDate(2026, 5, 14), QTime(22, 0), EDFInfo::timeZone);
        QVERIFY(prismacard::writeSmartCard(card, kSerial, {}));
        QVERIFY(write(QStringLiteral("20260514"), 1, storedStart));
        QMap<QString, QStringList> stored;
        if (storedBefore) {
            QCOMPARE(f().import(card), 1);
            stored = f().snapshot();
        }

        QVERIFY(write(QStringLiteral("20260601"), 1, QDateTime(QDate(2026, 6, 1), QTime(22, 0), EDFInfo::timeZone)));
        QVERIFY(write(QStringLiteral("20260602"), 2, QDateTime(QDate(2026, 6, 2), QTime(22, 0), EDFInfo::timeZone)));
        // Its files where they were read, and the kept one's start.
        const auto saysIt = [&](const QString &root) {
            const QString &text = f().skippedRecordings();
            return text.startsWith(QStringLiteral("The recording starting Mon Jun 1 2026 22:00:00 in "
                                                  "%1signal_1.wmedf, %1event_1.xml was not stored: the recording "
                                                  "starting Thu May 14 2026 22:00:00")
                                       .arg(root + QStringLiteral("/0000006699/20260601/")))
                && text.contains(QStringLiteral("(id 1 of machine %1)").arg(kSerial))
                && !text.contains(QStringLiteral("more recording"));
        };
        QMap<QString, QStringList> kept;
        for (int run = 1; run <= 3; ++run) {
            QCOMPARE(f().import(card), run == 1 ? (storedBefore ? 1 : 2) : 0);
            QVERIFY2(saysIt(card), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(f().skippedRecordings())));
            if (run > 1) {
                QCOMPARE(storedtables::difference(kept, f().snapshot()), QString());
                continue;
            }
            Machine *m = f().machine(kSerial);
            QVERIFY(m->SessionExists(2));
            QCOMPARE(m->SessionExists(1)->first(), storedStart.toMSecsSinceEpoch());
            kept = f().snapshot();
            for (const QString &row : stored.value(QStringLiteral("sessions")))
                QVERIFY2(kept.value(QStringLiteral("sessions")).contains(row), qPrintable(row));
        }

        QVERIFY(f().rebuild(kSerial) >= 0);
        QVERIFY(f().keptSessions().isEmpty());
        QVERIFY2(saysIt(f().machine(kSerial)->getBackupPath() + QDir(card).dirName()),
                 qPrintable(f().skippedRecordings()));
        QCOMPARE(storedtables::difference(kept, f().snapshot()), QString());
        QCOMPARE(f().import(card), 0);
        QVERIFY2(saysIt(card), qPrintable(f().skippedRecordings()));
        QCOMPARE(storedtables::difference(kept, f().snapshot()), QString());
    }

    // A session folder copied beside itself holds the same recordings: each is stored once and
    // nothing is said, then or on the next run.
    void copiedFolderStoresItOnce()
    {
        const QString card = newCard();
        QVERIFY(prismacard::writeSmartCard(card, kSerial, prismacard::nights(QDate(2024, 3, 1), 2)));
        const QString folder = card + QStringLiteral("/0000006699/0000/");
        const QString copy = card + QStringLiteral("/0000006699/0000 copy/");
        QVERIFY(QDir().mkpath(copy));
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(QFile::copy(folder + name, copy + name));
        QCOMPARE(f().import(card), 2);
        QCOMPARE(f().skippedRecordings(), QString());
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 2);
        const auto before = f().snapshot();
        QCOMPARE(f().import(card), 0);
        QCOMPARE(f().skippedRecordings(), QString());
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
    }

    void lineCardImport()
    {
        const QString card = newCard();
        QVERIFY(prismacard::writeLineCard(card, "L77", prismacard::nights(QDate(2024, 4, 1), 2)));
        QCOMPARE(f().import(card), 2);
        Machine *m = f().machine("L77");
        QVERIFY(m);
        QCOMPARE(m->getInfo().model, QStringLiteral("prisma25S"));
        QCOMPARE(f().eventCount(1, 0x1100), 18000);
        const auto before = f().snapshot();
        QCOMPARE(f().import(card), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
    }

    // A therapy archive is bounded as backup packages are: an entry that claims to inflate more
    // than 1000 times, entries that claim more than 16 GiB in all, or entries sharing their data
    // refuse the archive before anything is inflated.
    void hostileTherapyArchives_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("reason");
        QTest::newRow("16 entries of 400 MiB of zeros")
            << "zeros" << "its entry therapy/signal_000001.wmedf would inflate from ";
        QTest::newRow("17 entries claiming 1 GiB each")
            << "claims" << "its entries would unpack to more than 16384 MB";
        QTest::newRow("entries sharing their data")
            << "shared" << "its entries therapy/signal_000001.wmedf and therapy/event_000001.xml share their data";
    }
    void hostileTherapyArchives()
    {
        QFETCH(QString, shape);
        QFETCH(QString, reason);
        const QString card = newCard();
        QVERIFY(prismacard::writeLineCard(card, "L77", {}));
        QList<rawzip::Entry> entries;
        for (int n = 1; n <= (shape == "zeros" ? 16 : shape == "claims" ? 17 : 1); ++n) {
            const QString name = QStringLiteral("therapy/signal_%1.wmedf").arg(n, 6, 10, QLatin1Char('0'));
            if (shape == "zeros")
                entries.append({name, {}, false, qint64(400) << 20, 0, 9});
            else if (shape == "claims")
                entries.append({name, sampleNoise(1536 * 1024, n), false, 0, 0, 9, rawzip::Entry::NoZip64, 0, -1,
                                qint64(1) << 30});
            else
                entries.append({name, prismacard::nightSignal(kStart, 10)});
        }
        if (shape == "shared")
            entries.append({"therapy/event_000001.xml", {}, false, 0, 0, 9, rawzip::Entry::NoZip64, 0, 0});
        const QString archive = card + "/therapy.pdat";
        QVERIFY(rawzip::write(archive, entries));
        QVERIFY(QFileInfo(archive).size() < 32 * 1024 * 1024);

        LogCapture log;
        peakmemory::reset();
        QCOMPARE(f().import(card), 0);
        const qint64 peak = peakmemory::kilobytes();
        QVERIFY2(peak > 0 && peak < 512 * 1024, qPrintable(QString::number(peak)));
        QCOMPARE(f().skippedFiles().size(), 1);
        QCOMPARE(f().skippedFiles().first().path, archive);
        QVERIFY2(f().skippedFiles().first().reason.startsWith(reason), qPrintable(f().skippedFiles().first().reason));
        QCOMPARE(f().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
    }

    // The sessions of a therapy archive are read one at a time, each holding its own entries
    // only, however many tasks run: sixteen signal entries of 64 MiB (none a recording) never
    // take a gigabyte at once.
    void therapySessionsOneAtATime_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one after another") << 1;
        QTest::newRow("eight tasks at once") << 8;
    }
    void therapySessionsOneAtATime()
    {
        QFETCH(int, threads);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int poolThreads = pool->maxThreadCount();
        appSettings->setEnableMultithreading(threads > 1);
        pool->setMaxThreadCount(threads);
        const auto restored = qScopeGuard([pool, poolThreads] {
            appSettings->setEnableMultithreading(false);
            pool->setMaxThreadCount(poolThreads);
        });
        const QString card = newCard();
        QVERIFY(prismacard::writeLineCard(card, "L77", {}));
        QList<rawzip::Entry> entries;
        for (int n = 1; n <= 16; ++n)
            entries.append({QStringLiteral("therapy/signal_%1.wmedf").arg(n, 6, 10, QLatin1Char('0')), {}, false,
                            qint64(64) << 20, 'x', 1});
        QVERIFY(rawzip::write(card + "/therapy.pdat", entries));
        LogCapture log;
        peakmemory::reset();
        const qint64 before = peakmemory::kilobytes();
        QCOMPARE(f().import(card), 0);
        const qint64 peak = peakmemory::kilobytes();
        QVERIFY2(peak - before < 200 * 1024, qPrintable(QString::number(peak - before)));
        // Each was read, and named as no recording.
        QCOMPARE(log.texts(QtWarningMsg).filter("its entry therapy/signal_").size(), 16);
    }

    // Settings of the two parameter families.
    void settings_data()
    {
        QTest::addColumn<QList<DeviceEvent>>("parameters");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first family, CPAP")
            << QList<DeviceEvent>{{0, 6, 1},  {0, 9, 1999}, {0, 10, 1200}, {0, 11, 400}, {0, 12, 500}, {0, 13, 2},
                                  {0, 16, 3}, {0, 17, 1},   {0, 18, 30},   {0, 19, 10},  {0, 21, 150}, {0, 38, 1999}}
            << "PAPMode=1,PressureMax=12,PressureMin=19.99,PrismaMode=1,Prisma_AutoStart=1,Prisma_HumidLevel=3,"
               "Prisma_PMaxOA=19,Prisma_PSoft=5,Prisma_PSoft_Min=4,Prisma_SoftPAP=2,Prisma_Softstart_Time=10,"
               "Prisma_Softstart_TimeMax=30,Prisma_TubeType=15";
        QTest::newRow("first family, APAP without P15")
            << QList<DeviceEvent>{{0, 6, 2}}
            << "PAPMode=2,PressureMax=0,PressureMin=0,Prisma_AutoStart=0,Prisma_PMaxOA=0,Prisma_PSoft=0,"
               "Prisma_PSoft_Min=0,Prisma_SoftPAP=0,Prisma_Softstart_Time=0,Prisma_Softstart_TimeMax=0";
        // The tube type of the second family is parameter 1091, whether or not 21 is there.
        QTest::newRow("second family, CPAP")
            << QList<DeviceEvent>{{0, 1003, 0}, {0, 1201, 950}, {0, 1091, 220}, {0, 1084, 1}, {0, 1123, 1},
                                  {0, 1125, 400}, {0, 1127, 15}}
            << "PAPMode=1,Pressure=9.5,PrismaMode=1,Prisma_AutoStart=1,Prisma_SoftPAP=1,Prisma_Softstart_Pressure=4,"
               "Prisma_Softstart_Time=15,Prisma_TubeType=22";
        QTest::newRow("second family, APAP dyn")
            << QList<DeviceEvent>{{0, 1003, 1}, {0, 1209, 2}, {0, 1201, 500}, {0, 1199, 1500}}
            << "PAPMode=2,PressureMax=15,PressureMin=5,PrismaMode=3,Prisma_AutoStart=0,Prisma_SoftPAP=0,"
               "Prisma_Softstart_Pressure=0,Prisma_Softstart_Time=0";
        QTest::newRow("second family, mode 2 warns")
            << QList<DeviceEvent>{{0, 1003, 2}}
            << "CPAP_EEPAPHi=0,CPAP_EEPAPLo=0,EPAP=0,IPAP=0,IPAPHi=0,PAPMode=6,PSMax=0,PSMin=0,PrismaMode=6,"
               "Prisma_AutoStart=0,Prisma_Softstart_Pressure=0,Prisma_Softstart_Time=0,Prisma_Warning=2";
        QTest::newRow("second family, mode 10")
            << QList<DeviceEvent>{{0, 1003, 10}, {0, 1154, 1}, {0, 1201, 400}, {0, 1139, 600}}
            << "CPAP_EEPAPHi=6,CPAP_EEPAPLo=0,EPAP=6,EPAPLo=4,IPAP=0,IPAPHi=0,PAPMode=9,PS=0,PSMax=0,PSMin=0,"
               "Prisma_AutoStart=0,Prisma_BiSoft=1,Prisma_Softstart_Pressure=0,Prisma_Softstart_Time=0,"
               "Prisma_Warning=1";
        QTest::newRow("second family, mode 8") << QList<DeviceEvent>{{0, 1003, 8}} << "PrismaMode=4";
        QTest::newRow("humidifier off") << QList<DeviceEvent>{{0, 1003, 8}, {0, 1083, 4}, {0, 271, 0}}
                                        << "PrismaMode=4,Prisma_HumidLevel=0";
        QTest::newRow("neither family") << QList<DeviceEvent>{{0, 5, 1}, {1, 6, 1, 0}} << "";
        QTest::newRow("a DeviceEvent without id is a setting")
            << QList<DeviceEvent>{{0, 1003, 8}, {7, 1003, 9}} << "PrismaMode=4";
    }
    void settings()
    {
        QFETCH(QList<DeviceEvent>, parameters);
        QFETCH(QString, expected);
        QCOMPARE(importOne(parameters), 1);
        QCOMPARE(prismastored::settings(idOf(1)), expected);
    }

    // Respiratory events stamped at their end with duration and strength; the humidifier running
    // empty in pieces of at most 30000 s; durations kept within 16 bits.
    void events()
    {
        const QList<RespEvent> resp{{101, 1234, 57, 3}, {103, 600, 100, 1}, {106, 300, 50, 2},
                                    {111, 900, 80, 1},  {4, 2000, 1200, 0}, {161, 3000, 999999, 1},
                                    {999, 100, 10, 1}};
        QCOMPARE(importOne({{0, 6, 1}, {0, 271, 1}}, resp, 610), 1);
        QCOMPARE(events(1, ch::Obstructive), (QStringList{"123.4:5/3"}));
        // In the order of the ids given.
        QCOMPARE(events(1, ch::Apnea), (QStringList{"60:10/1", "30:5/2"}));
        QCOMPARE(events(1, ch::ObstructiveHypopnea), (QStringList{"90:8/1"}));
        QCOMPARE(events(1, prismach::eS), (QStringList{"200:120/0"}));
        QCOMPARE(events(1, prismach::CriticalLeak), (QStringList{"300:32767/1"}));
        QCOMPARE(events(1, ch::ClearAirway), QStringList());
        QCOMPARE(events(1, prismach::HumidEmpty), (QStringList{"30000:30000/-1", "36600:6600/-1"}));
    }

    void humidifierEmpty_data()
    {
        QTest::addColumn<QList<DeviceEvent>>("parameters");
        QTest::addColumn<QStringList>("expected"); // empty list: an empty list stored; "none": no list
        QTest::newRow("short span") << QList<DeviceEvent>{{1, 271, 1, 0}, {1, 271, 0, 5}} << QStringList();
        QTest::newRow("span to a change after the end")
            << QList<DeviceEvent>{{1, 271, 1, 100}, {1, 271, 0, 99999}} << QStringList{"600:590/-1"};
        QTest::newRow("humidifier never mentioned") << QList<DeviceEvent>{{0, 6, 1}} << QStringList{"none"};
    }
    void humidifierEmpty()
    {
        QFETCH(QList<DeviceEvent>, parameters);
        QFETCH(QStringList, expected);
        QCOMPARE(importOne(parameters), 1);
        Session *s = f().machine(kSerial)->sessionList().value(1);
        QVERIFY(s);
        if (expected == QStringList{"none"})
            QVERIFY(!s->eventlist().contains(prismach::HumidEmpty));
        else
            QCOMPARE(events(1, prismach::HumidEmpty), expected);
    }

    // A bad signal file is named and counted as passed over, and the rest imports; a recording
    // without a whole record is no session and no damage; what Open returns is what was stored.
    void badSessionsSkipped()
    {
        QList<prismacard::Session> sessions = prismacard::nights(QDate(2024, 5, 1), 2);
        sessions.append({3, prismacard::eventFile({{0, 6, 1}}), QByteArray(200, 'x')});
        sessions.append({4, prismacard::eventFile({{0, 6, 1}}), prismacard::nightSignal(kStart, 0)});
        sessions.append({5, prismacard::eventFile({{0, 6, 1}}), QByteArray()});
        const QString card = newCard();
        QVERIFY(prismacard::writeSmartCard(card, kSerial, sessions));
        LogCapture log;
        QCOMPARE(f().import(card), 2);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 2);
        const QString folder = QDir(card).absoluteFilePath("0000006699/0000");
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("PrismaImport::run: %1/signal_3.wmedf could not be read: it is "
                                                        "no signal file: its header cannot be read")
                                             .arg(folder)),
                 1);
        QCOMPARE(f().skippedFiles().size(), 1);
        QCOMPARE(f().skippedFiles().first().path, folder + "/signal_3.wmedf");
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("PrismaImport::run: session 5 has no signal file; its event "
                                                        "file %1/event_5.xml is not imported")
                                             .arg(folder)),
                 1);
    }

    // Nights before the profile's import cut-off are passed over and not counted, and taken once
    // the cut-off no longer holds them back.
    void olderSessionsPassedOver_data()
    {
        QTest::addColumn<bool>("line");
        QTest::newRow("SMART card") << false;
        QTest::newRow("LINE card") << true;
    }
    void olderSessionsPassedOver()
    {
        QFETCH(bool, line);
        f().profile()->session->setIgnoreOlderSessions(true);
        f().profile()->session->setIgnoreOlderSessionsDate(QDate(2024, 3, 2));
        const QString card = newCard();
        const QList<prismacard::Session> sessions = prismacard::nights(QDate(2024, 3, 1), 3);
        QVERIFY(line ? prismacard::writeLineCard(card, kSerial, sessions)
                     : prismacard::writeSmartCard(card, kSerial, sessions));
        QCOMPARE(f().import(card), 2);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 2);
        f().profile()->session->setIgnoreOlderSessions(false);
        QCOMPARE(f().import(card), 1);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 3);
    }

    void channels()
    {
        QCOMPARE(ch::EEPAPLo, ChannelID(0xE409));
        QCOMPARE(ch::EEPAPHi, ChannelID(0xE40A));
        QCOMPARE(schema::channel[ch::EEPAPLo].code(), QStringLiteral("CPAP_EEPAPLo"));
        QCOMPARE(schema::channel[0x11A8].code(), QStringLiteral("EEPAPLo"));
        QVERIFY(schema::channel[0xE445].code() != QStringLiteral("Prisma_Artifact"));
        QCOMPARE(schema::channel[prismach::PrismaMode].option(-1), QStringLiteral("UNKNOWN"));
        QCOMPARE(schema::channel[prismach::BiSoft].option(1), QStringLiteral("TriLevel"));
        QCOMPARE(schema::channel[prismach::TubeType].units(), QStringLiteral(" cm"));
        PrismaLoader loader;
        QCOMPARE(loader.modeChannel(), prismach::PrismaMode);
        QCOMPARE(loader.pressureReliefModeChannel(), prismach::SoftPAP);
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrismaLoader)
#include "tst_prismaLoader.moc"
