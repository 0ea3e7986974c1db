// Whole imports of classic BMC cards: sessions, settings, signals and events as stored, backups,
// unsafe serials and re-imports.
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/loaders/bmc/bmcLoaderTask.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/bmc/bmcCard.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/prisma/prismaStored.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace bmccard;

namespace {

const QDate kDay(2023, 3, 15);
const QString kSerial = QStringLiteral("BMC12345678");

QDateTime local(const QDate &date, int h, int m, int s = 0)
{
    return QDateTime(date, QTime(h, m, s), Qt::LocalTime);
}

} // namespace

class TestBmcLoader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<LoaderImportFixture> m_fixture;
    int m_cards = 0;

    LoaderImportFixture &f() { return *m_fixture; }

    QString write(const Card &card)
    {
        const QString folder = m_tmp.filePath(QStringLiteral("card%1").arg(++m_cards));
        return writeCard(folder, card) ? folder : QString();
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        BmcLoader().registerChannels();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_fixture = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_fixture->open(std::make_unique<BmcLoader>()));
    }
    void cleanup() { m_fixture.reset(); }

    void detectAndIdentity()
    {
        BmcLoader loader;
        const QString card = write(oneNight(kDay, 1));
        QVERIFY(loader.Detect(card));
        QVERIFY(!loader.Detect(m_tmp.filePath("missing")));
        QVERIFY(!loader.Detect(QString()));
        const MachineInfo info = loader.PeekInfo(card);
        QCOMPARE(info.serial, kSerial);
        QCOMPARE(info.model, QStringLiteral("RESmart GII Auto"));
        QCOMPARE(info.modelnumber, info.model);
        QCOMPARE(info.loadername, QStringLiteral("BMC"));
        QCOMPARE(info.brand, QStringLiteral("BMC"));
        QVERIFY(loader.PeekInfo(m_tmp.filePath("missing")).loadername.isEmpty());
        QCOMPARE(loader.modeChannel(), ChannelID(0xE930));
        QCOMPARE(loader.pressureReliefLevelChannel(), ChannelID(0xE931));
        QCOMPARE(loader.pressureReliefModeChannel(), ChannelID(0xE932));
        QCOMPARE(PresResponse, ChannelID(0xE952));
    }

    // The setting channels keep their ids and texts across a rebuild of the channel list.
    void settingChannels()
    {
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                if (!findLoader(QStringLiteral("BMC")))
                    registerLoader(new BmcLoader);
                schema::resetChannels();
            }
            for (ChannelID id = 0xE930; id <= 0xE952; ++id)
                QVERIFY2(schema::channel.contains(id), qPrintable(QString::number(id, 16)));
            QVERIFY(!schema::channel.contains(0xE953));
            QCOMPARE(schema::channel[ChannelID(0xE930)].code(), QStringLiteral("BMC_Mode"));
            QCOMPARE(schema::channel[QStringLiteral("PresResponse")].id(), ChannelID(0xE952));
            QCOMPARE(schema::channel[ChannelID(0xE952)].option(0), QString());
            QCOMPARE(schema::channel[ChannelID(0xE952)].option(3), QStringLiteral("Fast"));
            QCOMPARE(schema::channel[ChannelID(0xE932)].option(0), QStringLiteral("Full Time"));
            QCOMPARE(schema::channel[ChannelID(0xE93D)].label(), QStringLiteral("Ramp Time "));
        }
    }

    void importOneNight()
    {
        Card card = oneNight(kDay, 60);
        // A second day that recorded nothing stores nothing and counts nothing.
        card.days.append(bmccard::Day{kDay.addDays(1), 0, {}});
        const QString folder = write(card);
        QCOMPARE(f().import(folder), 1);

        Machine *m = f().machine(kSerial);
        QVERIFY(m);
        const SessionID id = SessionID(local(kDay, 23, 0).toSecsSinceEpoch());
        QCOMPARE(storedtables::rows("SELECT session_id FROM sessions"), QStringList{QString::number(id)});
        Session *s = m->sessionList().value(id);
        QVERIFY(s);
        QCOMPARE(s->realFirst(), local(kDay, 23, 0).toMSecsSinceEpoch());
        // Blocks 23:00:00 to 23:59:59, stretched to the 60 minutes of usage: 00:00:00, less a second.
        QCOMPARE(s->realLast(), local(kDay, 23, 59, 59).toMSecsSinceEpoch());
        QCOMPARE(f().eventCount(id, ch::FlowRate), 3600 * 25);
        QCOMPARE(f().eventCount(id, ch::MaskPressure), 3600 * 25);
        QCOMPARE(f().eventCount(id, ch::FlowAbnormality), 3600 * 25);
        QCOMPARE(f().eventCount(id, ch::Leak), 3600);
        QCOMPARE(f().eventCount(id, ch::Pressure), 3600);
        QCOMPARE(f().eventCount(id, ch::SPO2), 0);
        // Hours 11:30 after noon: the obstructive apnea ends at 23:30:25 and lasts 25 s.
        QCOMPARE(prismastored::events(m, id, ch::Obstructive).size(), 1);
        QCOMPARE(prismastored::events(m, id, ch::Hypopnea).size(), 1);
        QCOMPARE(prismastored::settings(id),
                 QStringLiteral("AirTubeType=2,AutoOff=0,AutoOn=1,BMC_Mode=0,BmcRampTime=15,HeatedTubeLevel=4,"
                                "Humidifier=3,InitialP=4,LeakAlert=1,ManualP=10,MaskType=1,PAPMode=1,Pressure=10,"
                                "Reslex=1,ReslexAvailability=0,ReslexMode=0,SmartC=1,TreatP=10"));

        // The card is copied into the machine's backup folder.
        const QString backup = m->getBackupPath();
        for (const char *name : {"P0001.USR", "P0001.idx", "P0001.000"})
            QVERIFY2(QFile::exists(backup + name), name);

        const auto before = f().snapshot();
        QCOMPARE(f().import(folder), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
        if (!findLoader(QStringLiteral("BMC")))
            registerLoader(new BmcLoader);
        QVERIFY(f().reopen());
        const auto reopened = f().snapshot();
        QCOMPARE(f().import(folder), 0);
        QCOMPARE(storedtables::difference(reopened, f().snapshot()), QString());
        // Importing the backup itself keeps it whole.
        QCOMPARE(f().import(f().machine(kSerial)->getBackupPath()), 0);
        QVERIFY(QFile::exists(backup + "P0001.USR"));
    }

    // An SpO2 above 100 % is no reading: left out like 0, and told once.
    void spo2AboveHundredLeftOut()
    {
        Card card = oneNight(kDay, 1);
        QByteArray blocks;
        for (int i = 0; i < 60; ++i) {
            Block block;
            block.time = local(kDay, 23, 0).addSecs(i);
            block.spo2 = i >= 10 && i < 15 ? 127 : 95;
            block.pulse = 60;
            blocks.append(waveBlock(block));
        }
        card.waveFiles = {blocks};
        LogCapture log;
        QCOMPARE(f().import(write(card)), 1);
        const SessionID id = SessionID(local(kDay, 23, 0).toSecsSinceEpoch());
        QCOMPARE(f().eventCount(id, ch::SPO2), 55);
        QCOMPARE(f().eventCount(id, ch::Pulse), 60);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM event_lists WHERE channel_id = 6145 AND max_value > 100"), 0);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("BmcLoader::LoadWaveforms: session %1 holds 5 SpO2 value(s) "
                                                        "above 100 % (up to 127 %), stored as gaps")
                                             .arg(id)),
                 1);
    }

    // An older backup is replaced only once the new copy is in place; files only the old
    // backup holds stay.
    void backupKeepsOlderFiles()
    {
        const QString folder = write(oneNight(kDay, 1));
        QCOMPARE(f().import(folder), 1);
        const QString backup = f().machine(kSerial)->getBackupPath();
        QFile old(backup + "P0001.001");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older ring file");
        old.close();
        Card next = oneNight(kDay.addDays(1), 1);
        QCOMPARE(f().import(write(next)), 1);
        QVERIFY(QFile::exists(backup + "P0001.001"));
        QFile usr(backup + "P0001.USR");
        QVERIFY(usr.open(QIODevice::ReadOnly));
        QVERIFY(usr.readAll().contains(char(packedDate(kDay.addDays(1)) & 0xFF)));
    }

    // Serials come from the card: separators and zero bytes never reach a path.
    void unsafeSerial_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("stored");
        QTest::newRow("separators") << QByteArray("../../outside") << QStringLiteral("../../outside");
        QTest::newRow("zero byte") << QByteArray("AB\0/../x", 8) << QStringLiteral("AB");
        QTest::newRow("backslash") << QByteArray("..\\..\\x") << QStringLiteral("..\\..\\x");
    }

    void unsafeSerial()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QString, stored);
        Card card = oneNight(kDay, 1);
        card.serial = serial;
        QCOMPARE(f().import(write(card)), 1);
        Machine *m = f().machine(stored);
        QVERIFY(m);
        QCOMPARE(m->serial(), stored);
        const QString backup = QDir::cleanPath(m->getBackupPath());
        const QString data = QDir::cleanPath(m->getDataPath());
        QVERIFY2(backup.startsWith(data + "/"), qPrintable(backup));
        QVERIFY(!data.contains(QStringLiteral("..")));
        QVERIFY(QFile::exists(m->getBackupPath() + "P0001.USR"));
    }

    void oneBlockSegment()
    {
        Card card = oneNight(kDay, 0);
        card.waveFiles = {waveRun(local(kDay, 23, 0), 1)};
        QCOMPARE(f().import(write(card)), 1);
        const SessionID id = SessionID(local(kDay, 23, 0).toSecsSinceEpoch());
        Session *s = f().machine(kSerial)->sessionList().value(id);
        QVERIFY(s);
        QVERIFY(s->realLast() > s->realFirst());
    }

    void syntheticIds()
    {
        // Where the device's clock is the time line.
        TestZone utc("UTC");
        BmcWaveSegment segment;
        segment.start = QDateTime(QDate(1960, 1, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(BmcLoaderTask::segmentId(segment, QDate(2023, 1, 1), 3), quint32(4748 * 64 + 3));
        segment.start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        QCOMPARE(BmcLoaderTask::segmentId(segment, QDate(2023, 1, 1), 3), quint32(1700000000));
    }

    void breathTiming()
    {
        Session session(nullptr, 1);
        BmcWaveSegment segment;
        BmcWaveBlock block;
        block.time = local(kDay, 23, 0);
        block.rawIe = 33;
        block.respRate = 15;
        segment.blocks = {block};
        block.time = block.time.addSecs(1);
        block.rawIe = 0;
        segment.blocks.append(block);
        BmcLoader loader;
        loader.LoadWaveforms(segment, &session);
        const EventList *ie = session.eventlist().value(ch::IE).first();
        QCOMPARE(ie->count(), 2u);
        QCOMPARE(ie->rawData().at(0), qint16(2030));
        QCOMPARE(ie->rawData().at(1), qint16(0));
        QCOMPARE(session.eventlist().value(ch::IERatio).first()->rawData().at(0), qint16(33));
        QCOMPARE(session.eventlist().value(ch::Ti).first()->count(), 1u);
        QCOMPARE(session.eventlist().value(ch::Ti).first()->rawData().at(0), qint16(1320));
        QCOMPARE(session.eventlist().value(ch::Te).first()->rawData().at(0), qint16(2680));
    }
};

QUILM_TEST_GUILESS_MAIN(TestBmcLoader)
#include "tst_bmcLoader.moc"
