// The Luna G3X importer: session bounds from the flow, the untested-device notices, and whole
// imports of G3X cards.
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/bmc/bmcG3xLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include "support/bmc/bmcCard.h"
#include "support/bmc/bmcG3xCard.h"
#include "support/loaderImportFixture.h"
#include "support/messageLog.h"
#include "support/prisma/prismaStored.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// On the device's clock.
const QDateTime kStart(QDate(2024, 3, 1), QTime(23, 0), Qt::UTC);

// A segment of one block a second from kStart; each character is a block: '.' quiet (flow at
// ±amplitude quiet), '#' breathing.
BmcWaveSegment segmentOf(const QString &pattern, qint16 quiet = 20, qint16 breathing = 300)
{
    BmcWaveSegment segment;
    for (int i = 0; i < pattern.size(); ++i) {
        BmcWaveBlock block;
        block.time = kStart.addSecs(i);
        const qint16 amplitude = pattern.at(i) == QLatin1Char('#') ? breathing : quiet;
        for (int s = 0; s < 50; ++s)
            block.rawFlow[s] = s % 2 ? amplitude : qint16(-amplitude / 2);
        segment.blocks.append(block);
    }
    segment.start = kStart;
    segment.end = kStart.addSecs(pattern.size());
    return segment;
}

class Notices : public BmcG3xLoader
{
public:
    using BmcG3xLoader::checkIdentity;
};

const QDate kDay(2024, 3, 1);
const QString kSerial = QStringLiteral("G3X20240001");

// A night of minutes of waveform from 22:00 with an obstructive apnea of 15 s after ten minutes.
g3xcard::Night night(const QDate &date, int minutes, const QTime &start = QTime(22, 0))
{
    g3xcard::Night n;
    n.date = date;
    n.startTime = start;
    n.seconds = minutes * 60;
    n.events = {g3xcard::Event{3, 600, 15000, 0}};
    return n;
}

// One ring file keeps the copies the imports make small.
g3xcard::Card card(const QList<g3xcard::Night> &nights)
{
    g3xcard::Card c;
    c.head.ringFileCount = 1;
    c.head.model = "G3 A20";
    c.log = "boot G3-2.11.5 ok\n";
    c.nights = nights;
    return c;
}

QDateTime at(const QDate &date, int h, int m, int s = 0)
{
    return QDateTime(date, QTime(h, m, s), Qt::LocalTime);
}

} // namespace

