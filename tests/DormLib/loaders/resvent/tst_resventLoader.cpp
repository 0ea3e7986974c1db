// Resvent cards: layout, configuration and identity, settings, record days, signal and event
// files, and whole imports.
#include "DormLib/common/formatting.h"
#include "DormLib/loaders/resvent/resventFiles.h"
#include "DormLib/loaders/resvent/resventLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/changeNights.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/prisma/prismaStored.h"
#include "support/resvent/resventCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using resventcard::Channel;

namespace {

const QString kSerial = QStringLiteral("RV22A0001");
// 2023-11-14 22:13:20 on the device's clock.
const qint64 kStart = 1700000000;
const QDate kDay(2023, 11, 14);

SessionID firstId(const QDate &day)
{
    return SessionID(QDate(2010, 1, 1).daysTo(day) * 64);
}

QVector<qint16> counting(int n, int from = 1)
{
    QVector<qint16> v;
    for (int i = 0; i < n; ++i)
        v.append(qint16(from + i));
    return v;
}

} // namespace

class TestResventLoader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<LoaderImportFixture> m_fixture;
    int m_cards = 0;

    LoaderImportFixture &f() { return *m_fixture; }
    QString newCard() { return m_tmp.filePath(QStringLiteral("card%1").arg(++m_cards)); }

    QStringList events(SessionID id, ChannelID channel) { return prismastored::events(f().machine(kSerial), id, channel); }

    // A CPAP card of the test serial with the sessions on kDay.
    QString cardWith(const QList<resventcard::Session> &sessions)
    {
        const QString card = newCard();
        if (!resventcard::writeConfig(card, resventcard::cpapConfig(kSerial)))
            return QString();
        for (const resventcard::Session &s : sessions) {
            if (!resventcard::writeSession(card, kDay, s))
                return QString();
        }
        return card;
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResventLoader().registerChannels();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_fixture = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_fixture->open(std::make_unique<ResventLoader>()));
    }
    void cleanup() { m_fixture.reset(); }

    void detect_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("detected");
        QTest::newRow("config and record folders") << QStringList{"THERAPY/CONFIG", "THERAPY/RECORD"} << QStringList{}
                                                   << true;
        QTest::newRow("config is a file") << QStringList{"THERAPY/RECORD"} << QStringList{"THERAPY/CONFIG"} << true;
        QTest::newRow("no record") << QStringList{"THERAPY/CONFIG"} << QStringList{} << false;
        QTest::newRow("record is a file") << QStringList{"THERAPY/CONFIG"} << QStringList{"THERAPY/RECORD"} << false;
        QTest::newRow("no config") << QStringList{"THERAPY/RECORD"} << QStringList{} << false;
        QTest::newRow("lower-case names") << QStringList{"therapy/config", "therapy/record"} << QStringList{}
                                          << false;
    }
    void detect()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(bool, detected);
        const QString card = newCard();
        QVERIFY(QDir().mkpath(card));
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(card + "/" + folder));
        for (const QString &file : files)
            QVERIFY(testfiles::writeFile(card + "/" + file, "x"));
        ResventLoader loader;
        QCOMPARE(loader.Detect(card), detected);
        if (!detected)
            QCOMPARE(loader.PeekInfo(card).type, MT_UNKNOWN);
    }

    void configLines()
    {
        const QString folder = newCard();
        QVERIFY(testfiles::writeFile(folder + "/SETTING",
                                     resventcard::textFile({"  Press =  1250  ", "a=b=c", "no equals sign",
                                                            "", "long  name = two  words "})));
        QMap<QString, QString> table{{"Press", "1"}, {"kept", "yes"}};
        resvent::readConfigFile(folder + "/SETTING", table);
        QCOMPARE(table, (QMap<QString, QString>{{"Press", "1250"}, {"a", "b"}, {"kept", "yes"},
                                                {"long name", "two words"}}));
        LogCapture log;
        resvent::readConfigFile(folder + "/MISSING", table);
        QCOMPARE(table.size(), 4);
        QCOMPARE(log.count(QtDebugMsg, "Resvent Data card has no file " + folder + "/MISSING"), 1);
    }

    void identity_data()
    {
        QTest::addColumn<QStringList>("syscfg");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("version");
        QTest::newRow("iBreeze") << QStringList{"models=iBreeze 20A", "sn=S1", "num=4"} << "Resvent" << "iBreeze 20A"
                                 << 4;
        QTest::newRow("point in lower case") << QStringList{"models=point 2", "sn=S1", "num=x"} << "Hoffrichter"
                                             << "point 2" << 0;
        QTest::newRow("trend in upper case") << QStringList{"models=TREND II", "sn=S1"} << "Hoffrichter" << "TREND II"
                                             << 3; // the loader's version without "num"
        QTest::newRow("no model") << QStringList{"sn=S1", "num=99999999999"} << "Resvent" << "" << 0;
    }
    void identity()
    {
        QFETCH(QStringList, syscfg);
        QFETCH(QString, brand);
        QFETCH(QString, model);
        QFETCH(int, version);
        const QString card = newCard();
        QVERIFY(resventcard::writeConfig(card, {{"SYSCFG", syscfg}}));
        const MachineInfo info = ResventLoader().PeekInfo(card);
        QCOMPARE(info.type, MT_CPAP);
        QCOMPARE(info.loadername, QStringLiteral("Resvent"));
        QCOMPARE(info.serial, QStringLiteral("S1"));
        QCOMPARE(info.brand, brand);
        QCOMPARE(info.model, model);
        QCOMPARE(info.dataversion, version);
        QCOMPARE(info.series, QStringLiteral("iBreeze"));
    }

    // The card's configuration as the settings of each imported session.
    void settings_data()
    {
        QTest::addColumn<QString>("ventMode");
        QTest::addColumn<QStringList>("modeFile"); // lines of the row's mode file
        QTest::addColumn<QString>("ipr");
        QTest::addColumn<QString>("expected");
        const QString cpap = "PAPMode=1,Pressure=12.5,RESVENT_Mode=0,iPR=1,iPRLevel=3";
        QTest::newRow("CPAP") << "1" << QStringList{"Press=1250"} << "3" << cpap;
        QTest::newRow("APAP") << "3" << QStringList{"PMin=400", "PMax=1500"} << "0"
                              << "PAPMode=2,PressureMax=15,PressureMin=4,RESVENT_Mode=1,iPR=0,iPRLevel=0";
        QTest::newRow("S") << "10" << QStringList{"EPAP=500", "IPAP=1500"} << ""
                           << "EPAP=5,IPAP=15,PAPMode=3,RESVENT_Mode=2,iPR=0,iPRLevel=0";
        QTest::newRow("auto S") << "11" << QStringList{"EPAPMin=450", "IPAPMax=2000", "PS=300"} << "-2"
                                << "EPAPLo=4.5,IPAPHi=20,PAPMode=4,PS=3,RESVENT_Mode=3,iPR=0,iPRLevel=-2";
        QTest::newRow("ST, rate unscaled") << "12" << QStringList{"EPAP=500", "IPAP=1500", "TitraTime=12"} << "1"
                                           << "EPAP=5,IPAP=15,PAPMode=3,RESVENT_Mode=4,RespRate=12,iPR=1,iPRLevel=1";
        QTest::newRow("auto ST") << "13" << QStringList{"EPAPMin=450", "IPAPMax=2000", "PS=300", "TitraTime=10"}
                                 << "1"
                                 << "EPAPLo=4.5,IPAPHi=20,PAPMode=4,PS=3,RESVENT_Mode=5,RespRate=10,iPR=1,iPRLevel=1";
        QTest::newRow("T: EPAP and IPAP as limits") << "14" << QStringList{"EPAP=500", "IPAP=1500", "TitraTime=14"}
                                                    << "1"
                                                    << "EPAPLo=5,IPAPHi=15,PAPMode=3,RESVENT_Mode=6,RespRate=14,iPR=1,"
                                                       "iPRLevel=1";
        QTest::newRow("PC, keys missing") << "15" << QStringList{"IPAP=1500"} << "1"
                                          << "EPAPLo=0,IPAPHi=15,PAPMode=3,RESVENT_Mode=7,RespRate=0,iPR=1,iPRLevel=1";
        QTest::newRow("negative pressure") << "1" << QStringList{"Press=-5"} << "1"
                                           << "PAPMode=1,Pressure=0,RESVENT_Mode=0,iPR=1,iPRLevel=1";
        // No row: no mode file is read, "Press" still decides the pressure.
        QTest::newRow("mode without row") << "2" << QStringList{"Press=900"} << "3"
                                          << "PAPMode=0,Pressure=0,RESVENT_Mode=0,iPR=1,iPRLevel=3";
    }
    void settings()
    {
        QFETCH(QString, ventMode);
        QFETCH(QStringList, modeFile);
        QFETCH(QString, ipr);
        QFETCH(QString, expected);
        static const QMap<QString, QString> modeFiles{{"1", "N_CPAP"},   {"2", "N_CPAP"}, {"3", "N_APAP"},
                                                      {"10", "N_S30"},   {"11", "N_AS30"}, {"12", "N_ST30"},
                                                      {"13", "N_AST30"}, {"14", "N_T30"},  {"15", "N_PC"}};
        const QString card = newCard();
        QMap<QString, QStringList> config{{"SYSCFG", {"sn=" + kSerial}}, {"SETTING", {"VentMode=" + ventMode}}};
        config.insert(modeFiles.value(ventMode), modeFile);
        if (!ipr.isEmpty())
            config.insert("COMFORT", {"iPR=" + ipr});
        QVERIFY(resventcard::writeConfig(card, config));
        resventcard::Session s;
        s.secStart = kStart;
        s.secUsed = 60;
        QVERIFY(resventcard::writeSession(card, kDay, s));
        QCOMPARE(f().import(card), 1);
        QCOMPARE(prismastored::settings(firstId(kDay)), expected);
    }

    void recordTree()
    {
        const QString card = newCard();
        for (const char *folder : {"202311/14", "202311/3", "20231/01", "2023110/01", "202312/xx", "202402/30"})
            QVERIFY(QDir().mkpath(card + "/THERAPY/RECORD/" + folder));
        QCOMPARE(resvent::listRecordDates(card), (QList<QDate>{QDate(2023, 11, 3), QDate(2023, 11, 14)}));
        // A one-digit day folder is looked for under two digits.
        QCOMPARE(resvent::recordDayPath(card, QDate(2023, 11, 3)), card + "/THERAPY/RECORD/202311/03");

        const QString day = card + "/THERAPY/RECORD/202311/14";
        for (const char *name : {"STAT0", "STAT123", "EV01", "stat02"})
            QVERIFY(testfiles::writeFile(day + "/" + name, resventcard::textFile({"secStart=5"})));
        QVERIFY(testfiles::writeFile(day + "/STAT01",
                                     resventcard::textFile({"cntAHI=3", "secStart=1700000000", "secUsed=3600x",
                                                            "no equals sign"})));
        LogCapture log;
        const QList<ResventSessionRecord> records = resvent::listStatFiles(day);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).tag, QStringLiteral("01"));
        QCOMPARE(records.at(0).start.toSecsSinceEpoch(), kStart);
        QCOMPARE(records.at(0).end.toSecsSinceEpoch(), kStart + 3600);
        // "stat02" is listed but read as "STAT02" (on a case-sensitive file system: absent).
        QCOMPARE(records.at(1).tag, QStringLiteral("02"));
        if (!QFileInfo::exists(day + "/STAT02")) {
            QVERIFY(!records.at(1).start.isValid());
            QCOMPARE(log.count(QtDebugMsg, "Resvent Data card has no " + day + "/STAT02"), 1);
        }
    }

    // Signal files: blocks, runs, rates, files of one family and zero samples up to the end.
    void signalFiles()
    {
        resventcard::Session s;
        s.secStart = kStart;
        s.secUsed = 60;
        // Two W files of one block each: the second continues where the first ended.
        s.waveforms << resventcard::signalFile(1, {Channel{"Flow", 25, counting(25)},
                                                   Channel{"Pressure", 25, counting(25, 500)}})
                    << resventcard::signalFile(1, {Channel{"Flow", 25, counting(25, 26)},
                                                   Channel{"Pressure", 25, counting(25, 525)}});
        // Runs of 19 samples: "Press" takes the first of its run, "SpO2" is read past.
        s.parameters << resventcard::signalFile(1, {Channel{"Press", 1, counting(3, 100)},
                                                    Channel{"SpO2", 1, counting(50, 90)},
                                                    Channel{"Leak", 5, counting(250, 1)},
                                                    Channel{"RR", 1, counting(50, 10)},
                                                    Channel{"Vt", 19, counting(19 * 50, 1)}});
        const QString card = cardWith({s});
        QVERIFY(!card.isEmpty());
        LogCapture log;
        QCOMPARE(f().import(card), 1);
        QCOMPARE(log.problems(), QStringList());
        const SessionID id = firstId(kDay);

        QCOMPARE(f().eventCount(id, ch::FlowRate), 60 * 25);
        QCOMPARE(f().eventCount(id, ch::MaskPressure), 60 * 25);
        const QStringList flow = events(id, ch::FlowRate);
        QCOMPARE(flow.mid(0, 2), (QStringList{"0:0.01/-1", "0.04:0.02/-1"}));
        QCOMPARE(flow.mid(24, 3), (QStringList{"0.96:0.25/-1", "1:0.26/-1", "1.04:0.27/-1"}));
        QCOMPARE(flow.value(49), QStringLiteral("1.96:0.5/-1"));
        QCOMPARE(flow.value(50), QStringLiteral("2:0/-1"));
        QCOMPARE(events(id, ch::MaskPressure).value(26), QStringLiteral("1.04:5.26/-1"));

        const QStringList press = events(id, ch::Pressure);
        QCOMPARE(press.size(), 60);
        QCOMPARE(press.mid(0, 4), (QStringList{"0:1/-1", "1:1.01/-1", "2:1.02/-1", "3:0/-1"}));
        QCOMPARE(f().eventCount(id, ch::SPO2), 0);
        const QStringList leak = events(id, ch::Leak);
        QCOMPARE(leak.size(), 300);
        QCOMPARE(leak.mid(0, 6), (QStringList{"0:0.1/-1", "0.2:0.2/-1", "0.4:0.3/-1", "0.6:0.4/-1", "0.8:0.5/-1", "1:0.6/-1"}));
        // 19 Hz: samples 52.6 ms apart, truncated, and each block moves on by a whole second.
        const QStringList volume = events(id, ch::TidalVolume);
        QCOMPARE(volume.size(), 19 * 60);
        QCOMPARE(volume.mid(0, 3), (QStringList{"0:1/-1", "0.052:2/-1", "0.104:3/-1"}));
        QCOMPARE(volume.value(19), QStringLiteral("1:20/-1"));
        QCOMPARE(volume.value(19 * 49), QStringLiteral("49:932/-1"));
        // 50 samples read at 1 Hz in a 60 s session: 10 zero samples follow.
        const QStringList rate = events(id, ch::RespRate);
        QCOMPARE(rate.size(), 60);
        QCOMPARE(rate.value(49), QStringLiteral("49:5.9/-1"));
        QStringList zeros;
        for (int t = 50; t < 60; ++t)
            zeros << QStringLiteral("%1:0/-1").arg(t);
        QCOMPARE(rate.mid(50), zeros);
    }

    // A family whose header cannot be used is skipped with a warning naming its file; the rest of
    // the session imports.
    void badSignalHeaders_data()
    {
        QTest::addColumn<QByteArray>("wFile");
        QTest::addColumn<QString>("reason");
        const QByteArray good = resventcard::signalFile(1, {Channel{"Flow", 25, counting(25)}});
        QByteArray zeroBlock = good;
        zeroBlock[16] = 0;
        QTest::newRow("block of 0 s") << zeroBlock << "its block duration is 0";
        QTest::newRow("channel of 0 samples")
            << resventcard::signalFile(1, {Channel{"Flow", 25, counting(25)}, Channel{"Pressure", 0, {}}})
            << "its channel 1 has no samples per block";
        QByteArray cut = good.left(36 + 16);
        QTest::newRow("descriptors cut short") << cut << "its 1 channel descriptors do not fit in it";
        QTest::newRow("header cut short") << good.left(20) << "its header is too short";
    }
    void badSignalHeaders()
    {
        QFETCH(QByteArray, wFile);
        QFETCH(QString, reason);
        resventcard::Session s;
        s.secStart = kStart;
        s.secUsed = 2;
        s.waveforms << wFile;
        s.parameters << resventcard::signalFile(1, {Channel{"Press", 1, counting(2, 100)}});
        const QString card = cardWith({s});
        LogCapture log;
        QCOMPARE(f().import(card), 1);
        const QString file = resvent::recordDayPath(card, kDay) + "/W01_000";
        QCOMPARE(log.problems(),
                 QStringList{"ResventLoader::readSignalHeader: " + file + " could not be read: " + reason});
        QCOMPARE(f().skippedFiles().size(), 1);
        QCOMPARE(f().skippedFiles().first().path, file);
        QCOMPARE(f().eventCount(firstId(kDay), ch::FlowRate), 0);
        QCOMPARE(events(firstId(kDay), ch::Pressure), (QStringList{"0:1/-1", "1:1.01/-1"}));
    }

    // A damaged session length does not fill the memory with zero samples.
    void damagedLength()
    {
        resventcard::Session s;
        s.secStart = kStart;
        s.secUsed = 30 * 86400;
        s.waveforms << resventcard::signalFile(1, {Channel{"Flow", 25, counting(25)}});
        const QString card = cardWith({s});
        LogCapture log;
        QCOMPARE(f().import(card), 1);
        QCOMPARE(log.problems(), QStringList{"ResventLoader::readSignalFamily: 64799975 missing samples not filled in for "
                                             + resvent::recordDayPath(card, kDay) + "/W01_000"});
        QCOMPARE(f().eventCount(firstId(kDay), ch::FlowRate), 25);
    }

    // Sessions that are not taken: passed over, or skipped with a warning naming their place, and
    // not counted; the rest of the card imports.
    void sessionsNotTaken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("imported");
        QTest::addColumn<QString>("warning"); // %1: the day folder of kDay
        QTest::newRow("older than the cut-off") << "cut-off" << 1 << "";
        QTest::newRow("recorded before 2010") << "2009" << 1 << "";
        QTest::newRow("65 sessions a day")
            << "65" << 65
            << "ResventLoader::importDay: more than 64 sessions, the rest would take the next day's ids: %1";
        QTest::newRow("no secStart") << "no start" << 1
                                     << "ResventLoader::importSession: %1/STAT02 could not be read: it holds no valid "
                                        "start and length";
    }
    void sessionsNotTaken()
    {
        QFETCH(QString, kind);
        QFETCH(int, imported);
        QFETCH(QString, warning);
        const QString card = cardWith({});
        QVERIFY(resventcard::writeSession(card, kDay.addDays(1), resventcard::night("01", kStart + 86400, 1)));
        const QString day = resvent::recordDayPath(card, kDay);
        QString problem = warning.arg(day);
        if (kind == "cut-off") {
            f().profile()->session->setIgnoreOlderSessions(true);
            f().profile()->session->setIgnoreOlderSessionsDate(kDay.addDays(1));
            QVERIFY(resventcard::writeSession(card, kDay, resventcard::night("01", kStart, 1)));
        } else if (kind == "2009") {
            QVERIFY(resventcard::writeSession(card, QDate(2009, 12, 31), resventcard::night("01", kStart, 1)));
            problem = "ResventLoader::importDay: record day out of range, skipped: "
                      + resvent::recordDayPath(card, QDate(2009, 12, 31));
        } else if (kind == "65") {
            for (int n = 0; n < 65; ++n) {
                resventcard::Session s;
                s.tag = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                s.secStart = kStart + n * 60;
                s.secUsed = 30;
                QVERIFY(resventcard::writeSession(card, kDay, s));
            }
        } else {
            QVERIFY(testfiles::writeFile(day + "/STAT02", resventcard::textFile({"secUsed=60"})));
        }
        LogCapture log;
        QCOMPARE(f().import(card), imported);
        QCOMPARE(log.problems(), problem.isEmpty() ? QStringList() : QStringList{problem});
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), imported);
        QVERIFY(f().machine(kSerial)->sessionList().contains(firstId(kDay.addDays(1))));
    }

    void eventFile()
    {
        resventcard::Session s;
        s.secStart = kStart;
        s.secUsed = 600;
        s.events << resventcard::eventLine(19, kStart + 100, 12) << resventcard::eventLine(17, kStart + 10, 20)
                 << resventcard::eventLine(21, kStart + 200, 30) << resventcard::eventLine(23, kStart + 300, 4)
                 << resventcard::eventLine(22, kStart + 400, 60) << resventcard::eventLine(18, kStart + 5, 11)
                 << resventcard::eventLine(20, kStart + 50, 7) << resventcard::eventLine(30, kStart + 1, 1)
                 << "EventType=19,Time=1700000001,Duration=5" << ",EventType=19,,Time=1700000002,Duration=5,x=1,";
        const QString card = cardWith({s});
        QCOMPARE(f().import(card), 1);
        const SessionID id = firstId(kDay);
        QCOMPARE(events(id, ch::Hypopnea), (QStringList{"112:12/-1", "7:5/-1"}));
        QCOMPARE(events(id, ch::Obstructive), QStringList{"30:20/-1"});
        QCOMPARE(events(id, ch::ClearAirway), QStringList{"16:11/-1"});
        QCOMPARE(events(id, ch::FlowLimit), QStringList{"57:7/-1"});
        QCOMPARE(events(id, ch::RERA), QStringList{"200:0/-1"});
        QCOMPARE(events(id, ch::PB), QStringList{"400:60/-1"});
        QCOMPARE(events(id, ch::Snore), QStringList{"300:4/-1"});
    }

    void sessionOnTheZonesClock_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::newRow("summer") << QDate(2025, 6, 20) << QTime(2, 48);
        QTest::newRow("winter") << QDate(2025, 1, 10) << QTime(2, 48);
        QTest::newRow("the repeated hour, first run") << QDate(2025, 10, 26) << QTime(2, 30);
    }

    // The card's clock time shows again on the computer's clock, with the zone's offset at that
    // time, whatever the offset on the day of the import.
    void sessionOnTheZonesClock()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        TestZone zone("Europe/Berlin");
        const qint64 deviceStart = QDateTime(day, time, QTimeZone(8 * 3600)).toSecsSinceEpoch();
        const QString card = newCard();
        QVERIFY(resventcard::writeConfig(card, resventcard::cpapConfig(kSerial)));
        QVERIFY(resventcard::writeSession(card, day, resventcard::night("01", deviceStart, 20)));
        QCOMPARE(f().import(card), 1);
        const QList<Session *> sessions = f().machine(kSerial)->sessionList().values();
        QCOMPARE(sessions.size(), 1);
        const QString shown = QStringLiteral("yyyy-MM-dd HH:mm");
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(sessions.first()->realFirst()).toString(shown),
                 QDateTime(day, time).toString(shown));
        QCOMPARE(sessions.first()->realLast() - sessions.first()->realFirst(), qint64(20 * 60000));
    }

    // The day the clocks go forward, sessions around the card's noon: ids go by the record day and
    // the STAT file, never the zone, but the times are placed in it. Each zone stores what a run in
    // UTC stores, none over another, and imported again, in the zone or after a run in UTC, nothing
    // is added (the loader keeps no backup to rebuild from).
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<changenights::Recording>, recordings);
        m_fixture.reset(); // the runs open their own data folders
        const QString card = newCard();
        QVERIFY(resventcard::writeConfig(card, resventcard::cpapConfig(kSerial)));
        QMap<QDate, int> perDay;
        for (const changenights::Recording &r : recordings) {
            const QDate day = r.start.date();
            const qint64 secStart = QDateTime(day, r.start.time(), QTimeZone(8 * 3600)).toSecsSinceEpoch();
            const QString tag = QStringLiteral("%1").arg(++perDay[day], 2, 10, QLatin1Char('0'));
            QVERIFY(resventcard::writeSession(card, day, resventcard::night(tag, secStart, r.minutes)));
        }
        const auto make = [] { return std::unique_ptr<MachineLoader>(std::make_unique<ResventLoader>()); };
        const storedfigures::Figures inZone = zoneruns::clean(make, card, zone);
        QCOMPARE(inZone.sessions.size(), recordings.size());
        const QString off = changenights::offUtcRun(inZone, zoneruns::clean(make, card, "UTC"));
        QVERIFY2(off.isEmpty(), qPrintable(off));
        for (const QByteArray &storedIn : {zone, QByteArray("UTC")}) {
            const zoneruns::Outcome o = zoneruns::run(make, card, storedIn, zone, zoneruns::Reimport);
            QVERIFY2(o.ran, qPrintable(o.difference));
            QVERIFY2(o.difference.isEmpty(), qPrintable(storedIn + ": " + o.difference));
        }
    }

    // A device in use around the clock across the spring day, for two days and for five: every
    // recording once, each on its day as in a UTC run.
    void aroundTheClock_data() { changenights::addAroundTheClockRows(); }
    void aroundTheClock() { springNoon(); }

    // A card of two record days imports end to end; importing it again adds nothing, and a
    // session added to the card later is the only one imported next time.
    void cardImport()
    {
        const QDate second = kDay.addDays(1);
        QList<resventcard::Session> first{resventcard::night("01", kStart, 5), resventcard::night("02", kStart + 600, 2)};
        const QString card = cardWith(first);
        QVERIFY(resventcard::writeSession(card, second, resventcard::night("01", kStart + 86400, 3)));

        ResventLoader &loader = static_cast<ResventLoader &>(f().loader());
        QSignalSpy max(&loader, &MachineLoader::setProgressMax);
        QSignalSpy value(&loader, &MachineLoader::setProgressValue);
        QCOMPARE(f().import(card), 3);
        QCOMPARE(max.size(), 1);
        QCOMPARE(max.at(0).at(0).toInt(), 3);
        QList<int> values;
        for (const QList<QVariant> &v : std::as_const(value))
            values << v.at(0).toInt();
        QCOMPARE(values, (QList<int>{0, 1, 2, 3}));

        Machine *m = f().machine(kSerial);
        QVERIFY(m);
        QCOMPARE(m->getInfo().brand, QStringLiteral("Resvent"));
        QCOMPARE(m->getInfo().model, QStringLiteral("iBreeze 20A"));
        const SessionID base = firstId(kDay);
        QCOMPARE(base, SessionID(5065 * 64));
        const QStringList ids = storedtables::rows("SELECT session_id FROM sessions ORDER BY session_id");
        QCOMPARE(ids, (QStringList{QString::number(base), QString::number(base + 1), QString::number(base + 64)}));
        Session *s = m->sessionList().value(base);
        QVERIFY(s);
        const qint64 expectedFirst = kStart * 1000 + 28800000 - timezoneOffset();
        QCOMPARE(s->realFirst(), expectedFirst);
        QCOMPARE(s->realLast(), expectedFirst + 5 * 60 * 1000);
        QCOMPARE(f().eventCount(base, ch::FlowRate), 5 * 60 * 25);
        QCOMPARE(f().eventCount(base, ch::Leak), 5 * 60);
        QCOMPARE(events(base, ch::Obstructive), QStringList{"70:10/-1"});
        QCOMPARE(prismastored::settings(base), QStringLiteral("PAPMode=1,Pressure=10,RESVENT_Mode=0,iPR=1,iPRLevel=2"));

        auto before = f().snapshot();
        QCOMPARE(f().import(card), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());

        if (!findLoader(QStringLiteral("Resvent")))
            registerLoader(new ResventLoader);
        QVERIFY(f().reopen());
        QVERIFY(resventcard::writeSession(card, kDay, resventcard::night("03", kStart + 1200, 1)));
        QCOMPARE(f().import(card), 1);
        QCOMPARE(storedtables::rows("SELECT count(*) FROM sessions"), QStringList{"4"});
        QVERIFY(f().machine(kSerial)->sessionList().contains(base + 2));
    }

    // More sessions than the loader holds before it stores: every one is stored once.
    void manyNights()
    {
        const QString card = cardWith({});
        const int nights = 2 * ResventLoader::kStoreBatch + 3;
        for (int n = 0; n < nights; ++n)
            QVERIFY(resventcard::writeSession(card, kDay.addDays(n), resventcard::night("01", kStart + n * 86400, 1)));
        QCOMPARE(f().import(card), nights);
        QCOMPARE(f().scalar(QStringLiteral("SELECT COUNT(DISTINCT session_id) FROM sessions")), nights);
        QCOMPARE(f().eventCount(firstId(kDay.addDays(nights - 1)), ch::FlowRate), 60 * 25);
        QCOMPARE(f().import(card), 0);
        QCOMPARE(f().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), nights);
    }

    // Each card stands on its own configuration: a card without a serial is refused instead of
    // landing in the machine of the card read before it.
    void cardsInARow()
    {
        const QString first = cardWith({resventcard::night("01", kStart, 1)});
        QCOMPARE(f().import(first), 1);
        const auto before = f().snapshot();

        const QString noSerial = newCard();
        QVERIFY(resventcard::writeConfig(noSerial, {{"SYSCFG", {"models=iBreeze 20C"}}}));
        QVERIFY(resventcard::writeSession(noSerial, kDay.addDays(1), resventcard::night("01", kStart + 86400, 1)));
        LogCapture log;
        QCOMPARE(f().import(noSerial), -1);
        QCOMPARE(log.count(QtWarningMsg, "ResventLoader::Open: Resvent Data card has no valid serial number in "
                                             + noSerial + "/THERAPY/CONFIG/SYSCFG"),
                 1);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());

        // Nor does an earlier card's model or mode reach a later card's identity.
        const QString other = newCard();
        QVERIFY(resventcard::writeConfig(other, {{"SYSCFG", {"sn=OTHER"}}}));
        ResventLoader &loader = static_cast<ResventLoader &>(f().loader());
        const MachineInfo info = loader.PeekInfo(other);
        QCOMPARE(info.serial, QStringLiteral("OTHER"));
        QCOMPARE(info.model, QString());
        QCOMPARE(loader.papMode(), 0);
        QVERIFY(!loader.config().contains("Press"));
    }

    void channels()
    {
        struct Expected
        {
            ChannelID id;
            const char *code;
            QString unit;
            QStringList options;
        };
        const Expected expected[] = {
            {0xE8A0, "RESVENT_Mode", QString(), {"CPAP", "APAP", "BiPAP", "BiPAP", "ST/ASV", "ST/ASV", "ST/ASV", "ST/ASV"}},
            {0xE8A1, "iPR", QString(), {"Off", "On"}},
            {0xE8A2, "iPRLevel", "cmH2O", {}},
        };
        ResventLoader loader;
        QCOMPARE(loader.modeChannel(), ChannelID(0xE8A0));
        QCOMPARE(loader.pressureReliefModeChannel(), ChannelID(0xE8A1));
        QCOMPARE(loader.pressureReliefLevelChannel(), ChannelID(0xE8A2));
        for (const Expected &e : expected) {
            const schema::Channel &chan = schema::channel[e.id];
            QCOMPARE(chan.code(), QString::fromLatin1(e.code));
            QCOMPARE(chan.units(), e.unit);
            QStringList options;
            for (int i = 0; i < e.options.size(); ++i)
                options << chan.option(i);
            QCOMPARE(options, e.options);
        }
    }
};

QUILM_TEST_GUILESS_MAIN(TestResventLoader)
#include "tst_resventLoader.moc"