class TestBmcG3xLoader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<LoaderImportFixture> m_fixture;
    int m_cards = 0;

    LoaderImportFixture &f() { return *m_fixture; }

    QString write(const g3xcard::Card &c)
    {
        const QString folder = m_tmp.filePath(QStringLiteral("card%1").arg(++m_cards));
        return QDir().mkpath(folder) && g3xcard::writeCard(folder, c) ? folder : QString();
    }

    Session *session(const QDateTime &start)
    {
        Machine *m = f().machine(kSerial);
        return m ? m->sessionList().value(SessionID(start.toSecsSinceEpoch())) : nullptr;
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
        QVERIFY(m_fixture->open(std::make_unique<BmcG3xLoader>()));
    }
    void cleanup() { m_fixture.reset(); }

    // Each loader takes only its own cards.
    void detection()
    {
        const QString g3x = write(card({night(kDay, 1)}));
        const QString classic = m_tmp.filePath(QStringLiteral("classic"));
        QVERIFY(bmccard::writeCard(classic, bmccard::oneNight(kDay, 1)));
        BmcG3xLoader g3xLoader;
        BmcLoader classicLoader;
        QVERIFY(g3xLoader.Detect(g3x));
        QVERIFY(!classicLoader.Detect(g3x));
        QVERIFY(classicLoader.Detect(classic));
        QVERIFY(!g3xLoader.Detect(classic));
        // A classic card beside a G3X index belongs to the classic loader.
        QVERIFY(bmccard::writeCard(g3x, bmccard::oneNight(kDay, 1)));
        QVERIFY(!g3xLoader.Detect(g3x));
        QVERIFY(!g3xLoader.Detect(m_tmp.filePath(QStringLiteral("missing"))));

        const MachineInfo info = g3xLoader.PeekInfo(write(card({night(kDay, 1)})));
        QCOMPARE(info.loadername, QStringLiteral("BMCG3X"));
        QCOMPARE(info.serial, kSerial);
        QCOMPARE(info.model, QStringLiteral("G3 A20"));
        QCOMPARE(info.modelnumber, info.model);
        QCOMPARE(info.properties.value(QStringLiteral("firmware")), QStringLiteral("G3-2.11.5"));
        QVERIFY(g3xLoader.PeekInfo(classic).loadername.isEmpty());
    }

    // Pressures in cmH2O whether a packet carries its pair or the event file sets it, the G3X
    // signals without the classic-only ones, and a re-import that adds nothing.
    void importCard()
    {
        g3xcard::Night withPair = night(kDay, 20);
        withPair.sample.epap = 800;
        withPair.sample.ipap = 1200;
        withPair.settings = g3xcard::settingsBlock(1, {{14, 500}, {16, 1500}});
        g3xcard::Night fromEvents = night(kDay.addDays(1), 20);
        fromEvents.events.append(g3xcard::Event{66, 0, 700, 1000});
        const QString folder = write(card({withPair, fromEvents}));
        MessageLog log;
        QCOMPARE(f().import(folder), 2);
        QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("Untested")));

        Machine *m = f().machine(kSerial);
        QVERIFY(m);
        QCOMPARE(m->loaderName(), QStringLiteral("BMCG3X"));
        const QDateTime first = at(kDay, 22, 0);
        const QDateTime second = at(kDay.addDays(1), 22, 0);
        for (const QDateTime &start : {first, second}) {
            const SessionID id = SessionID(start.toSecsSinceEpoch());
            Session *s = session(start);
            QVERIFY(s);
            QCOMPARE(s->realFirst(), start.toMSecsSinceEpoch());
            QCOMPARE(s->realLast(), start.addSecs(20 * 60 - 1).toMSecsSinceEpoch());
            QCOMPARE(f().eventCount(id, ch::FlowRate), 20 * 60 * 50);
            QCOMPARE(f().eventCount(id, ch::MaskPressure), 20 * 60 * 50);
            QCOMPARE(f().eventCount(id, ch::Leak), 20 * 60);
            for (ChannelID absent : {ch::FlowAbnormality, ch::IE, ch::IERatio, ch::Ti, ch::Te})
                QCOMPARE(f().eventCount(id, absent), 0);
            QCOMPARE(prismastored::events(m, id, ch::Obstructive), QStringList{QStringLiteral("615:15/-1")});
        }
        const SessionID a = SessionID(first.toSecsSinceEpoch());
        const SessionID b = SessionID(second.toSecsSinceEpoch());
        QCOMPARE(prismastored::events(m, a, ch::EPAP).first(), QStringLiteral("0:8/-1"));
        QCOMPARE(prismastored::events(m, a, ch::IPAP).first(), QStringLiteral("0:12/-1"));
        QCOMPARE(prismastored::events(m, a, ch::Pressure).first(), QStringLiteral("0:12/-1"));
        // The event file's pair: first EPAP, second IPAP.
        QCOMPARE(prismastored::events(m, b, ch::EPAP).first(), QStringLiteral("0:7/-1"));
        QCOMPARE(prismastored::events(m, b, ch::IPAP).first(), QStringLiteral("0:10/-1"));
        // 30 counts at 1.6 tenths of L/min each.
        QCOMPARE(prismastored::events(m, a, ch::Leak).first(), QStringLiteral("0:4.8/-1"));
        QCOMPARE(prismastored::settings(a),
                 QStringLiteral("AirTubeType=0,AutoOff=0,AutoOn=0,BMC_Mode=1,BmcRampTime=0,Humidifier=0,InitialP=5,"
                                "LeakAlert=0,MaskType=0,MaxAPAP=15,MinAPAP=5,PAPMode=2,PressureMax=15,PressureMin=5,"
                                "Reslex=0,SPO2Drop=95,Sensitivity=0,SmartA=0"));
        // No settings block anywhere: the inferred CPAP settings, no invented ones.
        QCOMPARE(prismastored::settings(b),
                 QStringLiteral("AutoOff=0,AutoOn=0,BMC_Mode=0,BmcRampTime=0,Humidifier=0,InitialP=10,LeakAlert=0,"
                                "ManualP=10,MaskType=3,PAPMode=1,Pressure=10,Reslex=0,SPO2Drop=95,SmartC=0,TreatP=10"));
        QVERIFY(QFile::exists(m->getBackupPath() + QStringLiteral("G3X0001.idx")));

        const auto before = f().snapshot();
        QCOMPARE(f().import(folder), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
    }

    // Two nights filed under one date are both imported, each once.
    void twoNightsOnOneDate()
    {
        g3xcard::Night later = night(kDay, 10, QTime(23, 30));
        later.events.clear();
        const QString folder = write(card({night(kDay, 15, QTime(20, 0)), later, night(kDay.addDays(1), 5)}));
        QCOMPARE(f().import(folder), 3);
        QStringList ids = storedtables::rows(QStringLiteral("SELECT session_id FROM sessions ORDER BY session_id"));
        QCOMPARE(ids, (QStringList{QString::number(at(kDay, 20, 0).toSecsSinceEpoch()),
                                   QString::number(at(kDay, 23, 30).toSecsSinceEpoch()),
                                   QString::number(at(kDay.addDays(1), 22, 0).toSecsSinceEpoch())}));
        QCOMPARE(f().eventCount(at(kDay, 23, 30).toSecsSinceEpoch(), ch::FlowRate), 10 * 60 * 50);
    }

    // A device outside the checked list is imported all the same, after one notice each.
    void untestedDeviceImports()
    {
        g3xcard::Card c = card({night(kDay, 2)});
        c.log = "firmware Z9-4.0.1\n";
        c.head.model = "Luna G3 X9";
        MessageLog log;
        QCOMPARE(f().import(write(c)), 1);
        QCOMPARE(log.messages(QtDebugMsg).filter(QStringLiteral("BMC G3X — Untested Firmware")).size(), 1);
        QCOMPARE(log.messages(QtDebugMsg).filter(QStringLiteral("BMC G3X — Untested Model")).size(), 1);
    }

    // An index without its data files is no card; one that cannot be read imports nothing.
    void unreadableCard()
    {
        const QString folder = write(card({night(kDay, 1)}));
        QVERIFY(QFile::remove(folder + QStringLiteral("/G3X0001.000")));
        QVERIFY(QFile::remove(folder + QStringLiteral("/G3X0001.evt")));
        QCOMPARE(f().import(folder), -1);
        QCOMPARE(f().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
    }

    void sessionBounds_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("quiet");
        QTest::addColumn<int>("breathing");
        QTest::addColumn<int>("startSec");
        QTest::addColumn<int>("sliceEndSec");
        const QString ten(10, QLatin1Char('#'));
        QTest::newRow("one block") << "#" << 20 << 300 << 0 << 1;
        QTest::newRow("all quiet") << QString(20, QLatin1Char('.')) << 20 << 300 << 0 << 20;
        QTest::newRow("nine, pause, twelve") << QString(9, QLatin1Char('#')) + "." + QString(12, QLatin1Char('#'))
                                             << 20 << 300 << 10 << 22;
        QTest::newRow("ten at the very end") << "..." + ten << 20 << 300 << 3 << 13;
        QTest::newRow("nine at the end only") << "..." + QString(9, QLatin1Char('#')) << 20 << 300 << 0 << 12;
        QTest::newRow("25 is quiet") << ten << 20 << 25 << 0 << 10;
        QTest::newRow("26 breathes") << ten << 20 << 26 << 0 << 10;
        QTest::newRow("-25 quiet, 26 breathes") << "." + ten << 25 << 26 << 1 << 11;
        // Last breathing block 300 s before the last block: the slice ends at that block.
        QTest::newRow("quiet tail of 300 s") << ten + QString(300, QLatin1Char('.')) << 20 << 300 << 0 << 9;
        QTest::newRow("quiet tail of 299 s") << ten + QString(299, QLatin1Char('.')) << 20 << 300 << 0 << 309;
    }

    void sessionBounds()
    {
        QFETCH(QString, pattern);
        QFETCH(int, quiet);
        QFETCH(int, breathing);
        QFETCH(int, startSec);
        QFETCH(int, sliceEndSec);
        const BmcWaveSegment segment = segmentOf(pattern, qint16(quiet), qint16(breathing));
        // Where the device's clock is the time line.
        TestZone utc("UTC");
        BmcG3xLoader loader;
        QCOMPARE(loader.sessionStart(segment), kStart.addSecs(startSec).toMSecsSinceEpoch());
        QCOMPARE(loader.sessionEnd(segment), kStart.addSecs(sliceEndSec).toMSecsSinceEpoch());
    }

    void notices_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("firmwareBox");
        QTest::addColumn<bool>("modelBox");
        QTest::newRow("known") << "G3-2.11.5" << "G3 A20" << false << false;
        QTest::newRow("known E5") << "E5-1.SC.00.3" << "E5 B25A Plus" << false << false;
        QTest::newRow("SC.75 inside") << "X1-9.SC.75.2" << "G3 B20A" << false << false;
        QTest::newRow("empty texts") << "" << "" << false << false;
        QTest::newRow("firmware only") << "G3-3.01.1" << "G3 A20" << true << false;
        QTest::newRow("lower-case firmware") << "g3-2.11.5" << "G3 A20" << true << false;
        QTest::newRow("model case") << "G3-2.12.0" << "g3 a20" << false << true;
        QTest::newRow("both") << "Z9-1.0.0" << "Luna G3X" << true << true;
    }

    void notices()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, model);
        QFETCH(bool, firmwareBox);
        QFETCH(bool, modelBox);
        MachineInfo info;
        info.model = model;
        info.serial = QStringLiteral("G3X123");
        if (!firmware.isEmpty())
            info.properties[QStringLiteral("firmware")] = firmware;
        MessageLog log;
        Notices().checkIdentity(info);
        const QString all = log.messages(QtWarningMsg).join('\n') + log.messages(QtDebugMsg).join('\n');
        QCOMPARE(all.contains(QStringLiteral("BMC G3X — Untested Firmware")), firmwareBox);
        QCOMPARE(all.contains(QStringLiteral("BmcG3xLoader: UNTESTED FIRMWARE")), firmwareBox);
        QCOMPARE(all.contains(QStringLiteral("BMC G3X — Untested Model")), modelBox);
        QCOMPARE(all.contains(QStringLiteral("BmcG3xLoader: UNTESTED MODEL")), modelBox);
        if (firmwareBox)
            QVERIFY(all.contains(QStringLiteral("running firmware \\\"%1\\\"").arg(firmware)));
    }

    void names()
    {
        BmcG3xLoader loader;
        QCOMPARE(loader.loaderName(), QStringLiteral("BMCG3X"));
        QCOMPARE(loader.defaultInfo().loadername, QStringLiteral("BMCG3X"));
        QCOMPARE(loader.defaultInfo().brand, QStringLiteral("BMC"));
        QCOMPARE(loader.pressureReliefLabel(), QStringLiteral("Reslex"));
        registerLoader(new BmcG3xLoader);
        for (const char *name : {"BMCG3X", "bmcg3x", "BMC-G3X", "bmc_g3x"}) {
            MachineLoader *found = findLoader(QString::fromLatin1(name));
            QVERIFY2(found && found->loaderName() == QStringLiteral("BMCG3X"), name);
        }
        deleteLoaders();
    }
};

QUILM_TEST_GUILESS_MAIN(TestBmcG3xLoader)
#include "tst_bmcG3xLoader.moc"
